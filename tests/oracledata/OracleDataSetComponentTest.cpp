// The Oracle data set as a component: activation while loading and
// designing, its session (joining, detaching, logging off, reopening for new
// field types), the work query, object columns, and the support objects it
// owns (sequence field, dictionary options, query-by-example definition,
// field information, change log entries).
#include "DataAware.h"
#include "DataSetTestDb.h"

#include "Fields.h"

#include <QtEndian>

using namespace plat;
using datasettest::DataSetDb;
using qztest::raised;

namespace {

// Adds nothing to the base fixture; it gives the tests here a suite name of their own, while ds_,
// session_, rows(), run() and open() are inherited.
class ComponentTest : public DataSetDb {};

// Spells out one integer as a stream stores it, whatever the byte order of the host, so that
// expected bytes can be put together by hand: int32le(5) gives 05 00 00 00.
QByteArray int32le(int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    // The length is passed because small numbers contain zero bytes and the buffer has no
    // terminator; without it the array would end at the first zero.
    return QByteArray(b, 4);
}

} // namespace

// ---------------------------------------------------------------- activation

TEST_F(ComponentTest, ActivationWhileLoadingAndDesigning)
{
    rows(2);
    ds_->SetSQLText(QStringLiteral("select n from t"));

    // Stored active with DesignActivation: closed at run time.
    ds_->DesignActivation = true;
    // Between BeginLoading and EndLoading a data set behaves as one being read from a stored form:
    // SetActive is only noted, and EndLoading decides whether to open.
    ds_->BeginLoading();
    ds_->SetActive(true);
    ds_->EndLoading();
    EXPECT_FALSE(ds_->Active());
    // Must be off again for the next part, which expects the same three calls to end with an open
    // data set.
    ds_->DesignActivation = false;

    // Stored active: opens when loading ends.
    ds_->BeginLoading();
    ds_->SetActive(true);
    // Still closed here: opening at once would run the statement before loading has finished.
    EXPECT_FALSE(ds_->Active());
    ds_->EndLoading();
    EXPECT_TRUE(ds_->Active());
    ds_->Close();

    // Stored active on a session that is not connected: closed, no error,
    // and the wish is gone.
    session_->LogOff();
    ds_->BeginLoading();
    ds_->SetActive(true);
    EXPECT_NO_THROW(ds_->EndLoading());
    EXPECT_FALSE(ds_->Active());
    EXPECT_FALSE(ds_->ActivationPending());
    // Connected again because the last part expects the data set to open the moment it is given
    // this session.
    session_->LogOn();

    // In a designer without a session the wish waits for one.
    TOracleDataSet designed;
    designed.SetDesigning(true);
    designed.SetSQLText(QStringLiteral("select n from t"));
    designed.SetActive(true);
    EXPECT_FALSE(designed.Active());
    EXPECT_TRUE(designed.ActivationPending());
    // No second SetActive follows: assigning the session is what carries out the pending wish, and
    // the two rows made at the top are read.
    designed.SetSession(session_.get());
    EXPECT_TRUE(designed.Active());
    EXPECT_EQ(designed.RecordCount(), 2);
}

TEST_F(ComponentTest, DetachableDataSetsOutliveTheirSession)
{
    rows(3);
    ds_->SetSQLText(QStringLiteral("select rowid, n from t"));
    ds_->Open();
    // Checked before detaching, since the false expected afterwards proves something only if the
    // data set could be modified to begin with.
    EXPECT_TRUE(ds_->CanModify());
    // Declared before the source, so that it outlives the source whose handler keeps a reference
    // to it.
    int changes = 0;
    TDataSource source;
    source.SetDataSet(ds_.get());
    source.OnDataChange = [&](TDataSource*, TField*) { ++changes; };

    // Has to be set before the session is taken away, because SetSession(nullptr) chooses by it
    // between detaching with the rows kept and closing.
    ds_->Detachable = true;
    ds_->SetSession(nullptr);
    EXPECT_TRUE(ds_->Active());
    EXPECT_TRUE(ds_->Detached());
    EXPECT_FALSE(ds_->CanModify());
    // Only a lower bound, as the test does not fix how many notifications a detach sends.
    EXPECT_GE(changes, 1) << "its controls hear that it is detached";
    EXPECT_EQ(ds_->RecordCount(), 3) << "the rows it held stay";

    ds_->Detachable = false;
    ds_->SetSession(session_.get());
    ds_->Close();
    // After the close and this open on the returned session the data set counts as attached, so
    // that the same SetSession(nullptr) can be tried with Detachable off.
    ds_->Open();
    EXPECT_FALSE(ds_->Detached());
    ds_->SetSession(nullptr);
    EXPECT_FALSE(ds_->Active()) << "a data set that is not detachable closes";
}

TEST_F(ComponentTest, LoggingOffClosesTheDataSetsThatCannotDoWithout)
{
    rows(2);
    // Shares the session with ds_ and differs in Detachable, so a single LogOff shows both
    // outcomes. As a local it is destroyed before the fixture's session.
    TOracleDataSet keep;
    keep.setObjectName(QStringLiteral("Keep"));
    keep.Detachable = true;
    keep.SetSession(session_.get());
    keep.SetSQLText(QStringLiteral("select n from t"));
    keep.Open();
    open(QStringLiteral("select n from t"));
    session_->LogOff();
    EXPECT_FALSE(ds_->Active());
    EXPECT_TRUE(keep.Active());
    EXPECT_TRUE(keep.Detached());
    // Read after the logoff, so the two rows come from what the data set holds itself and not from
    // the server.
    EXPECT_EQ(keep.RecordCount(), 2);
}

TEST_F(ComponentTest, ASessionThatGoesFirstLeavesNoDanglingLink)
{
    rows(1);
    open(QStringLiteral("select n from t"));
    ds_->Close();
    // The session is destroyed while the data set still refers to it, the reverse of the usual
    // order. The data set's pointer must then be null, or its own destructor below would reach
    // into freed memory.
    session_.reset();
    EXPECT_EQ(ds_->Session(), nullptr);
    ds_.reset(); // leaves no session's list it is no longer in
}

TEST_F(ComponentTest, NewFieldTypesReopenTheDataSetsOfADesignedSession)
{
    // The width of 200 matters: it fits a string field under the limit in force at first, and
    // exceeds the limit of 100 set below, which turns the column into a memo field.
    run({"create table long_text (v varchar2(200))", "insert into long_text values ('a')"});
    open(QStringLiteral("select v from long_text"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("V"))->DataType(), ftString);
    // Set before the preference changes, because the reopening under test is that of a session in
    // design mode.
    session_->SetDesigning(true);
    session_->Preferences().SetMaxStringFieldSize(100);
    // Asserted rather than expected, since the field lookups that follow need an open data set.
    ASSERT_TRUE(ds_->Active());
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("V"))->DataType(), ftMemo);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("a"));
}

TEST_F(ComponentTest, PropertiesThatReopenOrSignal)
{
    rows(2);
    open(QStringLiteral("select rowid, n, name from t"));
    ds_->SetStringFieldsOnly(true);
    EXPECT_TRUE(ds_->Active());
    // The field is looked up by name after each switch instead of being kept in a pointer, because
    // its type changes with the reopening and the old object may be gone.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->DataType(), ftString);
    ds_->SetStringFieldsOnly(false);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->DataType(), ftInteger);

    EXPECT_TRUE(ds_->CanModify());
    ds_->SetReadOnly(true);
    EXPECT_FALSE(ds_->CanModify());
    ds_->SetReadOnly(false);

    QString rowId;
    EXPECT_FALSE(ds_->FireApplyRecord(QLatin1Char('I'), rowId)) << "without a handler nothing is applied";
    ds_->SetUpdatingTable(QStringLiteral("\"t\""));
    // The name was given quoted and in lower case; it comes back without its quotes and in upper
    // case.
    EXPECT_EQ(ds_->GetUpdatingTable(), QStringLiteral("T"));
    ds_->SetUpdatingTable(QString());
    // An empty name withdraws the explicit table, and the answer is now derived from the
    // statement's from clause. It is T again, but by another route.
    EXPECT_EQ(ds_->GetUpdatingTable(), QStringLiteral("T"));
}

TEST_F(ComponentTest, TheWorkQueryTakesTheDataSetsOptions)
{
    rows(1);
    ds_->SetDebug(false);
    // Set before the work query exists: the query is made later by PrepareWorkQuery and must then
    // show this cursor and the data set's session.
    ds_->SetCursor(crHourGlass);
    open(QStringLiteral("select n from t"));
    EXPECT_EQ(ds_->WorkQuery(), nullptr) << "made on first use";
    TOracleQuery& work = ds_->PrepareWorkQuery();
    EXPECT_EQ(work.objectName(), QStringLiteral("DMLQuery"));
    EXPECT_EQ(work.Session(), session_.get());
    EXPECT_EQ(work.ReadBuffer(), 2);
    EXPECT_EQ(work.Cursor, crHourGlass);
    // Compares addresses: a second call hands out the same query and does not make another.
    EXPECT_EQ(&ds_->PrepareWorkQuery(), &work);
    // Closing frees the query, so the reference work is dangling from here on and must not be used
    // again.
    ds_->Close();
    EXPECT_EQ(ds_->WorkQuery(), nullptr) << "freed when the data set closes";
}

TEST_F(ComponentTest, UpdatingTableAndAliasFromTheStatement)
{
    // Tables are expected in upper case and an alias as it was written; without an alias the
    // table's name serves as one. The third case hides a from in a line comment and names two
    // tables, of which the first counts. The fourth has to look inside the inline view.
    struct Case {
        const char* sql;
        const char* table;
        const char* alias;
    };
    const Case cases[] = {
        {"select * from dept d where d.deptno > 10", "DEPT", "d"},
        {"select * from emp where sal > 1000", "EMP", "EMP"},
        {"select a -- from x\nfrom scott.emp e, dept", "SCOTT.EMP", "e"},
        {"select * from (select * from inner_t) order by 1", "INNER_T", "INNER_T"},
    };
    for (const Case& c : cases) {
        // A fresh data set without a session for each case, so both names can come from nothing
        // but the text.
        TOracleDataSet d;
        d.SetSQLText(QString::fromLatin1(c.sql));
        EXPECT_EQ(d.GetUpdatingTable(), QString::fromLatin1(c.table)) << c.sql;
        EXPECT_EQ(d.GetTableAlias(), QString::fromLatin1(c.alias)) << c.sql;
    }
}

TEST_F(ComponentTest, NamesResolveThroughTheDictionary)
{
    run({"create table base_t (a number(9))", "create view base_v as select a from base_t",
         "create synonym base_s for base_t"});
    QString owner, table;
    ds_->ResolveTableName(QStringLiteral("base_t"), owner, table);
    EXPECT_EQ(owner + QLatin1Char('.') + table, QStringLiteral("SCOTT.BASE_T"));
    // A view resolves to itself and not to the table beneath it, whereas the synonym further down
    // is followed to its table.
    ds_->ResolveTableName(QStringLiteral("base_v"), owner, table);
    EXPECT_EQ(owner + QLatin1Char('.') + table, QStringLiteral("SCOTT.BASE_V"));
    ds_->ResolveTableName(QStringLiteral("base_s"), owner, table);
    EXPECT_EQ(owner + QLatin1Char('.') + table, QStringLiteral("SCOTT.BASE_T"));
    // No such object exists. With the owner given, the name is merely split at the dot and put in
    // upper case.
    ds_->ResolveTableName(QStringLiteral("other.thing"), owner, table);
    EXPECT_EQ(owner + QLatin1Char('.') + table, QStringLiteral("OTHER.THING")) << "no dictionary query";
    // The two strings still hold OTHER and THING from the call before, so finding them empty shows
    // that a failed lookup clears its results.
    ds_->ResolveTableName(QStringLiteral("nothing_here"), owner, table);
    EXPECT_TRUE(owner.isEmpty() && table.isEmpty());
}

TEST_F(ComponentTest, ObjectColumnsSpreadIntoTheirAttributes)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create type addr_t as object (street varchar2(20), city varchar2(20))",
         "create type tags_t as table of varchar2(10)",
         "create table people (id number(9), addr addr_t)",
         "insert into people values (1, addr_t('Main Street', 'Rome'))",
         "insert into people values (2, null)"});
    open(QStringLiteral("select id, addr from people order by id"));
    // Each attribute becomes a field named after the column and the attribute, joined by a dot.
    ASSERT_NE(ds_->FindField(QStringLiteral("ADDR.STREET")), nullptr);
    EXPECT_EQ(ds_->FindField(QStringLiteral("ADDR")), nullptr) << "the object itself has no field";
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("ADDR.STREET"))->AsString(), QStringLiteral("Main Street"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("ADDR.CITY"))->AsString(), QStringLiteral("Rome"));
    // The column is missing among the fields but keeps an entry in the field information, which
    // acts as parent to the entries of its two attributes.
    const TOracleFieldInfo* addr = FieldInfoByName(ds_->FieldInfoList(), QStringLiteral("ADDR"));
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(addr->Kind, TOracleFieldInfo::kColumnWithoutField);
    // Asserted because Child(0) and Child(1) are used right after it.
    ASSERT_EQ(addr->ChildCount(), 2);
    EXPECT_EQ(addr->Child(0)->UniqueName, QStringLiteral("ADDR.STREET"));
    EXPECT_EQ(addr->Child(1)->Parent, addr);
    EXPECT_EQ(addr->Child(1)->Kind, TOracleFieldInfo::kAttribute);
    // The order by id makes this the second person, whose address as a whole was inserted as null.
    ds_->Next();
    EXPECT_TRUE(ds_->FieldByName(QStringLiteral("ADDR.CITY"))->IsNull()) << "a null object's attributes are null";
}

// ---------------------------------------------------------------- owned objects

TEST(SequenceAndDictionary, DefaultsAndCopies)
{
    TOracleDataSet ds;
    EXPECT_EQ(ds.SequenceField().ApplyMoment, amOnPost);
    EXPECT_FALSE(ds.SequenceField().IsActive());
    ds.SequenceField().Sequence = QStringLiteral("S");
    // A sequence name alone does not make it active; a field name is needed too.
    EXPECT_FALSE(ds.SequenceField().IsActive()) << "the field is missing";
    ds.SequenceField().Field = QStringLiteral("Empno");
    ds.SequenceField().ApplyMoment = amOnServer;
    // Being a server field takes the matching name and amOnServer together. Names are compared
    // without regard to case: Empno is found as EMPNO here and as empno through the other data set
    // below.
    EXPECT_TRUE(ds.SequenceField().IsServerField(QStringLiteral("EMPNO")));
    TOracleDataSet other;
    other.SetSequenceField(ds.SequenceField());
    EXPECT_TRUE(other.SequenceField().IsServerField(QStringLiteral("empno")));

    const TOracleDictionary& d = ds.OracleDictionary();
    // One expectation for eight options: a single one that starts switched on makes the whole
    // expression true and fails it. RequiredFields, checked next, is the one that starts on.
    EXPECT_FALSE(d.EnforceConstraints || d.UseMessageTable || d.DefaultValues || d.DynamicDefaults || d.FieldKinds ||
                 d.DisplayFormats() || d.RangeValues || d.CharacterSize());
    EXPECT_TRUE(d.RequiredFields());
    ds.OracleDictionary().FieldKinds = true;
    ds.OracleDictionary().SetCharacterSize(true);
    TStringList names;
    names.Add(QStringLiteral("CK_A"));
    ds.OracleDictionary().SetDisabledConstraints(names);
    // Carries over plain flags, options behind setters and the list of disabled constraints; one
    // of each is checked on the receiving side.
    other.SetOracleDictionary(ds.OracleDictionary());
    EXPECT_TRUE(other.OracleDictionary().FieldKinds);
    EXPECT_TRUE(other.OracleDictionary().CharacterSize());
    EXPECT_EQ(other.OracleDictionary().DisabledConstraints().Count(), 1);
    EXPECT_FALSE(ds.OracleDictionary().DisplayFormats());
    ds.OracleDictionary().SetDisplayFormats(true); // a closed data set stays closed
    EXPECT_FALSE(ds.Active());
}

TEST(QBEDefinitionStream, WritesVersionFiveAndReadsEveryOlderVersion)
{
    TOracleDataSet ds;
    TQBEDefinition& def = ds.QBEDefinition();
    EXPECT_TRUE(def.SaveQBEValues && def.AllowFileWildCards && !def.AllowOperators);
    EXPECT_EQ(def.QBEFontColor, colorNone);
    EXPECT_FALSE(def.ShouldWriteFieldDefs(nullptr)) << "nothing to store";
    TQBEField* a = def.Add();
    // The first letter lies outside ASCII but is a single UTF-16 unit, so the three characters
    // take six bytes in the stream, and a writer of one byte per character would be caught.
    a->FieldName = QStringLiteral("ÉMP");
    a->PartialMatch = true;
    a->SoundsLike = true;
    TQBEField* b = def.Add();
    b->FieldName = QStringLiteral("B");
    b->SetEnabled(false);
    b->WholeDay = true;
    const QByteArray bytes = def.WriteFieldDefs();
    // The stream holds the version and the number of entries, then for each entry the length of
    // its name in bytes, the name in UTF-16 and six option bytes. For the first entry, bytes one,
    // two and six are set: enabled, partial match, sounds like. The second has only byte four,
    // whole day. The explicit array lengths keep the embedded zeros.
    EXPECT_EQ(bytes, int32le(5) + int32le(2) + int32le(6) + QByteArray("\xC9\0M\0P\0", 6) +
                         QByteArray("\x01\x01\x00\x00\x00\x01", 6) + int32le(2) + QByteArray("B\0", 2) +
                         QByteArray("\x00\x00\x00\x01\x00\x00", 6));
    TQBEDefinition copy(&ds);
    copy.ReadFieldDefs(bytes);
    EXPECT_FALSE(copy.ShouldWriteFieldDefs(&def)) << "equal to its ancestor";
    // A single option that differs from the ancestor is enough to make the definition worth
    // storing.
    copy.Items(1)->MatchAnywhere = true;
    EXPECT_TRUE(copy.ShouldWriteFieldDefs(&def));
    // Without an ancestor it is the presence of entries that counts; the same call returned false
    // above, while there were none.
    EXPECT_TRUE(def.ShouldWriteFieldDefs(nullptr));

    // Version 1: names of one byte per character, no later options.
    TQBEDefinition old(&ds);
    // After the name come just three option bytes, 1, 0 and 1: enabled is on and so is case
    // insensitive. The options that came later are not in the stream and must read as off.
    old.ReadFieldDefs(int32le(1) + int32le(1) + int32le(3) + QByteArray("SAL") + QByteArray("\x01\x00\x01", 3));
    ASSERT_EQ(old.Count(), 1);
    EXPECT_EQ(old.Items(0)->FieldName, QStringLiteral("SAL"));
    EXPECT_TRUE(old.Items(0)->Enabled());
    EXPECT_TRUE(old.Items(0)->CaseInsensitive);
    EXPECT_FALSE(old.Items(0)->WholeDay || old.Items(0)->MatchAnywhere || old.Items(0)->SoundsLike);

    struct Bad {
        const char* what;
        QByteArray bytes;
        const char* error;
    };
    // Counts and lengths have to be checked against the bytes that are left. The huge name starts
    // at offset 12; adding its length and six option bytes gives 0x80000002, which no longer fits
    // a signed 32-bit integer, so a check by plain addition could wrap. The odd name has enough
    // bytes after it, but one byte cannot hold a UTF-16 unit. Empty input fails as bad data, not
    // as a bad version.
    const Bad bad[] = {
        {"version 6", int32le(6) + int32le(0), "Invalid version of QBEDefinition"},
        {"truncated", int32le(5) + int32le(1) + int32le(2) + QByteArray("B"), "Invalid QBEDefinition data"},
        {"huge count", int32le(5) + int32le(0x7FFFFFFF), "Invalid QBEDefinition data"},
        {"huge name", int32le(5) + int32le(1) + int32le(0x7FFFFFF0) + QByteArray(8, 'x'), "Invalid QBEDefinition data"},
        {"negative name", int32le(4) + int32le(1) + int32le(-4) + QByteArray(8, 'x'), "Invalid QBEDefinition data"},
        {"odd UTF-16", int32le(5) + int32le(1) + int32le(1) + QByteArray("x\1\1\1\1\1\1", 7), "Invalid QBEDefinition data"},
        {"empty", QByteArray(), "Invalid QBEDefinition data"},
    };
    for (const Bad& b : bad) {
        TQBEDefinition target(&ds);
        // raised returns the message of the exception that the call throws, so both the failure
        // and its wording are checked.
        EXPECT_EQ(raised([&] { target.ReadFieldDefs(b.bytes); }), QString::fromLatin1(b.error)) << b.what;
    }
}

TEST_F(ComponentTest, QBEEntriesFollowTheFieldDefinitions)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table q (n number(9), name varchar2(10), doc clob)", "insert into q values (5, 'x', 'y')"});
    open(QStringLiteral("select n, name, doc from q"));
    TQBEDefinition& def = ds_->QBEDefinition();
    // The test adds no entries itself; opening the data set made one for each of the three
    // columns.
    ASSERT_EQ(def.Count(), 3);
    EXPECT_TRUE(def.FieldByName(QStringLiteral("n"))->Enabled());
    TQBEField* doc = def.FieldByName(QStringLiteral("DOC"));
    // Enabling is ignored without an error for a type that cannot be searched this way.
    doc->SetEnabled(true);
    EXPECT_FALSE(doc->Enabled()) << "a CLOB takes no criterion";
    // Compares pointers: the field information refers to the very entry that the definition owns.
    EXPECT_EQ(FieldInfoByName(ds_->FieldInfoList(), QStringLiteral("NAME"))->QBEField, def.FieldByName(QStringLiteral("NAME")));
    ds_->Close();
    ds_->SetSQLText(QStringLiteral("select n from q"));
    ds_->Open();
    // The entries for NAME and DOC went with their fields, so the pointer doc must not be used
    // past this point.
    ASSERT_EQ(def.Count(), 1) << "entries of removed fields go";

    // Without operators the criterion lives in the field; with them in the entry.
    ds_->OnApplyRecord = [](TOracleDataSet*, QChar, bool& applied, QString&) { applied = true; };
    ds_->Edit();
    TQBEField* n = def.FieldByName(QStringLiteral("N"));
    // The text is converted on its way into the integer field, which is why it can be read back
    // both as the number 7 and as a criterion.
    n->SetCriterion(QStringLiteral("7"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 7);
    EXPECT_EQ(n->GetCriterion(), QStringLiteral("7"));
    def.AllowOperators = true;
    // An integer field could not hold this text. With operators allowed it is kept in the entry,
    // and the field still has the 7 from before.
    n->SetCriterion(QStringLiteral(">1000"));
    EXPECT_EQ(n->GetCriterion(), QStringLiteral(">1000"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 7) << "the field keeps its value";
    // The added entry was given no field name, so there is no field to belong to and SetCriterion
    // has to raise an error.
    EXPECT_FALSE(raised([&] { def.Add()->SetCriterion(QStringLiteral("x")); }).isEmpty()) << "no such field";
    ds_->Cancel();
}

TEST(FieldInformation, UniqueNamesAndValueExpressions)
{
    // Declared before the data set that refers to it, so it is destroyed after it. It is not
    // logged on, as only its preferences matter here.
    TOracleSession session;
    TOracleDataSet ds;
    ds.SetSession(&session);
    TOracleFieldInfoList& list = ds.FieldInfoList();
    list.Clear();
    // Takes index 0, so the three named entries sit at 1 to 3 and A_1 is found at index 2.
    list.Add()->Kind = TOracleFieldInfo::kRecord;
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        TOracleFieldInfo* info = list.Add();
        info->MakeUniqueName(QStringLiteral("A"));
        names << info->UniqueName;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("A_1"), QStringLiteral("A_2")}));
    EXPECT_EQ(FieldInfoByName(list, QStringLiteral("a_1")), list.Items(2));
    EXPECT_EQ(FieldInfoByName(list, QStringLiteral("A_")), nullptr);

    TOracleFieldInfo* clob = list.Add();
    // 112 and 113 are Oracle's type codes for CLOB and BLOB, and 108 that for an object type.
    clob->OracleType = 112;
    TOracleFieldInfo* blob = list.Add();
    blob->OracleType = 113;
    TOracleFieldInfo* xml = list.Add();
    xml->OracleType = 112;
    xml->IsXMLType = true;
    TOracleFieldInfo* object = list.Add();
    object->OracleType = 108;
    object->TypeName = QStringLiteral("SCOTT.ADDR_T");
    TOracleFieldInfo* street = list.Add();
    street->OracleType = 5;
    object->Children << street;
    EXPECT_EQ(clob->ValueExpression(true), QStringLiteral("null"));
    EXPECT_EQ(object->ServerValueExpression(), QString()) << "no attribute has a server value";
    // The checks above ran with these two preferences at their defaults and gave null. From here
    // on an empty LOB or object is written as an empty value instead.
    session.Preferences().SetNullLOBIsEmpty(true);
    session.Preferences().SetNullObjectIsEmpty(true);
    EXPECT_EQ(clob->ValueExpression(false), QStringLiteral("empty_clob()"));
    EXPECT_EQ(blob->ServerValueExpression(), QStringLiteral("empty_blob()"));
    // An XMLType entry has the CLOB type code as well, but must stay null: the flag wins over the
    // code.
    EXPECT_EQ(xml->ValueExpression(true), QStringLiteral("null"));
    // The constructor call gets one null for each attribute, and this object has a single child.
    EXPECT_EQ(object->ValueExpression(false), QStringLiteral("SCOTT.ADDR_T(null)"));
    EXPECT_EQ(object->ServerValueExpression(), QStringLiteral("SCOTT.ADDR_T(null)"));
}

TEST_F(ComponentTest, FieldExpressionsOfDefaultsAndServerSequences)
{
    run({"create table ex (id number(9), made date, name varchar2(10))"});
    open(QStringLiteral("select id, made, name from ex"));
    ds_->FieldByName(QStringLiteral("MADE"))->DefaultExpression = QStringLiteral("sysdate");
    ds_->SequenceField().Field = QStringLiteral("ID");
    ds_->SequenceField().Sequence = QStringLiteral("EX_SEQ");
    ds_->SequenceField().ApplyMoment = amOnServer;
    const TOracleFieldInfoList& list = ds_->FieldInfoList();
    // A default expression is sent as it stands, whereas the field tied to the server sequence
    // yields the sequence's nextval. NAME has neither, so it becomes null.
    EXPECT_EQ(FieldInfoByName(list, QStringLiteral("MADE"))->ServerValueExpression(), QStringLiteral("sysdate"));
    EXPECT_EQ(FieldInfoByName(list, QStringLiteral("ID"))->ServerValueExpression(), QStringLiteral("EX_SEQ.nextval"));
    EXPECT_EQ(FieldInfoByName(list, QStringLiteral("NAME"))->ValueExpression(true), QStringLiteral("null"));
    EXPECT_TRUE(ds_->HasDefaultExpressions());
    // One more than the ten bytes declared for the column.
    EXPECT_EQ(FieldInfoByName(list, QStringLiteral("NAME"))->DataSize(), 11);
    EXPECT_TRUE(FieldInfoByName(list, QStringLiteral("NAME"))->ValueIsEmpty());
}

TEST_F(ComponentTest, StringValuesOfBlanksAreEmptyWhenTheSessionTrims)
{
    // Three blanks go in, and the char(5) column pads them to the five that are read back.
    run({"create table blanks (c char(5))", "insert into blanks values ('   ')"});
    session_->Preferences().SetTrimStringFields(false);
    open(QStringLiteral("select c from blanks"));
    const TOracleFieldInfo* c = FieldInfoByName(ds_->FieldInfoList(), QStringLiteral("C"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("C"))->AsString(), QStringLiteral("     "));
    EXPECT_FALSE(c->OldValueIsEmpty());
    session_->Preferences().SetTrimStringFields(true);
    // Nothing was reopened: the same stored value now counts as empty, because the preference is
    // consulted at the moment of the question.
    EXPECT_TRUE(c->OldValueIsEmpty());
}

// ---------------------------------------------------------------- change log entries

TEST_F(ComponentTest, ChangeLogEntriesCopyRestoreAndUndo)
{
    rows(3);
    open(QStringLiteral("select rowid, n, name from t order by n"));
    TRecordDataList* records = ds_->RecordList();
    uint8_t* second = records->Get(1);
    // Taken now, because the record behind second is removed from the list below and its pointer
    // cannot be used after that.
    const QString rowId = ds_->GetRecordRowId(second);

    TChangeLogItem* deleted = ds_->AddChangeLogItem();
    deleted->Action = QLatin1Char('D');
    deleted->Position = 1;
    deleted->SetOldRecord(second);
    // The records were numbered 1 to 3 as they were read, so the one at index 1 has id 2, and the
    // entry takes that id from the record.
    EXPECT_EQ(deleted->RecordId(), 2);
    EXPECT_EQ(ds_->GetRecordRowId(deleted->OldRecord()), rowId);
    EXPECT_NE(recbuf::HeapRowId(deleted->OldRecord()), recbuf::HeapRowId(second)) << "a copy of its own";
    EXPECT_EQ(ds_->FindLogEntryByRowId(rowId), deleted);
    records->DeleteRecord(1, false);
    EXPECT_EQ(records->Count(), 2);
    deleted->Undo();
    ASSERT_EQ(records->Count(), 3);
    EXPECT_EQ(recbuf::RecordId(records->Get(1)), 2) << "back at its position";
    EXPECT_EQ(ds_->GetRecordRowId(records->Get(1)), rowId);
    EXPECT_EQ(deleted->OldRecord(), nullptr) << "moved into the record";

    // A delete at a negative position comes back first; an entry that is
    // not shown changes nothing.
    TChangeLogItem* first = ds_->AddChangeLogItem();
    first->Action = QLatin1Char('D');
    // Position is left at its initial value, which sends the record to the front. The list then
    // holds the ids 3, 1, 2, 3.
    first->SetOldRecord(records->Get(2));
    first->Shown = false;
    first->Undo();
    EXPECT_EQ(records->Count(), 3);
    first->Shown = true;
    first->Undo();
    ASSERT_EQ(records->Count(), 4);
    EXPECT_EQ(recbuf::RecordId(records->Get(0)), 3);

    // An update puts the old values back; an insert that is gone does nothing.
    ds_->First();
    // Moving to the first record brings the data set onto the copy just put back, which is the one
    // edited below.
    ASSERT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("row 3"));
    TChangeLogItem* updated = ds_->AddChangeLogItem();
    updated->Action = QLatin1Char('U');
    // Must come before Edit, since the entry copies the record as it is now and Undo restores that
    // copy.
    updated->SetOldRecord(records->Get(0));
    ds_->OnApplyRecord = [](TOracleDataSet*, QChar, bool& applied, QString&) { applied = true; };
    ds_->Edit();
    ds_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    ds_->Post();
    ds_->First();
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("changed"));
    updated->Undo();
    ds_->First();
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("row 3"));
    TChangeLogItem* inserted = ds_->AddChangeLogItem();
    inserted->Action = QLatin1Char('I');
    inserted->SetNewRecord(records->Get(2));
    // No record in the list has this id, so Undo finds nothing to remove and the count stays at
    // four.
    inserted->SetRecordId(77);
    inserted->Undo();
    EXPECT_EQ(records->Count(), 4);
    // Now the entry names the record at index 2, the one with id 2, and the same Undo removes it.
    inserted->SetRecordId(recbuf::RecordId(records->Get(2)));
    inserted->Undo();
    EXPECT_EQ(records->Count(), 3) << "an undone insert leaves the list";
}
