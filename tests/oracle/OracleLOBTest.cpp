// TLOBLocator against the embedded client: temporary LOBs as streams, LOB
// variables stored through binds, and LOB columns read through the query.
#include "OracleLOB.h"
#include "EmbeddedDb.h"

#include <QByteArray>

namespace {

class LOBTest : public qztest::LoggedOnDb {
protected:
    void SetUp() override
    {
        LoggedOnDb::SetUp();
        if (HasFatalFailure())
            return;
        run(*s, {"create table docs(id number(4) primary key, body clob, pic blob)"});
    }

    // Runs a statement with one LOB variable :v bound to lob.
    void storeWith(const QString& text, int type, TLOBLocator* lob)
    {
        TOracleQuery q;
        q.SetSession(s.get());
        q.SQL().Add(text);
        q.DeclareVariable(QStringLiteral("v"), type);
        q.SetComplexVariable(QStringLiteral("v"), lob);
        q.Execute();
    }
};

using qztest::raised;

} // namespace

TEST_F(LOBTest, MisuseAndNullValues)
{
    EXPECT_EQ(raised([&] { TLOBLocator l(s.get(), 111); }), QStringLiteral("Type must be otCLOB, otBLOB or otBFile"));
    TLOBLocator blob(s.get(), 113);
    EXPECT_EQ(raised([&] { blob.SetNCLOB(true); }), QStringLiteral("NCLOB property only applicable for CLOB"));
    TLOBLocator nclob(s.get(), QZ_TYPE_NCLOB);
    EXPECT_EQ(nclob.LOBType(), SQLT_CLOB);
    EXPECT_TRUE(nclob.IsNCLOB());

    // A new locator is null: nothing to read, size 0.
    char buffer[8] = {};
    EXPECT_TRUE(blob.IsNull());
    EXPECT_EQ(blob.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(blob.Size(), 0);
    EXPECT_FALSE(blob.IsTemporary());

    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("insert into docs(id, body) values (1, :v)"));
    q.DeclareVariable(QStringLiteral("v"), SQLT_CLOB);
    EXPECT_EQ(raised([&] { q.SetComplexVariable(QStringLiteral("v"), s.get()); }),
              QStringLiteral("Assign TLOBLocator instance to variable v"));
    EXPECT_EQ(raised([&] { q.Execute(); }), QStringLiteral("LOB variable :V cannot be nil"));

    auto offline = session();
    EXPECT_EQ(raised([&] { TLOBLocator l(offline.get(), 112); }),
              QStringLiteral("A TLOBLocator instance requires a connected session"));
}

// The whole-value accessors of a temporary CLOB in the client's character
// set (UTF-8 here), with the line-break conversion on.
TEST_F(LOBTest, TemporaryClobAsString)
{
    auto lob = TLOBLocator::CreateTemporary(s.get(), 112, true);
    ASSERT_TRUE(lob->IsTemporary());
    EXPECT_FALSE(lob->IsNull());
    EXPECT_FALSE(lob->IsUnicode());

    lob->SetAsString("a much longer old value");
    lob->SetAsString("short");
    EXPECT_EQ(lob->GetAsString(), QByteArray("short"));
    EXPECT_EQ(lob->Size(), 5);

    // Multi-byte text: read into a buffer sized for the widest characters,
    // only the bytes of the value come back; writing it over a longer value
    // leaves neither padding nor a cut character.
    const QByteArray text("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    lob->SetAsString(text);
    EXPECT_EQ(lob->Size(), 7);
    EXPECT_EQ(lob->GetAsString(), text);
    EXPECT_EQ(lob->AsWideString(), QString::fromUtf8(text));

    // CR LF is stored as LF and read back as CR LF.
    lob->SetAsString("one\r\ntwo\r\n");
    EXPECT_EQ(lob->Size(), 8);
    EXPECT_EQ(lob->GetAsString(), QByteArray("one\r\ntwo\r\n"));
    storeWith(QStringLiteral("insert into docs(id, body) values (1, :v)"), 112, lob.get());
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select length(body), instr(body, chr(13)) from docs where id = 1"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 8);
    EXPECT_EQ(q.FieldAsInteger(1), 0);

    lob->SetAsString(QByteArray());
    EXPECT_EQ(lob->Size(), 0);
    EXPECT_EQ(lob->GetAsString(), QByteArray());
    EXPECT_FALSE(lob->IsNull());

    // Clear gives the temporary LOB back and leaves a null locator.
    lob->Clear();
    EXPECT_TRUE(lob->IsNull());
    EXPECT_FALSE(lob->IsTemporary());
    EXPECT_EQ(lob->Size(), 0);
}

// Stream operations on a temporary BLOB, also through the QIODevice
// interface, and storing it with INSERT and UPDATE.
TEST_F(LOBTest, TemporaryBlobAsStream)
{
    auto lob = TLOBLocator::CreateTemporary(s.get(), 113, false);
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    EXPECT_EQ(lob->Write(bytes.constData(), bytes.size()), bytes.size());
    EXPECT_EQ(lob->Position, bytes.size());
    EXPECT_EQ(lob->Size(), bytes.size());

    lob->Seek(-4, 2);
    char tail[8] = {};
    EXPECT_EQ(lob->Read(tail, sizeof tail), 4);
    EXPECT_EQ(QByteArray(tail, 4), bytes.right(4));
    EXPECT_EQ(lob->Read(tail, sizeof tail), 0); // at the end

    // Growing writes one zero byte at the end; shrinking trims.
    lob->SetSize(70002);
    EXPECT_EQ(lob->Size(), 70002);
    lob->Seek(0, 0);
    EXPECT_EQ(lob->readAll(), bytes + QByteArray(2, '\0'));
    lob->Seek(10, 0);
    lob->Truncate();
    EXPECT_EQ(lob->Size(), 10);

    storeWith(QStringLiteral("insert into docs(id, pic) values (2, :v)"), 113, lob.get());
    lob->Seek(0, 0);
    lob->write(QByteArray("\x01\x02\x03"));
    lob->Truncate();
    storeWith(QStringLiteral("update docs set pic = :v where id = 2"), 113, lob.get());
    s->Commit();

    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select pic from docs where id = 2"));
    q.Execute();
    EXPECT_EQ(q.Field(0).toBytes(), QByteArray("\x01\x02\x03"));
}

// One locator per column, pointed at each row in turn (across fetch
// batches), at position 0; a null value reads nothing; a fetched LOB cannot
// be written, as the engine cannot lock its row.
TEST_F(LOBTest, FetchedColumns)
{
    auto pic = TLOBLocator::CreateTemporary(s.get(), 113, false);
    pic->SetAsString("\x01\x02");
    storeWith(QStringLiteral("insert into docs values (1, 'first', :v)"), 113, pic.get());
    pic->SetAsString("\xFF");
    storeWith(QStringLiteral("insert into docs values (3, 'dritte Zeile \u20AC' || chr(10) || 'x', :v)"), 113,
              pic.get());
    run(*s, {"insert into docs values (2, null, null)"});
    TOracleQuery q;
    q.SetSession(s.get());
    q.SetReadBuffer(2);
    q.SQL().Add(QStringLiteral("select id, body, pic from docs order by id"));
    q.Execute();
    TLOBLocator* body = q.FieldAsLOBLocator(1);
    EXPECT_EQ(q.FieldAsLOBLocatorByName(QStringLiteral("BODY")), body);
    EXPECT_EQ(raised([&] { q.FieldAsLOBLocator(0); }), QStringLiteral("Field ID is not a LOB"));
    EXPECT_TRUE(body->IsUnicode());

    struct Row {
        int id;
        QString text;
        QByteArray bytes;
        bool null;
    };
    const Row rows[] = {
        {1, QStringLiteral("first"), QByteArray("\x01\x02"), false},
        {2, QString(), QByteArray(), true},
        {3, QStringLiteral("dritte Zeile \u20AC\r\nx"), QByteArray("\xFF"), false},
    };
    for (const Row& r : rows) {
        ASSERT_FALSE(q.Eof());
        ASSERT_EQ(q.FieldAsInteger(0), r.id);
        EXPECT_EQ(q.FieldAsLOBLocator(1), body);
        EXPECT_EQ(body->Position, 0) << r.id;
        EXPECT_EQ(body->IsNull(), r.null) << r.id;
        EXPECT_EQ(q.FieldIsNull(1), r.null) << r.id;
        EXPECT_EQ(q.FieldAsWideString(1), r.text) << r.id;
        EXPECT_EQ(q.FieldAsString(1), r.text) << r.id;
        if (r.null) {
            EXPECT_TRUE(q.Field(2).isClear()) << r.id;
        } else {
            EXPECT_EQ(q.Field(2).toBytes(), r.bytes) << r.id;
        }
        if (!r.null) {
            EXPECT_EQ(body->AsWideString(), r.text);
            char two[2];
            body->Seek(0, 0);
            EXPECT_EQ(body->Read(two, 2), 2);
            EXPECT_EQ(body->Position, 2);
        } else {
            char one[1];
            EXPECT_EQ(body->Read(one, 1), 0);
            EXPECT_EQ(body->Size(), 0);
        }
        q.Next();
    }
    EXPECT_TRUE(q.Eof());

    TOracleQuery locked;
    locked.SetSession(s.get());
    locked.SQL().Add(QStringLiteral("select body from docs where id = 1 for update"));
    locked.Execute();
    try {
        locked.FieldAsLOBLocator(0)->SetAsWideString(QStringLiteral("changed"));
        ADD_FAILURE() << "a fetched LOB was written";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 22920);
    }
}

// A locator kept after its session is gone refuses to work instead of
// reaching into the freed session, and goes away quietly.
TEST_F(LOBTest, LocatorThatOutlivesItsSession)
{
    auto other = connected();
    auto lob = TLOBLocator::CreateTemporary(other.get(), 112, true);
    lob->SetAsString(QByteArray("kept"));
    other.reset();
    EXPECT_EQ(raised([&] { lob->GetAsString(); }), QStringLiteral("TLOBLocator: Invalid handle"));
    lob.reset();
}

TEST_F(LOBTest, VariableTakesTheReturnedNullState)
{
    auto lob = TLOBLocator::CreateTemporary(s.get(), 112, true);
    lob->SetAsString("kept");
    ASSERT_FALSE(lob->IsNull());
    storeWith(QStringLiteral("begin :v := null; end;"), 112, lob.get());
    EXPECT_TRUE(lob->IsNull());
    EXPECT_EQ(lob->GetAsString(), QByteArray());

    TLOBLocator fresh(s.get(), 112);
    ASSERT_TRUE(fresh.IsNull());
    storeWith(QStringLiteral("begin :v := 'given'; end;"), 112, &fresh);
    EXPECT_FALSE(fresh.IsNull());
    EXPECT_EQ(fresh.GetAsString(), QByteArray("given"));
}
