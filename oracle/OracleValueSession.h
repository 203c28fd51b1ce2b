#pragma once
// What the value conversions of variables, column buffers and timestamps read
// of a session: its conversion preferences and the handles that timestamp
// conversions run on.
//
// The session unit installs the hooks once at start-up; until it does, and
// for a nil session, the answers are the defaults of a session's
// preferences: carriage returns converted, a zero date bound as null, no
// UTF conversion, a maximum VARCHAR2 length of 2,000, not connected and no
// handles. The hooks are written once, before any other thread runs, and
// read without a lock.

#include "OciTypes.h"

#include <cstdint>

class TOracleSession;

// The session's ConvertUTF preference.
enum TConvertUTFOption { cuNone, cuUTF8ToUTF16, cuUTF16ToUTF8 };

struct TOracleValueSessionHooks {
    bool (*connected)(TOracleSession* session) = nullptr;
    bool (*convertCRLF)(TOracleSession* session) = nullptr;
    bool (*zeroDateIsNull)(TOracleSession* session) = nullptr;
    TConvertUTFOption (*convertUTF)(TOracleSession* session) = nullptr;
    int32_t (*maxVarcharLength)(TOracleSession* session) = nullptr;
    OCIEnv* (*environment)(TOracleSession* session) = nullptr;
    // The second error handle, which serves attribute calls and timestamp
    // conversions.
    OCIError* (*attributeErrorHandle)(TOracleSession* session) = nullptr;
};
void SetOracleValueSessionHooks(const TOracleValueSessionHooks& hooks);
const TOracleValueSessionHooks& OracleValueSessionHooks();

// The answers for a session, or nil.
bool SessionConnected(TOracleSession* session);
bool SessionConvertCRLF(TOracleSession* session);
bool SessionZeroDateIsNull(TOracleSession* session);
TConvertUTFOption SessionConvertUTF(TOracleSession* session);
int32_t SessionMaxVarcharLength(TOracleSession* session);
OCIEnv* SessionEnvironment(TOracleSession* session);
OCIError* SessionAttributeErrorHandle(TOracleSession* session);
