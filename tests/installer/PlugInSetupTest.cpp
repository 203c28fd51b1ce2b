// Plug-ins a kit carries: which are found, and what their setup.cfg lines do.

#include "InstallerFixture.h"
#include "PlugInSetup.h"

#include <QFileInfo>

namespace {

// Lays out plug-in folders inside a kit and installs them into prefix/V/. The fixture's config
// writes a plug-in's setup.cfg and returns its path, which is what GetPlugInName and InstallPlugIn
// work from; the files to copy lie beside it. InstallPlugIn answers with an empty string on
// success and otherwise with the text to show the user, so the tests compare that text and then
// look at the files on disk.
class PlugIns : public InstallerWorld {
protected:
    QString config(const QString& plugin, const QByteArray& text)
    {
        QDir().mkpath(path(QStringLiteral("kit/PlugIns/") + plugin));
        return dir.write(QStringLiteral("kit/PlugIns/") + plugin + QStringLiteral("/setup.cfg"), text);
    }
    QString target() const { return path(QStringLiteral("prefix/V/")); }
};

TEST_F(PlugIns, FoundByTheirSetupCfgAndNamed)
{
    EXPECT_TRUE(FindPlugInConfigs(path(QStringLiteral("kit"))).isEmpty()) << "a kit without PlugIns";
    // B is written before A, yet Alpha is expected first, so the result does not follow the order
    // of creation. In A the PlugIn line comes second, so its place in the file does not matter.
    config(QStringLiteral("B"), "PlugIn=Beta tools\r\n");
    config(QStringLiteral("A"), "Title=x\r\nPlugIn=Alpha\r\n");
    // A folder without setup.cfg is no plug-in: three folders give two results.
    QDir().mkpath(path(QStringLiteral("kit/PlugIns/Empty")));
    const QStringList found = FindPlugInConfigs(path(QStringLiteral("kit")));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(GetPlugInName(found[0]), QStringLiteral("Alpha"));
    EXPECT_EQ(GetPlugInName(found[1]), QStringLiteral("Beta tools"));
    EXPECT_EQ(GetPlugInName(path(QStringLiteral("kit/none.cfg"))), QStringLiteral("error"));
}

TEST_F(PlugIns, CopyLinesOfSetupCfg)
{
    QDir().mkpath(target() + QStringLiteral("PlugIns"));
    dir.write(QStringLiteral("prefix/V/PlugIns/x.ini"), "kept");
    // Without COPYDEST the files land in PlugIns below the install folder, which is also where
    // $(Dravik) leads. The "#" in ONERROR becomes a line break in the message, and without ONERROR
    // a failure reads "Installation failed!".
    struct Case {
        const char* lines;
        const char* failure; // empty: success
        QStringList present; // below the install folder, with contents "new"
    } cases[] = {
        {"COPYDEST=$(Dravik)/Extra\r\nCOPYFILE=*.dll\r\n", "", {"PlugIns/Extra/a.dll", "PlugIns/Extra/b.dll"}},
        {"SOFTCOPY=x.ini\r\n", "", {}},
        {"COPYFILE=x.ini\r\n", "", {"PlugIns/x.ini"}},
        {"ONERROR=Failed#Please retry\r\nCOPYFILE=missing.*\r\n", "Failed\nPlease retry", {}},
        {"COPYDEST=../../elsewhere\r\nCOPYFILE=*.dll\r\n", "Installation failed!", {}},
        {"COPYFILE=../../../../etc/passwd\r\n", "Installation failed!", {}},
        {"COPYDEST=$(PRG)/Shared\r\nCOPYFILE=a.dll\r\n", "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The plug-in folders P1 to P7 are separate but share one install folder, so what one case
        // writes is still there for the next.
        const QString plugin = QStringLiteral("P%1").arg(++n);
        const QString cfg = config(plugin, c.lines);
        for (const char* name : {"a.dll", "b.dll", "x.ini", ".hidden.dll"})
            dir.write(QStringLiteral("kit/PlugIns/") + plugin + QLatin1Char('/') + QLatin1String(name), "new");
        TPlugInInstaller installer(target(), path(QStringLiteral("prefix")), nullptr);
        EXPECT_EQ(installer.InstallPlugIn(cfg), QString::fromUtf8(c.failure)) << c.lines;
        for (const QString& rel : c.present)
            EXPECT_EQ(dir.read(QStringLiteral("prefix/V/") + rel), QByteArray("new")) << c.lines << rel.toStdString();
    }
    // The pattern *.dll fits this name too, but hidden files are left out.
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("PlugIns/Extra/.hidden.dll")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere"))));
    // Absolute, but neither in the install folder nor in the program files.
    const QString outside = config(QStringLiteral("Out"), "COPYDEST=" + path(QStringLiteral("elsewhere")).toUtf8() + "\r\nCOPYFILE=*.dll\r\n");
    dir.write(QStringLiteral("kit/PlugIns/Out/a.dll"), "new");
    EXPECT_EQ(TPlugInInstaller(target(), path(QStringLiteral("prefix")), nullptr).InstallPlugIn(outside), QStringLiteral("Installation failed!"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere"))));
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Shared/a.dll")), QByteArray("new")) << "the program files folder is allowed";
    TPlugInInstaller soft(target(), path(QStringLiteral("prefix")), nullptr);
    // The COPYFILE case in the loop has turned x.ini into "new", so the old contents are put back
    // before the soft copy is judged by them.
    dir.write(QStringLiteral("prefix/V/PlugIns/x.ini"), "kept");
    const QString softConfig = config(QStringLiteral("S"), "SOFTCOPY=x.ini\r\n");
    dir.write(QStringLiteral("kit/PlugIns/S/x.ini"), "new");
    EXPECT_EQ(soft.InstallPlugIn(softConfig), QString());
    EXPECT_EQ(dir.read(QStringLiteral("prefix/V/PlugIns/x.ini")), QByteArray("kept")) << "a soft copy keeps the file";
    EXPECT_EQ(soft.InstallPlugIn(path(QStringLiteral("kit/PlugIns/none/setup.cfg"))), QStringLiteral("Configuration file not found"));
}

} // namespace
