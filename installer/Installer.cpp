#include "Installer.h"

#include "Desktop.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

using plat::RegistryKey;
using plat::RegStatus;

QString FolderChecksum(const QString& folder)
{
    QByteArray bytes = QFile::encodeName(folder);
    if (bytes.endsWith('/'))
        bytes.chop(1);
    uint32_t h = 0, s = 0;
    for (char c : bytes) {
        const uint32_t b = static_cast<unsigned char>(c);
        h ^= b;
        s += b;
        h = (h << 1) | (h >> 31);
    }
    return QStringLiteral("%1").arg(h + s, 8, 16, QLatin1Char('0')).toUpper();
}

QString UninstallCommand(const QString& folder, const QString& name)
{
    return plat::systemFolder() + QLatin1String(UninstallerName) + QStringLiteral(" \"") + name + QStringLiteral(" [")
           + FolderChecksum(folder) + QStringLiteral("]\"");
}

QString InstanceFileSuffix(const QString& instanceSuffix)
{
    const QString number = instanceSuffix.trimmed().remove(QLatin1Char('[')).remove(QLatin1Char(']')).trimmed();
    return number.isEmpty() ? QString() : QLatin1Char('-') + number;
}

namespace {

// The machine's uninstall list when it may be written; a user-level install
// keeps its record in the user's own list.
plat::RegRoot recordRoot()
{
    return plat::Registry::isWritable(HKEY_LOCAL_MACHINE) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

QString& logText()
{
    static QString text;
    return text;
}

// The key of a list entry: the text before its first " [".
QString entryKey(const QString& entry)
{
    const int at = entry.indexOf(QLatin1String(" ["));
    return at < 0 ? entry : entry.left(at);
}

void addEntry(QStringList& list, const QString& entry)
{
    const QString key = entryKey(entry);
    for (int i = 0; i < list.size(); ++i) {
        if (entryKey(list[i]) == key) {
            list[i] = entry;
            return;
        }
    }
    list << entry;
}

QString uninstallKeyPath(const QString& keyName)
{
    return QLatin1String(UninstallRootKey) + QLatin1Char('\\') + keyName;
}

} // namespace

bool RecordCanHold(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

QString VisibleControls(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (RecordCanHold(QString(c)))
            shown += c;
        else if (c.unicode() < 0x100)
            shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
    return shown;
}

void InstallLog(const QString& line)
{
    logText() += VisibleControls(line) + QStringLiteral("\r\n");
}

QString InstallLogText()
{
    return logText();
}

void ClearInstallLog()
{
    logText().clear();
}

namespace {

bool refusedValue(const char* kind, const QString& value)
{
    if (RecordCanHold(value))
        return false;
    InstallLog(QStringLiteral("Error: not recorded, the record cannot hold the ") + QLatin1String(kind) + QStringLiteral(": ")
               + value);
    return true;
}

} // namespace

TInstaller::TInstaller(const QString& name, const QString& folder) : Name(name), Folder(folder)
{
    KeyName = folder.isEmpty() ? name : name + QStringLiteral(" [") + FolderChecksum(folder) + QLatin1Char(']');
    KeyPath = uninstallKeyPath(KeyName);
    FindInstanceSuffix();
    loadSetupKey();
    Changed = false;
}

TInstaller::~TInstaller()
{
    if (Changed)
        SaveSetupKey();
}

void TInstaller::FindInstanceSuffix()
{
    int highest = 0;
    RegistryKey root;
    const bool ownList = RegistryKey::open(recordRoot(), QLatin1String(UninstallRootKey), KEY_READ, root) == RegStatus::Ok;
    // Installing again into the folder keeps the name its entry has, so
    // that its shortcuts, menu group and file type stay the ones it made,
    // whatever installations of the product came since.
    RegistryKey own;
    if (ownList && root.openSubKey(KeyName, KEY_READ, own) == RegStatus::Ok && !own.valueExists(QStringLiteral("Incomplete"))) {
        const std::optional<QString> display = own.stringValue(QStringLiteral("DisplayName"));
        if (display && display->startsWith(Name)) {
            const QString rest = display->mid(Name.size());
            const int close = rest.indexOf(QLatin1Char(']'));
            bool ok = false;
            const int number = rest.startsWith(QLatin1String(" [")) && close > 2 ? rest.mid(2, close - 2).toInt(&ok) : 0;
            if (ok && number > 1)
                InstanceSuffix = QStringLiteral(" [%1]").arg(number);
            return;
        }
    }
    // The other installations are those of the machine's list and of the
    // user's: an installation for everyone puts its shortcuts into the
    // user's menu and desktop beside those of the user's own, so one name
    // for both would make them overwrite each other's.
    for (const plat::RegRoot list : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegistryKey entries;
        if (RegistryKey::open(list, QLatin1String(UninstallRootKey), KEY_READ, entries) != RegStatus::Ok)
            continue;
        QStringList names;
        entries.subKeyNames(names);
        for (const QString& sub : names) {
            if (list == recordRoot() && sub.compare(KeyName, Qt::CaseInsensitive) == 0)
                continue;
            RegistryKey key;
            if (entries.openSubKey(sub, KEY_READ, key) != RegStatus::Ok || key.valueExists(QStringLiteral("Incomplete")))
                continue;
            const std::optional<QString> display = key.stringValue(QStringLiteral("DisplayName"));
            if (!display || !display->startsWith(Name))
                continue;
            int number = 1;
            const int open = display->indexOf(QLatin1String(" ["));
            if (open >= 0) {
                const int close = display->indexOf(QLatin1Char(']'), open + 2);
                bool ok = false;
                number = display->mid(open + 2, close < 0 ? -1 : close - open - 2).toInt(&ok);
                if (!ok)
                    number = 0;
            }
            highest = std::max(highest, number);
        }
    }
    if (highest > 0)
        InstanceSuffix = QStringLiteral(" [%1]").arg(highest + 1);
}

void TInstaller::loadSetupKey()
{
    RegistryKey setup;
    if (RegistryKey::open(recordRoot(), KeyPath + QStringLiteral("\\Setup"), KEY_READ, setup) != RegStatus::Ok)
        return;
    const struct {
        const char* name;
        QStringList* list;
    } kinds[] = {{"File", &Files}, {"Dir", &Dirs}, {"Library", &Libraries}, {"Entry", &Entries}};
    for (const auto& kind : kinds) {
        for (int n = 1;; ++n) {
            const std::optional<QString> value = setup.stringValue(QLatin1String(kind.name) + QString::number(n));
            if (!value)
                break;
            if (!refusedValue("earlier record's value", *value))
                addEntry(*kind.list, *value);
        }
    }
}

bool TInstaller::AddFile(const QString& path)
{
    if (refusedValue("file name", path))
        return false;
    addEntry(Files, path + QStringLiteral(" [") + QString::number(plat::fileDosDateTime(path)) + QLatin1Char(']'));
    Changed = true;
    return true;
}

bool TInstaller::AddDir(const QString& path)
{
    if (refusedValue("folder name", path))
        return false;
    addEntry(Dirs, path);
    Changed = true;
    return true;
}

bool TInstaller::AddLibrary(const QString& progId)
{
    if (refusedValue("library", progId))
        return false;
    addEntry(Libraries, progId);
    Changed = true;
    return true;
}

bool TInstaller::AddEntry(const QString& entry)
{
    if (refusedValue("entry", entry))
        return false;
    if (!Entries.contains(entry))
        Entries << entry;
    Changed = true;
    return true;
}

QString TInstaller::GetListText(const QString& kind) const
{
    const QStringList* list = nullptr;
    if (kind.compare(QLatin1String("DIR"), Qt::CaseInsensitive) == 0)
        list = &Dirs;
    else if (kind.compare(QLatin1String("LIBRARY"), Qt::CaseInsensitive) == 0)
        list = &Libraries;
    else if (kind.compare(QLatin1String("FILE"), Qt::CaseInsensitive) == 0)
        list = &Files;
    else if (kind.compare(QLatin1String("ENTRY"), Qt::CaseInsensitive) == 0)
        list = &Entries;
    QString text;
    if (list)
        for (const QString& entry : *list)
            text += entry + QStringLiteral("\r\n");
    return text;
}

bool TInstaller::UninstallEntry()
{
    for (const QString* value : {&Name, &Folder, &KeyName, &InstanceSuffix, &Version})
        if (refusedValue("uninstall entry's value", *value))
            return false;
    RegistryKey key;
    if (RegistryKey::create(recordRoot(), KeyPath, KEY_ALL_ACCESS, key) != RegStatus::Ok)
        return false;
    QString display = Incomplete ? Name : Name + InstanceSuffix;
    if (Incomplete)
        key.setDword(QStringLiteral("Incomplete"), 1);
    else
        key.deleteValue(QStringLiteral("Incomplete"));
    if (ReportProgramBuild)
        display += QLatin1Char(' ') + Version;
    key.setString(QStringLiteral("DisplayName"), display);
    key.setString(QStringLiteral("UninstallString"),
                  QLatin1String(UninstallerName) + QStringLiteral(" \"") + KeyName + QLatin1Char('"'));
    if (ReportProgramBuild) {
        key.setString(QStringLiteral("InstallLocation"), Folder);
        key.setString(QStringLiteral("Publisher"), QStringLiteral("Quorvex"));
        key.setString(QStringLiteral("DisplayVersion"), Version);
        if (CopiedBytes != 0)
            key.setDword(QStringLiteral("EstimatedSize"), uint32_t(std::min<uint64_t>(CopiedBytes / 1024, UINT32_MAX)));
    }
    return true;
}

QString TInstaller::NameSuffix() const
{
    const QString number = InstanceFileSuffix(InstanceSuffix);
    return recordRoot() == HKEY_CURRENT_USER ? number + QStringLiteral("-u%1").arg(geteuid()) : number;
}

bool TInstaller::CopyUninstaller(const QString& source)
{
    if (QFileInfo(source).fileName() != QLatin1String(UninstallerName))
        return false;
    const QString target = plat::systemFolder() + QLatin1String(UninstallerName);
    const int32_t age = plat::fileDosDateTime(source);
    if (plat::fileDosDateTime(target) < age) {
        // Written beside and renamed over, so that a running uninstaller is
        // never truncated under its feet; as root only in a folder nobody
        // else can change.
        QFile in(source);
        struct stat st {};
        if (plat::makePath(plat::systemFolder()) && in.open(QIODevice::ReadOnly) && ::fstat(in.handle(), &st) == 0)
            plat::writeFileWhole(target, in.readAll(), (st.st_mode & 0777) | S_IWUSR, age);
    }
    UninstallEntry();
    return true;
}

void TInstaller::SaveSetupKey()
{
    RegistryKey key;
    if (RegistryKey::create(recordRoot(), KeyPath, KEY_ALL_ACCESS, key) != RegStatus::Ok)
        return;
    key.deleteSubKey(QStringLiteral("Setup"));
    RegistryKey setup;
    if (key.createSubKey(QStringLiteral("Setup"), KEY_ALL_ACCESS, setup) != RegStatus::Ok)
        return;
    bool written = true;
    const struct {
        const char* name;
        const QStringList* list;
    } kinds[] = {{"Dir", &Dirs}, {"File", &Files}, {"Library", &Libraries}, {"Entry", &Entries}};
    for (const auto& kind : kinds)
        for (int i = 0; i < kind.list->size(); ++i)
            written = setup.setString(QLatin1String(kind.name) + QString::number(i + 1), kind.list->at(i)) == RegStatus::Ok
                      && written;
    Changed = !written;
}

QByteArray TInstaller::UninstallIniText(const QString& log) const
{
    const QString crlf = QStringLiteral("\r\n");
    // The file lists everything but itself: an earlier installation into the
    // folder recorded it, and the record hands its lists on.
    const QString self = (Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/'))
                         + QStringLiteral("uninstall.ini [");
    QStringList files;
    for (const QString& entry : Files)
        if (!entry.startsWith(self))
            files << entry;
    QString text = QStringLiteral("[Log]") + crlf + log.trimmed() + crlf + crlf;
    const struct {
        const char* header;
        const QStringList* list;
    } parts[] = {{"[Dirs]", &Dirs}, {"[Files]", &files}, {"[Libraries]", &Libraries}, {"[Entries]", &Entries}};
    for (const auto& part : parts) {
        if (part.list == &Entries && Entries.isEmpty())
            continue;
        text += QLatin1String(part.header) + crlf;
        for (const QString& entry : *part.list)
            if (RecordCanHold(entry))
                text += entry + crlf;
        text += crlf + crlf;
    }
    return text.toUtf8();
}

bool WriteUninstallIni(const TInstaller& installer, const QString& path)
{
    return plat::writeFileWhole(path, installer.UninstallIniText(InstallLogText()), 0644);
}
