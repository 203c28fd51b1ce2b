// The alias list read from tnsnames.ora: where the file is found, what the
// reader takes from it, included files (also ones that include each other),
// the default domain, and the cache that lives until the client is unloaded.
#include "OracleCI.h"
#include "OracleTNSNames.h"

#include "Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList toList(const TStringList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out.append(list[i]);
    return out;
}

class TNSNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from an unloaded client, so that the caches are
        // empty, and loads the embedded client.
        ASSERT_TRUE(UnloadClientLibrary());
        OCIDLLName = QStringLiteral(QZ_CLIENT_LIBRARY);
        SetClientParams({});
        const QDir fixtures(qztest::sourceDir() + QStringLiteral("/tests/fixtures/tns"));
        for (const QString& name : fixtures.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), dir_.file(name)));
    }

    void TearDown() override
    {
        UnloadClientLibrary();
        ResetClientParams();
    }

    QStringList aliases() { return toList(*GetTNSAliases()); }

    qztest::TempDir dir_;
};

TEST_F(TNSNames, AliasesOfTheFileAndItsIncludes)
{
    // The fixture holds a two-name entry spread over lines, a "#" line inside
    // it, a "#" after blanks, a repeat in another case, and includes named on
    // the next line and on the same line that lead back to earlier files.
    struct Case {
        const char* sqlnet; // nullptr: no sqlnet.ora
        QStringList expected;
    } cases[] = {
        {nullptr,
         {"#NOTACOMMENT", "INCLUDED.WORLD", "REPORTS.WORLD", "SALES", "SAMELINE"}},
        {"# client settings\r\nnames.directory_path = (TNSNAMES)\r\n NAMES.DEFAULT_DOMAIN = world\r\n",
         {"#NOTACOMMENT", "INCLUDED", "REPORTS", "SALES", "SAMELINE"}},
        {"names.default_domain = example.com\n",
         {"#NOTACOMMENT", "INCLUDED.WORLD", "REPORTS.WORLD", "SALES", "SAMELINE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlnet ? c.sqlnet : "no sqlnet.ora");
        QFile::remove(dir_.file(QStringLiteral("sqlnet.ora")));
        if (c.sqlnet)
            dir_.write(QStringLiteral("sqlnet.ora"), c.sqlnet);
        qztest::ScopedEnv tnsAdmin("TNS_ADMIN", dir_.path().toUtf8());
        EXPECT_EQ(GetTNSNamesPath(), dir_.file(QStringLiteral("tnsnames.ora")));
        EXPECT_EQ(aliases(), c.expected);
        ASSERT_TRUE(UnloadClientLibrary());
    }
}

TEST_F(TNSNames, FileThatIncludesItselfIsReadOnce)
{
    dir_.write(QStringLiteral("tnsnames.ora"), "LOOP = (x)\nIFILE = tnsnames.ora\nIFILE = " +
                                                   dir_.file(QStringLiteral("tnsnames.ora")).toUtf8() + "\n");
    qztest::ScopedEnv tnsAdmin("TNS_ADMIN", dir_.path().toUtf8());
    EXPECT_EQ(aliases(), QStringList{QStringLiteral("LOOP")});
}

// What is not a regular file, or endless, is not read: a pipe in place of
// sqlnet.ora would stop the logon dialog, a file of /proc included would
// never end.
TEST_F(TNSNames, APipeOrAnEndlessFileIsNotRead)
{
    dir_.write(QStringLiteral("tnsnames.ora"), "KEPT = (x)\nIFILE = /proc/self/pagemap\nIFILE = pipe.ora\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.file(QStringLiteral("sqlnet.ora"))).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.file(QStringLiteral("pipe.ora"))).constData(), 0600), 0);
    qztest::ScopedEnv tnsAdmin("TNS_ADMIN", dir_.path().toUtf8());
    EXPECT_EQ(aliases(), QStringList{QStringLiteral("KEPT")});
}

TEST_F(TNSNames, EnvironmentBeforeRegistryAndCacheUntilUnload)
{
    // The registry names another folder, written the Windows way.
    qztest::TempDir other;
    other.write(QStringLiteral("tnsnames.ora"), "FROMREGISTRY = (x)\n");
    plat::RegistryKey key;
    ASSERT_EQ(plat::RegistryKey::create(plat::RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\ORACLE"), KEY_ALL_ACCESS, key),
              plat::RegStatus::Ok);
    QString stored = other.path();
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    ASSERT_EQ(key.setString(QStringLiteral("TNS_ADMIN"), stored), plat::RegStatus::Ok);
    struct Cleanup {
        plat::RegistryKey& k;
        ~Cleanup() { k.deleteValue(QStringLiteral("TNS_ADMIN")); }
    } cleanup{key};

    {
        qztest::ScopedEnv tnsAdmin("TNS_ADMIN", dir_.path().toUtf8());
        EXPECT_TRUE(aliases().contains(QStringLiteral("SALES")));
        // Read once: a changed file shows only after the client is unloaded.
        dir_.write(QStringLiteral("tnsnames.ora"), "CHANGED = (x)\n");
        EXPECT_TRUE(aliases().contains(QStringLiteral("SALES")));
        ASSERT_TRUE(UnloadClientLibrary());
        EXPECT_EQ(aliases(), QStringList{QStringLiteral("CHANGED")});
        ASSERT_TRUE(UnloadClientLibrary());
    }
    qztest::ScopedEnv noTnsAdmin("TNS_ADMIN", QByteArray());
    EXPECT_EQ(GetTNSNamesPath(), other.file(QStringLiteral("tnsnames.ora")));
    EXPECT_EQ(aliases(), QStringList{QStringLiteral("FROMREGISTRY")});
}

TEST_F(TNSNames, UnloadableClientGivesAnEmptyList)
{
    OCIDLLName = dir_.file(QStringLiteral("missing-client.so"));
    qztest::ScopedEnv tnsAdmin("TNS_ADMIN", dir_.path().toUtf8());
    TStringList* list = nullptr;
    EXPECT_NO_THROW(list = GetTNSAliases());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_THROW(GetTNSNamesPath(), std::exception);
}

} // namespace
