#include "ElevationUtils.h"

#include "CommonRoutines.h"
#include "Desktop.h"
#include "IniFile.h"
#include "Registry.h"
#include "SetupFiles.h"
#include "Shortcuts.h"
#include "UOSInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>

#include <unistd.h>

using plat::RegistryKey;
using plat::RegStatus;

namespace {

std::function<void(const QString&)> traceProc;
QString registeredProgId;
std::shared_ptr<IPrivilegedObject> helperObject;
bool elevationFailed = false;
bool helperUsed = false;
uintptr_t windowHandle = 0;
PrivilegedObjectFactory helperFactory;
FileTypeItems writtenItems;
std::optional<bool> elevatedForTesting;

void trace(const QString& line)
{
    if (traceProc)
        traceProc(line);
}

bool isWindowsServer6()
{
    const uint8_t type = OSInfo().GetProductType();
    return OSInfo().MajorVersion() == 6 && (type == 3 || type == 5);
}

QString slugOf(const QString& name)
{
    QString slug;
    for (QChar c : name.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            slug += c;
        else if (!slug.endsWith(QLatin1Char('-')))
            slug += QLatin1Char('-');
    }
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    return slug.isEmpty() ? QStringLiteral("type") : slug;
}

// The data folder file types go to: every user's when we run as root.
QString fileTypeDataFolder()
{
    return IsElevated() ? plat::commonDataFolder() : plat::xdgDataHome();
}

QString mimeAppsListFile()
{
    return IsElevated() ? plat::commonApplicationsFolder() + QStringLiteral("mimeapps.list")
                        : plat::xdgConfigHome() + QStringLiteral("mimeapps.list");
}

// Sets the default handler of a type in a freedesktop mimeapps.list (see
// MimeAppsWithDefault).
bool setListDefault(const QString& list, const QString& mimeType, const QString& handlerId, bool* made)
{
    QByteArray text;
    {
        QFile in(list);
        *made = !in.exists();
        if (in.exists() && !in.open(QIODevice::ReadOnly))
            return false;
        if (in.isOpen())
            text = in.readAll();
    }
    return plat::writeFileWhole(list, MimeAppsWithDefault(text, mimeType, handlerId), 0644);
}

// Makes a folder of the registration, noting what it had to create.
bool makeFolder(const QString& folder)
{
    return plat::makePath(folder, &writtenItems.Dirs);
}

bool saveText(const QString& path, const QByteArray& text)
{
    return makeFolder(QFileInfo(path).path()) && plat::writeFileWhole(path, text, 0644);
}

// Tells the desktop's caches that the types changed. A missing tool or its
// failure is only traced: the files are in place, and the next run of the
// tool by anybody picks them up.
void notifyAssociationsChanged(const QString& dataFolder)
{
    const struct {
        const char* tool;
        const char* folder;
    } steps[] = {{"update-mime-database", "mime"}, {"update-desktop-database", "applications"}};
    for (const auto& step : steps) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(step.tool));
        if (program.isEmpty()) {
            trace(QStringLiteral("%1: not found").arg(QLatin1String(step.tool)));
            continue;
        }
        QProcess process;
        process.start(program, {dataFolder + QLatin1String(step.folder)});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            trace(QStringLiteral("%1: failed").arg(QLatin1String(step.tool)));
    }
}

// Where the class keys go: the machine's classes, the merged view, or the
// user's own classes, which the merged view reads first.
struct ClassesRoot {
    plat::RegRoot root = HKEY_CLASSES_ROOT;
    QString prefix;
};

// A registration for all users writes the machine's classes and nothing
// else: through the merged view it would land in the class key a user of
// the machine already has, in that user's settings file, as root. A user's
// own registration goes through the merged view.
ClassesRoot classesOfThisRun()
{
    if (IsElevated())
        return {HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\")};
    return {};
}

bool writeClassesKey(const QString& path, const QString& valueName, const QString& value,
                     const ClassesRoot& classes = classesOfThisRun())
{
    RegistryKey key;
    if (RegistryKey::create(classes.root, classes.prefix + path, KEY_ALL_ACCESS, key) != RegStatus::Ok)
        return false;
    return key.setString(valueName, value) == RegStatus::Ok;
}

// xdg-open without a desktop of its own takes the first blank-separated
// word of Exec as the program, quotes and all: a program whose path needs
// quoting is reached through a link whose path needs none.
bool plainExecPath(const QString& path)
{
    for (QChar c : path)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("/._-+").contains(c))
            return false;
    return true;
}

QString launcherFor(const QString& data, const QString& exePath, const QString& id)
{
    if (plainExecPath(exePath))
        return exePath;
    const QString folder = data + QStringLiteral("quorvex/launchers/");
    const QString link = folder + id;
    if (!plainExecPath(link) || !makeFolder(folder))
        return exePath;
    if (!plat::makeLinkWhole(link, exePath))
        return exePath;
    writtenItems.Files << link;
    return link;
}

// The program's icon for the file type, in the icon theme every desktop
// looks in; empty when the installation has none.
QString installTypeIcon(const QString& data, const QString& exePath, const QString& exeName, const QString& mimeType,
                        const QString& instance)
{
    const QString icon = ProductIconFile(QFileInfo(exePath).path(), QFileInfo(exeName).fileName());
    if (icon.isEmpty())
        return QString();
    const bool svg = icon.endsWith(QLatin1String(".svg"));
    const QString folder = data + (svg ? QStringLiteral("icons/hicolor/scalable/mimetypes/") : QStringLiteral("icons/hicolor/256x256/mimetypes/"));
    const QString target = folder + QString(mimeType).replace(QLatin1Char('/'), QLatin1Char('-')) + instance
                           + (svg ? QStringLiteral(".svg") : QStringLiteral(".png"));
    QFile in(icon);
    if (!in.open(QIODevice::ReadOnly) || !saveText(target, in.readAll()))
        return icon;
    writtenItems.Files << target;
    return icon;
}

bool writeFileTypeFiles(const QString& name, const QString& description, const QString& exePath, const QString& exeName,
                        const QString& ddeApplication, const QString& extension, const QString& instance)
{
    const QString data = fileTypeDataFolder();
    const QString mimeType = FileTypeMimeType(name);
    const QString comment = description.isEmpty() ? name : description;
    const QString handlerId = FileTypeHandlerId(name, instance);
    const QString icon = installTypeIcon(data, exePath, exeName, mimeType, instance);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += "  <mime-type type=\"" + mimeType.toUtf8() + "\">\n";
    xml += "    <comment>" + comment.toHtmlEscaped().toUtf8() + "</comment>\n";
    if (!icon.isEmpty())
        xml += "    <icon name=\"" + QString(mimeType).replace(QLatin1Char('/'), QLatin1Char('-')).toUtf8() + instance.toUtf8()
               + "\"/>\n";
    if (!extension.isEmpty())
        xml += "    <glob pattern=\"*." + extension.toHtmlEscaped().toUtf8() + "\"/>\n";
    xml += "  </mime-type>\n</mime-info>\n";
    const QString package = data + QStringLiteral("mime/packages/") + QString(handlerId).replace(QStringLiteral(".desktop"), QStringLiteral(".xml"));
    if (!saveText(package, xml))
        return false;
    writtenItems.Files << package;

    const QString handler = data + QStringLiteral("applications/") + handlerId;
    makeFolder(QFileInfo(handler).path());
    QStringList entries = {
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + plat::desktopStringValue(comment),
        QStringLiteral("Exec=") + plat::desktopStringValue(plat::quoteExecArgument(launcherFor(data, exePath, QString(handlerId).chopped(8)))
                                                          + QStringLiteral(" %f")),
        QStringLiteral("MimeType=") + mimeType + QLatin1Char(';'),
        QStringLiteral("NoDisplay=true"),
        QStringLiteral("Categories=") + QLatin1String(ProductCategories),
        QStringLiteral("X-Quorvex-DDEExec=") + plat::desktopStringValue(QStringLiteral("[Open(\"%1\")]")),
        QStringLiteral("X-Quorvex-DDEApplication=") + plat::desktopStringValue(ddeApplication),
    };
    if (!icon.isEmpty())
        entries << QStringLiteral("Icon=") + plat::desktopStringValue(icon);
    if (!plat::writeDesktopEntry(handler, entries, false))
        return false;
    writtenItems.Files << handler;

    const QString list = mimeAppsListFile();
    makeFolder(QFileInfo(list).path());
    bool madeList = false;
    if (!setListDefault(list, mimeType, handlerId, &madeList))
        return false;
    // A list the registration made is the installation's file; one that was
    // there keeps the other programs' defaults and only loses this line.
    writtenItems.Lists << list;
    if (madeList)
        writtenItems.MadeLists << list;
    writtenItems.Entries << QStringLiteral("Default application: ") + mimeType + QLatin1Char('=') + handlerId
                                + QStringLiteral(" in ") + list;
    return true;
}

bool directWrite(const QString& typeName, const QString& description, const QString& exePath, const QString& exeName,
                 int8_t iconIndex, const QString& extension, const QString& instance)
{
    // The installation's own class key.
    const QString name = typeName + instance;
    ClassesRoot classes = classesOfThisRun();
    if (classes.root == HKEY_CLASSES_ROOT) {
        // The merged view is no store of its own: a key written through it
        // lands in the user's classes when the user has a key of that name,
        // else in the machine's. The key is written into, and recorded under,
        // the store it lives in, so that the record names it once.
        const bool usersOwn = plat::Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\") + name);
        classes = usersOwn || !plat::Registry::isWritable(HKEY_LOCAL_MACHINE)
                      ? ClassesRoot{HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\")}
                      : ClassesRoot{HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\")};
    }
    RegistryKey key;
    if (RegistryKey::create(classes.root, classes.prefix + name, KEY_ALL_ACCESS, key) != RegStatus::Ok) {
        // A plain user may not change the machine's classes and has nobody to elevate to:
        // the type goes to the user's own classes, as its files go to the user's data folders.
        if (IsElevated())
            return false;
        classes = {HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\")};
        if (RegistryKey::create(classes.root, classes.prefix + name, KEY_ALL_ACCESS, key) != RegStatus::Ok)
            return false;
    }
    if (key.setString(QString(), description) != RegStatus::Ok)
        return false;
    const QString rootName = plat::rootName(classes.root) + QLatin1Char('\\') + classes.prefix;
    writtenItems.Entries << QStringLiteral("Class key: ") + rootName + name;
    bool ok = writeClassesKey(name + QStringLiteral("\\DefaultIcon"), QString(),
                              exePath + QLatin1Char(',') + QString::number(iconIndex), classes);
    ok = writeClassesKey(name + QStringLiteral("\\Shell\\Open\\Command"), QString(),
                         QLatin1Char('"') + exePath + QStringLiteral("\" \"%1\""), classes)
         && ok;
    ok = writeClassesKey(name + QStringLiteral("\\Shell\\Open\\ddeexec"), QString(),
                         QStringLiteral("[Open(\"%1\")]"), classes)
         && ok;
    const QString ddeApplication = QFileInfo(exeName).completeBaseName().toUpper();
    writeClassesKey(name + QStringLiteral("\\Shell\\Open\\ddeexec\\Application"), QString(), ddeApplication, classes);
    if (!extension.isEmpty()) {
        // The extension's key is shared by every installation that opens the
        // type: the record names the class it was pointed at, to be undone
        // only while it still points there.
        ok = writeClassesKey(QLatin1Char('.') + extension, QString(), name, classes) && ok;
        writtenItems.Entries << QStringLiteral("Extension: ") + rootName + QLatin1Char('.') + extension + QLatin1Char('=') + name;
    }
    return ok && writeFileTypeFiles(typeName, description, exePath, exeName, ddeApplication, extension, instance);
}

} // namespace

QByteArray MimeAppsWithDefault(const QByteArray& text, const QString& mimeType, const QString& handlerId)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray type = mimeType.toUtf8();
    const QByteArray entry = type + '=' + handlerId.toUtf8();
    qsizetype insertAt = -1;
    bool inside = false;
    for (qsizetype i = 0; i < lines.size();) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            inside = line == "[Default Applications]";
            if (inside)
                insertAt = i + 1;
            ++i;
            continue;
        }
        if (inside && line.contains('=') && line.left(line.indexOf('=')).trimmed() == type) {
            lines.removeAt(i);
            continue;
        }
        if (inside && !line.isEmpty())
            insertAt = i + 1;
        ++i;
    }
    if (insertAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QByteArray();
        lines << QByteArrayLiteral("[Default Applications]");
        insertAt = lines.size();
    }
    lines.insert(insertAt, entry);
    return lines.join('\n') + '\n';
}

void SetElevationTrace(std::function<void(const QString&)> trace)
{
    traceProc = std::move(trace);
}

bool IsElevated()
{
    return elevatedForTesting ? *elevatedForTesting : plat::isElevated();
}

std::shared_ptr<IPrivilegedObject> CoCreateInstanceAsAdmin(uintptr_t)
{
    if (!helperFactory)
        throw Exception(QStringLiteral("The elevation helper is not available on this platform"));
    return helperFactory(IsElevated());
}

bool ExecuteAndWait(const QString& file, const QString& parameters, bool elevated)
{
    const QString found = QStandardPaths::findExecutable(file);
    const QString program = found.isEmpty() && QFileInfo(file).isExecutable() ? file : found;
    if (program.isEmpty())
        return false;
    QStringList arguments = QProcess::splitCommand(parameters);
    QString start = program;
    if (elevated && !IsElevated()) {
        QStringList elevator = plat::elevatorCommand();
        if (elevator.isEmpty())
            return false;
        start = elevator.takeFirst();
        arguments = elevator + QStringList{program} + arguments;
    }
    QProcess process;
    process.start(start, arguments);
    if (!process.waitForStarted())
        return false;
    // Short waits between rounds of events, so that the window stays alive
    // without spinning a core.
    while (!process.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
        if (QCoreApplication::closingDown())
            break;
    }
    return true;
}

bool RegisterLibrary(const QString& path, const TSetupIni* setup)
{
    trace(QStringLiteral("RegisterLibrary: ") + path);
    registeredProgId.clear();
    QString appId, typeLib, localized, progId, version;
    if (setup) {
        const QString section = QFileInfo(path).fileName();
        appId = setup->ReadSectionValue(section, QStringLiteral("AppID"));
        typeLib = setup->ReadSectionValue(section, QStringLiteral("TypeLib"));
        localized = setup->ReadSectionValue(section, QStringLiteral("LocalizedString"));
        progId = setup->ReadSectionValue(section, QStringLiteral("ProgID"));
        version = setup->ReadSectionValue(section, QStringLiteral("Version"));
    }
    bool success = false;
    if (!appId.isEmpty()) {
        const QString shortName = progId.contains(QLatin1Char('.')) ? progId.section(QLatin1Char('.'), 1) : progId;
        const QString clsid = QStringLiteral("CLSID\\") + appId;
        trace(QStringLiteral("RegisterLibrary: OpenKey ") + appId);
        success = writeClassesKey(clsid, QString(), QStringLiteral("PrivilegedObject"))
                  && writeClassesKey(clsid, QStringLiteral("AppID"), appId)
                  && writeClassesKey(clsid, QStringLiteral("LocalizedString"), QLatin1Char('@') + path + QLatin1Char(',') + localized);
        if (success) {
            RegistryKey elevation;
            success = RegistryKey::create(HKEY_CLASSES_ROOT, clsid + QStringLiteral("\\Elevation"), KEY_ALL_ACCESS, elevation)
                          == RegStatus::Ok
                      && elevation.setDword(QStringLiteral("Enabled"), 1) == RegStatus::Ok;
        }
        success = success && writeClassesKey(clsid + QStringLiteral("\\InprocServer32"), QString(), path)
                  && writeClassesKey(clsid + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                                     QStringLiteral("Apartment"))
                  && writeClassesKey(clsid + QStringLiteral("\\ProgID"), QString(), progId)
                  && writeClassesKey(clsid + QStringLiteral("\\TypeLib"), QString(), typeLib)
                  && writeClassesKey(clsid + QStringLiteral("\\Version"), QString(), version);
        if (success) {
            trace(QStringLiteral("RegisterLibrary: OpenKey ") + shortName);
            success = writeClassesKey(progId, QString(), shortName)
                      && writeClassesKey(progId + QStringLiteral("\\Clsid"), QString(), appId);
        }
    }
    if (!success) {
        trace(QStringLiteral("RegisterLibrary: Exec ") + path);
        success = ExecuteAndWait(QStringLiteral("regsvr32"), QStringLiteral("/s ") + path, true);
        trace(QStringLiteral("RegisterLibrary: Exec ") + (success ? QStringLiteral("True") : QStringLiteral("False")));
    }
    if (success)
        registeredProgId = progId;
    trace(QStringLiteral("RegisterLibrary: Done"));
    return success;
}

QString RegisteredProgID()
{
    return registeredProgId;
}

bool InitElevate()
{
    if (elevationFailed) {
        trace(QStringLiteral("InitElevate: Failed, skipped"));
        return false;
    }
    if (OSInfo().MajorVersion() > 5 && !helperObject) {
        if (isWindowsServer6()) {
            trace(QStringLiteral("InitElevate: 2008 detected, don't elevate"));
            elevationFailed = true;
        } else {
            trace(QStringLiteral("InitElevate: CoCreateInstanceAsAdmin ") + QString::number(windowHandle));
            try {
                helperObject = CoCreateInstanceAsAdmin(windowHandle);
            } catch (const std::exception& e) {
                trace(QStringLiteral("InitElevate: Failed [1], ") + QString::fromUtf8(e.what()));
                if (isWindowsServer6()) {
                    trace(QStringLiteral("InitElevate: 2008 detected"));
                    elevationFailed = true;
                } else {
                    try {
                        const QString library = GetProgramFolder() + QLatin1String(HelperLibraryName);
                        trace(QStringLiteral("InitElevate: RegisterLibrary(") + library + QLatin1Char(')'));
                        if (RegisterLibrary(QLatin1Char('"') + library + QLatin1Char('"'), nullptr)) {
                            trace(QStringLiteral("InitElevate: CoCreateInstanceAsAdmin"));
                            helperObject = CoCreateInstanceAsAdmin(windowHandle);
                        } else {
                            trace(QStringLiteral("InitElevate: RegisterLibrary Failed"));
                            elevationFailed = true;
                        }
                    } catch (const std::exception& e2) {
                        trace(QStringLiteral("InitElevate: Failed [2], ") + QString::fromUtf8(e2.what()));
                        elevationFailed = true;
                    }
                }
            }
        }
    }
    const bool ok = !elevationFailed && helperObject;
    trace(ok ? QStringLiteral("InitElevate: OK") : QStringLiteral("InitElevate: Failed"));
    return ok;
}

bool pfRegisterApplication(const QString& name, const QString& description, QString exePath, QString exeName,
                           int8_t iconIndex, const QString& extension, const QString& installation)
{
    writtenItems = FileTypeItems();
    // Each installation has class keys and desktop file names of its own, so
    // that removing one never takes another's. A type of one user's carries
    // that user's number too: the user's files and classes hide the
    // machine's of the same names, and another user's installation that
    // counted to the same number must not be hidden by them.
    const QString instance = IsElevated() ? installation : installation + UserTypeTag();
    trace(QStringLiteral("pfRegisterApplication(") + name + QLatin1Char(')'));
    if (exePath.isEmpty())
        exePath = QCoreApplication::applicationFilePath();
    if (exeName.isEmpty())
        exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    bool result = false;
    if (!helperUsed) {
        trace(QStringLiteral("Registry Write: ") + name + QStringLiteral(" = ") + description);
        try {
            result = directWrite(name, description, exePath, exeName, iconIndex, extension, instance);
            trace(result ? QStringLiteral("Write OK") : QStringLiteral("Write Failed"));
            if (result)
                notifyAssociationsChanged(fileTypeDataFolder());
        } catch (const std::exception&) {
            trace(QStringLiteral("Write Exception"));
            result = false;
        }
    }
    if (!result && !elevationFailed) {
        trace(QStringLiteral("Elevating..."));
        if (InitElevate()) {
            trace(QStringLiteral("PrivilegedObject.RegisterApplication"));
            try {
                result = helperObject->RegisterApplication(name + instance, description, exePath, iconIndex, exeName) == 0;
                if (result)
                    helperUsed = true;
            } catch (const std::exception& e) {
                trace(QString::fromUtf8(e.what()));
                result = false;
            }
        }
    }
    trace(QStringLiteral("pfRegisterApplication: ") + (result ? QStringLiteral("-1") : QStringLiteral("0")));
    return result;
}

const FileTypeItems& WrittenFileTypeItems()
{
    return writtenItems;
}

bool RegisterSetupFileType(const TSetupIni& setup, const QString& appName, const QString& installFolder,
                           const QString& exeName, const QString& instance)
{
    const QString name = setup.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Name"), appName);
    const QString description = setup.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Description"));
    QString command = setup.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Command"), exeName);
    if (!plat::isAbsolutePath(command))
        command = AddBackslash(installFolder) + command;
    // The type opens with the installed program: a command elsewhere would
    // make any program every user's handler.
    if (command.split(QLatin1Char('/')).contains(QStringLiteral("..")) || !plat::isPathInside(command, installFolder)) {
        trace(QStringLiteral("RegisterSetupFileType: ") + command + QStringLiteral(" lies outside ") + installFolder
              + QStringLiteral(", not registered"));
        return false;
    }
    bool ok = false;
    const int icon = setup.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Icon"), QStringLiteral("1")).toInt(&ok);
    const QString extension = setup.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Extension"), QStringLiteral("rep"));
    return pfRegisterApplication(name.isEmpty() ? appName : name, description, command, QFileInfo(command).fileName(),
                                 int8_t(ok ? icon : 1), extension, instance);
}

QString FileTypeMimeType(const QString& name)
{
    return QStringLiteral("application/x-quorvex-") + slugOf(name);
}

QString UserTypeTag()
{
    return QStringLiteral("-u%1").arg(geteuid());
}

QString FileTypeHandlerId(const QString& name, const QString& instance)
{
    return QStringLiteral("quorvex-") + slugOf(name) + instance + QStringLiteral(".desktop");
}

QString ReadOpenCommand(const QString& name)
{
    // As root only every user's registrations count: a user's own could name
    // a folder that user controls.
    QStringList folders;
    if (!IsElevated())
        folders << plat::xdgDataHome();
    folders << plat::commonDataFolder();
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                                  .split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (plat::isAbsolutePath(dir))
            folders << AddBackslash(dir);
    for (const QString& folder : folders) {
        // The user's own registration carries the user's number.
        const QString id = !IsElevated() && folder == plat::xdgDataHome() ? FileTypeHandlerId(name, UserTypeTag()) : FileTypeHandlerId(name);
        const QString exec = plat::readDesktopEntryValue(folder + QStringLiteral("applications/") + id, QStringLiteral("Exec"));
        QStringList arguments;
        if (exec.isEmpty() || !plat::splitExecValue(exec, arguments) || arguments.isEmpty())
            continue;
        QString program = arguments.first();
        // A launcher link stands for the program it leads to.
        const QFileInfo info(program);
        if (info.isSymLink())
            program = info.symLinkTarget();
        return QLatin1Char('"') + program + QStringLiteral("\" \"%1\"");
    }
    return QString();
}

void SetPrivilegedObjectFactory(PrivilegedObjectFactory factory)
{
    helperFactory = std::move(factory);
}

void ResetElevationState()
{
    registeredProgId.clear();
    helperObject.reset();
    elevationFailed = false;
    helperUsed = false;
    windowHandle = 0;
    elevatedForTesting.reset();
}

void SetElevatedForTesting(bool elevated)
{
    elevatedForTesting = elevated;
}
