// Hive files made to hurt: key paths of any depth, sections and values by the
// ten thousand, and a hive folder given relative to wherever a program runs.

#include "Registry.h"
#include "RegistryFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>


using namespace plat;

namespace {

QByteArray deepPath(int levels)
{
    QByteArray p;
    p.reserve(levels * 2);
    for (int i = 0; i < levels; ++i)
        p += i ? "\\k" : "k";
    return p;
}

int depthOf(const regfile::Node& root)
{
    int depth = 0;
    for (const regfile::Node* n = &root; !n->children.empty(); n = n->children.front().get())
        ++depth;
    return depth;
}

class RegistryLimits : public ::testing::Test {
protected:
    void SetUp() override { Registry::dropCache(); }
    void TearDown() override { Registry::dropCache(); }

    qztest::TempDir dir;
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
};

// A section deeper than a hive holds is skipped with a warning that says so;
// the sections around it are kept. The two deep cases used to overflow the
// stack when the hive was saved and when it was read again.
TEST(RegistryFileLimits, SectionsDeeperThanAHiveHoldsAreSkippedWithAWarning)
{
    struct Case {
        int levels;
        bool kept;
    };
    const Case cases[] = {
        {regfile::kMaxKeyDepth, true},
        {regfile::kMaxKeyDepth + 1, false},
        {100000, false},
        {400000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const QByteArray text = "[Before]\n\"A\"=dword:00000001\n[" + deepPath(c.levels) + "]\n\"Deep\"=\"x\"\n[After]\n\"B\"=\"b\"\n";
        regfile::Node root;
        QStringList warnings;
        regfile::parse(text, root, &warnings);
        ASSERT_NE(root.child(QStringLiteral("before")), nullptr);
        ASSERT_NE(root.child(QStringLiteral("after")), nullptr);
        EXPECT_NE(root.child(QStringLiteral("after"))->value(QStringLiteral("B")), nullptr);
        if (c.kept) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(depthOf(*root.child(QStringLiteral("k"))) + 1, c.levels);
            // What was read is written back and reads the same.
            regfile::Node again;
            QStringList againWarnings;
            const QByteArray written = regfile::serialize(root, QStringLiteral("HKEY_CURRENT_USER"));
            regfile::parse(written, again, &againWarnings);
            EXPECT_TRUE(againWarnings.isEmpty());
            EXPECT_EQ(regfile::serialize(again, QStringLiteral("HKEY_CURRENT_USER")), written);
        } else {
            EXPECT_EQ(root.child(QStringLiteral("k")), nullptr);
            ASSERT_FALSE(warnings.isEmpty());
            EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("line 3: key path of %1 levels is deeper than the 512").arg(c.levels)))
                << warnings.first().toStdString();
        }
    }
}

// A tree that deep can still come about in memory; taking it down, copying
// and writing it must not depend on the depth of the call stack.
TEST(RegistryFileLimits, AVeryDeepTreeIsCopiedWrittenAndDestroyedWithoutRecursion)
{
    constexpr int levels = 300000;
    auto root = std::make_unique<regfile::Node>();
    regfile::Node* n = root.get();
    for (int i = 0; i < levels; ++i)
        n = &n->ensureChild(QStringLiteral("k"));
    n->setValue(QStringLiteral("Leaf"), 4, QByteArray(4, '\1'));

    std::unique_ptr<regfile::Node> copy = root->clone();
    EXPECT_EQ(depthOf(*copy), levels);
    const QByteArray written = regfile::serialize(*copy, QStringLiteral("HKEY_CURRENT_USER"));
    EXPECT_TRUE(written.endsWith("k\\k]\n\"Leaf\"=dword:01010101\n"));
    EXPECT_EQ(written.count('\\'), levels - 1);
    root.reset();
    copy.reset();
}

// The store reads a hive with a hostile section, keeps what it can, and saves
// its next change (this save used to crash the program).
TEST_F(RegistryLimits, TheStoreKeepsWorkingOnAHiveWithAHostileSection)
{
    dir.write(QStringLiteral("user.reg"), "[" + deepPath(100000) + "]\n\"Deep\"=\"x\"\n[Software\\Kept]\n\"V\"=\"v\"\n");
    RegistryKey k;
    ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("Software\\New"), KEY_ALL_ACCESS, k), RegStatus::Ok);
    ASSERT_EQ(k.setString(QStringLiteral("N"), QStringLiteral("n")), RegStatus::Ok);
    Registry::dropCache();
    EXPECT_EQ(Registry::readString(HKEY_CURRENT_USER, QStringLiteral("Software\\Kept"), QStringLiteral("V")), QStringLiteral("v"));
    EXPECT_EQ(Registry::readString(HKEY_CURRENT_USER, QStringLiteral("Software\\New"), QStringLiteral("N")), QStringLiteral("n"));
    EXPECT_FALSE(Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("k")));
}

// Keys are made no deeper than a hive file can give back.
TEST_F(RegistryLimits, KeysDeeperThanAHiveHoldsCannotBeCreated)
{
    struct Case {
        RegRoot root;
        int levels;
        RegStatus status;
    };
    const Case cases[] = {
        {HKEY_CURRENT_USER, regfile::kMaxKeyDepth, RegStatus::Ok},
        {HKEY_CURRENT_USER, regfile::kMaxKeyDepth + 1, RegStatus::InvalidParameter},
        {HKEY_LOCAL_MACHINE, 5000, RegStatus::InvalidParameter},
        // Below Software\Classes of a hive: two levels fewer.
        {HKEY_CLASSES_ROOT, regfile::kMaxKeyDepth - 2, RegStatus::Ok},
        {HKEY_CLASSES_ROOT, regfile::kMaxKeyDepth - 1, RegStatus::InvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const QString path = QString::fromLatin1(deepPath(c.levels));
        RegistryKey k;
        EXPECT_EQ(RegistryKey::create(c.root, path, KEY_ALL_ACCESS, k), c.status);
        EXPECT_EQ(Registry::keyExists(c.root, path), c.status == RegStatus::Ok);
    }
    Registry::dropCache();
    EXPECT_TRUE(Registry::keyExists(HKEY_CURRENT_USER, QString::fromLatin1(deepPath(regfile::kMaxKeyDepth))));
}

// Reading costs the same per section and per value however many came before:
// 50,000 sibling keys or values once took many seconds (each was looked up
// among all its siblings). The names compared tell it on any machine.
TEST(RegistryFileLimits, ManySectionsAndValuesReadInLinearTime)
{
    constexpr int count = 50000;
    QByteArray sections, values = "[Software\\Many]\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        sections += "[Software\\Key" + n + "]\n\"V\"=dword:00000001\n";
        values += "\"Value" + n + "\"=dword:00000001\n";
    }
    struct Case {
        const char* what;
        QByteArray text;
        size_t keys;   // below Software
        size_t values; // of Software\Many
    };
    const Case cases[] = {{"sections", sections, count, 0}, {"values", values, 1, count}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        regfile::Node root;
        const uint64_t before = regfile::nameComparisons();
        regfile::parse(c.text, root, nullptr);
        EXPECT_LE(regfile::nameComparisons() - before, uint64_t(count)) << "keys or values looked up among their siblings";
        const regfile::Node* software = root.child(QStringLiteral("Software"));
        ASSERT_NE(software, nullptr);
        EXPECT_EQ(software->children.size(), c.keys);
        const regfile::Node* many = software->child(QStringLiteral("Many"));
        EXPECT_EQ(many ? many->values.size() : 0, c.values);
    }
}

// A relative folder would make the hives follow the current folder; it is
// ignored and the default locations apply.
TEST_F(RegistryLimits, OnlyAnAbsoluteHiveFolderCounts)
{
    qztest::TempDir config;
    qztest::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString defaultUser = config.path() + QStringLiteral("/quorvex/user.reg");
    struct Case {
        QByteArray value;
        QString userFile;
    };
    const Case cases[] = {
        {"relative/hives", defaultUser},
        {".", defaultUser},
        {"./hives", defaultUser},
        {"~/hives", defaultUser},
        {"", defaultUser},
        {dir.path().toUtf8(), dir.file(QStringLiteral("user.reg"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        qztest::ScopedEnv value("QUORVEX_REGISTRY_DIR", c.value);
        EXPECT_EQ(Registry::hiveFile(HKEY_CURRENT_USER), c.userFile);
    }
}

} // namespace
