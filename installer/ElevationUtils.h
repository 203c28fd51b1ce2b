#pragma once
// Registration of the report file type and of the helper library, with the
// elevated helper object as the fallback when a direct write is refused.
//
// The file type becomes what desktops here read: a shared-mime-info package
// with the glob of its extension, a handler desktop entry holding the open
// command (and the DDE pair as keys of its own), and the default in
// mimeapps.list; the key values of the registry layout are kept in the
// registry store too: as root in the machine's classes only, for a user in
// HKEY_CLASSES_ROOT (the user's own classes when the machine's are closed
// to the user). The helper library and its
// object cannot exist on this platform: creating the object raises "The
// elevation helper is not available on this platform", and the direct path
// does the work.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TSetupIni;

// The helper library's file name and the ids of its object.
inline constexpr const char* HelperLibraryName = "libqzpf.so";
inline constexpr const char* PrivilegedObjectClassId = "{2D7A7A2E-631A-44F1-B8A4-5A8F0DD4C1A7}";
inline constexpr const char* PrivilegedObjectInterfaceId = "{6864BF2C-73DF-4863-BF6B-52D7187C7B11}";

// The elevated helper's one method; 0 means registered.
class IPrivilegedObject {
public:
    virtual ~IPrivilegedObject() = default;
    virtual int32_t RegisterApplication(const QString& name, const QString& description, const QString& exePath,
                                        int8_t iconIndex, const QString& exeName) = 0;
};
using PrivilegedObjectFactory = std::function<std::shared_ptr<IPrivilegedObject>(bool elevated)>;

// Receives every trace line (the setup window points it at the install log).
void SetElevationTrace(std::function<void(const QString&)> trace);

bool IsElevated();
// Raises the factory's error; by default that the helper is not available.
std::shared_ptr<IPrivilegedObject> CoCreateInstanceAsAdmin(uintptr_t window);
// Starts file with the parameters (split like a command line, no shell),
// through the elevator when elevated is set and we are not root already,
// and waits for it while events are processed; false when it cannot start.
bool ExecuteAndWait(const QString& file, const QString& parameters, bool elevated);
// Writes the library keys from the library's section of setup, else runs
// the registration program; true on success.
bool RegisterLibrary(const QString& path, const TSetupIni* setup);
// The ProgID of the last library registered.
QString RegisteredProgID();
bool InitElevate();
// Registers the file type name. extension is the file name extension
// mapped to the type (without its point); instance tells the class key and
// the files of a second installation of the product from the first ("-2";
// see InstanceFileSuffix): the class key is name + instance. A registration
// for one user (not elevated) adds UserTypeTag to instance.
bool pfRegisterApplication(const QString& name, const QString& description, QString exePath, QString exeName,
                           int8_t iconIndex, const QString& extension = QStringLiteral("rep"),
                           const QString& instance = QString());

// What the last registration wrote, so that the installation record lists
// it: the files (mime package, handler entry, launcher, icon), the folders
// it had to make for them, and the entries in files or stores shared with
// others (the default in mimeapps.list, the class keys).
struct FileTypeItems {
    QStringList Files;
    QStringList Dirs;
    QStringList Entries;
    // The mimeapps.list files it wrote, and of them those it made.
    QStringList Lists;
    QStringList MadeLists;
};
const FileTypeItems& WrittenFileTypeItems();

// The file type of a kit's [register] section after the copy: Name (default
// appName), Description, Command (default the product's program, a name
// relative to the install folder), Icon (default 1) and Extension (default
// "rep").
bool RegisterSetupFileType(const TSetupIni& setup, const QString& appName, const QString& installFolder,
                           const QString& exeName, const QString& instance = QString());

// A freedesktop mimeapps.list with the default handler of a type set: the
// text keeps its LF line ends, blank lines, comments and other groups as
// they were; only the type's lines in [Default Applications] are replaced
// by one (at the end of that group, or the group is added at the end).
QByteArray MimeAppsWithDefault(const QByteArray& text, const QString& mimeType, const QString& handlerId);

// The mime type and the handler's desktop file name of a registered name
// (and installation, see pfRegisterApplication).
QString FileTypeMimeType(const QString& name);
QString FileTypeHandlerId(const QString& name, const QString& instance = QString());
// What a type registered for one user adds to the installation's part of its
// names: "-u" and the user's number.
QString UserTypeTag();
// The open command of an earlier registration, "\"<program>\" \"%1\"", read
// from the handler desktop entry the user or the system has; empty when
// there is none.
QString ReadOpenCommand(const QString& name);

// Tests: the helper's factory (empty restores "not available"), the
// process-wide state back to its start, and the program that tells the
// desktop databases of a change.
void SetPrivilegedObjectFactory(PrivilegedObjectFactory factory);
void ResetElevationState();
// Tests: IsElevated answers as for root (true) or a plain user (false) until
// ResetElevationState.
void SetElevatedForTesting(bool elevated);
