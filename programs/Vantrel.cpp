// The report program: the application object, its title, the main window and
// the message loop. Everything else happens in the main window.
#include "ArgumentArea.h"
#include "CommonRoutines.h"
#include "LocalDde.h"
#include "MessageBoxPresenter.h"
#include "VantrelMainUnit.h"
#include "VersionNote.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <vector>

// The installer reads the version from the file without running it.
QZ_VERSION_NOTE(QZ_VERSION_MAJOR, QZ_VERSION_MINOR, QZ_VERSION_PATCH, 0);

namespace {

// A start with nothing but a report file (as the desktop starts it) hands
// the file to the copy of the program already running, if there is one.
// Returns 0 when it was handed over, -1 to go on: a copy that does not take
// the file leaves it to this start's own window.
int HandOverToRunningCopy(const QStringList& args)
{
    if (args.size() != 2 || !QFileInfo(args[1]).isFile())
        return -1;
    const QString fileName = QFileInfo(args[1]).absoluteFilePath();
    // The request cannot carry a name with its own closing mark.
    if (fileName.contains(QLatin1String("\")")))
        return -1;
    const QString service = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    switch (plat::ddeExecute(service, QStringLiteral("System"), QStringLiteral("[Open(\"%1\")]").arg(fileName))) {
    case plat::DdeAnswer::NoServer: return -1;
    case plat::DdeAnswer::Accepted: return 0;
    case plat::DdeAnswer::Refused: break;
    }
    std::fprintf(stderr, "%s: the running program did not take %s; it opens in a new window\n", qPrintable(service),
                 qPrintable(fileName));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // A password given on the command line leaves the argument area (which
    // every user may read) before anything else runs: the toolkit takes
    // long to start. The toolkit and the program read a copy made first.
    std::vector<std::string> copies(argv, argv + argc);
    std::vector<char*> own;
    for (std::string& arg : copies)
        own.push_back(arg.data());
    own.push_back(nullptr);
    // A run given a password leaves no core file that would hold it.
    bool givenPassword = HideCommandLinePasswords(argc, argv);
    for (int i = 1; i < argc; ++i)
        givenPassword = givenPassword || ::strncasecmp(argv[i], "PASSWORDFILE=", 13) == 0;
    if (givenPassword) {
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    int ownCount = argc;
    QApplication app(ownCount, own.data());
    // The program reads its arguments from its own copy from here on.
    SetProgramArguments(QCoreApplication::arguments());
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    RegisterProductVersion(QZ_VERSION_MAJOR, QZ_VERSION_MINOR, QZ_VERSION_PATCH, 0);
    if (HandOverToRunningCopy(ProgramArguments()) == 0)
        return 0;
    // A run without a window for anyone to answer never waits on a box.
    const bool batch = !GetSwitchValue(QStringLiteral("BATCH")).isEmpty();
    const bool ending = IsSwitchSet(QStringLiteral("HIDE")) || IsSwitchSet(QStringLiteral("QUIT"));
    if (ending || batch)
        plat::setUnattended(true);
    auto form = std::make_unique<TReportForm>();
    // A run that ends by itself takes no files from other starts.
    if (!ending)
        form->ListenForOpenRequests();
    form->show();
    form->activateWindow();
    int rc = QApplication::exec();
    // A batch whose window was left open still tells of its failed steps.
    if (rc == 0 && batch && form->CommandLineFailed())
        rc = 1;
    form.reset();
    return rc;
}
