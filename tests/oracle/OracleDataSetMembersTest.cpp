// The members of the access library that the data set library relies on:
// comment stripping, the code set, error texts by number, the query extras,
// reallocating a locator, nested objects, the attached data sets of a
// session and the application's components.
#include "OracleDataSetSupport.h"
#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "EmbeddedDb.h"
#include "OracleText.h"

#include "Params.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using qztest::raised;

} // namespace

TEST(StripSQLComments, RemovesCommentsAndKeepsWordsApart)
{
    // keepHints spares only comments that open with a plus sign; a plain one goes even when it is
    // true. A kept line hint also keeps its line break, since without it the rest of the statement
    // would become part of the hint.
    const struct {
        const char* sql;
        bool keepHints;
        const char* expected;
    } rows[] = {
        // A comment after a blank goes with its line break.
        {"select a -- x\r\nfrom t", false, "select a from t"},
        // Without a blank before it the words stay apart.
        {"select a--c\r\nfrom t", false, "select a from t"},
        {"select a/*c*/from t", false, "select a from t"},
        // A line feed or a carriage return alone ends a line comment too.
        {"select a -- x\nfrom t where y = 1", false, "select a from t where y = 1"},
        {"select a -- x\rfrom t", false, "select a from t"},
        // "*/" is sought after the opening "/*".
        {"x /*/ y */ z", false, "x  z"},
        {"x /**/ z", false, "x  z"},
        {"select /*+ index(t) */ a from t", true, "select /*+ index(t) */ a from t"},
        {"select /*+ index(t) */ a from t", false, "select  a from t"},
        {"select --+ rule\r\n a from t", true, "select --+ rule\r\n a from t"},
        {"select /* plain */ a from t", true, "select  a from t"},
        // Literals keep what looks like a comment; double quotes do not protect.
        {"select 'a--b' || '/*x*/', 'it''s -- no' from t", false,
         "select 'a--b' || '/*x*/', 'it''s -- no' from t"},
        {"select \"a--b\" from t", false, "select \"a"},
        {"  select 1  -- the end", false, "select 1"},
        {"select 1 /* never closed", false, "select 1"},
        {"-- only a comment", false, ""},
        {"", false, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(StripSQLComments(QString::fromUtf8(r.sql), r.keepHints), QString::fromUtf8(r.expected)) << r.sql;
}

TEST(CharCodeInSet, ReadsBitsOfWords)
{
    // The 256 codes are spread over words of 32 bits: the word is code / 32 and the bit is code %
    // 32. Code 65 is therefore word 2, bit 1, and code 255 is word 7, bit 31, the highest of all.
    TCharCodeSet set{};
    set[0] = 1u;          // code 0
    set[2] = 1u << 1;     // code 65
    set[7] = 1u << 31;    // code 255
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    // Checking all codes also catches a bit that shows up under a wrong one.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(CharCodeInSet(uint8_t(code), set), code == 0 || code == 65 || code == 255) << code;
}

// ---- against the stand-in client ------------------------------------------------------------

TEST(ErrorMessageText, AsksTheMessageFunctionWithAFreshArea)
{
    UnloadClientLibrary();
    OCIDLLName.clear();
    SetClientParams({QStringLiteral("OCIDLL=") + QString::fromUtf8(QZ_OCISTUB_FULL)});
    {
        // The inner block destroys the session before the library it uses is unloaded.
        TOracleSession s;
        // The stand-in answers only when it is given a logon area.
        EXPECT_EQ(s.ErrorMessageText(2291), QStringLiteral("ORA-02291: message of the logon data area"));
        // The number is padded to five digits: 54 is reported as ORA-00054.
        EXPECT_EQ(s.ErrorMessageText(54), QStringLiteral("ORA-00054: message of the logon data area"));
    }
    // Undoes the setup, so that tests running later in the same process choose their own client
    // again.
    UnloadClientLibrary();
    OCIDLLName.clear();
    ResetClientParams();
}

// ---- against the embedded client -------------------------------------------------------------

namespace {

class DataSetMembers : public qztest::LoggedOnDb {
protected:
    // Returns the query bound to the fixture's session but not executed, so a test can declare and
    // set variables first. The caller owns it and has to let it go before the session.
    std::unique_ptr<TOracleQuery> query(const QString& sql)
    {
        auto q = std::make_unique<TOracleQuery>();
        q->SetSession(s.get());
        q->SQL().SetText(sql);
        return q;
    }
};

} // namespace

TEST_F(DataSetMembers, ErrorMessageTextGivesOraclesTexts)
{
    // Fatal, because without this entry the texts below could not come from the client.
    ASSERT_NE(OCIEntry.oerhms, nullptr) << "the embedded client exports its message function";
    // The "(.)" is where Oracle puts the owner and name of a constraint. Asked for by number alone
    // there is nothing to fill in, so only the dot is left.
    const struct {
        int number;
        const char* text;
    } rows[] = {
        {1, "ORA-00001: unique constraint (.) violated"},
        {54, "ORA-00054: resource busy and acquire with NOWAIT specified"},
        {1403, "ORA-01403: no data found"},
        {2290, "ORA-02290: check constraint (.) violated"},
        {2291, "ORA-02291: integrity constraint (.) violated - parent key not found"},
    };
    // Only the start is compared, so whatever the client adds after the text does not matter.
    for (const auto& r : rows)
        EXPECT_TRUE(s->ErrorMessageText(r.number).startsWith(QLatin1String(r.text)))
            << r.number << ": " << s->ErrorMessageText(r.number).toStdString();
}

TEST_F(DataSetMembers, QueryExtrasDescribeMarkAndName)
{
    run(*s, {"create table t (id number(5), c char(5), v varchar2(10))", "insert into t values (1, 'a', 'x')",
             "insert into t values (2, 'b', 'y')"});
    // The columns are selected in another order than the table has them, so the indexes below are
    // positions in the select list: rowid 0, c 1, v 2, id 3.
    auto q = query(QStringLiteral("select rowid, c, v, id from t order by id"));
    q->Execute();
    // Clients may describe a rowid column with either of these two codes, so both are accepted.
    EXPECT_TRUE(q->FieldServerType(0) == 11 || q->FieldServerType(0) == 104) << q->FieldServerType(0);
    // These are the types the server itself reports: 96 for the CHAR column and 1 for the VARCHAR2
    // column.
    EXPECT_EQ(q->FieldServerType(1), 96);
    EXPECT_EQ(q->FieldServerType(2), 1);
    // The release 7 describe reports sizes in bytes only: no character
    // size, as a server reached through it gives none.
    EXPECT_EQ(q->FieldCharSize(1), qztest::oci7Run() ? 0 : 5);
    EXPECT_EQ(q->FieldCharSize(2), qztest::oci7Run() ? 0 : 10);
    // Four fields have the indexes 0 to 3, so 4 and -1 are the nearest wrong values on either
    // side. Both raise an error that names the index.
    EXPECT_EQ(raised([&] { q->FieldServerType(4); }), QStringLiteral("Field 4 does not exist"));
    EXPECT_EQ(raised([&] { q->FieldCharSize(-1); }), QStringLiteral("Field -1 does not exist"));
    // The lookup ignores case, and a name that is not there gives -1 and no exception, so callers
    // have to test the result before using it as an index.
    EXPECT_EQ(q->WideFieldIndex(QStringLiteral("v")), 2);
    EXPECT_EQ(q->WideFieldIndex(QStringLiteral("Id")), 3);
    EXPECT_EQ(q->WideFieldIndex(QStringLiteral("nope")), -1);

    // Marked as past its last row, the query fetches nothing more.
    ASSERT_FALSE(q->Eof());
    // The table has two rows and only the first has been passed. The following Next would move to
    // the second one if the mark were not respected.
    q->SetEof();
    EXPECT_TRUE(q->Eof());
    q->Next();
    EXPECT_TRUE(q->Eof());

    // An INSERT reports the row id of its row.
    auto insert = query(QStringLiteral("insert into t values (3, 'c', 'z')"));
    insert->Execute();
    const QString rowid = insert->LastRowId();
    // An empty row id would make the query below find nothing, and reading its field would then
    // hide the real cause.
    ASSERT_FALSE(rowid.isEmpty());
    auto byRowid = query(QStringLiteral("select id from t where rowid = :r"));
    byRowid->DeclareVariable(QStringLiteral("r"), SQLT_STR);
    // The row id is used as a text bind to find the row again. Getting 3 back proves that it
    // belongs to the row just inserted and not merely that it is well formed.
    byRowid->SetVariable(QStringLiteral("r"), rowid);
    byRowid->Execute();
    EXPECT_EQ(byRowid->FieldAsInteger(0), 3);
    EXPECT_EQ(byRowid->LastRowId(), QString()); // a query makes no row
}

TEST_F(DataSetMembers, TextComesAsItsUTF8BytesWhenTheyAreTheText)
{
    run(*s, {"create table u (n number(5), v varchar2(20))"});
    // The accented letter is given as its two UTF-8 bytes. The blank after \xA9 also ends the
    // escape: a letter from a to f directly behind it would be read as a further hex digit.
    run(*s, {"insert into u values (1, 'caf\xC3\xA9 bar')", "insert into u values (2, 'two' || chr(10) || 'lines')",
             "insert into u values (3, null)"});
    auto q = query(QStringLiteral("select n, v from u order by n"));
    q->Execute();
    // FieldUTF8Bytes hands out a pointer and a length and no copy, and the two mean something only
    // when it returned true. On false the caller has to fall back to an ordinary getter.
    const char* data = nullptr;
    qsizetype length = 0;
    ASSERT_TRUE(q->FieldUTF8Bytes(1, data, length));
    // The length goes along explicitly, so the check does not rely on a terminating zero behind
    // the bytes.
    EXPECT_EQ(QString::fromUtf8(data, length), q->FieldAsWideString(1));
    EXPECT_FALSE(q->FieldUTF8Bytes(0, data, length)) << "a number is no text";
    q->Next();
    // The second row contains chr(10). Its raw bytes would differ from what the text getters
    // return, so the shortcut has to be refused.
    EXPECT_FALSE(q->FieldUTF8Bytes(1, data, length)) << "line breaks are adjusted by the getters";
    q->Next();
    EXPECT_FALSE(q->FieldUTF8Bytes(1, data, length)) << "null";
}

TEST_F(DataSetMembers, VariablesAreDeletedOneByOne)
{
    auto q = query(QStringLiteral("select :a || :b from dual"));
    // Names are stored in upper case with a leading colon: ":A" stays as it is and "b" becomes
    // ":B". The calls that follow can therefore use either spelling.
    q->DeclareVariable(QStringLiteral(":A"), SQLT_STR);
    q->DeclareVariable(QStringLiteral("b"), SQLT_STR);
    q->SetVariable(QStringLiteral("a"), QStringLiteral("x"));
    q->SetVariable(QStringLiteral("b"), QStringLiteral("y"));
    q->Execute();
    EXPECT_EQ(q->FieldAsString(0), QStringLiteral("xy"));
    EXPECT_EQ(q->VariableName(1), QStringLiteral(":B"));
    EXPECT_EQ(raised([&] { q->VariableName(2); }), QStringLiteral("Variable 2 does not exist"));

    // Any spelling finds the variable; the statement is bound again without it.
    q->DeleteVariable(QStringLiteral("a"));
    // Deleting the first variable moves the next one down, so :B goes from index 1 to index 0.
    // Indexes kept from before a deletion are no longer valid.
    EXPECT_EQ(q->VariableCount(), 1);
    EXPECT_EQ(q->VariableName(0), QStringLiteral(":B"));
    EXPECT_EQ(raised([&] { q->DeleteVariable(QStringLiteral("a")); }), QStringLiteral("Variable :A not declared"));
    try {
        q->Execute();
        ADD_FAILURE() << "a deleted variable was still bound";
    } catch (const EOracleError& e) {
        // The statement still names :a, and Oracle reports ORA-01008 when a placeholder has no
        // bind. This shows that the deleted variable's buffer is no longer bound.
        EXPECT_EQ(e.ErrorCode, 1008);
    }
    // Once the text no longer names :a, the same query object runs again, and b still has the
    // value set before the deletion.
    q->SQL().SetText(QStringLiteral("select :b from dual"));
    q->Execute();
    EXPECT_EQ(q->FieldAsString(0), QStringLiteral("y"));
}

TEST_F(DataSetMembers, ReallocateGivesAFreshNullLocator)
{
    QZ_REQUIRE_OCI8_MODE();
    std::unique_ptr<TLOBLocator> lob = TLOBLocator::CreateTemporary(s.get(), 112, true);
    lob->SetAsString("some text");
    // Moves the position off zero, so that the check for 0 after Reallocate shows a reset and not
    // just the initial value.
    lob->Seek(4, 0);
    ASSERT_FALSE(lob->IsNull());
    lob->Reallocate();
    EXPECT_TRUE(lob->IsNull());
    EXPECT_FALSE(lob->IsTemporary());
    EXPECT_EQ(lob->Position, 0);

    // A locator pointed at another slot goes back to its own and marks the slot null.
    OCILobLocator* other = lob->Locator();
    int16_t indicator = 0;
    TLOBLocator pointed(s.get(), 112);
    // From here on the locator works on the caller's handle and indicator. Both are locals that
    // have to stay alive for as long as it points at them.
    pointed.PointAt(&other, &indicator);
    pointed.Reallocate();
    // The value -1 is Oracle's indicator for null. It is written to the foreign slot before the
    // locator lets go of it, which is why its own Indicator is null afterwards.
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(pointed.Indicator, nullptr);
    EXPECT_NE(pointed.LocatorSlot(), &other);
    // The foreign handle itself must be left as it was. If Reallocate freed or replaced it, lob
    // would be left with a handle that is no longer its own.
    EXPECT_EQ(other, lob->Locator());
}

TEST_F(DataSetMembers, NestedObjectsAreObjectsOfTheirOwn)
{
    QZ_REQUIRE_OCI8_MODE();
    // The order matters: person_t refers to address_t and phones_t, so those two have to exist
    // first, and the table needs person_t.
    run(*s, {"create type address_t as object (street varchar2(30), city varchar2(20))",
             "create type phones_t as varray(3) of varchar2(20)",
             "create type person_t as object (name varchar2(30), addr address_t, phones phones_t, "
             "cv sys.xmltype)",
             "create table people (p person_t)",
             "insert into people values (person_t('Ann', address_t('Main St', 'Oslo'), phones_t('1', '2'), "
             "null))"});
    // Describes the type by its name without any row behind it, so everything up to the query
    // below concerns attributes and not values.
    std::unique_ptr<TOracleObject> named =
        TOracleObject::CreateNamed(s.get(), QStringLiteral("Person"), 7, QString(), QStringLiteral("scott.person_t"));
    EXPECT_EQ(named->objectName(), QStringLiteral("Person"));
    EXPECT_EQ(named->Number, 7);
    EXPECT_EQ(named->TypeName, QStringLiteral("scott.person_t"));
    EXPECT_EQ(named->FindAttr(QStringLiteral("nope")), nullptr);

    // The nested object belongs to its parent. Asking again returns the same pointer, so callers
    // must not delete it.
    TOracleObject* addr = named->ObjAttr(QStringLiteral("addr"));
    EXPECT_EQ(named->ObjAttr(QStringLiteral("ADDR")), addr); // cached by name in any case
    EXPECT_EQ(addr->Root(), named.get());
    // The name comes from the server's description, in upper case and with its owner, while the
    // object created above keeps its type name as it was typed.
    EXPECT_EQ(addr->TypeName, QStringLiteral("SCOTT.ADDRESS_T"));
    ASSERT_EQ(addr->AttrCount(), 2);
    EXPECT_EQ(addr->GetAttr(1)->Name, QStringLiteral("CITY"));
    // A scalar attribute and a missing one give the same message; only the name in it differs.
    // FindAttr above returns null for a missing attribute instead of raising.
    EXPECT_EQ(raised([&] { named->ObjAttr(QStringLiteral("name")); }), QStringLiteral("Attribute name is not an object"));
    EXPECT_EQ(raised([&] { named->ObjAttr(QStringLiteral("nope")); }), QStringLiteral("Attribute nope is not an object"));
    EXPECT_NE(named->XMLAttr(QStringLiteral("cv")), nullptr);
    // The attribute exists and is an object, but not an XML one, so the failure comes from the
    // check of the class and not from the lookup.
    EXPECT_EQ(raised([&] { named->XMLAttr(QStringLiteral("addr")); }), QStringLiteral("Invalid class typecast"));

    // On a fetched row the nested object reads the row's values.
    auto q = query(QStringLiteral("select p from people"));
    q->Execute();
    TOracleObject* person = q->FieldAsObject(0);
    TOracleObject* fetched = person->ObjAttr(QStringLiteral("addr"));
    EXPECT_EQ(fetched->FindAttr(QStringLiteral("city"))->GetValue().toString(), QStringLiteral("Oslo"));
    EXPECT_FALSE(fetched->IsNull());
    // A collection attribute is reached through ObjAttr as well, and IsCollection tells it apart
    // from an object with attributes.
    TOracleObject* phones = person->ObjAttr(QStringLiteral("phones"));
    EXPECT_TRUE(phones->IsCollection());
}

TEST_F(DataSetMembers, VariablesComeFromAndGoToParameterLists)
{
    plat::TParams params;
    // The variable's type is taken from the value, so the integer is made an explicit int32_t. A
    // 64-bit value is refused, as the end of this test shows.
    params.CreateParam(plat::ftInteger, QStringLiteral("n"), plat::ptInput)->SetValue(Variant(int32_t(41)));
    params.CreateParam(plat::ftString, QStringLiteral("Text"), plat::ptInput)->SetValue(Variant(QStringLiteral("ab")));
    params.CreateParam(plat::ftFloat, QStringLiteral("f"), plat::ptInput)->SetValue(Variant(2.5));
    params.CreateParam(plat::ftBoolean, QStringLiteral("b"), plat::ptInput)->SetValue(Variant(true));
    params.CreateParam(plat::ftDateTime, QStringLiteral("d"), plat::ptInput)->SetAsDateTime(EncodeDate(2001, 2, 3));
    params.CreateParam(plat::ftString, QStringLiteral("row_id"), plat::ptInput)->SetValue(Variant(QStringLiteral("r")));

    auto q = query(QStringLiteral("select :n + 1, :text || 'c', :f * 2, :b, :d from dual"));
    // Declared only to be lost: Assign replaces the whole list and does not add to it.
    q->DeclareVariable(QStringLiteral("old"), SQLT_STR);
    q->Variables()->Assign(params);
    // The names become upper case with a colon and keep the order of the parameters. The Boolean
    // travels as an integer of 4 bytes, and the date takes the 7 bytes of Oracle's DATE format.
    const struct {
        const char* name;
        int type, bufferSize;
    } expected[] = {{":N", 3, 4}, {":TEXT", 5, 4001}, {":F", 4, 8}, {":B", 3, 4}, {":D", 12, 7}, {":ROW_ID", 5, 4001}};
    // Fatal, because the loop uses the variable's index on the expected array and would read past
    // its end if there were more variables.
    ASSERT_EQ(q->VariableCount(), int(std::size(expected))); // the old variable went
    for (int i = 0; i < q->VariableCount(); ++i) {
        const TVariableData* v = q->Variables()->Items(i);
        EXPECT_EQ(v->Name, QLatin1String(expected[i].name));
        EXPECT_EQ(v->DataType, expected[i].type) << expected[i].name;
        EXPECT_EQ(v->BufferSize, expected[i].bufferSize) << expected[i].name;
    }
    // The select does not name :row_id, and Oracle refuses a bind for a name the statement lacks,
    // so the variable has to go before Execute.
    q->DeleteVariable(QStringLiteral("row_id"));
    q->Execute();
    EXPECT_EQ(q->FieldAsInteger(0), 42);
    EXPECT_EQ(q->FieldAsString(1), QStringLiteral("abc"));
    EXPECT_EQ(q->FieldAsFloat(2), 5.0);
    EXPECT_EQ(q->FieldAsInteger(3), -1); // True as a number, as variants convert it
    EXPECT_EQ(q->FieldAsDate(4), EncodeDate(2001, 2, 3));

    // And back: names without the colon, Null for a variable without a value.
    q->DeclareVariable(QStringLiteral("unset"), SQLT_STR);
    plat::TParams back;
    // AssignTo also replaces what the target holds: the count of six below leaves no room for this
    // parameter.
    back.CreateParam(plat::ftInteger, QStringLiteral("gone"), plat::ptInput);
    q->Variables()->AssignTo(back);
    ASSERT_EQ(back.Count(), 6);
    EXPECT_EQ(back.Items(0)->Name, QStringLiteral("N"));
    EXPECT_EQ(back.Items(0)->AsInteger(), 41);
    EXPECT_EQ(back.Items(1)->AsString(), QStringLiteral("ab"));
    EXPECT_EQ(back.Items(2)->AsFloat(), 2.5);
    EXPECT_EQ(back.Items(4)->AsDateTime(), EncodeDate(2001, 2, 3));
    EXPECT_EQ(back.Items(5)->Name, QStringLiteral("UNSET"));
    EXPECT_TRUE(back.Items(5)->Value().isNull());

    // A value of a type no variable takes is refused, Null included.
    plat::TParams nulls;
    // The parameter is declared as an integer, yet it is refused: the type of the value decides,
    // and Null has none that a variable could take.
    nulls.CreateParam(plat::ftInteger, QStringLiteral("x"), plat::ptInput)->SetValue(Variant::Null());
    EXPECT_EQ(raised([&] { q->Variables()->Assign(nulls); }), QStringLiteral("Unsupported variable type"));
    plat::TParams large;
    large.CreateParam(plat::ftLargeint, QStringLiteral("x"), plat::ptInput)->SetAsLargeInt(1);
    EXPECT_EQ(raised([&] { q->Variables()->Assign(large); }), QStringLiteral("Unsupported variable type"));
}

// ---- attached data sets -----------------------------------------------------------------------

namespace {

// A data set as the session sees it, writing down what it is asked.
class FakeDataSet : public TOracleDataSetLink {
public:
    // The log is kept by reference and shared by several data sets, so that one list shows the
    // order of calls among them. It has to outlive each of them.
    FakeDataSet(QString name, std::vector<std::string>& log, bool active, bool failOpen = false)
        : name_(std::move(name)), log_(log), active_(active), failOpen_(failOpen)
    {
    }
    QString DataSetName() const override { return name_; }
    bool DataSetActive() const override { return active_; }
    bool DataSetDetached() const override { return detached; }
    bool DataSetDetachable() const override { return true; }
    // Logs with words of its own, so a test can tell a close at log off from one made for
    // reactivation.
    void CloseDataSet() override { log_.push_back("logoff close " + name_.toStdString()); }
    void CloseForReactivation() override
    {
        log_.push_back("close " + name_.toStdString());
        // Going inactive here forces the session to ask DataSetActive before it closes. Asked
        // afterwards, the answer would be false for each data set and none would be reopened.
        active_ = false;
    }
    void OpenDataSet() override
    {
        log_.push_back("open " + name_.toStdString());
        // The attempt is logged before the throw and the active flag is set only after it, so a
        // failed open is visible in the log and leaves the data set closed.
        if (failOpen_)
            throw Exception(QStringLiteral("ORA-00942: table or view does not exist"));
        active_ = true;
    }
    void DataSetChanged() override
    {
        log_.push_back("changed " + name_.toStdString());
        // The same flag makes this notification fail, so one failing data set serves both the
        // reopening test and the walk over detached ones.
        if (failOpen_)
            throw Exception(QStringLiteral("refused"));
    }
    bool detached = false;

private:
    QString name_;
    std::vector<std::string>& log_;
    bool active_;
    bool failOpen_;
};

} // namespace

TEST(AttachedDataSets, ReactivateReopensTheActiveOnesAndReportsFailures)
{
    std::vector<std::string> log;
    QStringList messages;
    // The hook belongs to the process and holds a reference to the local messages, so it has to be
    // removed before the test ends.
    SetDataSetMessageHook([&](const QString& m) { messages << m; });
    FakeDataSet a(QStringLiteral("A"), log, true), b(QStringLiteral("B"), log, false),
        c(QStringLiteral("C"), log, true, true), d(QStringLiteral("D"), log, true);
    // Declared after the data sets, so it is destroyed before them and does not hold pointers to
    // dead objects while it goes away.
    TOracleSession session;
    for (TOracleDataSetLink* ds : std::initializer_list<TOracleDataSetLink*>{&a, &b, &c, &d})
        session.DataSets().Add(ds);

    session.ReactivateDataSets();
    // All four are closed, the inactive B included, but only those that were active are opened
    // again. D comes after the failing C and is still reopened, so one failure does not end the
    // walk.
    EXPECT_EQ(log, (std::vector<std::string>{"close A", "open A", "close B", "close C", "open C", "close D",
                                             "open D"}));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Error reactivating dataset C:\r\nORA-00942: table or view does not exist")});

    // The writers of the field-type preferences reactivate only in a designer,
    // never while a stored form is read, and only for a new value.
    log.clear();
    // Changes the value while not designing, so nothing is reactivated. The new value is kept all
    // the same, which makes the same call below a change to nothing.
    session.Preferences().SetMaxStringFieldSize(100);
    EXPECT_TRUE(log.empty());
    session.SetDesigning(true);
    session.Preferences().SetMaxStringFieldSize(100);
    EXPECT_TRUE(log.empty());
    session.Preferences().SetTimestampAsString(true);
    // Four closes and two opens, of A and D, make six entries. A seventh would mean that C was
    // tried again.
    EXPECT_EQ(log.size(), 6u); // C stayed closed after its failure
    log.clear();
    session.SetLoading(true);
    // This value is new and the session is still designing, so only the loading flag can be what
    // holds the reactivation back.
    session.Preferences().SetSmallIntPrecision(4);
    EXPECT_TRUE(log.empty());
    SetDataSetMessageHook(nullptr);
}

TEST(AttachedDataSets, DetachedOnesHearOfTheirDataLastFirst)
{
    std::vector<std::string> log;
    FakeDataSet a(QStringLiteral("A"), log, true), b(QStringLiteral("B"), log, true),
        c(QStringLiteral("C"), log, true, true);
    // B stays attached and must not appear in the log. C fails and was added last, so it comes
    // first in the walk, and A is reached only if its exception is caught.
    a.detached = c.detached = true;
    TOracleSession session;
    for (TOracleDataSetLink* ds : std::initializer_list<TOracleDataSetLink*>{&a, &b, &c})
        session.DataSets().Add(ds);
    session.NotifyDetachedDataSets(); // C's failure does not stop the walk
    EXPECT_EQ(log, (std::vector<std::string>{"changed C", "changed A"}));
    log.clear();
    // The session was never logged on, yet the walk takes place. The log has no "logoff close"
    // entries, so CloseDataSet was not called for any of the three.
    session.LogOff(); // logging off ends with the same walk
    EXPECT_EQ(log, (std::vector<std::string>{"changed C", "changed A"}));
}

TEST(ApplicationComponents, AreTheApplicationsChildrenUnlessASourceNamesThem)
{
    // The form is a child of the application but lives on the stack. Its destructor takes it off
    // the parent's list, so the application does not delete it a second time.
    QObject form(QCoreApplication::instance());
    form.setObjectName(QStringLiteral("SomeForm"));
    const int count = ApplicationComponentCount();
    ASSERT_GE(count, 1);
    bool found = false;
    // The application may have other children, so the form is looked for over the whole range and
    // not expected at a fixed index.
    for (int i = 0; i < count; ++i)
        found |= ApplicationComponent(i) == &form;
    EXPECT_TRUE(found);
    // Valid indexes end at count - 1, so count itself is the first one out of range, and the error
    // names it.
    EXPECT_EQ(raised([&] { ApplicationComponent(count); }), QStringLiteral("List index out of bounds (%1)").arg(count));

    QObject a, b;
    // The source replaces the application's children completely: the form is still alive, but only
    // two components are counted.
    SetApplicationComponentSource([&] { return QObjectList{&a, &b}; });
    EXPECT_EQ(ApplicationComponentCount(), 2);
    EXPECT_EQ(ApplicationComponent(1), &b);
    // The source refers to the local objects a and b, so it has to be taken away before they go
    // out of scope.
    SetApplicationComponentSource(nullptr);
}
