// The server package base: result conversion, the work list, a wrapper
// call through the package's query, and a session that goes away first.

#include "OracleCustomPackage.h"
#include "EmbeddedDb.h"

using qztest::EmbeddedDb;

namespace {

// A wrapper as descendants write them: one method per server routine.
class TTextPackage : public TOracleCustomPackage {
public:
    using TOracleCustomPackage::Query;

    Variant Upper(const QString& text)
    {
        PrepareCall();
        Query().DeclareVariable(QStringLiteral("result"), SQLT_STR);
        Query().DeclareVariable(QStringLiteral("p_text"), SQLT_STR);
        Query().SetVariable(QStringLiteral("p_text"), Variant(text));
        Query().SQL().Add(QStringLiteral("begin"));
        Query().SQL().Add(QStringLiteral("  :result := upper(:p_text);"));
        Query().SQL().Add(QStringLiteral("end;"));
        Query().Execute();
        Variant result;
        NormalizeResult(Query().GetVariable(QStringLiteral("result")), result);
        return result;
    }
};

} // namespace

TEST(CustomPackage, NormalizeResult)
{
    struct Case {
        const char* what;
        Variant source;
        Variant expected;
    } cases[] = {
        {"null", Variant::Null(), Variant()},
        {"unassigned", Variant(), Variant()},
        {"bytes", Variant::fromBytes(QByteArray("ABC")), Variant::fromAnsi(QByteArray("ABC"))},
        {"empty bytes", Variant::fromBytes(QByteArray()), Variant::fromAnsi(QByteArray())},
        {"number", Variant(42), Variant(42)},
        {"text", Variant(QStringLiteral("x")), Variant(QStringLiteral("x"))},
    };
    for (const auto& c : cases) {
        Variant out = Variant(QStringLiteral("stale"));
        TOracleCustomPackage::NormalizeResult(c.source, out);
        EXPECT_EQ(out.type(), c.expected.type()) << c.what;
        EXPECT_TRUE(out == c.expected) << c.what;
    }
    Variant bytes;
    TOracleCustomPackage::NormalizeResult(Variant::fromBytes(QByteArray("\x41\x42\x43", 3)), bytes);
    EXPECT_EQ(bytes.toBytes(), QByteArray("ABC"));
}

TEST(CustomPackage, WorkListIsOneListEmptiedOnEveryCall)
{
    TOracleCustomPackage package;
    TStringList& first = package.WorkList();
    first.Add(QStringLiteral("left over"));
    TStringList& second = package.WorkList();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.Count(), 0);
}

TEST_F(EmbeddedDb, PackageCallsRunThroughItsQuery)
{
    auto s = connected();
    TTextPackage package;
    package.SetSession(s.get());
    package.SetCursor(plat::crDefault);
    EXPECT_EQ(package.Query().objectName(), QStringLiteral("Query"));
    EXPECT_EQ(package.Query().Session(), s.get());
    EXPECT_EQ(package.Upper(QStringLiteral("abc")).toString(), QStringLiteral("ABC"));
    // The second call starts from a cleared query.
    EXPECT_EQ(package.Upper(QStringLiteral("xyz")).toString(), QStringLiteral("XYZ"));
    EXPECT_EQ(package.Query().VariableCount(), 2);
    EXPECT_TRUE(package.Upper(QString()).isEmpty());
}

TEST_F(EmbeddedDb, SessionThatGoesFirstLeavesThePackageWithout)
{
    auto s = connected();
    TTextPackage package;
    package.SetSession(s.get());
    s.reset();
    EXPECT_EQ(package.Session(), nullptr);
    EXPECT_EQ(package.Query().Session(), nullptr);
    try {
        package.Upper(QStringLiteral("abc"));
        FAIL() << "a call without a session ran";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Session undefined"));
    }
    // Moving to another session works as before.
    auto other = connected();
    package.SetSession(other.get());
    EXPECT_EQ(package.Upper(QStringLiteral("q")).toString(), QStringLiteral("Q"));
}
