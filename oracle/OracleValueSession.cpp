/*
 * Answers what the value conversions ask about a session by forwarding each question to a function
 * pointer in one shared table. SetOracleValueSessionHooks replaces the whole table by copy, so a
 * hook left null in the new one goes back to its default. The Session functions test both session
 * and hook before the call.
 */
#include "OracleValueSession.h"

namespace {
TOracleValueSessionHooks gHooks;
}

void SetOracleValueSessionHooks(const TOracleValueSessionHooks& hooks) { gHooks = hooks; }

const TOracleValueSessionHooks& OracleValueSessionHooks() { return gHooks; }

bool SessionConnected(TOracleSession* session)
{
    return session && gHooks.connected && gHooks.connected(session);
}

bool SessionConvertCRLF(TOracleSession* session)
{
    // A null session or hook short-circuits to true here, but to false in SessionConnected.
    return !session || !gHooks.convertCRLF || gHooks.convertCRLF(session);
}

bool SessionZeroDateIsNull(TOracleSession* session)
{
    return !session || !gHooks.zeroDateIsNull || gHooks.zeroDateIsNull(session);
}

TConvertUTFOption SessionConvertUTF(TOracleSession* session)
{
    return session && gHooks.convertUTF ? gHooks.convertUTF(session) : cuNone;
}

int32_t SessionMaxVarcharLength(TOracleSession* session)
{
    return session && gHooks.maxVarcharLength ? gHooks.maxVarcharLength(session) : 2000;
}

OCIEnv* SessionEnvironment(TOracleSession* session)
{
    return session && gHooks.environment ? gHooks.environment(session) : nullptr;
}

OCIError* SessionAttributeErrorHandle(TOracleSession* session)
{
    return session && gHooks.attributeErrorHandle ? gHooks.attributeErrorHandle(session) : nullptr;
}
