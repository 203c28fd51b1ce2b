// Fetches through the client: define conversions, LONG pieces, LOB locators, timestamps.
#include "ClientFixture.h"

#include "Catalog.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace octest;

// Checks what one fetch writes into the caller's memory for numbers, text, dates, raw data, LONG,
// LOB and timestamp columns. Each test creates and fills a table on the fixture's SCOTT session,
// executes a query with a count of 0, attaches its defines and then fetches a single row. The
// order matters: a define has to be in place before the fetch that fills it, and a descriptor has
// to be allocated before the define that points to it. The last test goes on to convert numbers
// between text, integers and doubles without a table.
TEST_F(EmpFixture, DefineConversions)
{
    // The raw column has room for four bytes but is given three, so the cases on b also show that
    // a fetch reports the stored length and not the declared one.
    s.run("create table v(n number, r number(10,3), t varchar2(20), d date, b raw(4), big number)");
    {
        Stmt ins(s, "insert into v values (42, -3.125, '12.5', to_date('2001-02-03 04:05:06', 'yyyy-mm-dd hh24:mi:ss'), "
                    ":b, 12345678901)");
        unsigned char raw[3] = {0xCA, 0xFE, 0x01};
        OCIBind* b = nullptr;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":b"), -1, raw, 3, SQLT_BIN, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    // For an OCI_ERROR case the loop stops after the status and the error number, so its bytes and
    // rlen are left empty and are not compared. An ora of 0 means that no error number is checked.
    struct Case {
        const char* column;
        ub2 dty;
        sb4 size;
        std::vector<unsigned char> bytes; // expected buffer start
        ub2 rlen;
        sword status;
        int ora;
    };
    // Pass false for types that write no terminating zero, such as SQLT_CHR, SQLT_AFC and
    // SQLT_LNG. The terminator is part of the compared bytes but is not counted in rlen: "42"
    // gives three bytes and an rlen of 2.
    auto str = [](const char* s, bool nul = true) {
        std::vector<unsigned char> v(s, s + std::strlen(s));
        if (nul)
            v.push_back(0);
        return v;
    };
    // The low byte comes first, so the expectations fit a little-endian host. The cast to unsigned
    // keeps the two's complement pattern: le(-3, 4) gives FD FF FF FF.
    auto le = [](long long x, int n) {
        std::vector<unsigned char> v;
        for (int i = 0; i < n; ++i)
            v.push_back(static_cast<unsigned char>((static_cast<unsigned long long>(x) >> (8 * i)) & 0xFF));
        return v;
    };
    // A NUMBER is an exponent byte followed by base-100 digits. 42 is C1 and 42 + 1 = 43. A
    // negative value inverts the exponent byte and stores 101 minus the digit: -3.125 has the
    // digits 3, 12 and 50, giving 98, 89 and 51, closed by 102. SQLT_DAT adds 100 to century and
    // year, and 1 to hour, minute and second: 2001 is 120, 101 and 04:05:06 is 5, 6, 7. Counted
    // types include their prefix in rlen, so "12.5" is 6 as SQLT_VCS and 8 as SQLT_LVC.
    const Case cases[] = {
        {"n", SQLT_STR, 10, str("42"), 2, OCI_SUCCESS, 0},
        {"r", SQLT_STR, 10, str("-3.125"), 6, OCI_SUCCESS, 0},
        {"r", SQLT_STR, 4, str("-3."), 3, OCI_SUCCESS_WITH_INFO, 1406},
        {"t", SQLT_CHR, 4, str("12.5", false), 4, OCI_SUCCESS, 0},
        {"t", SQLT_AFC, 6, str("12.5  ", false), 6, OCI_SUCCESS, 0},
        {"t", SQLT_VCS, 8, {4, 0, '1', '2', '.', '5'}, 6, OCI_SUCCESS, 0},
        {"t", SQLT_LVC, 8, {4, 0, 0, 0, '1', '2', '.', '5'}, 8, OCI_SUCCESS, 0},
        {"t", SQLT_AVC, 6, str("12.5 "), 5, OCI_SUCCESS, 0},
        {"n", SQLT_INT, 4, le(42, 4), 4, OCI_SUCCESS, 0},
        {"n", SQLT_INT, 1, le(42, 1), 1, OCI_SUCCESS, 0},
        {"r", SQLT_INT, 4, le(-3, 4), 4, OCI_SUCCESS, 0},
        {"big", SQLT_INT, 4, {}, 0, OCI_ERROR, 1455},
        {"big", SQLT_INT, 8, le(12345678901LL, 8), 8, OCI_SUCCESS, 0},
        {"n", SQLT_UIN, 2, le(42, 2), 2, OCI_SUCCESS, 0},
        {"t", SQLT_INT, 4, le(12, 4), 4, OCI_SUCCESS, 0},
        {"d", SQLT_INT, 4, {}, 0, OCI_ERROR, 1722},
        {"n", SQLT_NUM, 22, {0xC1, 43}, 2, OCI_SUCCESS, 0},
        {"r", SQLT_NUM, 22, {0x3E, 98, 89, 51, 102}, 5, OCI_SUCCESS, 0},
        {"n", SQLT_VNU, 22, {2, 0xC1, 43}, 3, OCI_SUCCESS, 0},
        {"d", SQLT_DAT, 7, {120, 101, 2, 3, 5, 6, 7}, 7, OCI_SUCCESS, 0},
        {"n", SQLT_DAT, 7, {}, 0, OCI_ERROR, 932},
        {"t", SQLT_DAT, 7, {}, 0, OCI_ERROR, 1861},
        {"d", SQLT_STR, 20, str("03-FEB-01"), 9, OCI_SUCCESS, 0},
        {"b", SQLT_BIN, 4, {0xCA, 0xFE, 0x01}, 3, OCI_SUCCESS, 0},
        {"b", SQLT_STR, 9, str("CAFE01"), 6, OCI_SUCCESS, 0},
        {"b", SQLT_LVB, 8, {3, 0, 0, 0, 0xCA, 0xFE, 0x01}, 7, OCI_SUCCESS, 0},
        {"t", SQLT_LNG, 10, str("12.5", false), 4, OCI_SUCCESS, 0},
        {"t", SQLT_BIN, 10, str("12.5", false), 4, OCI_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " as type " + std::to_string(c.dty) + " size " + std::to_string(c.size));
        // A new statement for every case keeps a define of the previous one from taking part in
        // this fetch.
        Stmt st(s, std::string("select ") + c.column + " from v");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
        unsigned char buf[64];
        // The fill and the indicator of 99 are values no case expects, so a terminating zero or an
        // indicator of 0 can only pass if the fetch wrote it.
        std::memset(buf, 0xEE, sizeof buf);
        sb2 ind = 99;
        ub2 rlen = 0, rcode = 0;
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, buf, c.size, c.dty, &ind, &rlen, &rcode, 0);
        sword rc = st.fetch(1);
        EXPECT_EQ(rc, c.status) << s.errorText();
        if (c.ora) {
            EXPECT_EQ(s.errorCode(), c.ora);
        }
        if (rc == OCI_ERROR)
            continue;
        // Only the expected bytes are compared; what the fetch leaves behind them in the buffer is
        // not checked.
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + c.bytes.size()), c.bytes);
        EXPECT_EQ(rlen, c.rlen);
        // A cut value shows in three places: the status, the column's return code and a positive
        // indicator. Four bytes for "-3.125" hold "-3." and the zero.
        if (c.ora == 1406) {
            EXPECT_EQ(rcode, 1406);
            EXPECT_GT(ind, 0);
        } else {
            EXPECT_EQ(ind, 0);
        }
    }
    // Floats of both sizes.
    {
        Stmt st(s, "select r, r from v");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS);
        float f = 0;
        double dd = 0;
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, &f, 4, SQLT_BFLOAT, nullptr, nullptr, nullptr, 0);
        api().OCIDefineByPos(st.h, &d, s.err, 2, &dd, 8, SQLT_FLT, nullptr, nullptr, nullptr, 0);
        ASSERT_EQ(st.fetch(1), OCI_SUCCESS);
        // -3.125 is a sum of powers of two, so both sizes hold it exactly and can be compared
        // without a tolerance.
        EXPECT_EQ(f, -3.125f);
        EXPECT_EQ(dd, -3.125);
    }
    // A null without an indicator is ORA-01405.
    {
        // Only n is named, so t is null as well, and the condition on n picks this row and not the
        // first one.
        s.run("insert into v(n) values (null)");
        Stmt st(s, "select t from v where n is null");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS);
        char buf[8];
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(st.fetch(1), OCI_ERROR);
        EXPECT_EQ(s.errorCode(), 1405);
    }
}

TEST_F(EmpFixture, LongColumnsComeInPieces)
{
    s.run("create table l(x long)");
    std::string big(10000, 'a');
    // Letters that depend on the position reveal a lost or repeated piece. 4096 leaves 14 when
    // divided by 26, so the second piece starts with 'o' where the first starts with 'a'.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    {
        Stmt ins(s, "insert into l values (:v)");
        OCIBind* b = nullptr;
        ub2 alen = 0;
        (void)alen;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, big.data(),
                            static_cast<sb4>(big.size()), SQLT_LNG, nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    // What the callback keeps between its calls: a buffer and a length for each piece, and one
    // indicator shared by them all.
    struct Pieces {
        std::vector<std::vector<char>> bufs;
        std::vector<ub4> lens;
        sb2 ind = 0;
    } pieces;
    Stmt st(s, "select x from l");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS);
    OCIDefine* d = nullptr;
    // With OCI_DYNAMIC_FETCH no buffer is given here; the callback registered on this define
    // supplies one for each piece during the fetch.
    api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, SB4MAXVAL, SQLT_LNG, nullptr, nullptr, nullptr,
                         OCI_DYNAMIC_FETCH);
    // The callback hands out addresses of elements of lens. Growing that vector later would move
    // them and leave the client writing to freed memory, so the room is set aside first.
    pieces.bufs.reserve(16);
    pieces.lens.reserve(16);
    // A lambda without captures converts to the plain function pointer OCI takes, so its state has
    // to arrive through ctx.
    auto cb = [](dvoid* ctx, OCIDefine*, ub4, dvoid** bufpp, ub4** alenp, ub1*, dvoid** indp, ub2**) -> sb4 {
        auto* p = static_cast<Pieces*>(ctx);
        // Sizes double from 4096 up to a limit of 32768. For 10000 bytes the second buffer of 8192
        // is enough, as 4096 + 8192 = 12288.
        size_t size = p->bufs.empty() ? 4096 : std::min<size_t>(p->bufs.back().size() * 2, 32768);
        p->bufs.emplace_back(size);
        p->lens.push_back(static_cast<ub4>(size));
        *bufpp = p->bufs.back().data();
        *alenp = &p->lens.back();
        *indp = &p->ind;
        return OCI_CONTINUE;
    };
    ASSERT_EQ(api().OCIDefineDynamic(d, s.err, &pieces, cb), OCI_SUCCESS);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    std::string got;
    // Each length went in as the buffer's size and comes back as the bytes written. The second
    // piece should hold 10000 - 4096 = 5904 of its 8192 bytes.
    for (size_t i = 0; i < pieces.bufs.size(); ++i)
        got.append(pieces.bufs[i].data(), pieces.lens[i]);
    EXPECT_EQ(got, big);
    EXPECT_EQ(pieces.bufs.size(), 2u); // 4096 + 8192
}

TEST_F(EmpFixture, LobColumnsThroughLocators)
{
    s.run("create table docs(id number, body clob, pic blob)");
    {
        Stmt ins(s, "insert into docs values (1, :body, :pic)");
        const char body[] = "Zürich \xE2\x82\xAC 42"; // "Zürich € 42": 11 characters
        unsigned char pic[4] = {0, 1, 2, 255};
        OCIBind* b = nullptr;
        // The bind length is in bytes and leaves out the terminating zero: 14 bytes for the 11
        // characters, since ü takes two and € takes three.
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":body"), -1,
                            const_cast<char*>(body), sizeof body - 1, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        ub2 plen = 4;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":pic"), -1, pic, 4, SQLT_LBI, nullptr,
                            &plen, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    Stmt st(s, "select body, pic from docs");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCILobLocator* loc[2] = {};
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&loc[0]), OCI_DTYPE_LOB, 0, nullptr);
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&loc[1]), OCI_DTYPE_LOB, 0, nullptr);
    OCIDefine* d = nullptr;
    sb2 ind[2] = {};
    // For a locator the define takes the address of the pointer and the pointer's size. The
    // descriptor has to exist already, because the fetch fills it and does not replace it with
    // text.
    api().OCIDefineByPos(st.h, &d, s.err, 1, &loc[0], sizeof(void*), SQLT_CLOB, &ind[0], nullptr, nullptr, 0);
    api().OCIDefineByPos(st.h, &d, s.err, 2, &loc[1], sizeof(void*), SQLT_BLOB, &ind[1], nullptr, nullptr, 0);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    ub4 len = 0;
    ASSERT_EQ(api().OCILobGetLength(s.svc, s.err, loc[0], &len), OCI_SUCCESS);
    EXPECT_EQ(len, 11u);
    char buf[64] = {0};
    // The amount goes in as 11 characters and has to come back as 14 bytes, or the string built
    // from it would not match. The offset of 1 is the first character.
    ub4 amt = 11;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, loc[0], &amt, 1, buf, sizeof buf, nullptr, nullptr, 873, 1), OCI_SUCCESS);
    EXPECT_EQ(std::string(buf, amt), "Zürich \xE2\x82\xAC 42");
    // As UTF-16 (id 1000): amounts in characters.
    char16_t wide[32] = {};
    amt = 11;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, loc[0], &amt, 1, wide, sizeof wide, nullptr, nullptr, 1000, 1), OCI_SUCCESS);
    EXPECT_EQ(amt, 11u);
    EXPECT_EQ(std::u16string(wide, amt), u"Zürich € 42");
    unsigned char bytes[8] = {};
    // More is asked for than the value holds, so the amount has to drop from 8 to the 4 bytes
    // there are.
    amt = 8;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, loc[1], &amt, 1, bytes, sizeof bytes, nullptr, nullptr, 0, 0), OCI_SUCCESS);
    EXPECT_EQ(amt, 4u);
    EXPECT_EQ(bytes[3], 255);
    api().OCIDescriptorFree(loc[0], OCI_DTYPE_LOB);
    api().OCIDescriptorFree(loc[1], OCI_DTYPE_LOB);
}

TEST_F(EmpFixture, TimestampsAndNumbersThroughDescriptors)
{
    s.run("create table ts(t timestamp)");
    s.run("insert into ts values (to_timestamp('2020-02-29 23:59:58.250', 'yyyy-mm-dd hh24:mi:ss.ff'))");
    Stmt st(s, "select t from ts");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDateTime* dt = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&dt), OCI_DTYPE_TIMESTAMP, 0, nullptr);
    OCIDefine* d = nullptr;
    sb2 ind = 0;
    api().OCIDefineByPos(st.h, &d, s.err, 1, &dt, sizeof(void*), SQLT_TIMESTAMP, &ind, nullptr, nullptr, 0);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    sb2 y = 0;
    ub1 mo = 0, dd = 0, h = 0, mi = 0, ss = 0;
    ub4 fs = 0;
    api().OCIDateTimeGetDate(s.env, s.err, dt, &y, &mo, &dd);
    api().OCIDateTimeGetTime(s.env, s.err, dt, &h, &mi, &ss, &fs);
    EXPECT_EQ(std::vector<int>({y, mo, dd, h, mi, ss}), std::vector<int>({2020, 2, 29, 23, 59, 58}));
    // Fractional seconds are counted in nanoseconds, so .250 becomes 250000000.
    EXPECT_EQ(fs, 250000000u);
    api().OCIDescriptorFree(dt, OCI_DTYPE_TIMESTAMP);

    // The text that comes back has no zero before the decimal point and is written out in full
    // while it fits: 1.5E+45 becomes plain digits, 1.5E+70 keeps its exponent. The 30-digit
    // integer would lose digits if it passed through a double.
    struct Case {
        const char* text;
        const char* back;
    } cases[] = {{"0", "0"}, {"-1", "-1"}, {"0.5", ".5"}, {"123456789012345678901234567890", "123456789012345678901234567890"},
                 {"-3.125", "-3.125"}, {"1e-5", ".00001"},
                 {"1.5E+45", "1500000000000000000000000000000000000000000000"}, {"1.5E+70", "1.5E+70"}};
    for (const Case& c : cases) {
        OCINumber n;
        ASSERT_EQ(api().OCINumberFromText(s.err, reinterpret_cast<const OraText*>(c.text),
                                          static_cast<ub4>(std::strlen(c.text)), nullptr, 0, nullptr, 0, &n),
                  OCI_SUCCESS)
            << c.text;
        char buf[64];
        // Holds the buffer's capacity going in and the length of the text coming out, so it is set
        // anew for each case.
        ub4 size = sizeof buf;
        ASSERT_EQ(api().OCINumberToText(s.err, &n, nullptr, 0, nullptr, 0, &size, reinterpret_cast<OraText*>(buf)),
                  OCI_SUCCESS);
        EXPECT_EQ(std::string(buf, size), c.back) << c.text;
    }
    OCINumber n;
    sb4 in = -123456, out = 0;
    api().OCINumberFromInt(s.err, &in, 4, OCI_NUMBER_SIGNED, &n);
    api().OCINumberToInt(s.err, &n, 4, OCI_NUMBER_SIGNED, &out);
    EXPECT_EQ(out, in);
    double r = 0;
    api().OCINumberToReal(s.err, &n, 8, &r);
    EXPECT_EQ(r, -123456.0);
}
