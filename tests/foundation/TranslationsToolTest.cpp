// The developer tool: a readable language file scrambled and back, the
// review export and the defaults file, read again by the programs' routines.
#include "DefaultData.h"
#include "Translations.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString fixturePath(const QString& name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

// The build makes the tool before this program.
QString toolPath() { return QStringLiteral(QZ_LANGTOOL); }

// Runs the tool to its end and gives its exit code. A tool that does not start, runs past the
// limit or crashes gives -1, so a comparison with 0 fails for these as well.
int runTool(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(toolPath(), args);
    if (!p.waitForFinished(qztest::kHangLimitMs))
        return -1;
    // Both streams go into one array, so a failing ASSERT_EQ can print the tool's error text next
    // to its normal output.
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(LanguageTool, ConvertsBothWaysAndWritesTheDefaultsFile)
{
    ASSERT_TRUE(QFileInfo(toolPath()).isExecutable()) << "langtool is not built at " << toolPath().toStdString();
    qztest::TempDir dir;
    const QString fixture = fixturePath(QStringLiteral("lang/fixture-de.txt"));
    const QString lang = dir.file(QStringLiteral("vl-de.lang"));
    QByteArray out;
    ASSERT_EQ(runTool({QStringLiteral("encode"), fixture, lang}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("15 items"));
    TLanguageFile file;
    ASSERT_TRUE(file.LoadFromFile(lang));
    EXPECT_EQ(file.Description, "Deutsch (Test)");
    EXPECT_EQ(file.LookupMessage("S-BTN-YES"), "&Ja");

    // Decoding gives the readable layout back, byte for byte.
    const QString txt = dir.file(QStringLiteral("vl-de.txt"));
    ASSERT_EQ(runTool({QStringLiteral("decode"), lang, txt}), 0);
    // A second temporary folder serves only as a reader here: read takes a full path as well as a
    // bare name inside the folder.
    EXPECT_EQ(dir.read(txt), qztest::TempDir().read(fixture));

    ASSERT_EQ(runTool({QStringLiteral("review"), lang, dir.file(QStringLiteral("review.txt"))}), 0);
    EXPECT_TRUE(dir.read(QStringLiteral("review.txt")).startsWith("#ID:T."));
    // The input is the one that was encoded above, so only the output name, which does not end in
    // .lang, can be the reason for the refusal.
    EXPECT_NE(runTool({QStringLiteral("encode"), fixture, dir.file(QStringLiteral("wrong.txt"))}), 0);
    EXPECT_NE(runTool({QStringLiteral("encode"), dir.file(QStringLiteral("missing.txt")), lang}), 0);

    const QString plain = dir.write(QStringLiteral("defaults.txt"), "SelectOnly=1\r\ndefault language=DE\r\n");
    const QString dat = dir.file(QStringLiteral("default.dat"));
    ASSERT_EQ(runTool({QStringLiteral("defaults"), plain, dat}), 0);
    // The stored form has to differ from the plain text, while the two reads below still find its
    // values.
    EXPECT_NE(dir.read(dat), dir.read(plain));
    LoadDefaultData(dat);
    EXPECT_EQ(ReadDefaultValue(QStringLiteral("default language"), QStringLiteral("*")), QStringLiteral("DE"));
    EXPECT_TRUE(ReadDefaultBool(QStringLiteral("SelectOnly"), false));
    // The read functions take no handle, so the loaded values are shared by the whole program.
    // This last load names a file that was never written, so that DE and SelectOnly do not carry
    // over into later tests.
    LoadDefaultData(dir.file(QStringLiteral("none.dat")));
}
