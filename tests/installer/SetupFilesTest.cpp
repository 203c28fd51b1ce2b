// setup.ini and userinfo.ini as the installer reads them.

#include "SetupFiles.h"
#include "TestSupport.h"
#include "UOSInfo.h"

#include <gtest/gtest.h>

namespace {

// Hands small ini texts to the installer's readers and pins the answers down to blanks, letter
// case and defaults. Some tests give the text straight to a TSetupIni object, while the one about
// the kit's folder goes through free functions that share a program folder for the whole process,
// so it clears that folder again when done. The same approach covers userinfo.ini and the product
// type of the system. Three tests read this one text, and its near misses (a blank before "=", a
// section key in small letters) carry expectations, so a changed line can break more than one of
// them.
const QByteArray kitIni = "Application = Wrong\r\n"
                          "application=Vantrel\r\n"
                          "AppSuffix=4\r\n"
                          "ExeArguments= -x \r\n"
                          "ReqMB=ten\r\n"
                          "SetupDir=pay\\load\r\n"
                          "\r\n"
                          "[autosetup]\r\n"
                          "silent=TRUE\r\n"
                          "CreateGroup=yes\r\n"
                          "CreateShortcut=1\r\n"
                          "TemplateFiles=false\r\n"
                          "KeywordFiles=0\r\n"
                          "AutoStart=FALSE\r\n"
                          "Path=%QVX_TEST_ROOT%/Tools/%QVX_TEST_ROOT%\r\n"
                          "OverwriteFiles= True \r\n"
                          "\r\n"
                          "[delete]\r\n"
                          "OLD.DLL\r\n"
                          "\r\n"
                          ";comment\r\n"
                          "sub\\old.kwf\r\n"
                          "[register]\r\n"
                          "Description=Vantrel Report\r\n"
                          "Icon=0\r\n";

TEST(SetupIni, TopKeysIgnoreCaseButNotBlanksAndKeepTheValueUntrimmed)
{
    TSetupIni ini;
    ini.SetText(kitIni);
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"Application", "Vantrel"}, // "Application = Wrong" has a blank before "="
        {"APPSUFFIX", "4"},
        {"ExeArguments", " -x "},
        {"Exename", ""},
        {"Description", "Vantrel Report"}, // top keys are found anywhere in the file
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadSetupValue(QLatin1String(c.key)), QLatin1String(c.value)) << c.key;
    // "ten" is no number and reads as 0, the same answer as for a key that is missing, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(ini.ReadSetupInteger(QStringLiteral("ReqMB")), 0);
    EXPECT_EQ(ini.ReadSetupInteger(QStringLiteral("Missing")), 0);
    // The default passed here is "1" while the file says 0, so the answer can only come from the
    // file. Without a default, a missing key gives an empty string, as the next line checks.
    EXPECT_EQ(ini.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Icon"), QStringLiteral("1")), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadSectionValue(QStringLiteral("register"), QStringLiteral("Name")), QString());
}

TEST(SetupIni, AutoSetupKeysAreExactAndBooleansFollowThePlatformRule)
{
    // The variable has to be set before Path is read below, because the expected text contains its
    // value.
    qztest::ScopedEnv root{"QVX_TEST_ROOT", "/srv"};
    TSetupIni ini;
    ini.SetText(kitIni);
    const struct {
        const char* key;
        bool fallback;
        bool expected;
    } cases[] = {
        {"Silent", false, false},         // "silent=TRUE" is another key
        {"CreateGroup", false, false},    // "yes" is neither: the default stays
        {"CreateGroup", true, true},
        {"CreateShortcut", false, true},  // a number other than 0
        {"TemplateFiles", true, false},   // any case
        {"KeywordFiles", true, false},
        {"AutoStart", true, false},
        {"LicenseAgreement", true, true}, // missing
    };
    // Where a key is really read, the default is the opposite of the expected value, so falling
    // back to it would show as a failure.
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadAutoSetupBool(QLatin1String(c.key), c.fallback), c.expected) << c.key << " default " << c.fallback;
    // Only the first reference is expanded.
    EXPECT_EQ(ini.ReadAutoSetupString(QStringLiteral("Path"), QString()), QStringLiteral("/srv/Tools/%QVX_TEST_ROOT%"));
    // As text the blanks around the value stay, so a comparison with "True" would not match here.
    EXPECT_EQ(ini.ReadAutoSetupString(QStringLiteral("OverwriteFiles"), QString()), QStringLiteral(" True "));
    EXPECT_EQ(ini.ReadAutoSetupString(QStringLiteral("InstallFor"), QStringLiteral("current")), QStringLiteral("current"));
    // Lines come back in file order up to the next section header, with the blank line and the
    // comment still among them. Code that walks this list therefore meets entries that name no
    // file.
    EXPECT_EQ(ini.DeleteLines(), (QStringList{"OLD.DLL", "", ";comment", "sub\\old.kwf"}));
}

TEST(SetupIni, TheKitsFileIsReadFromTheInstallersFolderAndThePayloadFromSetupDir)
{
    qztest::TempDir kit;
    kit.write(QStringLiteral("setup.ini"), kitIni);
    SetSetupProgramFolder(kit.path());
    EXPECT_EQ(ReadSetupValue(QStringLiteral("Application")), QStringLiteral("Vantrel"));
    // The backslash of "pay\load" becomes a slash and a closing slash is added, so a file name can
    // be appended directly. The folder itself was not created in this kit; only its name is worked
    // out.
    EXPECT_EQ(SetupSourceFolder(), kit.path() + QStringLiteral("/pay/load/"));
    SetSetupProgramFolder(QString());

    qztest::TempDir empty;
    SetSetupProgramFolder(empty.path());
    // A missing setup.ini is an error, unlike a missing key, which reads as empty. The throw also
    // shows that the first kit's values are gone once the program folder changes.
    EXPECT_ANY_THROW(ReadSetupValue(QStringLiteral("Application")));
    SetSetupProgramFolder(QString());
}

// A value longer than any name, folder or text the installation needs is
// refused with its key (a line without a key by its number); the other
// values stay readable, so that a silent run still knows it is one.
TEST(SetupIni, AValueTooLongForANameOrAFolderIsRefusedWithItsKey)
{
    // The bound is 4096 characters and includes the limit itself: 4097 is refused, 4096 passes
    // with an empty refusal. In the row with continued lines neither part exceeds the bound, but
    // 3000 + 3000 does. In the last row Silent stands before Path: were only the first part of
    // Path dropped, the line "=yyy..." would be joined to Silent's "1" and spoil it.
    const struct {
        QByteArray text;
        const char* refusal;
    } cases[] = {
        {"Application=" + QByteArray(MaxSetupValueLength + 1, 'x') + "\r\n[autosetup]\r\nSilent=1\r\n",
         "setup.ini: the value of \"Application\" is longer than 4096 characters."},
        {"Application=V\r\n[autosetup]\r\nPath=" + QByteArray(300000, 'x') + "\r\nSilent=1\r\n",
         "setup.ini: the value of \"Path\" is longer than 4096 characters."},
        {"[autosetup]\r\nSilent=1\r\n[delete]\r\n" + QByteArray(5000, 'y') + "\r\n",
         "setup.ini: line 4 is longer than 4096 characters."},
        {"Application=" + QByteArray(MaxSetupValueLength, 'x') + "\r\n[autosetup]\r\nSilent=1\r\n", ""},
        // A value goes on in the lines that begin with "=": the bound holds for the whole.
        {"Application=V\r\n[autosetup]\r\nPath=" + QByteArray(3000, 'x') + "\r\n=" + QByteArray(3000, 'y') +
             "\r\nSilent=1\r\n",
         "setup.ini: the value of \"Path\" is longer than 4096 characters."},
        // None of its lines is left to go on the value before it.
        {"Application=V\r\n[autosetup]\r\nSilent=1\r\nPath=" + QByteArray(3000, 'x') + "\r\n;note\r\n=" +
             QByteArray(3000, 'y') + "\r\n",
         "setup.ini: the value of \"Path\" is longer than 4096 characters."},
    };
    for (const auto& c : cases) {
        TSetupIni ini;
        ini.SetText(c.text);
        EXPECT_EQ(ini.Refusal(), QString::fromUtf8(c.refusal));
        EXPECT_TRUE(ini.ReadAutoSetupBool(QStringLiteral("Silent"), false)) << c.refusal;
        // A refused value must not come back at its full length either, so code that reads it
        // before looking at Refusal() still gets a bounded text.
        EXPECT_LE(ini.ReadSetupValue(QStringLiteral("Application")).size(), MaxSetupValueLength) << c.refusal;
        EXPECT_LE(ini.ReadAutoSetupString(QStringLiteral("Path"), QString()).size(), MaxSetupValueLength) << c.refusal;
    }
}

TEST(UserInfo, NamesIgnoreCaseAndValuesStandAsWritten)
{
    qztest::TempDir dir;
    const QString file = dir.write(QStringLiteral("userinfo.ini"),
                                   "User=alice\r\nDesktop=/home/alice/My Desktop/\r\nprograms=/home/alice/.local/share/applications/\r\n");
    const TStringList info = LoadUserInfo(file);
    // The blank inside the folder name and the closing slash survive, while the letter case of the
    // name differs from the file's "Desktop".
    EXPECT_EQ(UserInfoValue(info, QStringLiteral("DESKTOP")), QStringLiteral("/home/alice/My Desktop/"));
    EXPECT_EQ(UserInfoValue(info, QStringLiteral("Programs")), QStringLiteral("/home/alice/.local/share/applications/"));
    EXPECT_EQ(UserInfoValue(info, QStringLiteral("AllUserDesktop")), QString());
    // A missing userinfo.ini gives an empty list and no exception, in contrast to a missing
    // setup.ini.
    EXPECT_EQ(LoadUserInfo(dir.file(QStringLiteral("missing.ini"))).Count(), 0);
}

TEST(OSInfo, ProductTypesFromTheExtendedInfoAndTheRegistryText)
{
    EXPECT_EQ(TOSInfo().GetProductType(), 0) << "this platform is not NT";
    EXPECT_EQ(TOSInfo().MajorVersion(), 0u);
    // The extended number decides when there is one; otherwise the registry text does, in any
    // letter case. An unknown number (7), an unknown text and no information at all each end in 1.
    const struct {
        std::optional<uint8_t> extended;
        std::optional<QString> registry;
        uint8_t expected;
    } cases[] = {
        {1, {}, 2}, {2, {}, 4}, {3, {}, 3}, {7, {}, 1},
        {{}, QStringLiteral("winnt"), 2}, {{}, QStringLiteral("LANMANNT"), 3}, {{}, QStringLiteral("ServerNT"), 5},
        {{}, QStringLiteral("other"), 1}, {{}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        OsVersionSource source;
        // Without this flag the rows would not be tested, as a system that is not NT answers 0,
        // which is the first check above.
        source.isWinNT = true;
        source.majorVersion = 6;
        source.productType = c.extended;
        source.registryProductType = [&c] { return c.registry; };
        EXPECT_EQ(TOSInfo(source).GetProductType(), c.expected);
    }
}

} // namespace
