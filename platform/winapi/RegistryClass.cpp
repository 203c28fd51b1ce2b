// The class library's registry class over the registry store.

#include "Registry.h"

#include "StringList.h"

#include <QtEndian>

#include <cstring>

namespace plat {

namespace {

QString invalidType(const QString& name) { return QStringLiteral("Invalid data type for '%1'").arg(name); }
QString getFailed(const QString& name) { return QStringLiteral("Failed to get data for '%1'").arg(name); }
QString setFailed(const QString& name) { return QStringLiteral("Failed to set data for '%1'").arg(name); }

} // namespace

// Types without a case of their own, such as REG_MULTI_SZ and REG_QWORD, come out as rdUnknown.
// RegDataToDataType turns rdUnknown into REG_NONE, so the two functions are inverse only for the
// four named types; writing such a value back through PutData would lose its type.
TRegDataType DataTypeToRegData(uint32_t type)
{
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

uint32_t RegDataToDataType(TRegDataType data)
{
    switch (data) {
    case rdString: return REG_SZ;
    case rdExpandString: return REG_EXPAND_SZ;
    case rdInteger: return REG_DWORD;
    case rdBinary: return REG_BINARY;
    default: return REG_NONE;
    }
}

TRegistry::TRegistry() = default;

TRegistry::TRegistry(uint32_t access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(RegRoot root)
{
    // Setting the root that is already set keeps the open key. Only a real change closes it,
    // because its path belongs to the old root.
    if (root == rootKey_)
        return;
    CloseKey();
    rootKey_ = root;
}

void TRegistry::CloseKey()
{
    // Every change is already on disk, so closing needs no flush.
    currentKey_ = RegistryKey();
    currentPath_.clear();
}

// Resolves a path for the open, create and existence calls. A leading "\" means from the root, and
// only that one character is stripped. With "Software" open, "Qt" gives the path "Software\Qt",
// while "\Qt" gives "Qt". The path is filled in even when the call fails, so callers use it only
// after Ok.
RegStatus TRegistry::openFrom(const QString& key, bool create, uint32_t access, RegistryKey& out, QString* path)
{
    QString s = key;
    const bool relative = isRelative(s);
    if (!relative)
        s.remove(0, 1);
    RegStatus st;
    const bool fromCurrent = relative && currentKey_.isOpen();
    // An empty path names the starting key itself, which has nothing to create, so it is opened
    // even when create is asked for.
    if (fromCurrent)
        st = create && !s.isEmpty() ? currentKey_.createSubKey(s, access, out) : currentKey_.openSubKey(s, access, out);
    else
        st = create && !s.isEmpty() ? RegistryKey::create(rootKey_, s, access, out) : RegistryKey::open(rootKey_, s, access, out);
    if (path)
        *path = fromCurrent ? currentPath_ + QLatin1Char('\\') + s : s;
    return st;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    RegistryKey k;
    QString path;
    // The new key is opened into a local handle first, since a relative path still needs the
    // current key. A failure therefore leaves the current key and its path as they were.
    if (openFrom(key, canCreate, access_, k, &path) != RegStatus::Ok)
        return false;
    CloseKey();
    currentKey_ = k;
    currentPath_ = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    RegistryKey k;
    QString path;
    if (openFrom(key, false, KEY_READ, k, &path) != RegStatus::Ok)
        return false;
    // The read-only mask replaces the object's access, so a later OpenKey also opens with KEY_READ
    // until SetAccess is called. A failed open does not touch the mask.
    access_ = KEY_READ;
    CloseKey();
    currentKey_ = k;
    currentPath_ = path;
    return true;
}

bool TRegistry::CreateKey(const QString& key)
{
    RegistryKey k;
    // The current key stays as it is and the new handle is dropped at once. The request uses
    // KEY_ALL_ACCESS whatever access_ holds, so a read-only hive makes this raise, where OpenKey
    // would return false.
    if (openFrom(key, true, KEY_ALL_ACCESS, k, nullptr) != RegStatus::Ok)
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(key));
    return true;
}

bool TRegistry::DeleteKey(const QString& key)
{
    QString s = key;
    const bool relative = isRelative(s);
    if (!relative)
        s.remove(0, 1);
    if (relative && currentKey_.isOpen())
        return currentKey_.deleteSubKey(s) == RegStatus::Ok;
    RegistryKey root;
    // KEY_READ is enough for the root handle, because deleting a subkey does not depend on the
    // handle's access.
    if (RegistryKey::open(rootKey_, QString(), KEY_READ, root) != RegStatus::Ok)
        return false;
    return root.deleteSubKey(s) == RegStatus::Ok;
}

bool TRegistry::KeyExists(const QString& key)
{
    RegistryKey k;
    // Only read rights are asked for, independent of access_, so a key in a hive this process
    // cannot write is still found.
    return openFrom(key, false, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, k, nullptr)
           == RegStatus::Ok;
}

bool TRegistry::HasSubKeys() { return currentKey_.hasSubKeys(); }

QStringList TRegistry::GetKeyNames()
{
    QStringList names;
    currentKey_.subKeyNames(names);
    return names;
}

void TRegistry::GetKeyNames(TStringList& list)
{
    list.Clear();
    for (const QString& n : GetKeyNames())
        list.Add(n);
}

bool TRegistry::DeleteValue(const QString& name) { return currentKey_.deleteValue(name) == RegStatus::Ok; }

// Answers false for each failed query, not only for a missing value; a handle opened without
// KEY_QUERY_VALUE looks the same.
bool TRegistry::ValueExists(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

QStringList TRegistry::GetValueNames()
{
    QStringList names;
    currentKey_.valueNames(names);
    return names;
}

void TRegistry::GetValueNames(TStringList& list)
{
    list.Clear();
    for (const QString& n : GetValueNames())
        list.Add(n);
}

// The size is that of the Windows byte form: a REG_SZ "ab" counts 6 bytes, two UTF-16 units plus
// the terminating zero. On failure info is reset, so no earlier result lingers in it.
bool TRegistry::GetDataInfo(const QString& name, TRegDataInfo& info)
{
    uint32_t type = 0;
    QByteArray data;
    if (currentKey_.queryValue(name, &type, &data) != RegStatus::Ok) {
        info = TRegDataInfo();
        return false;
    }
    info.RegData = DataTypeToRegData(type);
    info.DataSize = int(data.size());
    return true;
}

TRegDataType TRegistry::GetDataType(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const QString& name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

// bufSize is a limit, not an expected length: shorter data is accepted and its real size returned,
// while longer data raises the same error as a missing value. Callers check regData themselves.
int TRegistry::GetData(const QString& name, QByteArray* buffer, int bufSize, TRegDataType& regData)
{
    uint32_t type = 0;
    qsizetype size = 0;
    QByteArray data;
    if (currentKey_.queryValue(name, &type, &data, bufSize, &size) != RegStatus::Ok)
        throw ERegistryException(getFailed(name));
    regData = DataTypeToRegData(type);
    if (buffer)
        *buffer = data;
    return int(size);
}

void TRegistry::PutData(const QString& name, const QByteArray& data, TRegDataType regData)
{
    PutRawData(name, data, RegDataToDataType(regData));
}

void TRegistry::PutRawData(const QString& name, const QByteArray& data, uint32_t type)
{
    if (currentKey_.setValue(name, type, data) != RegStatus::Ok)
        throw ERegistryException(setFailed(name));
}

void TRegistry::ReadError(const QString& name) { throw ERegistryException(invalidType(name)); }

QString TRegistry::ReadString(const QString& name)
{
    const int len = GetDataSize(name);
    // A missing value and one without data both read as an empty string; nothing is raised for
    // them. A value of another type that has data, such as a REG_DWORD, gets past this test and
    // ends in ReadError.
    if (len <= 0)
        return QString();
    QByteArray data;
    TRegDataType rd = rdUnknown;
    GetData(name, &data, len, rd);
    if (rd != rdString && rd != rdExpandString)
        ReadError(name);
    return Registry::decodeString(data);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    PutData(name, Registry::encodeString(value), rdString);
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    PutData(name, Registry::encodeString(value), rdExpandString);
}

int32_t TRegistry::ReadInteger(const QString& name)
{
    QByteArray data;
    TRegDataType rd = rdUnknown;
    // The limit of 4 is applied before the type is looked at. A REG_SZ "ab" (6 bytes) thus fails
    // as "Failed to get data", and an empty REG_SZ (2 bytes) as "Invalid data type".
    GetData(name, &data, 4, rd);
    if (rd != rdInteger)
        ReadError(name);
    // A REG_DWORD stored with fewer bytes is filled up with zeros at its high end, so that four
    // bytes can be read: 05 01 becomes 05 01 00 00, which is 261.
    data.append(4 - data.size(), '\0');
    return qFromLittleEndian<qint32>(data.constData());
}

void TRegistry::WriteInteger(const QString& name, int32_t value)
{
    PutData(name, Registry::encodeDword(uint32_t(value)), rdInteger);
}

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(const QString& name)
{
    QByteArray data;
    TRegDataType rd = rdUnknown;
    const int len = GetData(name, &data, 8, rd);
    double v = 0;
    // Floats are stored as REG_BINARY of exactly 8 bytes. Shorter data ends here as an invalid
    // type, and longer data has already raised in GetData.
    if (rd != rdBinary || len != 8 || !Registry::decodeDouble(data, &v))
        ReadError(name);
    return v;
}

void TRegistry::WriteFloat(const QString& name, double value)
{
    PutData(name, Registry::encodeDouble(value), rdBinary);
}

double TRegistry::ReadDateTime(const QString& name) { return ReadFloat(name); }

void TRegistry::WriteDateTime(const QString& name, double value) { WriteFloat(name, value); }

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufSize)
{
    TRegDataInfo info;
    if (!GetDataInfo(name, info))
        return 0;
    // Data too large for the buffer is reported with the invalid type message too. rdUnknown is
    // let through, so REG_QWORD and REG_MULTI_SZ values can be fetched as raw bytes.
    if ((info.RegData != rdBinary && info.RegData != rdUnknown) || info.DataSize > bufSize)
        ReadError(name);
    QByteArray data;
    TRegDataType rd = rdUnknown;
    // The size just queried is the limit, so a value that grew in between raises instead of being
    // copied past the buffer.
    const int len = GetData(name, &data, info.DataSize, rd);
    if (buffer && len > 0)
        std::memcpy(buffer, data.constData(), size_t(len));
    return len;
}

QByteArray TRegistry::ReadBinaryData(const QString& name)
{
    TRegDataInfo info;
    if (!GetDataInfo(name, info))
        return QByteArray();
    QByteArray data(info.DataSize, '\0');
    const int len = ReadBinaryData(name, data.data(), int(data.size()));
    // The value may have shrunk since its size was queried; cutting to the length really read
    // drops the unused zeros.
    data.truncate(len);
    return data;
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int bufSize)
{
    PutData(name, QByteArray(static_cast<const char*>(buffer), bufSize), rdBinary);
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data) { PutData(name, data, rdBinary); }

} // namespace plat
