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

    // Runs one anonymous block on the query the package owns. The text goes in as a bind, so
    // quotes in it need no escaping, and the answer comes back through the result bind.
    Variant Upper(const QString& text)
    {
        // This has to come first: the query is shared by all calls, and the lines below append to
        // its SQL and variables. Without the clearing, a second call would put its block behind
        // the first one's.
        PrepareCall();
        Query().DeclareVariable(QStringLiteral("result"), SQLT_STR);
        Query().DeclareVariable(QStringLiteral("p_text"), SQLT_STR);
        Query().SetVariable(QStringLiteral("p_text"), Variant(text));
        Query().SQL().Add(QStringLiteral("begin"));
        Query().SQL().Add(QStringLiteral("  :result := upper(:p_text);"));
        Query().SQL().Add(QStringLiteral("end;"));
        Query().Execute();
        Variant result;
        // The raw bind value is not handed out directly. Null becomes an unassigned value and
        // bytes become text, so callers see one form of each.
        NormalizeResult(Query().GetVariable(QStringLiteral("result")), result);
        return result;
    }
};

// A wrapper of a package of the database, as the wrapper generator writes them: named
// notation, a bind per parameter and one for a function's result.
class TNamesPackage : public TOracleCustomPackage {
public:
    // The order of steps matches Upper: prepare, declare, set the inputs, add the text, execute,
    // then read the result. The result is only declared, since the block itself assigns it.
    Variant JoinWords(const QString& a, const QString& b)
    {
        PrepareCall();
        Query().DeclareVariable(QStringLiteral("result"), SQLT_STR);
        Query().DeclareVariable(QStringLiteral("p_a"), SQLT_STR);
        Query().SetVariable(QStringLiteral("p_a"), Variant(a));
        Query().DeclareVariable(QStringLiteral("p_b"), SQLT_STR);
        Query().SetVariable(QStringLiteral("p_b"), Variant(b));
        Query().SQL().Add(QStringLiteral("begin"));
        // Each parameter is tied to its bind by name, so the order in the declaration of the
        // server's function does not matter here.
        Query().SQL().Add(QStringLiteral("  :result := names_pkg.join_words(p_a => :p_a, p_b => :p_b);"));
        Query().SQL().Add(QStringLiteral("end;"));
        Query().Execute();
        Variant result;
        NormalizeResult(Query().GetVariable(QStringLiteral("result")), result);
        return result;
    }

    // Covers the three parameter modes: p_full is only sent, p_first is only read back, and
    // p_count travels both ways. The caller's count must therefore hold a value before the call,
    // and it is overwritten afterwards.
    void SplitName(const QString& full, Variant& first, Variant& count)
    {
        PrepareCall();
        Query().DeclareVariable(QStringLiteral("p_full"), SQLT_STR);
        Query().SetVariable(QStringLiteral("p_full"), Variant(full));
        Query().DeclareVariable(QStringLiteral("p_first"), SQLT_STR);
        Query().DeclareVariable(QStringLiteral("p_count"), SQLT_INT);
        // An in out parameter needs its starting value in the bind. Left out, the server would add
        // 1 to null and return null.
        Query().SetVariable(QStringLiteral("p_count"), count);
        Query().SQL().Add(QStringLiteral("begin"));
        Query().SQL().Add(QStringLiteral("  names_pkg.split_name(p_full => :p_full, p_first => :p_first, p_count => :p_count);"));
        Query().SQL().Add(QStringLiteral("end;"));
        Query().Execute();
        NormalizeResult(Query().GetVariable(QStringLiteral("p_first")), first);
        NormalizeResult(Query().GetVariable(QStringLiteral("p_count")), count);
    }

    // Reads a variable of the package specification, which plain SQL cannot name, hence the block.
    // Reading does not raise the counter: after one JoinWords and one SplitName it gives 2.
    Variant Calls()
    {
        PrepareCall();
        Query().DeclareVariable(QStringLiteral("result"), SQLT_INT);
        Query().SQL().Add(QStringLiteral("begin :result := names_pkg.calls; end;"));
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
        // The target starts with an old value, so the null and unassigned cases pass only if
        // NormalizeResult really clears it instead of leaving it alone.
        Variant out = Variant(QStringLiteral("stale"));
        TOracleCustomPackage::NormalizeResult(c.source, out);
        // The type is compared on its own, so bytes left unconverted fail here whatever the
        // comparison of values makes of bytes and text.
        EXPECT_EQ(out.type(), c.expected.type()) << c.what;
        EXPECT_TRUE(out == c.expected) << c.what;
    }
    // Seen as bytes, the converted value must still be the same three characters, so the
    // conversion to text loses nothing.
    Variant bytes;
    TOracleCustomPackage::NormalizeResult(Variant::fromBytes(QByteArray("\x41\x42\x43", 3)), bytes);
    EXPECT_EQ(bytes.toBytes(), QByteArray("ABC"));
}

// A caller must be done with the list before asking for it again: the reference it holds is to the
// same object, and the next call empties it.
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
    // Both calls declared result and p_text. A count of two shows that the declarations do not
    // pile up from call to call.
    EXPECT_EQ(package.Query().VariableCount(), 2);
    // Oracle takes an empty string as null, so upper returns null and NormalizeResult turns that
    // into an unassigned value.
    EXPECT_TRUE(package.Upper(QString()).isEmpty());
}

TEST_F(EmbeddedDb, SessionThatGoesFirstLeavesThePackageWithout)
{
    auto s = connected();
    TTextPackage package;
    package.SetSession(s.get());
    // The session is destroyed while the package still refers to it. Both the package and its
    // inner query have to drop their pointers, or the next call would use a freed object.
    s.reset();
    EXPECT_EQ(package.Session(), nullptr);
    EXPECT_EQ(package.Query().Session(), nullptr);
    try {
        package.Upper(QStringLiteral("abc"));
        FAIL() << "a call without a session ran";
    } catch (const Exception& e) {
        // The error must come from the library's own check, before anything is sent to a server.
        EXPECT_EQ(e.message(), QStringLiteral("Session undefined"));
    }
    // Moving to another session works as before.
    auto other = connected();
    package.SetSession(other.get());
    EXPECT_EQ(package.Upper(QStringLiteral("q")).toString(), QStringLiteral("Q"));
}

TEST_F(EmbeddedDb, WrapperCallsAPackageOfTheDatabase)
{
    auto s = connected();
    // The blank appended inside instr guarantees a hit, so a name of one word is returned whole.
    // For 'Ada Lovelace' instr gives 4, and substr takes the first 3 characters, 'Ada'. Both
    // routines raise the package variable calls, which the last check of the test reads.
    run(*s, {"create or replace package names_pkg as\n"
             "  calls number := 0;\n"
             "  function join_words(p_a varchar2, p_b varchar2) return varchar2;\n"
             "  procedure split_name(p_full in varchar2, p_first out varchar2, p_count in out number);\n"
             "end;",
             "create or replace package body names_pkg as\n"
             "  function join_words(p_a varchar2, p_b varchar2) return varchar2 is\n"
             "  begin\n"
             "    calls := calls + 1;\n"
             "    return p_a || ' ' || p_b;\n"
             "  end;\n"
             "  procedure split_name(p_full in varchar2, p_first out varchar2, p_count in out number) is\n"
             "  begin\n"
             "    calls := calls + 1;\n"
             "    p_first := substr(p_full, 1, instr(p_full || ' ', ' ') - 1);\n"
             "    p_count := p_count + 1;\n"
             "  end;\n"
             "end;"});
    TNamesPackage package;
    package.SetSession(s.get());
    EXPECT_EQ(package.JoinWords(QStringLiteral("Hello"), QStringLiteral("World")).toString(), QStringLiteral("Hello World"));
    Variant first;
    // The value is sent as 41 and comes back as 42, which proves that the bind carried it in both
    // directions.
    Variant count(41);
    package.SplitName(QStringLiteral("Ada Lovelace"), first, count);
    EXPECT_EQ(first.toString(), QStringLiteral("Ada"));
    EXPECT_EQ(count.toInt(), 42);
    // the package's state lives in the session between the calls
    EXPECT_EQ(package.Calls().toInt(), 2);
}
