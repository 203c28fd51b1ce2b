#include "RowLocks.h"

#include "Catalog.h"
#include "OraError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qzdb {

namespace {

std::mutex& tablesMutex()
{
    static std::mutex m;
    return m;
}

// The tables of this process by folder, and the process they were made in: a child of fork()
// holds none of its parent's record locks, so it starts afresh.
struct Tables {
    pid_t pid = 0;
    std::map<std::string, std::weak_ptr<RowLocks>> byFolder;
};

Tables& tables()
{
    static Tables t;
    return t;
}

} // namespace

std::shared_ptr<RowLocks> RowLocks::of(const std::string& folderIn)
{
    char real[PATH_MAX];
    const std::string folder = ::realpath(folderIn.c_str(), real) ? std::string(real) : folderIn;
    std::lock_guard lock(tablesMutex());
    Tables& t = tables();
    if (t.pid != ::getpid()) {
        t.pid = ::getpid();
        t.byFolder.clear();
    }
    if (auto existing = t.byFolder[folder].lock())
        return existing;
    std::shared_ptr<RowLocks> made(new RowLocks(folder));
    t.byFolder[folder] = made;
    return made;
}

RowLocks::RowLocks(const std::string& folder)
{
    const std::string path = folder + "/qzdb_locks";
    try {
        createPrivateFile(path);
    } catch (const std::exception& e) {
        raise(12546, e.what());
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0)
        raise(12546, path + ": " + std::strerror(errno));
}

// Closing a descriptor frees every record lock the process has on the file: the file stays open
// while any session of the process uses it.
RowLocks::~RowLocks()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t RowLocks::newSession()
{
    std::lock_guard lock(m_);
    return ++sessions_;
}

off_t RowLocks::byteOf(const RowKey& row)
{
    // The rows of a table lie side by side from a place hashed from its schema and name (FNV-1a),
    // so that the kernel keeps a run of locked rows as one lock: it looks through a process's
    // locks of the file on every call, and a large transaction holds many rows.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    mix(row.schema.data(), row.schema.size());
    mix("", 1);
    mix(row.table.data(), row.table.size());
    const uint64_t table = (h ^ (h >> 32)) & 0x3fffffffull;
    return static_cast<off_t>(table << 32 | (static_cast<uint64_t>(row.rowid) & 0xffffffffull));
}

bool RowLocks::takeByte(off_t at, int64_t& otherPid)
{
    if (bytes_[at]++ > 0)
        return true; // this process holds the byte already
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (::fcntl(fd_, F_SETLK, &fl) == 0)
        return true;
    const int e = errno;
    if (--bytes_[at] == 0)
        bytes_.erase(at);
    if (e != EAGAIN && e != EACCES)
        raise(12546, std::string("row lock: ") + std::strerror(e));
    struct flock who {};
    who.l_type = F_WRLCK;
    who.l_whence = SEEK_SET;
    who.l_start = at;
    who.l_len = 1;
    otherPid = ::fcntl(fd_, F_GETLK, &who) == 0 && who.l_type != F_UNLCK ? who.l_pid : 0;
    return false;
}

void RowLocks::freeByte(off_t at)
{
    auto it = bytes_.find(at);
    if (it == bytes_.end() || --it->second > 0)
        return;
    bytes_.erase(it);
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    ::fcntl(fd_, F_SETLK, &fl);
}

bool RowLocks::lock(const RowKey& row, int64_t session, int64_t& owner)
{
    std::lock_guard lock(m_);
    auto it = holders_.find(row);
    if (it != holders_.end()) {
        owner = it->second;
        return it->second == session;
    }
    int64_t pid = 0;
    if (!takeByte(byteOf(row), pid)) {
        owner = -pid;
        return false;
    }
    holders_.emplace(row, session);
    return true;
}

void RowLocks::unlock(const RowKey& row, int64_t session)
{
    std::lock_guard lock(m_);
    auto it = holders_.find(row);
    if (it == holders_.end() || it->second != session)
        return;
    holders_.erase(it);
    freeByte(byteOf(row));
}

void RowLocks::unlockAll(int64_t session)
{
    std::lock_guard lock(m_);
    bool others = false;
    for (const auto& [row, owner] : holders_)
        others = others || owner != session;
    if (others) {
        for (auto it = holders_.begin(); it != holders_.end();) {
            if (it->second == session) {
                freeByte(byteOf(it->first));
                it = holders_.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    // the session holds every lock of the process: one call frees them all
    holders_.clear();
    bytes_.clear();
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end of any file
    ::fcntl(fd_, F_SETLK, &fl);
}

std::optional<int64_t> RowLocks::holder(const RowKey& row, int64_t session)
{
    std::lock_guard lock(m_);
    if (auto it = holders_.find(row); it != holders_.end())
        return it->second == session ? std::nullopt : std::optional<int64_t>(it->second);
    const off_t at = byteOf(row);
    if (bytes_.count(at))
        return std::nullopt; // another row of this process on the same byte: free for this one
    struct flock who {};
    who.l_type = F_WRLCK;
    who.l_whence = SEEK_SET;
    who.l_start = at;
    who.l_len = 1;
    if (::fcntl(fd_, F_GETLK, &who) == 0 && who.l_type != F_UNLCK)
        return -static_cast<int64_t>(who.l_pid);
    return std::nullopt;
}

bool RowLocks::wait(int64_t session, int64_t owner)
{
    std::lock_guard lock(m_);
    waitsFor_[session] = owner;
    int64_t cur = owner;
    for (size_t steps = 0; steps <= waitsFor_.size(); ++steps) {
        auto it = waitsFor_.find(cur);
        if (it == waitsFor_.end())
            return false;
        cur = it->second;
        if (cur == session) {
            // This session is told of the deadlock and stops waiting here, in the same step: the
            // others of the circle, who look again while it unwinds, must not find it too.
            waitsFor_.erase(session);
            return true;
        }
    }
    return false;
}

void RowLocks::stopWaiting(int64_t session)
{
    std::lock_guard lock(m_);
    waitsFor_.erase(session);
}

} // namespace qzdb
