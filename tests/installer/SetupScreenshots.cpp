// Pictures of the wizard's pages for a look by eye: run with
// QZ_SETUP_SCREENSHOTS=<folder> (on a real or virtual display) and the
// pages are saved there as PNG files. Skipped otherwise.

#include "InstallerFixture.h"
#include "SetupFiles.h"
#include "SetupUnit.h"
#include "Translations.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace {

// Drives a real TSetupForm by calling its button methods and saves a picture after each step, on
// top of the temporary folders of InstallerWorld. The kit is written first, then the program
// folder is set, and only then is the form built, since it reads the kit. The pictures are checked
// by nobody here: the test fails only if preparing the kit or saving a picture does.
class SetupScreenshots : public InstallerWorld {};

TEST_F(SetupScreenshots, WizardPages)
{
    const QString out = qEnvironmentVariable("QZ_SETUP_SCREENSHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "QZ_SETUP_SCREENSHOTS is not set";
    QDir().mkpath(out);
    dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nAppSuffix=4\r\nExename=Vantrel\r\nExeDir=Vantrel\r\n"
                                               "AppClass=TReportForm\r\nSetupDir=payload\r\nSetupDescription=Version 4.0\r\n"
                                               "Requirement=The program needs %1 MB of free disk space.\r\nReqMB=60\r\n");
    QDir().mkpath(path(QStringLiteral("kit/payload")));
    QFile licence(qztest::sourceDir() + QStringLiteral("/resources/kit/license.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    dir.write(QStringLiteral("kit/payload/license.txt"), licence.readAll());
    TLanguageFile lang;
    lang.Description = "Deutsch (German)";
    lang.Author = "Quorvex";
    // With a language file in the kit the wizard has a language page; without one that page is
    // dropped.
    ASSERT_TRUE(lang.SaveToFile(path(QStringLiteral("kit/xx-German.lang"))));
    SetSetupProgramFolder(path(QStringLiteral("kit")));
    {
        TSetupForm form;
        form.showNormal();
        form.resize(1100, 760);
        QTest::qWait(300);
        // An ASSERT inside this lambda leaves only the lambda, so a picture that cannot be saved
        // marks the test as failed but the steps after it still run.
        auto shot = [&](const QString& name) {
            QTest::qWait(150);
            ASSERT_TRUE(form.grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png")));
        };
        shot(QStringLiteral("setup-1-language"));
        // This click does not change the page yet: the licence panel opens over the language page,
        // and the next click after agreeing moves on.
        form.NextButtonClick();
        shot(QStringLiteral("setup-2-licence"));
        form.LicenseAgreeBtnClick();
        form.NextButtonClick();
        shot(QStringLiteral("setup-3-folder"));
        // The folder dialog, open at the nearest folder that exists.
        QTimer::singleShot(2500, &form, [&] {
            // This runs inside the dialog's own event loop, because BrowseBtnClick returns only
            // when the dialog is closed. The timer therefore has to be started before that call,
            // and the reject() is what lets the test go on.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->objectName() == QLatin1String("ShellBrowserDialog")) {
                    dialog->grab().save(out + QStringLiteral("/setup-3-folder-dialog.png"));
                    dialog->reject();
                }
        });
        form.BrowseBtnClick();
        form.NextButtonClick();
        shot(QStringLiteral("setup-4-shortcuts"));
        form.NextButtonClick();
        shot(QStringLiteral("setup-5-options"));
        form.PathEdit->setText(path(QStringLiteral("prefix/Vantrel 4")));
        form.NextButtonClick();
        shot(QStringLiteral("setup-6-progress"));
    }
    // The form is already destroyed at the end of the inner block, so nothing of it still uses the
    // ini and language data freed here.
    FreeSetupIni();
    FreeLanguageFile();
    SetSetupProgramFolder(QString());
}

} // namespace
