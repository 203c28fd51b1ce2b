// Writing LOBs through the embedded client's C interface: temporary LOBs,
// storing them through binds, locators RETURNING gives, and the errors of what
// cannot be written.
#include "OciClient.h"
#include "OciRows.h"

#include <cstring>
#include <functional>
#include <string>

using namespace octest;

namespace {

struct LobFixture : ::testing::Test {
    TestDb db;
    Session s;
    OCILobLocator* lob = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table docs(id number, body clob, pic blob)");
        api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&lob), OCI_DTYPE_LOB, 0, nullptr);
    }
    void TearDown() override
    {
        if (lob)
            api().OCIDescriptorFree(lob, OCI_DTYPE_LOB);
    }

    sword write(OCILobLocator* l, ub4 offset, const std::string& bytes, ub2 csid = 0, ub4* amount = nullptr)
    {
        ub4 amt = static_cast<ub4>(bytes.size());
        sword rc = api().OCILobWrite(s.svc, s.err, l, &amt, offset, const_cast<char*>(bytes.data()),
                                     static_cast<ub4>(bytes.size()), OCI_ONE_PIECE, nullptr, nullptr, csid, 1);
        if (amount)
            *amount = amt;
        return rc;
    }
    std::string readAll(OCILobLocator* l)
    {
        char buf[256] = {};
        ub4 amt = 0;
        sword rc = api().OCILobRead(s.svc, s.err, l, &amt, 1, buf, sizeof buf, nullptr, nullptr, 0, 1);
        return rc == OCI_NO_DATA ? std::string() : std::string(buf, amt);
    }
    ub4 length(OCILobLocator* l)
    {
        ub4 n = 0;
        EXPECT_EQ(api().OCILobGetLength(s.svc, s.err, l, &n), OCI_SUCCESS) << s.errorText();
        return n;
    }
    // Stores a LOB locator's value into docs row id through a bind.
    void store(int id, OCILobLocator* l, ub2 type)
    {
        Stmt ins(s, std::string("insert into docs(id, ") + (type == SQLT_CLOB ? "body" : "pic") + ") values ("
                        + std::to_string(id) + ", :v)");
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, &l,
                                      sizeof(void*), type, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
};

} // namespace

// Amounts and offsets of a CLOB count characters, those of a BLOB bytes; a
// write past the end fills the gap as the server does.
TEST_F(LobFixture, TemporaryClobWriteTrimEraseAppend)
{
    ASSERT_EQ(api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 1, OCI_TEMP_CLOB, FALSE, OCI_DURATION_SESSION),
              OCI_SUCCESS)
        << s.errorText();
    boolean temp = FALSE;
    ASSERT_EQ(api().OCILobIsTemporary(s.env, s.err, lob, &temp), OCI_SUCCESS);
    EXPECT_TRUE(temp);
    EXPECT_EQ(length(lob), 0u);

    ub4 amount = 0;
    ASSERT_EQ(write(lob, 1, "Gr\xC3\xBC\xC3\x9F" "e", 0, &amount), OCI_SUCCESS) << s.errorText(); // "Grüße"
    EXPECT_EQ(amount, 5u);
    EXPECT_EQ(length(lob), 5u);
    ASSERT_EQ(write(lob, 8, "!"), OCI_SUCCESS);
    EXPECT_EQ(readAll(lob), "Gr\xC3\xBC\xC3\x9F" "e  !");
    ASSERT_EQ(write(lob, 3, "\xE2\x82\xAC"), OCI_SUCCESS); // "€" over "ü"
    EXPECT_EQ(readAll(lob), "Gr\xE2\x82\xAC\xC3\x9F" "e  !");

    ub4 erase = 2;
    ASSERT_EQ(api().OCILobErase(s.svc, s.err, lob, &erase, 3), OCI_SUCCESS);
    EXPECT_EQ(erase, 2u);
    EXPECT_EQ(readAll(lob), "Gr  e  !");

    EXPECT_EQ(api().OCILobTrim(s.svc, s.err, lob, 9), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 22926);
    ASSERT_EQ(api().OCILobTrim(s.svc, s.err, lob, 2), OCI_SUCCESS);

    OCILobLocator* tail = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&tail), OCI_DTYPE_LOB, 0, nullptr);
    api().OCILobCreateTemporary(s.svc, s.err, tail, 0, 1, OCI_TEMP_CLOB, FALSE, OCI_DURATION_SESSION);
    // UTF-16 buffers count characters.
    const char16_t wide[] = u"\u00E4rger";
    ub4 chars = 5;
    ASSERT_EQ(api().OCILobWrite(s.svc, s.err, tail, &chars, 1, const_cast<char16_t*>(wide), 10, OCI_ONE_PIECE,
                                nullptr, nullptr, OCI_UTF16ID, 1),
              OCI_SUCCESS);
    EXPECT_EQ(chars, 5u);
    ASSERT_EQ(api().OCILobAppend(s.svc, s.err, lob, tail), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(readAll(lob), "Gr\xC3\xA4rger");

    store(1, lob, SQLT_CLOB);
    s.run("commit");
    EXPECT_EQ(s.scalar("select body from docs where id = 1"), "Gr\xC3\xA4rger");
    // The stored value is a copy: the temporary LOB changes alone.
    ASSERT_EQ(api().OCILobTrim(s.svc, s.err, lob, 0), OCI_SUCCESS);
    EXPECT_EQ(s.scalar("select length(body) from docs where id = 1"), "7");
    ASSERT_EQ(api().OCILobFreeTemporary(s.svc, s.err, tail), OCI_SUCCESS);
    api().OCIDescriptorFree(tail, OCI_DTYPE_LOB);
}

TEST_F(LobFixture, TemporaryBlobFillsWithZeroBytes)
{
    ASSERT_EQ(api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 0, OCI_TEMP_BLOB, TRUE, OCI_DURATION_SESSION),
              OCI_SUCCESS);
    ASSERT_EQ(write(lob, 3, std::string("\xFF\x01", 2)), OCI_SUCCESS);
    EXPECT_EQ(readAll(lob), std::string("\0\0\xFF\x01", 4));
    store(2, lob, SQLT_BLOB);
    EXPECT_EQ(s.scalar("select length(pic) from docs where id = 2"), "4");
}

// A fetched locator cannot be written (the engine does not lock rows), a
// temporary LOB ends with its session, and BFILEs cannot be opened without
// directory objects; each answers the documented error.
TEST_F(LobFixture, DocumentedErrors)
{
    s.run("insert into docs(id, body) values (1, 'text')");
    Stmt st(s, "select body from docs for update");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(st.h, &d, s.err, 1, &lob, sizeof(void*), SQLT_CLOB, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    boolean temp = TRUE;
    ASSERT_EQ(api().OCILobIsTemporary(s.env, s.err, lob, &temp), OCI_SUCCESS);
    EXPECT_FALSE(temp);

    OCILobLocator* file = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&file), OCI_DTYPE_FILE, 0, nullptr);
    ASSERT_EQ(api().OCILobFileSetName(s.env, s.err, &file, reinterpret_cast<const OraText*>("DATA_DIR"), 8,
                                      reinterpret_cast<const OraText*>("a.txt"), 5),
              OCI_SUCCESS);
    boolean open = TRUE;
    ASSERT_EQ(api().OCILobFileIsOpen(s.svc, s.err, file, &open), OCI_SUCCESS);
    EXPECT_FALSE(open);

    ub4 amount = 1;
    char buf[8];
    const struct {
        const char* what;
        std::function<sword()> call;
        int code;
    } cases[] = {
        {"write fetched", [&] { return write(lob, 1, "x"); }, 22920},
        {"trim fetched", [&] { return api().OCILobTrim(s.svc, s.err, lob, 0); }, 22920},
        {"erase fetched", [&] { return api().OCILobErase(s.svc, s.err, lob, &amount, 1); }, 22920},
        {"free fetched", [&] { return api().OCILobFreeTemporary(s.svc, s.err, lob); }, 22275},
        {"open file", [&] { return api().OCILobFileOpen(s.svc, s.err, file, OCI_FILE_READONLY); }, 22285},
        {"read file",
         [&] { return api().OCILobRead(s.svc, s.err, file, &amount, 1, buf, 8, nullptr, nullptr, 0, 0); }, 22289},
        {"bad temporary kind",
         [&] { return api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 1, 7, FALSE, OCI_DURATION_SESSION); },
         24801},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), OCI_ERROR) << c.what;
        EXPECT_EQ(s.errorCode(), c.code) << c.what << ": " << s.errorText();
    }
    api().OCIDescriptorFree(file, OCI_DTYPE_FILE);

    // A temporary LOB is gone with its session.
    ASSERT_EQ(api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 1, OCI_TEMP_CLOB, FALSE, OCI_DURATION_SESSION),
              OCI_SUCCESS);
    ASSERT_EQ(write(lob, 1, "x"), OCI_SUCCESS);
    s.logoff();
    ub4 n = 0;
    EXPECT_EQ(api().OCILobGetLength(s.svc, s.err, lob, &n), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 22922);
}

// A locator that RETURNING fills after EMPTY_CLOB() or EMPTY_BLOB() writes its row: the session
// reads the new value at once, another session after the commit.
TEST_F(LobFixture, LocatorsReturnedByDmlWriteTheirRow)
{
    OCILobLocator* pic = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&pic), OCI_DTYPE_LOB, 0, nullptr);
    auto bindLocators = [&](Stmt& st) {
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":b"), -1, &lob,
                                      sizeof(void*), SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":p"), -1, &pic,
                                      sizeof(void*), SQLT_BLOB, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS);
    };
    {
        Stmt ins(s, "insert into docs d (d.id, d.body, d.pic) values (1, empty_clob(), empty_blob()) "
                    "returning body, pic into :b, :p");
        bindLocators(ins);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    ASSERT_EQ(write(lob, 1, "hello world"), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(write(lob, 7, "there"), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(write(pic, 1, std::string("\x01\x00\x02", 3)), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select body, length(pic) from docs where id = 1"), "hello there|3");

    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(rows(other, "select count(*) from docs"), "0");
    s.run("commit");
    EXPECT_EQ(rows(other, "select body from docs where id = 1"), "hello there");

    // UPDATE ... RETURNING: the row is locked by the update, and trimming and appending write it
    {
        Stmt upd(s, "update docs set body = empty_clob(), pic = null where id = 1 returning body, pic into :b, :p");
        bindLocators(upd);
        ASSERT_EQ(upd.execute(1), OCI_SUCCESS) << s.errorText();
    }
    ASSERT_EQ(write(lob, 1, "abcdef"), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCILobTrim(s.svc, s.err, lob, 3), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(rows(s, "select body, nvl(length(pic), -1) from docs"), "abc|-1");
    EXPECT_EQ(rows(other, "select body from docs"), "hello there");
    s.run("rollback");
    EXPECT_EQ(rows(s, "select body from docs"), "hello there");
    api().OCIDescriptorFree(pic, OCI_DTYPE_LOB);
}
