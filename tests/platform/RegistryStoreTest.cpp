// The registry store against real hive files in a private folder.

#include "Registry.h"
#include "RegistryFile.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace plat;

namespace {

// Every test gets its own hive folder.
class RegistryStore : public ::testing::Test {
protected:
    // The cache is static, so what an earlier test read must go before this test's own folder is
    // used.
    void SetUp() override { Registry::dropCache(); }
    void TearDown() override
    {
        // The switches are cleared before the cache is dropped, so nothing set by a test is still
        // in force for the next one.
        Registry::setMachineReadOnlyForTesting(false);
        Registry::setSaveFaultForTesting({});
        Registry::dropCache();
    }

    // `EXPECT_EQ` is used because an `ASSERT` returns without a value and cannot stand in a
    // function that returns a key. After a failure the test goes on with the key as `create` left
    // it.
    RegistryKey create(RegRoot root, const QString& path, uint32_t access = KEY_ALL_ACCESS)
    {
        RegistryKey k;
        EXPECT_EQ(RegistryKey::create(root, path, access, k), RegStatus::Ok) << path.toStdString();
        return k;
    }
    QByteArray userFile() const { return dir.read(QStringLiteral("user.reg")); }

    // `env` is built from `dir`, so `dir` must be declared first. The variable is also what leads
    // child processes to the same hive files.
    qztest::TempDir dir;
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
};

// Runs this test program again as a child with one action.
QProcess* startChild(const QByteArray& action, QObject* parent = nullptr)
{
    // The caller owns the process when no parent is given; `runChild` and the two-writer test hold
    // it in a `unique_ptr`.
    auto* p = new QProcess(parent);
    // The child starts from a copy of the current environment, so it inherits the hive folder set
    // by the fixture. Only the action is added.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QZ_REGISTRY_CHILD"), QString::fromUtf8(action));
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter limits the child to `RegistryChild.Run`. The call returns without waiting, which
    // lets a test write while the child is writing.
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RegistryChild.Run")});
    return p;
}

// Gives the child's exit code, -1 when it does not finish in time and -2 when it crashes. A failed
// assertion in the child makes the exit code non-zero, so 0 means that its checks passed. On a
// timeout, destroying the `QProcess` ends the child.
int runChild(const QByteArray& action)
{
    std::unique_ptr<QProcess> p(startChild(action));
    if (!p->waitForFinished(qztest::kHangLimitMs))
        return -1;
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
}

const QString kTypes = QStringLiteral("Software\\Quorvex\\Types");

// Writes one value per storage form and ignores the results, since `expectEveryType` compares each
// of them afterwards. The two must be changed together, as they also run in different processes.
void writeEveryType(const RegistryKey& k)
{
    // Quotes, a backslash, a line break and non-ASCII letters each have to survive the text format
    // of the hive.
    k.setString(QStringLiteral("Text"), QStringLiteral("Grüße, \"quoted\" \\ back\nline2 €"));
    k.setString(QStringLiteral("Path"), QStringLiteral("%HOME%/x"), REG_EXPAND_SZ);
    k.setDword(QStringLiteral("Count"), 0xDEADBEEF);
    k.setQword(QStringLiteral("Big"), 0x0123456789ABCDEFull);
    k.setBinary(QStringLiteral("Blob"), QByteArray::fromHex("00ff10203040506070"));
    k.setBinary(QStringLiteral("Empty"), QByteArray());
    k.setMultiString(QStringLiteral("List"), {QStringLiteral("one"), QStringLiteral("two, three")});
    // An empty name addresses the key's default value.
    k.setString(QString(), QStringLiteral("the default"));
    // This type number has no constant in these tests. Type and bytes must come back unchanged all
    // the same. The explicit length sets the size to three bytes.
    k.setValue(QStringLiteral("Odd"), 0x1234, QByteArray("\x01\x02\x03", 3));
}

// Some names are asked for in another case than they were written, so the lookup is tested along
// with the data. A failed `ASSERT` leaves only this helper, not the calling test.
void expectEveryType(const RegistryKey& k)
{
    EXPECT_EQ(k.stringValue(QStringLiteral("text")), QStringLiteral("Grüße, \"quoted\" \\ back\nline2 €"));
    uint32_t t = 0;
    QByteArray d;
    // `queryValue` is used here because the type matters: `stringValue` would give the text
    // without showing that it was stored as expandable.
    ASSERT_EQ(k.queryValue(QStringLiteral("PATH"), &t, &d), RegStatus::Ok);
    EXPECT_EQ(t, REG_EXPAND_SZ);
    EXPECT_EQ(Registry::decodeString(d), QStringLiteral("%HOME%/x"));
    EXPECT_EQ(k.dwordValue(QStringLiteral("Count")), 0xDEADBEEFu);
    EXPECT_EQ(k.qwordValue(QStringLiteral("Big")), 0x0123456789ABCDEFull);
    EXPECT_EQ(k.binaryValue(QStringLiteral("Blob")), QByteArray::fromHex("00ff10203040506070"));
    EXPECT_EQ(k.binaryValue(QStringLiteral("Empty")), QByteArray());
    EXPECT_EQ(k.multiStringValue(QStringLiteral("List")), (QStringList{QStringLiteral("one"), QStringLiteral("two, three")}));
    EXPECT_EQ(k.stringValue(QString()), QStringLiteral("the default"));
    ASSERT_EQ(k.queryValue(QStringLiteral("Odd"), &t, &d), RegStatus::Ok);
    EXPECT_EQ(t, 0x1234u);
    EXPECT_EQ(d, QByteArray("\x01\x02\x03", 3));
}

} // namespace

// The child side of the two-process tests; it does nothing in a normal run.
TEST(RegistryChild, Run)
{
    // This test uses no fixture on purpose: a folder of its own would hide the hive files that the
    // parent shares through the environment.
    const QByteArray action = qgetenv("QZ_REGISTRY_CHILD");
    if (action.isEmpty())
        GTEST_SKIP() << "runs only as the child process of the two-process registry tests";
    if (action == "write-types") {
        RegistryKey k;
        ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, kTypes, KEY_ALL_ACCESS, k), RegStatus::Ok);
        writeEveryType(k);
    } else if (action == "check-types") {
        RegistryKey k;
        ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, kTypes, KEY_READ, k), RegStatus::Ok);
        expectEveryType(k);
    } else if (action.startsWith("write-many:")) {
        RegistryKey k;
        ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("Software\\Many"), KEY_ALL_ACCESS, k), RegStatus::Ok);
        // The signal for the parent, which waits for this value before its own loop. It has to be
        // written before the 60 others so that the two loops can overlap.
        ASSERT_EQ(k.setDword(QStringLiteral("child started"), 1), RegStatus::Ok);
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(k.setDword(QStringLiteral("child%1").arg(i), uint32_t(i)), RegStatus::Ok);
    } else if (action == "set-answer") {
        RegistryKey k;
        ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("Software\\Answer"), KEY_ALL_ACCESS, k), RegStatus::Ok);
        ASSERT_EQ(k.setDword(QStringLiteral("Value"), 42), RegStatus::Ok);
    } else {
        // A misspelt action must fail, or the parent would take an exit code of 0 for work done.
        FAIL() << "unknown child action " << action.constData();
    }
}

TEST_F(RegistryStore, ValuesWrittenByOneProcessAreReadByAnotherWithTheirTypes)
{
    ASSERT_EQ(runChild("write-types"), 0);
    // This process never touched the hive: everything comes from the file.
    RegistryKey k;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, kTypes, KEY_READ, k), RegStatus::Ok);
    expectEveryType(k);

    // And the other way round.
    RegistryKey parent = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex"));
    // Removes what the first child wrote, so the later check can pass only on values written by
    // this process.
    ASSERT_EQ(parent.deleteSubKey(QStringLiteral("Types")), RegStatus::Ok);
    // The child fails because the key is gone, which shows that the delete reached the file. The
    // same action succeeds below once the values are written again.
    EXPECT_NE(runChild("check-types"), 0);
    writeEveryType(create(HKEY_CURRENT_USER, kTypes));
    EXPECT_EQ(runChild("check-types"), 0);
}

TEST_F(RegistryStore, ALongLivedProcessSeesAnotherProcessChange)
{
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Answer"));
    k.setDword(QStringLiteral("value"), 1);
    // This read means the process already knows the value before the child changes it in the file.
    EXPECT_EQ(k.dwordValue(QStringLiteral("Value")), 1u);
    ASSERT_EQ(runChild("set-answer"), 0);
    // The same handle is used and the cache is not dropped, so the store has to notice by itself
    // that the file has changed.
    EXPECT_EQ(k.dwordValue(QStringLiteral("Value")), 42u);
}

TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing)
{
    // The colon belongs to the action: the child compares with `startsWith("write-many:")`.
    std::unique_ptr<QProcess> child(startChild("write-many:"));
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Many"));
    // Start writing once the child has begun, so that the writes interleave.
    ASSERT_TRUE(qztest::waitUntil([&] { return k.valueExists(QStringLiteral("child started")); },
                                  "the child to begin writing"));
    // Parent and child use different names in one key. If either saved a stale copy of the hive
    // over the other's change, a name would be missing below.
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(k.setDword(QStringLiteral("parent%1").arg(i), uint32_t(i)), RegStatus::Ok);
    ASSERT_TRUE(child->waitForFinished(qztest::kHangLimitMs));
    ASSERT_EQ(child->exitCode(), 0);
    QStringList names;
    ASSERT_EQ(k.valueNames(names), RegStatus::Ok);
    // One start signal, 60 values from the child and 60 from the parent make 121.
    EXPECT_EQ(names.size(), 121);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(k.dwordValue(QStringLiteral("child%1").arg(i)), uint32_t(i));
        EXPECT_EQ(k.dwordValue(QStringLiteral("parent%1").arg(i)), uint32_t(i));
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("user.reg.lock"))));
}

TEST_F(RegistryStore, ALockFileLeftByAProgramThatEndedDoesNotHoldUpWrites)
{
    // The test writes and closes this file itself, so it exists without any running program
    // holding it. Writes must go through and the file must be gone afterwards.
    QFile left(dir.file(QStringLiteral("user.reg.lock")));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("4711\nVantrel\nhost\n");
    left.close();
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Answer"));
    EXPECT_EQ(k.setDword(QStringLiteral("Value"), 7), RegStatus::Ok);
    // Forces the next read to come from the hive file, proving that the write was really saved.
    Registry::dropCache();
    EXPECT_EQ(k.dwordValue(QStringLiteral("Value")), 7u);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("user.reg.lock"))));
}

TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU"));
    k.setString(QStringLiteral("Report Files"), QStringLiteral("a"));
    // The same value as the line before: its data becomes "b", but the name stays "Report Files"
    // as first written.
    k.setString(QStringLiteral("report files"), QStringLiteral("b"));

    RegistryKey same;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("software\\QUORVEX\\vantrel\\mru"), KEY_READ, same),
              RegStatus::Ok);
    QStringList names;
    same.valueNames(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Report Files")});
    EXPECT_EQ(same.stringValue(QStringLiteral("REPORT FILES")), QStringLiteral("b"));

    RegistryKey parent;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\quorvex"), KEY_READ, parent), RegStatus::Ok);
    // The list still holds the value names from above; the call replaces them.
    parent.subKeyNames(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Vantrel")});
    // "/" is an ordinary character of key and value names.
    RegistryKey slash = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\a/b"));
    slash.setDword(QStringLiteral("x/y"), 1);
    // After the cache is dropped the names come from the file, so this also checks that "/" is
    // written and parsed as part of a name.
    Registry::dropCache();
    EXPECT_EQ(Registry::subKeyNames(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex")), (QStringList{"a/b", "Vantrel"}));
    EXPECT_EQ(slash.dwordValue(QStringLiteral("X/Y")), 1u);
    // Doubled, leading and trailing separators are ignored.
    EXPECT_TRUE(Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("\\Software\\\\Quorvex\\Vantrel\\")));
}

TEST_F(RegistryStore, EnumeratesSubkeysInWindowsOrderAndValuesInCreationOrder)
{
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Order"));
    // Created out of order so that the listing cannot match by chance. Upper-casing decides "Aa"
    // before "a_": "A" is 0x41 and "_" is 0x5F, whereas lower-case "a", 0x61, would come after
    // "_". "10" precedes "9" because "1" is less than "9".
    for (const char* name : {"b", "a_", "Aa", "_z", "10", "9", "B2"})
        create(HKEY_CURRENT_USER, QStringLiteral("Software\\Order\\") + QLatin1String(name));
    QStringList keys;
    ASSERT_EQ(k.subKeyNames(keys), RegStatus::Ok);
    // Upper-cased and compared by code unit: digits, then letters, then "_".
    EXPECT_EQ(keys, (QStringList{"10", "9", "Aa", "a_", "b", "B2", "_z"}));

    for (const char* name : {"zeta", "Alpha", "", "mid"})
        k.setDword(QLatin1String(name), 1);
    // Deleting and writing again makes a new value: it moves to the end and takes the new spelling
    // "alpha", unlike an overwrite, which keeps place and name.
    k.deleteValue(QStringLiteral("ALPHA"));
    k.setDword(QStringLiteral("alpha"), 2);
    QStringList values;
    ASSERT_EQ(k.valueNames(values), RegStatus::Ok);
    EXPECT_EQ(values, (QStringList{"zeta", "", "mid", "alpha"}));
    // The order survives the file.
    Registry::dropCache();
    k.valueNames(values);
    EXPECT_EQ(values, (QStringList{"zeta", "", "mid", "alpha"}));
}

TEST_F(RegistryStore, TheHiveFileIsReadableText)
{
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\Report Window"));
    k.setDword(QStringLiteral("Top"), 100);
    k.setString(QStringLiteral("Dir"), QStringLiteral("/home/ann/reports"));
    k.setString(QString(), QStringLiteral("default"));
    k.setBinary(QStringLiteral("Zoom"), Registry::encodeDouble(1.5));
    // Created last, yet expected first in the file, because sections follow the sorted key order
    // while values keep the order of writing. In the expected text 100 appears as 64 in
    // hexadecimal, and the double 1.5 as its eight bytes with the lowest first.
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU"));

    const QString text = QString::fromUtf8(userFile());
    EXPECT_TRUE(text.startsWith(QStringLiteral("; Quorvex registry hive HKEY_CURRENT_USER\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n[Software\\Quorvex\\Vantrel\\MRU]\n"
                                             "\n[Software\\Quorvex\\Vantrel\\Report Window]\n"
                                             "\"Top\"=dword:00000064\n"
                                             "\"Dir\"=\"/home/ann/reports\"\n"
                                             "@=\"default\"\n"
                                             "\"Zoom\"=hex:00,00,00,00,00,00,f8,3f\n")))
        << text.toStdString();
    // The user's hive is private.
    EXPECT_EQ(QFile::permissions(dir.file(QStringLiteral("user.reg"))),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(RegistryStore, ReadsAHandWrittenHive)
{
    QByteArray hex = "\"Long\"=hex:";
    // Builds 40 bytes from 00 to 27 in hexadecimal. After the 20th byte a comma, a backslash and a
    // line break continue the value on an indented line; the last byte gets no comma.
    for (int i = 0; i < 40; ++i)
        hex += QByteArray::number(i, 16).rightJustified(2, '0') + (i % 20 == 19 && i < 39 ? ",\\\r\n    " : i < 39 ? "," : "");
    // The file is written before the store first looks at it. It mixes what a text editor may
    // leave: a byte order mark, CRLF line ends, short hex numbers, escapes and a line with an
    // unclosed quote. The section "[]" stands for the root itself.
    dir.write(QStringLiteral("user.reg"),
              "\xEF\xBB\xBF; written by hand\r\n"
              "\r\n"
              "[Software\\Hand]\r\n"
              "@=\"def\"\r\n"
              "\"Tab\"=\"a\\tb\\u0001\\0c\"\r\n"
              "\"N\"=dword:2A\r\n"
              "\"Q\"=qword:ff\r\n"
              "\"E\"=expand:\"%PATH%\"\r\n"
              "\"M\"=multi:\"x\", \"y\"\r\n"
              "\"bad line\r\n"
              "\"Raw\"=hex(2):41,00,00,00\r\n"
              + hex + "\r\n"
              "[Software\\Hand\\Empty]\r\n"
              "[]\r\n"
              "\"AtRoot\"=dword:00000001\r\n");
    RegistryKey k;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("Software\\Hand"), KEY_READ, k), RegStatus::Ok);
    EXPECT_EQ(k.stringValue(QString()), QStringLiteral("def"));
    uint32_t t = 0;
    QByteArray d;
    // The raw data is fetched because `stringValue` stops at the first zero, while the text goes
    // on with "c" behind it.
    k.queryValue(QStringLiteral("Tab"), &t, &d);
    QString tab = QStringLiteral("a\tb");
    tab += QChar(1);
    // At this point `tab` ends with character 1, which is all the string read may return. The zero
    // and "c" are added afterwards for the comparison with the raw bytes.
    EXPECT_EQ(k.stringValue(QStringLiteral("Tab")), tab);
    tab += QChar(0);
    tab += QLatin1Char('c');
    EXPECT_EQ(d, Registry::encodeString(tab));
    EXPECT_EQ(k.dwordValue(QStringLiteral("N")), 42u);
    EXPECT_EQ(k.qwordValue(QStringLiteral("Q")), 255u);
    EXPECT_EQ(k.stringValue(QStringLiteral("E")), QStringLiteral("%PATH%"));
    EXPECT_EQ(k.multiStringValue(QStringLiteral("M")), (QStringList{"x", "y"}));
    // `hex(2)` gives the type number with the bytes: 41,00 is "A" in UTF-16 and 00,00 its closing
    // zero.
    EXPECT_EQ(k.stringValue(QStringLiteral("Raw")), QStringLiteral("A"));
    QByteArray longData;
    for (int i = 0; i < 40; ++i)
        longData += char(i);
    EXPECT_EQ(k.binaryValue(QStringLiteral("Long")), longData);
    // The faulty line is dropped alone; "Raw" and "Long", which come after it, were still read.
    EXPECT_FALSE(k.valueExists(QStringLiteral("bad line")));
    // A section without values still makes a key.
    EXPECT_TRUE(k.subKeyExists(QStringLiteral("EMPTY")));
    RegistryKey root;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QString(), KEY_READ, root), RegStatus::Ok);
    EXPECT_EQ(root.dwordValue(QStringLiteral("atroot")), 1u);
}

TEST_F(RegistryStore, DataTheReadableFormsCannotHoldSurvivesAsHex)
{
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Odd"));
    // Each entry is data that a plain text form could lose: a string without its closing zero, a
    // dword of three bytes that eight hex digits cannot express, an empty item that would look
    // like the end of a list, half a surrogate pair. Type and bytes must both come back exactly.
    const struct {
        const char* name;
        uint32_t type;
        QByteArray data;
    } cases[] = {
        {"sz without zero", REG_SZ, QByteArray("A\0", 2)},
        {"sz odd length", REG_SZ, QByteArray("A\0\0", 3)},
        {"empty sz", REG_SZ, QByteArray()},
        {"dword of 3 bytes", REG_DWORD, QByteArray("\1\2\3", 3)},
        {"qword of 4 bytes", REG_QWORD, QByteArray("\1\2\3\4", 4)},
        {"multi with an empty item", REG_MULTI_SZ, Registry::encodeMultiString({"a", "", "b"})},
        {"empty multi", REG_MULTI_SZ, Registry::encodeMultiString({})},
        {"lone surrogate", REG_SZ, Registry::encodeString(QString(QChar(0xD800)) + QStringLiteral("x"))},
        {"pair and controls", REG_SZ, Registry::encodeString(QString::fromUtf16(u"\U0001F600\x7f\x1b\r"))},
        {"none", REG_NONE, QByteArray("zz")},
        {"long binary", REG_BINARY, QByteArray(300, '\xAB')},
        {"\"quoted\\ name\"\n", REG_DWORD, Registry::encodeDword(7)},
    };
    for (const auto& c : cases)
        ASSERT_EQ(k.setValue(QString::fromUtf8(c.name), c.type, c.data), RegStatus::Ok) << c.name;
    // Without this the comparison could be answered from memory and would say nothing about the
    // file format.
    Registry::dropCache();
    for (const auto& c : cases) {
        uint32_t t = 0;
        QByteArray d;
        ASSERT_EQ(k.queryValue(QString::fromUtf8(c.name), &t, &d), RegStatus::Ok) << c.name;
        EXPECT_EQ(t, c.type) << c.name;
        EXPECT_EQ(d, c.data) << c.name;
    }
    const QByteArray file = userFile();
    // The bytes 41,00 lack the closing zero, so the quoted form, which implies one, is not used.
    // An empty list, by contrast, does have a readable form.
    EXPECT_TRUE(file.contains("\"sz without zero\"=hex(1):41,00\n"));
    EXPECT_TRUE(file.contains("\"empty multi\"=multi:\n"));
    // Names are escaped like string values: the quote, the backslash and the line break each get a
    // backslash.
    EXPECT_TRUE(file.contains("\"\\\"quoted\\\\ name\\\"\\n\"=dword:00000007\n"));
}

TEST_F(RegistryStore, DeletesKeysWithEverythingBelowAndReportsMissingValues)
{
    RegistryKey mru = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU"));
    mru.setString(QStringLiteral("0"), QStringLiteral("x"));
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU\\Deep\\Deeper"));
    RegistryKey vantrel;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel"), KEY_ALL_ACCESS, vantrel),
              RegStatus::Ok);
    EXPECT_EQ(mru.deleteValue(QStringLiteral("missing")), RegStatus::NotFound);
    EXPECT_EQ(vantrel.deleteSubKey(QStringLiteral("mru")), RegStatus::Ok);
    EXPECT_FALSE(Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU\\Deep")));
    // The handle outlives its key. It reports that the key is gone, and writing through it gives
    // `NotFound` instead of bringing the key back.
    EXPECT_FALSE(mru.exists());
    EXPECT_EQ(mru.setString(QStringLiteral("0"), QStringLiteral("y")), RegStatus::NotFound);
    EXPECT_EQ(vantrel.deleteSubKey(QStringLiteral("MRU")), RegStatus::NotFound);
    // An emptied key stays until it is deleted.
    RegistryKey again = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU"));
    again.setString(QStringLiteral("0"), QStringLiteral("x"));
    again.deleteValue(QStringLiteral("0"));
    // The key has no values left, so its survival here depends on the file keeping empty sections.
    Registry::dropCache();
    EXPECT_TRUE(Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\MRU")));
}

TEST_F(RegistryStore, AccessMasksAndTheMachineHiveOfAnOrdinaryUser)
{
    RegistryKey ro;
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\RO"));
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QStringLiteral("Software\\RO"), KEY_READ, ro), RegStatus::Ok);
    EXPECT_EQ(ro.setDword(QStringLiteral("x"), 1), RegStatus::AccessDenied);
    // There is no value "x", yet the answer is `AccessDenied` and not `NotFound`: the handle's
    // rights are checked before the name is looked up.
    EXPECT_EQ(ro.deleteValue(QStringLiteral("x")), RegStatus::AccessDenied);
    RegistryKey sub;
    EXPECT_EQ(ro.createSubKey(QStringLiteral("New"), KEY_ALL_ACCESS, sub), RegStatus::AccessDenied);

    // Made while the machine hive can still be written; the read checks further down need its
    // content, and `oracle` serves as a handle that was opened with full access.
    RegistryKey oracle = create(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE\\HOME0"));
    oracle.setString(QStringLiteral("ORACLE_HOME"), QStringLiteral("/opt/oracle"));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("machine.reg"))));

    Registry::setMachineReadOnlyForTesting(true);
    EXPECT_FALSE(Registry::isWritable(HKEY_LOCAL_MACHINE));
    RegistryKey k;
    // Asking for write access is refused at opening, not at the first write.
    EXPECT_EQ(RegistryKey::open(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE"), KEY_ALL_ACCESS, k),
              RegStatus::AccessDenied);
    // Creating a new key changes the hive, so it is refused even though only `KEY_READ` is asked
    // for.
    EXPECT_EQ(RegistryKey::create(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\New"), KEY_READ, k), RegStatus::AccessDenied);
    // Full access granted earlier does not help: whether the hive can be written is checked again
    // at the time of the write.
    EXPECT_EQ(oracle.setString(QStringLiteral("ORACLE_HOME"), QStringLiteral("/x")), RegStatus::AccessDenied);
    ASSERT_EQ(RegistryKey::open(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE\\HOME0"), KEY_READ, k), RegStatus::Ok);
    EXPECT_EQ(k.stringValue(QStringLiteral("oracle_home")), QStringLiteral("/opt/oracle"));
    EXPECT_EQ(Registry::subKeyNames(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE")), QStringList{"HOME0"});
    // The user's hive is not affected.
    EXPECT_EQ(RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("Software\\Still"), KEY_ALL_ACCESS, k), RegStatus::Ok);
}

TEST_F(RegistryStore, TheVirtualRootsAreEmptyAndReadOnly)
{
    // These roots have no hive file. The root itself opens and lists nothing, opening a key below
    // gives `NotFound`, and creating one gives `AccessDenied`.
    for (RegRoot r : {HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA}) {
        RegistryKey k;
        ASSERT_EQ(RegistryKey::open(r, QString(), KEY_READ, k), RegStatus::Ok);
        QStringList names;
        EXPECT_EQ(k.subKeyNames(names), RegStatus::Ok);
        EXPECT_TRUE(names.isEmpty());
        EXPECT_EQ(k.setDword(QStringLiteral("x"), 1), RegStatus::AccessDenied);
        EXPECT_EQ(RegistryKey::open(r, QStringLiteral("Software"), KEY_READ, k), RegStatus::NotFound);
        EXPECT_EQ(RegistryKey::create(r, QStringLiteral("Software"), KEY_ALL_ACCESS, k), RegStatus::AccessDenied);
        EXPECT_TRUE(Registry::hiveFile(r).isEmpty());
    }
}

TEST_F(RegistryStore, ClassesRootMergesTheUserClassesOverTheMachineClasses)
{
    RegistryKey m = create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Dravik\\shell\\open\\command"));
    m.setString(QString(), QStringLiteral("\"/opt/dravik/dravik\" \"%1\""));
    m.setString(QStringLiteral("MachineOnly"), QStringLiteral("m"));
    create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Machine.Type"));

    RegistryKey c;
    // So far only the machine has this key, so the merged view must fall through to it, and does
    // so without regard to case.
    ASSERT_EQ(RegistryKey::open(HKEY_CLASSES_ROOT, QStringLiteral("Dravik\\Shell\\Open\\Command"), KEY_READ, c), RegStatus::Ok);
    EXPECT_EQ(c.stringValue(QString()), QStringLiteral("\"/opt/dravik/dravik\" \"%1\""));

    // Added after `c` was opened. The next reads through `c` already see it, so the merge happens
    // on reading and not on opening.
    RegistryKey u = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\dravik\\shell\\open\\command"));
    u.setString(QString(), QStringLiteral("/home/ann/dravik %1"));
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\User.Type"));
    EXPECT_EQ(c.stringValue(QString()), QStringLiteral("/home/ann/dravik %1"));
    // The merge works value by value: the user's default hides the machine's, while a value that
    // only the machine has stays visible.
    EXPECT_EQ(c.stringValue(QStringLiteral("MachineOnly")), QStringLiteral("m"));
    QStringList names;
    c.valueNames(names);
    // The default value exists on both sides but is listed once.
    EXPECT_EQ(names, (QStringList{"", "MachineOnly"}));
    // Both hives have this class under different spellings; it appears once, spelt as in the
    // user's hive.
    EXPECT_EQ(Registry::subKeyNames(HKEY_CLASSES_ROOT, QString()), (QStringList{"dravik", "Machine.Type", "User.Type"}));

    // Writes go to the user's class key when there is one, else to the machine.
    RegistryKey w;
    // The user's hive already has a "dravik" class, so the new subkey goes there. "New.Type" below
    // exists in neither hive and goes to the machine.
    ASSERT_EQ(RegistryKey::create(HKEY_CLASSES_ROOT, QStringLiteral("Dravik\\DefaultIcon"), KEY_ALL_ACCESS, w), RegStatus::Ok);
    w.setString(QString(), QStringLiteral("icon"));
    EXPECT_EQ(Registry::readString(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\Dravik\\DefaultIcon"), QString()),
              QStringLiteral("icon"));
    ASSERT_EQ(RegistryKey::create(HKEY_CLASSES_ROOT, QStringLiteral("New.Type"), KEY_ALL_ACCESS, w), RegStatus::Ok);
    EXPECT_TRUE(Registry::keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\New.Type")));

    // An ordinary user cannot register a type for the machine.
    Registry::setMachineReadOnlyForTesting(true);
    EXPECT_EQ(RegistryKey::create(HKEY_CLASSES_ROOT, QStringLiteral("Other.Type"), KEY_ALL_ACCESS, w), RegStatus::AccessDenied);
    EXPECT_EQ(RegistryKey::open(HKEY_CLASSES_ROOT, QStringLiteral("Machine.Type"), KEY_ALL_ACCESS, w), RegStatus::AccessDenied);
    // This class lives in the user's hive, so it can still be opened for writing while the
    // machine's is closed.
    EXPECT_EQ(RegistryKey::open(HKEY_CLASSES_ROOT, QStringLiteral("User.Type"), KEY_ALL_ACCESS, w), RegStatus::Ok);
}

TEST_F(RegistryStore, AFailedSaveLeavesTheOldFileAndTheOldValue)
{
    RegistryKey k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Safe"));
    ASSERT_EQ(k.setString(QStringLiteral("Kept"), QStringLiteral("old")), RegStatus::Ok);
    const QByteArray before = userFile();
    int saves = 0;
    // The hook gets the name of the file about to be saved, and returning true makes that save
    // fail. It holds a reference to the local `saves`, so it must not be called after the test
    // body ends.
    Registry::setSaveFaultForTesting([&](const QString& file) {
        ++saves;
        return file.endsWith(QStringLiteral("user.reg"));
    });
    EXPECT_EQ(k.setString(QStringLiteral("Kept"), QStringLiteral("new")), RegStatus::IoError);
    EXPECT_EQ(k.setString(QStringLiteral("Added"), QStringLiteral("x")), RegStatus::IoError);
    // One attempt for each write: a failed save is not tried again.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(userFile(), before);
    // Hidden files are listed as well, so a leftover temporary or lock file would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"user.reg"});
    // Read without dropping the cache: the change is undone in memory too, so memory and file
    // still agree after the failure.
    EXPECT_EQ(k.stringValue(QStringLiteral("Kept")), QStringLiteral("old"));
    EXPECT_FALSE(k.valueExists(QStringLiteral("Added")));

    Registry::setSaveFaultForTesting({});
    EXPECT_EQ(k.setString(QStringLiteral("Kept"), QStringLiteral("new")), RegStatus::Ok);
    Registry::dropCache();
    EXPECT_EQ(k.stringValue(QStringLiteral("Kept")), QStringLiteral("new"));
}

TEST_F(RegistryStore, GivesStringsInTheAnsiCodePageToTheEightBitReaders)
{
    RegistryKey k = create(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE\\HOME0"));
    // Eleven characters, two of them outside ASCII. With the closing zero that is 12 bytes in the
    // ANSI code page, where the euro sign is 80 and the accented e is E9, but 24 bytes in UTF-16.
    k.setString(QStringLiteral("ORACLE_HOME"), QStringLiteral("/opt/ora€lé"));
    k.setDword(QStringLiteral("N"), 5);
    uint32_t t = 0;
    QByteArray d;
    ASSERT_EQ(Registry::readValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE\\HOME0"),
                                  QStringLiteral("ORACLE_HOME"), &t, &d, true),
              RegStatus::Ok);
    EXPECT_EQ(t, REG_SZ);
    EXPECT_EQ(d, QByteArray("/opt/ora\x80l\xE9\0", 12));
    ASSERT_EQ(Registry::readValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE\\HOME0"), QStringLiteral("N"), &t, &d, true),
              RegStatus::Ok);
    // The last argument of `readValue` converts strings only; the four bytes of a dword come back
    // as stored.
    EXPECT_EQ(d, QByteArray("\5\0\0\0", 4));

    // A buffer too small gives the size and MoreData, as RegQueryValueEx does.
    qsizetype size = 0;
    d.clear();
    // Eleven is one byte short of the 12 needed. The size is still reported, and `d` stays empty
    // instead of receiving part of the text.
    EXPECT_EQ(k.queryValue(QStringLiteral("ORACLE_HOME"), &t, &d, 11, &size, true), RegStatus::MoreData);
    EXPECT_EQ(size, 12);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(k.queryValue(QStringLiteral("ORACLE_HOME"), &t, &d, 1024, &size, false), RegStatus::Ok);
    EXPECT_EQ(size, 24);

    // The reverse direction: eight-bit text, passed without a closing zero, is readable as an
    // ordinary string afterwards.
    ASSERT_EQ(k.setValueAnsi(QStringLiteral("Eight"), REG_SZ, QByteArray("caf\xE9")), RegStatus::Ok);
    EXPECT_EQ(k.stringValue(QStringLiteral("Eight")), QStringLiteral("café"));
}

TEST_F(RegistryStore, HiveFilesFollowTheEnvironment)
{
    EXPECT_EQ(Registry::hiveFile(HKEY_CURRENT_USER), dir.file(QStringLiteral("user.reg")));
    EXPECT_EQ(Registry::hiveFile(HKEY_LOCAL_MACHINE), dir.file(QStringLiteral("machine.reg")));
    // The merged root reads from both hives, but it names the user's file as its own.
    EXPECT_EQ(Registry::hiveFile(HKEY_CLASSES_ROOT), dir.file(QStringLiteral("user.reg")));

    qztest::TempDir config;
    // An empty variable counts as not set, so the folder from `XDG_CONFIG_HOME` applies. Both
    // settings last until the end of the test, and then the fixture's value returns.
    qztest::ScopedEnv noDir("QUORVEX_REGISTRY_DIR", "");
    qztest::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    EXPECT_EQ(Registry::hiveFile(HKEY_CURRENT_USER), config.path() + QStringLiteral("/quorvex/user.reg"));
    RegistryKey k;
    // The test does not make the "quorvex" folder itself; creating a key has to be enough for the
    // file to appear there, and nothing may land in the fixture's folder.
    ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("Software\\X"), KEY_ALL_ACCESS, k), RegStatus::Ok);
    EXPECT_TRUE(QFile::exists(config.path() + QStringLiteral("/quorvex/user.reg")));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("user.reg"))));
}
