// The registry class over the store: paths, typed reads and their errors.

#include "Registry.h"
#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plat;

namespace {

// Checks the `TRegistry` class by running it against a private hive folder and comparing results,
// error texts and stored data. `SetUp` fills one key with values chosen by type and byte size, and
// the tests read them back, write new ones, or move between keys through `reg`. Since `errorOf`
// turns a raised exception into a string, a table of calls can be compared with a table of
// messages. The cache and the testing switches are static state of `Registry`, so they are reset
// around each test.
class RegistryClass : public ::testing::Test {
protected:
    void SetUp() override
    {
        Registry::dropCache();
        // The leading backslash starts the path at the root, and `true` creates the key. It must
        // be open before `CurrentKey` is asked for the handle that writes the values below.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Quorvex\\Test"), true));
        RegistryKey k = reg.CurrentKey();
        k.setString(QStringLiteral("Short"), QStringLiteral("5"));   // 4 bytes: fits an integer's buffer
        k.setString(QStringLiteral("Long"), QStringLiteral("Max"));  // 8 bytes: fits a double's, not an integer's
        // Six characters and the closing zero make 7 * 2 = 14 bytes, more than the 8 a double
        // takes.
        k.setString(QStringLiteral("Longer"), QStringLiteral("Maxima")); // 14 bytes
        k.setString(QStringLiteral("Empty"), QString());
        // Two encoded strings in a row put a zero in the middle of the data, so `ReadString` has
        // to stop after "ab" although "cd" follows.
        k.setValue(QStringLiteral("ZeroInside"), REG_SZ, Registry::encodeString(QStringLiteral("ab")) + Registry::encodeString(QStringLiteral("cd")));
        k.setString(QStringLiteral("Expand"), QStringLiteral("%HOME%"), REG_EXPAND_SZ);
        k.setDword(QStringLiteral("Dword"), 0xFFFFFFFE);
        k.setBinary(QStringLiteral("Bin4"), QByteArray(4, '\1'));
        k.setBinary(QStringLiteral("Bin8"), Registry::encodeDouble(2.25));
        k.setBinary(QStringLiteral("Bin12"), QByteArray(12, '\1'));
        // Eight bytes are the size of a double, so `ReadFloat` can refuse this value only for its
        // type, not for its size.
        k.setQword(QStringLiteral("Qword"), 1);
    }
    void TearDown() override
    {
        // Both switches outlive the fixture object. Left set, they would make writes in later
        // tests fail.
        Registry::setMachineReadOnlyForTesting(false);
        Registry::setSaveFaultForTesting({});
        Registry::dropCache();
    }

    // The order of these members matters: `env` takes its value from `dir`, and destruction runs
    // backwards, so the variable is restored before the folder object goes.
    qztest::TempDir dir;
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    TRegistry reg;
};

// The message of the exception a call raises, or "" when it raises none.
QString errorOf(const std::function<void()>& call)
{
    // Only `ERegistryException` is turned into text; another exception passes through and fails
    // the test. An empty result therefore stands for a call that returned normally.
    try {
        call();
    } catch (const ERegistryException& e) {
        return e.Message;
    }
    return QString();
}

} // namespace

TEST_F(RegistryClass, TypedReadsRaiseTheClassLibraryTexts)
{
    // Size decides before type. "Max" takes 8 bytes, so as an integer (4 bytes) it gives "Failed
    // to get data", but as a double (8 bytes) it fits and gives "Invalid data type". A missing
    // integer counts as failed data too. `ReadBinaryData` differs: 12 bytes for a 4-byte buffer
    // give the type message even though the value is binary.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {"string as integer", [&] { reg.ReadInteger(QStringLiteral("Short")); }, "Invalid data type for 'Short'"},
        {"longer string as integer", [&] { reg.ReadInteger(QStringLiteral("Long")); }, "Failed to get data for 'Long'"},
        {"missing integer", [&] { reg.ReadInteger(QStringLiteral("Nope")); }, "Failed to get data for 'Nope'"},
        {"bool of a binary", [&] { reg.ReadBool(QStringLiteral("Bin4")); }, "Invalid data type for 'Bin4'"},
        {"string as float", [&] { reg.ReadFloat(QStringLiteral("Long")); }, "Invalid data type for 'Long'"},
        {"long string as float", [&] { reg.ReadFloat(QStringLiteral("Longer")); }, "Failed to get data for 'Longer'"},
        {"dword as float", [&] { reg.ReadFloat(QStringLiteral("Dword")); }, "Invalid data type for 'Dword'"},
        {"short binary as date", [&] { reg.ReadDateTime(QStringLiteral("Bin4")); }, "Invalid data type for 'Bin4'"},
        {"long binary as float", [&] { reg.ReadFloat(QStringLiteral("Bin12")); }, "Failed to get data for 'Bin12'"},
        {"qword as float", [&] { reg.ReadFloat(QStringLiteral("Qword")); }, "Invalid data type for 'Qword'"},
        {"dword as string", [&] { reg.ReadString(QStringLiteral("Dword")); }, "Invalid data type for 'Dword'"},
        {"string as binary", [&] { reg.ReadBinaryData(QStringLiteral("Long")); }, "Invalid data type for 'Long'"},
        {"binary larger than the buffer", [&] { char b[4]; reg.ReadBinaryData(QStringLiteral("Bin12"), b, 4); }, "Invalid data type for 'Bin12'"},
        {"fitting reads", [&] {
             // None of these may raise. The last two show that a missing string or binary value is
             // not an error, unlike a missing integer.
             reg.ReadInteger(QStringLiteral("Dword"));
             reg.ReadFloat(QStringLiteral("Bin8"));
             reg.ReadString(QStringLiteral("Expand"));
             reg.ReadString(QStringLiteral("Nope"));
             reg.ReadBinaryData(QStringLiteral("Nope"));
         }, ""},
    };
    // An empty text from the table equals the null `QString` that `errorOf` returns, because Qt
    // compares the two as equal.
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.call), QString::fromUtf8(c.error)) << c.what;
}

TEST_F(RegistryClass, TypedReadsGiveTheStoredValues)
{
    // The lower-case name finds "Dword", and the stored 0xFFFFFFFE comes back as a signed number,
    // hence -2.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("dword")), -2);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Dword")));
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Bin8")), 2.25);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("%HOME%"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Empty")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("ZeroInside")), QStringLiteral("ab"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Bin4")), QByteArray(4, '\1'));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Expand")), rdExpandString);
    // `rdUnknown` is the answer both for a type without its own constant here and for a missing
    // value; `GetDataSize` tells a missing one by -1.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Qword")), rdUnknown);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Missing")), rdUnknown);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Long")), 8);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Missing")), -1);

    // A date is stored as binary data and a bool as an integer, which the type and value checks
    // below confirm. 45000.75 has an exact binary form, so comparing with `EXPECT_EQ` is sound.
    reg.WriteDateTime(QStringLiteral("When"), 45000.75);
    reg.WriteBool(QStringLiteral("Flag"), true);
    reg.WriteExpandString(QStringLiteral("E"), QStringLiteral("%X%"));
    EXPECT_EQ(reg.ReadDateTime(QStringLiteral("When")), 45000.75);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("When")), rdBinary);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Flag")), 1);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("E")), rdExpandString);
}

TEST_F(RegistryClass, WritesThatCannotBeMadeRaiseFailedToSetData)
{
    TRegistry ro;
    ASSERT_TRUE(ro.OpenKeyReadOnly(QStringLiteral("Software\\Quorvex\\Test")));
    EXPECT_EQ(ro.Access(), KEY_READ);
    EXPECT_EQ(errorOf([&] { ro.WriteInteger(QStringLiteral("Top"), 1); }), QStringLiteral("Failed to set data for 'Top'"));
    // Nothing is open in this object, so there is no key to write to; the message is the same as
    // for a read-only key.
    TRegistry none;
    EXPECT_EQ(errorOf([&] { none.WriteString(QStringLiteral("X"), QStringLiteral("y")); }), QStringLiteral("Failed to set data for 'X'"));
    // From here each save fails. `reg` has an open, writable key, so the failed save alone causes
    // the error.
    Registry::setSaveFaultForTesting([](const QString&) { return true; });
    EXPECT_EQ(errorOf([&] { reg.WriteFloat(QStringLiteral("F"), 1.0); }), QStringLiteral("Failed to set data for 'F'"));
}

TEST_F(RegistryClass, OpensKeysFromTheRootOrFromTheOpenKey)
{
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quorvex\\Test"));
    // Without a leading backslash the path continues from the open key, so "Sub" lands below Test.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quorvex\\Test\\Sub"));
    EXPECT_TRUE(Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Test\\Sub")));
    // A failed open leaves the previous key open and the path unchanged.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Missing"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quorvex\\Test\\Sub"));
    // `CurrentPath` keeps the spelling passed in, not the one stored when the key was made.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\quorvex"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("software\\quorvex"));
    // `KeyExists` follows the same rule as `OpenKey`: "Software" without a backslash is looked for
    // below software\quorvex, where there is none.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("TEST\\sub")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software")));

    // An empty path opens the root itself: values directly under it.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QString(), true));
    reg.WriteInteger(QStringLiteral("AtRoot"), 7);
    RegistryKey root;
    ASSERT_EQ(RegistryKey::open(HKEY_CURRENT_USER, QString(), KEY_READ, root), RegStatus::Ok);
    EXPECT_EQ(root.dwordValue(QStringLiteral("AtRoot")), 7u);

    // A different root closes the open key.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_TRUE(reg.CurrentPath().isEmpty());
    Registry::setMachineReadOnlyForTesting(true);
    // With the machine hive read-only, `OpenKey` reports the refusal by returning false, while
    // `CreateKey` raises for the same path.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("SOFTWARE\\ORACLE"), true));
    EXPECT_EQ(errorOf([&] { reg.CreateKey(QStringLiteral("SOFTWARE\\ORACLE")); }), QStringLiteral("Failed to create key SOFTWARE\\ORACLE"));
}

TEST_F(RegistryClass, KeysAndValuesAreListedDeletedAndMatchedWithoutCase)
{
    // The recently-used list's pattern: "Software" here, "software" elsewhere.
    TRegistry mru;
    ASSERT_TRUE(mru.OpenKey(QStringLiteral("Software\\Quorvex\\Vantrel\\MRU"), true));
    for (const char* n : {"0", "t0", "1"})
        mru.WriteString(QLatin1String(n), QStringLiteral("x"));
    mru.OpenKey(QStringLiteral("Deep\\Deeper"), true);
    mru.CloseKey();

    TRegistry r;
    ASSERT_TRUE(r.OpenKey(QStringLiteral("software\\quorvex\\VANTREL"), false));
    EXPECT_TRUE(r.HasSubKeys());
    TStringList names;
    // This entry must be gone afterwards: `GetKeyNames` replaces the list's contents instead of
    // adding to them.
    names.Add(QStringLiteral("stale"));
    r.GetKeyNames(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], QStringLiteral("MRU"));
    ASSERT_TRUE(r.OpenKey(QStringLiteral("mru"), false));
    EXPECT_EQ(r.GetValueNames(), (QStringList{"0", "t0", "1"}));
    EXPECT_TRUE(r.ValueExists(QStringLiteral("T0")));
    EXPECT_TRUE(r.DeleteValue(QStringLiteral("T0")));
    EXPECT_FALSE(r.DeleteValue(QStringLiteral("T0")));
    EXPECT_FALSE(r.ValueExists(QStringLiteral("t0")));

    // `r` still has this very key open. The delete also removes Deep and Deeper, a second delete
    // returns false, and listing values through the stale key gives an empty list without raising.
    EXPECT_TRUE(r.DeleteKey(QStringLiteral("\\Software\\Quorvex\\Vantrel\\MRU")));
    EXPECT_FALSE(r.KeyExists(QStringLiteral("\\Software\\Quorvex\\Vantrel\\MRU\\Deep")));
    EXPECT_FALSE(r.DeleteKey(QStringLiteral("\\Software\\Quorvex\\Vantrel\\MRU")));
    EXPECT_TRUE(r.GetValueNames().isEmpty());
}
