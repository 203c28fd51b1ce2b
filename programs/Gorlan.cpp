// The installer: the setup window as a program of its own. It asks for
// root's rights through the elevator when it does not have them (unless a
// user-level install is wanted), and ends with 0 when the product was
// installed, 1 when the installation failed and 2 when it was cancelled.
#include "CommonRoutines.h"
#include "Desktop.h"
#include "MessageBoxPresenter.h"
#include "SetupFiles.h"
#include "SetupUnit.h"
#include "UserHandover.h"
#include "VersionNote.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

QZ_VERSION_NOTE(4, 0, 0, 0);

namespace {

// Replaces this process by the elevated run, so that whoever waits for
// this process (the start-up program) waits for the installation. Returns
// only when the elevator could not be started.
void elevate(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString self = QFile::decodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit());
    const QStringList line = ElevatedCommandLine(self.isEmpty() ? QString::fromLocal8Bit(argv[0]) : self, arguments);
    std::vector<QByteArray> bytes;
    for (const QString& a : line)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "Gorlan: the elevator \"%s\" cannot be started; installing for this user only.\n", args[0]);
}

// Whether setup.ini asks for an unattended run, read before the window
// system is chosen; false when it cannot be read (the window says why).
bool silentKit()
{
    try {
        return ReadAutoSetupBool(QStringLiteral("Silent"), false);
    } catch (const std::exception&) {
        return false;
    }
}

// Root's run for the user who started the setup, through the elevator.
bool rootForUser()
{
    return geteuid() == 0 && !qEnvironmentVariableIsEmpty("QVX_ELEVATED");
}

// The window system of this run. A silent run needs none and draws
// offscreen. As root the platform is never taken from the environment,
// which came from the user: the window goes to the user's X display or
// nowhere.
bool chooseWindowSystem(bool silent)
{
    if (rootForUser())
        qunsetenv("QT_QPA_PLATFORM");
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    if (silent) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    if (rootForUser()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return !qEnvironmentVariableIsEmpty("DISPLAY");
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (ShouldElevate())
        elevate(argc, argv);
    ConfineRootEnvironment();
    if (plat::elevatedForUnknownUser())
        std::fprintf(stderr, "Gorlan: the elevator did not name the user who started the setup (neither PKEXEC_UID nor "
                             "SUDO_UID is set): shortcuts and settings go to root's own folders.\n");
    const bool silent = silentKit();
    // The programs started for the user (AutoStart) get the user's window
    // system back; as root for a user it is the display's own.
    KeepUserWindowSystem(rootForUser() ? QByteArray() : qgetenv("QT_QPA_PLATFORM"));
    if (!chooseWindowSystem(silent)) {
        std::fprintf(stderr, "Gorlan: there is no display to show the installation on. Start it from a desktop session, "
                             "or put Silent=1 below [autosetup] in setup.ini for an unattended installation.\n");
        return SetupFailed;
    }
    QApplication app(argc, argv);
    RegisterProductVersion(4, 0, 0, 0);
    // Nobody answers the boxes of a silent run: they go to standard error
    // with their default answer, and the exit code tells the outcome. Also
    // the boxes of the window's creation: a refused setup.ini still says
    // whether the run is a silent one.
    if (silent)
        plat::setUnattended(true);
    auto form = std::make_unique<TSetupForm>();
    if (form->SetupIniFailed())
        return SetupFailed;
    if (form->Silent())
        plat::setUnattended(true);
    form->show();
    form->activateWindow();
    // A silent run starts on the window's first activation; the offscreen
    // platform never activates, so ask once more from the loop (the window
    // installs only once either way).
    QTimer::singleShot(0, form.get(), [&form] { form->FormActivate(); });
    QApplication::exec();
    const int rc = form->ExitCode();
    form.reset();
    return rc;
}
