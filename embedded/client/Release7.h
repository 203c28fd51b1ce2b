// The release 7 interface: logon data areas and cursor data areas over the same engine as
// the handle-based calls. An area is the caller's 64 bytes; the client keeps what belongs
// to it in a handle of its own, whose address the area holds in its private pointer (rcsp),
// so that a foreign or stale area is told apart as any handle is (Handles.h).
#pragma once

#include "Statement.h"

#include "Diagnostics.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace qzc {

constexpr ub4 kHtypeLogon7 = 0x5201;
constexpr ub4 kHtypeCursor7 = 0x5202;

// The connection of a logon data area: the service context (its own, or the one the area
// stands for after OCISvcCtxToLda), the error handle its calls report on, and the last
// error of the logon and of its cursors, whose full text oerhms gives for that number.
struct Logon7 : Handle {
    Lda_Def* lda = nullptr;
    ErrorH* err = nullptr;
    SvcH* svc = nullptr;
    bool ownsSvc = true;
    bool autoCommit = false; // ocon / ocof
    qzdb::OraError last;
};

// An open cursor data area: its statement and error handles. A cursor variable's area is
// opened by the bind that names it (obndra with type 102), not by oopen: the block that
// opens the cursor puts its query into `stmt`.
struct Cursor7 : Handle {
    Logon7* logon = nullptr;
    Cda_Def* cda = nullptr;
    StmtH* stmt = nullptr;
    ErrorH* err = nullptr;
    // Per cursor-variable bind (by name), the slot the bind reads the variable's statement
    // from: a statement gone since is refused by the block that opens the cursor.
    std::map<std::string, StmtH*> cursorSlots;
    // The execution odescr made to type a query's columns by its first row; oexfet
    // fetches from it while the bind values are those it ran with.
    bool describedByExecution = false;
    std::string bindSnapshot;
};

// The logon or open cursor behind an area; nullptr for an area that is not one.
Logon7* logonOf(const Lda_Def* lda);
Cursor7* cursorOf(const Cda_Def* cda);

// The logon behind an area; nullptr, with ORA-01012 ("not logged on") as the area's return
// code, when there is none.
Logon7* loggedOn(Lda_Def* lda);

// Runs the body of a release 7 call, which gives 0 or the number its call ends with (1403,
// 1406) and throws its errors: the fault hook applies and no exception crosses. The error it
// ended with, or none; a number that `err` holds comes with its text.
template <class F>
qzdb::OraError callBody(const char* name, const ErrorH* err, F&& body)
{
    try {
        if (int f = qzdb::faultFor(name))
            qzdb::raise(f);
        const int code = body();
        if (code == 0)
            return {};
        if (err && err->has && err->err.code == code)
            return err->err;
        return qzdb::OraError{code, qzdb::oraMessage(code), -1, code == 1406};
    } catch (const qzdb::OraException& x) {
        return x.error();
    } catch (const std::exception& x) {
        return qzdb::OraError{600, std::string("internal error code, arguments: [qzdb], [") + x.what() + "]", -1, false};
    } catch (...) {
        return qzdb::OraError{600, qzdb::oraMessage(600), -1, false};
    }
}

// The return code of a status of the handle-based calls (0 for success, 1403 for the end
// of the rows, the warning's number for success with information); an error is thrown.
int codeOf(sword status, const ErrorH* err);
// Writes the end of a call to its area (return code, warning flags) and an error to the
// logon, for oerhms; returns the return code.
int finishCall(Cda_Def* area, Logon7* logon, const qzdb::OraError& e);
void setReturnCode(Cda_Def& area, const qzdb::OraError& e);

// The binary ROWID of a cursor area (its rid), which a bind of type 11 takes: the row's 64
// bits, high half in rcs4 and low half in rcs7.
using Rowid7 = decltype(Cda_Def::rid);
inline Rowid7 rowid7(std::int64_t row)
{
    Rowid7 r{};
    const auto v = static_cast<std::uint64_t>(row);
    r.rd.rcs4 = static_cast<ub4>(v >> 32);
    r.rcs7 = static_cast<ub4>(v & 0xFFFFFFFFu);
    return r;
}
// Field by field over zeroed bytes, so that the padding between the fields is zero as well: a
// caller may compare the bytes of a ROWID that names no row.
inline void setRowid(Cda_Def& cda, const Rowid7& r)
{
    std::memset(&cda.rid, 0, sizeof cda.rid);
    cda.rid.rd.rcs4 = r.rd.rcs4;
    cda.rid.rd.rcs5 = r.rd.rcs5;
    cda.rid.rd.rcs6 = r.rd.rcs6;
    cda.rid.rcs7 = r.rcs7;
    cda.rid.rcs8 = r.rcs8;
}
inline std::int64_t rowOf(const Rowid7& r)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(r.rd.rcs4) << 32) | r.rcs7);
}

} // namespace qzc
