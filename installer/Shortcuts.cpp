#include "Shortcuts.h"

#include "CommonRoutines.h"
#include "Desktop.h"
#include "Installer.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

QString lookup(const ShortcutSetup& setup, const char* name, const QString& fallback)
{
    const QString value = setup.UserInfo.Values(QLatin1String(name));
    if (!value.isEmpty())
        return value;
    return fallback.isEmpty() ? QString() : AddBackslash(fallback);
}

// The Exec value of a program with its arguments (a command line in the
// Windows style: blanks separate, double quotes group).
QString execLine(const QString& program, const QString& arguments)
{
    QString line = plat::quoteExecArgument(program);
    for (const QString& argument : QProcess::splitCommand(arguments))
        line += QLatin1Char(' ') + plat::quoteExecArgument(argument);
    return plat::desktopStringValue(line);
}

// One desktop entry: a launcher for a program, a link for a document. The
// menu places programs by their categories and shows the product's icon
// when the installation has one.
bool writeShortcut(const QString& file, const QString& target, const QString& description, const QString& arguments,
                   const QString& workFolder, const QString& icon)
{
    QStringList entries;
    const QFileInfo info(target);
    const bool program = info.isFile() && info.isExecutable();
    if (program) {
        entries << QStringLiteral("Type=Application") << QStringLiteral("Name=") + plat::desktopStringValue(description)
                << QStringLiteral("Exec=") + execLine(target, arguments);
        if (!workFolder.isEmpty())
            entries << QStringLiteral("Path=") + plat::desktopStringValue(workFolder);
        entries << QStringLiteral("Categories=") + QLatin1String(ProductCategories);
    } else {
        entries << QStringLiteral("Type=Link") << QStringLiteral("Name=") + plat::desktopStringValue(description)
                << QStringLiteral("URL=") + plat::desktopStringValue(QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded));
    }
    if (!icon.isEmpty())
        entries << QStringLiteral("Icon=") + plat::desktopStringValue(icon);
    return plat::writeDesktopEntry(file, entries, true);
}

} // namespace

QString ProductIconFile(const QString& installFolder, const QString& exeName)
{
    if (exeName.isEmpty())
        return QString();
    for (const char* extension : {".svg", ".png"}) {
        const QString file = AddBackslash(installFolder) + exeName + QLatin1String(extension);
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

QString GetProgramsFolder(const ShortcutSetup& setup)
{
    return lookup(setup, "Programs", plat::userApplicationsFolder());
}

// Every user's folders are the machine's own, whatever a user's file says.
QString GetAllUsersProgramsFolder(const ShortcutSetup&)
{
    return AddBackslash(plat::commonApplicationsFolder());
}

QString GetDesktopFolder(const ShortcutSetup& setup)
{
    return lookup(setup, "Desktop", plat::userDesktopFolder());
}

QString GetAllUsersDesktopFolder(const ShortcutSetup&)
{
    const QString folder = plat::commonDesktopFolder();
    return folder.isEmpty() ? QString() : AddBackslash(folder);
}

QString ShortcutFileName(const ShortcutSetup& setup, const QString& name, bool allUsers)
{
    QString file = name;
    if (!file.toLower().endsWith(QLatin1String(ShortcutExtension)))
        file += QLatin1String(ShortcutExtension);
    if (plat::isAbsolutePath(file))
        return file;
    if (file.startsWith(QLatin1Char('\\')))
        file.remove(0, 1);
    const QString desktop = allUsers ? GetAllUsersDesktopFolder(setup) : GetDesktopFolder(setup);
    if (!plat::isAbsolutePath(desktop))
        return QString();
    return desktop + file;
}

bool MakeShortCut(const ShortcutSetup& setup, const QString& linkPath, bool allUsers)
{
    InstallLog(QStringLiteral("MakeShortCut(") + linkPath + QLatin1Char(')'));
    const QString file = ShortcutFileName(setup, linkPath, allUsers);
    const bool ok = !file.isEmpty()
                    && writeShortcut(file, setup.InstallFolder + setup.Exename, setup.AppName, setup.ExeArguments,
                                     RemoveBackslash(setup.InstallFolder), ProductIconFile(setup.InstallFolder, setup.Exename));
    InstallLog(ok ? QStringLiteral("MakeShortCut: OK") : QStringLiteral("MakeShortCut: Error"));
    return ok;
}

void AddToStartMenu(const ShortcutSetup& setup, const QString& target, const QString& name, bool /*allUsers: the caller chose the folder*/)
{
    InstallLog(QStringLiteral("AddToStartMenu(") + target + QStringLiteral(", ") + name + QLatin1Char(')'));
    QString program = target;
    QString arguments;
    const int split = target.indexOf(QLatin1String(" \""));
    if (split >= 0) {
        arguments = target.mid(split).trimmed();
        program = target.left(split).trimmed();
    }
    // Only below an absolute menu root: an unknown root must not put entries
    // into whatever folder we run in.
    if (!QFileInfo::exists(program) || !plat::isAbsolutePath(setup.StartMenuRoot))
        return;
    const QString file = setup.StartMenuRoot + name + QLatin1String(ShortcutExtension);
    InstallLog(QStringLiteral("MakeShortCut(") + setup.StartMenuRoot + name + QLatin1Char(')'));
    const bool ok = writeShortcut(file, program, name, arguments, RemoveBackslash(QFileInfo(program).path()),
                                  ProductIconFile(setup.InstallFolder, setup.Exename));
    InstallLog(ok ? QStringLiteral("MakeShortCut: OK") : QStringLiteral("MakeShortCut: Error"));
    if (setup.Installer)
        setup.Installer->AddFile(file);
}
