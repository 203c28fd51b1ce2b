// The character sets of a session: the client's, read from its environment or from NLS_LANG,
// the database's and the national one with their widths in bytes, the text conversions to and
// from the client, and the longest texts the columns of each set hold.

#include "OracleSession.h"

#include "Ansi.h"
#include "OracleQuery.h"

uint16_t TOracleSession::ClientCharSetId() const
{
    if (clientUTF8_)
        return clientCharSetId_;
    // NLS_LANG names the set after its last dot; "UTF8" alone is set 871.
    if (IsUTF8Client())
        return GetNLSLang().section(QLatin1Char('.'), -1) == QLatin1String("UTF8") ? 871 : 873;
    return 0;
}

QByteArray TOracleSession::ToClientText(const QString& text) const
{
    return ClientUTF8() ? WideStringToUTF8(text, ClientCharSetId()) : plat::ansi::encode(text);
}

QString TOracleSession::FromClientText(const QByteArray& bytes) const
{
    return ClientUTF8() ? UTF8ToWideString(bytes, ClientCharSetId()) : plat::ansi::decode(bytes);
}

void TOracleSession::readClientCharSet()
{
    ub2 id = 0;
    clientUTF8_ = envhp_ && OCI_FN(OCIAttrGet)(envhp_, OCI_HTYPE_ENV, &id, nullptr, OCI_ATTR_ENV_CHARSET_ID, errhp2_)
                                    == OCI_SUCCESS
                  && IsUTF8CharSet(id);
    clientCharSetId_ = clientUTF8_ ? id : 0;
}

void TOracleSession::readClientCharSetOCI7()
{
    // The logon data area tells nothing of the client's character set. A client that also
    // offers the handle-based interface says it through an environment of its own (the
    // same settings decide it); one of release 7 only, through NLS_LANG alone.
    clientUTF8_ = false;
    clientCharSetId_ = 0;
    if (!ClientLevel81)
        return;
    OCIEnv* env = nullptr;
    void* err = nullptr;
    if (OCI_FN(OCIEnvCreate)(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr) == OCI_SUCCESS && env
        && OCI_FN(OCIHandleAlloc)(env, &err, OCI_HTYPE_ERROR, 0, nullptr) == OCI_SUCCESS) {
        ub2 id = 0;
        if (OCI_FN(OCIAttrGet)(env, OCI_HTYPE_ENV, &id, nullptr, OCI_ATTR_ENV_CHARSET_ID, static_cast<OCIError*>(err))
                == OCI_SUCCESS
            && IsUTF8CharSet(id)) {
            clientUTF8_ = true;
            clientCharSetId_ = id;
        }
    }
    if (err)
        OCI_FN(OCIHandleFree)(err, OCI_HTYPE_ERROR);
    if (env)
        OCI_FN(OCIHandleFree)(env, OCI_HTYPE_ENV);
}

void TOracleSession::clearCharacterCaches()
{
    bytesPerChar_ = 0;
    nationalBytesPerChar_ = 0;
    dbCharSetId_ = 0;
    nationalCharSetId_ = 0;
}

void TOracleSession::detectCharacterSets()
{
    if (connected_ && bytesPerChar_ != 0)
        return;
    int32_t width = 1, national = 1, dbId = 0, nationalId = 0;
    if (bytesPerCharacter_ == bcAutoDetect && connected_) {
        try {
            TOracleQuery q;
            q.setObjectName(QStringLiteral("BytesPerCharacterQuery"));
            q.SetSession(this);
            q.SQL().Add(QStringLiteral("select length(chr(2000000000)) l4, length(chr(2000000)) l3,  "
                                       "length(chr(20000)) l2, 'c' c1 from dual"));
            q.Execute();
            if (!q.Eof()) {
                width = q.FieldAsInteger(0);
                if (width == 1)
                    width = q.FieldAsInteger(1);
                if (width == 1)
                    width = q.FieldAsInteger(2);
                dbId = q.FieldCharsetId(3);
            }
            q.SQL().Clear();
            q.SQL().Add(QStringLiteral("select lengthb(nchr(20)), nchr(20) from dual"));
            q.Execute();
            if (!q.Eof()) {
                national = q.FieldAsInteger(0);
                nationalId = q.FieldCharsetId(1);
                if (nationalId == 871)
                    national = 3;
            }
        } catch (...) {
            // A server without the view keeps the national character set of the client.
        }
    } else {
        switch (bytesPerCharacter_) {
        case bc2Bytes: width = 2; break;
        case bc3Bytes: width = 3; break;
        case bc4Bytes: width = 4; break;
        default: width = 1; break;
        }
        national = width;
    }
    if (width <= 0)
        width = 1;
    if (national <= 0)
        national = 1;
    // While not connected nothing is cached: the next logon may reach a
    // database with other widths.
    if (!connected_) {
        uncachedWidth_ = width;
        uncachedNational_ = national;
        return;
    }
    bytesPerChar_ = width;
    nationalBytesPerChar_ = national;
    dbCharSetId_ = dbId;
    nationalCharSetId_ = nationalId;
}

int32_t TOracleSession::GetBytesPerCharacter()
{
    detectCharacterSets();
    return connected_ ? bytesPerChar_ : uncachedWidth_;
}

int32_t TOracleSession::NationalBytesPerCharacter()
{
    detectCharacterSets();
    return connected_ ? nationalBytesPerChar_ : uncachedNational_;
}

int32_t TOracleSession::DatabaseCharSetId()
{
    detectCharacterSets();
    return dbCharSetId_;
}

bool TOracleSession::IsUTF8Database()
{
    const int32_t id = DatabaseCharSetId();
    return id == 870 || id == 871 || id == 873;
}

bool TOracleSession::IsUTF16Database()
{
    const int32_t id = DatabaseCharSetId();
    return id == 1000 || id == 2000;
}

int32_t TOracleSession::MaxVarcharLength()
{
    const int32_t base = oci8Mode_ || !connected_ ? 4000 : 2000;
    if (release1xServer_ && ClientLevel81 && IsUTF8Database())
        return base;
    return base / GetBytesPerCharacter();
}

int32_t TOracleSession::MaxNVarcharLength()
{
    const int32_t base = oci8Mode_ || !connected_ ? 4000 : 2000;
    return base / NationalBytesPerCharacter();
}
