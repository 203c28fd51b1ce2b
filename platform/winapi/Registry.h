#pragma once
// The registry store: our own hierarchical settings store with the behaviour
// the programs expect of the Windows registry.
//
// Roots (hives):
// - HKEY_CURRENT_USER: a per-user file, $XDG_CONFIG_HOME/quorvex/user.reg
//   (~/.config when XDG_CONFIG_HOME is not set). A process that runs as
//   root for another user (plat::actingForOtherUser) writes it with that
//   user's rights.
// - HKEY_LOCAL_MACHINE: the machine file <sysconfdir>/quorvex/machine.reg of
//   the install prefix. Only root may write it; for anybody else every write
//   (and every open that asks for write access) fails with AccessDenied, as
//   a non-administrator's would. A user who is not root and has no machine
//   file reads $XDG_CONFIG_HOME/quorvex/machine.reg instead (a per-user
//   stand-in, e.g. for a hand-registered Oracle home); it is read-only too.
// - HKEY_CLASSES_ROOT: the merged view of HKLM\Software\Classes overlaid by
//   HKCU\Software\Classes. Reads prefer the user's key and value; writes go
//   to the user's key when the user has that class key, else to the machine.
// - HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, HKEY_PERFORMANCE_DATA:
//   empty and read-only.
// QUORVEX_REGISTRY_DIR=<folder> puts user.reg and machine.reg into that
// folder, both writable (tests, portable installations). Only an absolute
// folder counts; a relative one is ignored and the locations above apply.
//
// A key path holds at most 512 levels (regfile::kMaxKeyDepth); creating a
// deeper key fails with InvalidParameter.
//
// Keys form a tree; key and value names are compared without regard to case
// and keep the case they were created with. The empty value name is the
// key's default (unnamed) value. Values keep their registry type and their
// data in the Windows byte form: REG_SZ/REG_EXPAND_SZ as UTF-16LE with a
// terminating zero, REG_MULTI_SZ as zero-separated strings with a final
// zero, REG_DWORD as 4 little-endian bytes, REG_QWORD as 8; any other type
// keeps whatever bytes were stored. The "ANSI" calls give and take string
// types in the 8-bit form of the ANSI code page instead (the A functions).
// Subkeys enumerate sorted by their upper-cased names, as Windows returns
// them; values enumerate in creation order.
//
// Persistence: each hive is a readable text file in the .reg style (see
// RegistryFile.h). Every change is made under a lock file, on the hive as it
// is on disk at that moment (so that two processes never lose each other's
// values), and saved atomically (written beside the file, then renamed).
// Every access first checks the file (inode, size, modification time) and
// reloads it when another process replaced it. A save that fails leaves the
// old file and reports IoError; the change is then not visible either.
//
// The store is safe to use from several threads.

#include "Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class TStringList;

namespace plat {

// The predefined root keys, with their Windows handle values.
enum class RegRoot : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    PerformanceData = 0x80000004u,
    CurrentConfig = 0x80000005u,
    DynData = 0x80000006u,
};

// The Windows name of a root ("HKEY_CURRENT_USER").
QString rootName(RegRoot root);

// Outcome of a store call, in the terms of the Windows error codes.
enum class RegStatus {
    Ok,               // ERROR_SUCCESS
    NotFound,         // ERROR_FILE_NOT_FOUND: no such key or value
    AccessDenied,     // ERROR_ACCESS_DENIED: read-only hive or handle
    MoreData,         // ERROR_MORE_DATA: the data does not fit the buffer
    InvalidParameter, // a name the store cannot hold, or a closed handle
    IoError,          // the hive file could not be locked or saved
};

QString statusText(RegStatus status);

// An open key: a root, a path below it and the access it was opened with.
// The handle names the key; every call finds the key anew, so a key deleted
// meanwhile (by this or another process) answers NotFound. Copyable.
class RegistryKey {
public:
    RegistryKey() = default;

    // Opens an existing key. path is "\"-separated, relative to the root;
    // empty components (leading, doubled or trailing "\") are ignored, and
    // an empty path opens the root itself.
    static RegStatus open(RegRoot root, const QString& path, uint32_t access, RegistryKey& out);
    // Opens a key, creating it and any missing parents.
    static RegStatus create(RegRoot root, const QString& path, uint32_t access, RegistryKey& out,
                            bool* created = nullptr);

    bool isOpen() const { return open_; }
    RegRoot root() const { return root_; }
    // The path below the root, components joined with "\" in the case given
    // at opening.
    QString path() const;
    uint32_t access() const { return access_; }
    // True when the key still exists.
    bool exists() const;

    // Subkeys, relative to this key.
    RegStatus openSubKey(const QString& path, uint32_t access, RegistryKey& out) const;
    RegStatus createSubKey(const QString& path, uint32_t access, RegistryKey& out,
                           bool* created = nullptr) const;
    bool subKeyExists(const QString& path) const;
    // Deletes a subkey with everything below it. The handle's access does not
    // matter (as on Windows); the hive must be writable.
    RegStatus deleteSubKey(const QString& path) const;
    RegStatus subKeyNames(QStringList& out) const;
    bool hasSubKeys() const;

    // Values. Reads need KEY_QUERY_VALUE, writes KEY_SET_VALUE.
    RegStatus valueNames(QStringList& out) const;
    bool valueExists(const QString& name) const;
    // The value's type and its data in the Windows byte form.
    RegStatus queryValue(const QString& name, uint32_t* type, QByteArray* data) const;
    // The same with string types in 8-bit form (the A functions).
    RegStatus queryValueAnsi(const QString& name, uint32_t* type, QByteArray* data) const;
    // Like RegQueryValueEx with a buffer: the data is given only when it has
    // at most bufferSize bytes, else MoreData (type and size still set).
    RegStatus queryValue(const QString& name, uint32_t* type, QByteArray* data, qsizetype bufferSize,
                         qsizetype* size, bool ansi = false) const;
    RegStatus setValue(const QString& name, uint32_t type, const QByteArray& data) const;
    // Takes string types in 8-bit form and stores them as UTF-16.
    RegStatus setValueAnsi(const QString& name, uint32_t type, const QByteArray& data) const;
    RegStatus deleteValue(const QString& name) const;

    // Typed reads: nothing when the value is missing or of another type.
    // A string is cut at its first zero character.
    std::optional<QString> stringValue(const QString& name) const;   // REG_SZ, REG_EXPAND_SZ
    std::optional<uint32_t> dwordValue(const QString& name) const;    // REG_DWORD
    std::optional<uint64_t> qwordValue(const QString& name) const;    // REG_QWORD
    std::optional<QStringList> multiStringValue(const QString& name) const; // REG_MULTI_SZ
    std::optional<QByteArray> binaryValue(const QString& name) const; // REG_BINARY
    // Typed writes.
    RegStatus setString(const QString& name, const QString& text, uint32_t type = 1 /*REG_SZ*/) const;
    RegStatus setDword(const QString& name, uint32_t value) const;
    RegStatus setQword(const QString& name, uint64_t value) const;
    RegStatus setMultiString(const QString& name, const QStringList& items) const;
    RegStatus setBinary(const QString& name, const QByteArray& data) const;

private:
    friend struct RegistryAccess;
    bool open_ = false;
    RegRoot root_ = RegRoot::CurrentUser;
    QStringList components_;
    uint32_t access_ = 0;
};

// Store-wide services and the byte forms.
class Registry {
public:
    // The file that holds a root (the user's file for HKEY_CLASSES_ROOT's
    // overlay is the HKEY_CURRENT_USER one); empty for the virtual roots.
    static QString hiveFile(RegRoot root);
    // True when this process may change that root at all.
    static bool isWritable(RegRoot root);

    // One-off reads without keeping a handle (KEY_READ).
    static RegStatus readValue(RegRoot root, const QString& path, const QString& name, uint32_t* type,
                               QByteArray* data, bool ansi = false);
    static std::optional<QString> readString(RegRoot root, const QString& path, const QString& name);
    static QStringList subKeyNames(RegRoot root, const QString& path);
    static bool keyExists(RegRoot root, const QString& path);

    // Forgets every loaded hive; the next access reads the files again.
    static void dropCache();

    // Byte forms.
    static QByteArray encodeString(const QString& text);         // UTF-16LE + zero
    static QString decodeString(const QByteArray& data);         // up to the first zero
    static QByteArray encodeMultiString(const QStringList& items);
    static QStringList decodeMultiString(const QByteArray& data); // up to the empty string
    static QByteArray encodeDword(uint32_t value);
    static QByteArray encodeQword(uint64_t value);
    static QByteArray encodeDouble(double value);                // 8 bytes, little-endian IEEE
    static bool decodeDouble(const QByteArray& data, double* value);
    // True for REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ.
    static bool isStringType(uint32_t type);
    // The 8-bit (ANSI code page) form of string-type data, and back; other
    // types pass unchanged.
    static QByteArray toAnsiForm(uint32_t type, const QByteArray& data);
    static QByteArray fromAnsiForm(uint32_t type, const QByteArray& data);

    // Test seams. Pretend this process is not root: the machine hive refuses
    // writes even inside QUORVEX_REGISTRY_DIR.
    static void setMachineReadOnlyForTesting(bool readOnly);
    // Called before each save with the hive file; returning true makes the
    // save fail part-way (after half of the bytes were written).
    static void setSaveFaultForTesting(std::function<bool(const QString& file)> fault);
};

} // namespace plat

// ---- the Windows names -------------------------------------------------------

inline constexpr plat::RegRoot HKEY_CLASSES_ROOT = plat::RegRoot::ClassesRoot;
inline constexpr plat::RegRoot HKEY_CURRENT_USER = plat::RegRoot::CurrentUser;
inline constexpr plat::RegRoot HKEY_LOCAL_MACHINE = plat::RegRoot::LocalMachine;
inline constexpr plat::RegRoot HKEY_USERS = plat::RegRoot::Users;
inline constexpr plat::RegRoot HKEY_PERFORMANCE_DATA = plat::RegRoot::PerformanceData;
inline constexpr plat::RegRoot HKEY_CURRENT_CONFIG = plat::RegRoot::CurrentConfig;
inline constexpr plat::RegRoot HKEY_DYN_DATA = plat::RegRoot::DynData;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr uint32_t REG_LINK = 6;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr uint32_t DELETE_ACCESS = 0x00010000;   // DELETE
inline constexpr uint32_t READ_CONTROL = 0x00020000;
inline constexpr uint32_t STANDARD_RIGHTS_READ = READ_CONTROL;
inline constexpr uint32_t KEY_READ = 0x00020019;
inline constexpr uint32_t KEY_WRITE = 0x00020006;
inline constexpr uint32_t KEY_EXECUTE = KEY_READ;
inline constexpr uint32_t KEY_ALL_ACCESS = 0x000F003F;
// The access bits that need a writable hive at opening.
inline constexpr uint32_t KEY_WRITE_BITS = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_ACCESS;

// ---- the platform's registry class ------------------------------------------

// A registry error of the registry class ("Invalid data type for 'Top'").
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

namespace plat {

// Data types as the registry class reports them.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

TRegDataType DataTypeToRegData(uint32_t type);
uint32_t RegDataToDataType(TRegDataType data);

// The class library's registry class over the store: a root key, at most one
// open ("current") key, and the access mask for later opens. Key paths that
// begin with "\" are taken from the root, any other path from the open key
// (or the root when none is open). Reads of a value whose type does not fit
// raise ERegistryException "Invalid data type for '<name>'", a failed query
// (missing value, data larger than the read) "Failed to get data for
// '<name>'", a failed write "Failed to set data for '<name>'".
//
// This is also the system's wide registry access object (TTntRegistry): all
// names and strings are UTF-16 here, so no 8-bit fallback is needed.
class TRegistry {
public:
    TRegistry();
    explicit TRegistry(uint32_t access);
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    RegRoot RootKey() const { return rootKey_; }
    // A different root closes the open key.
    void SetRootKey(RegRoot root);
    uint32_t Access() const { return access_; }
    void SetAccess(uint32_t access) { access_ = access; }
    // Kept for the callers; every change is saved at once anyway.
    bool LazyWrite() const { return lazyWrite_; }
    void SetLazyWrite(bool lazy) { lazyWrite_ = lazy; }
    // The open key (closed handle when none) and its path below the root.
    const RegistryKey& CurrentKey() const { return currentKey_; }
    bool HasCurrentKey() const { return currentKey_.isOpen(); }
    QString CurrentPath() const { return currentPath_; }

    void CloseKey();
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    bool CreateKey(const QString& key);
    bool DeleteKey(const QString& key);
    bool KeyExists(const QString& key);
    bool HasSubKeys();
    void GetKeyNames(TStringList& list);
    QStringList GetKeyNames();

    bool DeleteValue(const QString& name);
    bool ValueExists(const QString& name);
    void GetValueNames(TStringList& list);
    QStringList GetValueNames();
    bool GetDataInfo(const QString& name, TRegDataInfo& info);
    TRegDataType GetDataType(const QString& name);
    // The data size in bytes, -1 when the value cannot be queried.
    int GetDataSize(const QString& name);

    QString ReadString(const QString& name);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    int32_t ReadInteger(const QString& name);
    void WriteInteger(const QString& name, int32_t value);
    bool ReadBool(const QString& name);
    void WriteBool(const QString& name, bool value);
    double ReadFloat(const QString& name);
    void WriteFloat(const QString& name, double value);
    double ReadDateTime(const QString& name);
    void WriteDateTime(const QString& name, double value);
    double ReadDate(const QString& name) { return ReadDateTime(name); }
    void WriteDate(const QString& name, double value) { WriteDateTime(name, value); }
    double ReadTime(const QString& name) { return ReadDateTime(name); }
    void WriteTime(const QString& name, double value) { WriteDateTime(name, value); }
    // Binary data of at most bufSize bytes (REG_BINARY or an unknown type);
    // returns the number of bytes read.
    int ReadBinaryData(const QString& name, void* buffer, int bufSize);
    QByteArray ReadBinaryData(const QString& name);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);
    void WriteBinaryData(const QString& name, const QByteArray& data);

protected:
    // The raw calls the typed ones are made of; they raise as described.
    int GetData(const QString& name, QByteArray* buffer, int bufSize, TRegDataType& regData);
    void PutData(const QString& name, const QByteArray& data, TRegDataType regData);
    void PutRawData(const QString& name, const QByteArray& data, uint32_t type);
    [[noreturn]] static void ReadError(const QString& name);

private:
    // Splits off the leading "\" of an absolute path.
    static bool isRelative(const QString& key) { return key.isEmpty() || key.at(0) != QLatin1Char('\\'); }
    RegStatus openFrom(const QString& key, bool create, uint32_t access, RegistryKey& out, QString* path);

    RegRoot rootKey_ = RegRoot::CurrentUser;
    RegistryKey currentKey_;
    QString currentPath_;
    uint32_t access_ = KEY_ALL_ACCESS;
    bool lazyWrite_ = true;
};

} // namespace plat
