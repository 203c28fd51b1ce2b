// The row locks of a database's sessions, whichever process they live in.
//
// Within a process, a table of the locked rows says which session holds each. Across processes,
// each locked row is a POSIX record lock on one byte of the file qzdb_locks of the database folder,
// at an offset hashed from the row: the kernel tells another process at once that the byte is
// taken (and by which process), and frees the bytes of a process that ends, however it ends, so a
// crashed program leaves no row locked. Two rows whose bytes meet (tables whose hashes meet, one
// in 2^30, and rowids equal in their low 32 bits) would be one lock across processes; within a
// process the table keeps them apart.
//
// Costs: one fcntl call to take a row's lock and one to free it; nothing for a row the session
// holds already, nothing at all for readers.
#pragma once

#include "SharedState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qzdb {

class RowLocks {
public:
    // The lock table of a database folder for this process (one per folder, made on first use).
    static std::shared_ptr<RowLocks> of(const std::string& folder);
    ~RowLocks();

    // A session's number, unique among the sessions of this process.
    int64_t newSession();

    // Takes the lock of a row for a session; false when another session holds it: `owner` is that
    // session's number, or minus the process id of another process.
    bool lock(const RowKey& row, int64_t session, int64_t& owner);
    void unlock(const RowKey& row, int64_t session);
    // Frees every lock of a session.
    void unlockAll(int64_t session);
    // Who else holds a row (as `lock` says it), if anyone.
    std::optional<int64_t> holder(const RowKey& row, int64_t session);

    // While `session` waits for `owner`: true when the sessions of this process would then wait
    // for each other in a circle (a deadlock). Only the session that closes the circle is told;
    // it no longer counts as waiting, and the others go on waiting.
    bool wait(int64_t session, int64_t owner);
    void stopWaiting(int64_t session);

private:
    explicit RowLocks(const std::string& folder);
    // the byte of the file that stands for a row, and whether another process holds it
    static off_t byteOf(const RowKey& row);
    bool takeByte(off_t at, int64_t& otherPid);
    void freeByte(off_t at);

    std::mutex m_;
    int fd_ = -1;
    int64_t sessions_ = 0;
    std::map<RowKey, int64_t> holders_;
    std::map<off_t, int> bytes_; // rows of this process locked on each byte
    std::map<int64_t, int64_t> waitsFor_;
};

} // namespace qzdb
