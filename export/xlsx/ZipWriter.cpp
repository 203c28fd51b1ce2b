/*
 * Deflates zip entries chunk by chunk into a SafeFile that finish() commits. Bytes gather in
 * chunk_; flushChunk makes a DeflateJob of them, which a DeflatePool worker runs through its
 * Deflater, or the feeding thread does when a last chunk comes while no pool exists. Results are
 * collected strictly in entry order, which keeps the check sum, the sizes and offset_ in step with
 * the file. The calls run open, then beginEntry, writes and endEntry for each entry, then finish.
 * The first error stops further output.
 */
#include "ZipWriter.h"

#include "SafeFile.h"

#include <QDateTime>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace xlsx {

namespace {

// Must stay at least ZipWriter::maxReserve, since reserve() promises that much room after a flush.
constexpr size_t chunkSize = size_t(512) << 10;
// The farthest back a deflate match can reach, so a longer window would bring nothing.
constexpr size_t windowSize = size_t(32) << 10;
// Doubles as the ZIP64 marker: a 32-bit field holding this value sends the reader to the 64-bit
// one.
constexpr uint32_t max32 = 0xFFFFFFFFu;

// Zip fields are little-endian: the low byte goes first, so put32 of 0x04034b50 gives the bytes 50
// 4B 03 04.
void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void put32(std::string& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

void put64(std::string& out, uint64_t v)
{
    put32(out, uint32_t(v & max32));
    put32(out, uint32_t(v >> 32));
}

} // namespace

// One chunk of an entry: its bytes, the window before it, and once deflated
// its output and check sum.
struct DeflateJob {
    std::unique_ptr<char[]> input;
    size_t size = 0;
    std::string window;
    bool last = false;
    std::vector<unsigned char> output;
    uLong crc = 0;
    bool ok = true;
    // Written and read under the pool's mutex. Once a worker has set it, the other fields belong
    // to the feeding thread again.
    bool done = false;
};

// A deflate stream reused from chunk to chunk.
class Deflater {
public:
    explicit Deflater(int level)
    {
        // Negative window bits give a raw deflate stream without zlib's header and trailer, as a
        // zip entry needs.
        ok_ = deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ok_)
            deflateEnd(&zs_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Every chunk but the last ends with a sync flush: on a byte boundary and
    // without the final-block bit, so that the next chunk's blocks follow.
    void run(DeflateJob& job)
    {
        // The check sum covers the plain bytes of this chunk alone; the collector joins it to
        // those of the chunks before.
        job.crc = crc32(0L, reinterpret_cast<const Bytef*>(job.input.get()), uInt(job.size));
        // The reset drops the previous chunk's history, and the dictionary has to be set after it
        // and before the first deflate call.
        job.ok = ok_ && deflateReset(&zs_) == Z_OK;
        if (job.ok && !job.window.empty())
            job.ok = deflateSetDictionary(&zs_, reinterpret_cast<const Bytef*>(job.window.data()),
                                          uInt(job.window.size())) == Z_OK;
        if (!job.ok)
            return;
        job.output.resize(deflateBound(&zs_, uLong(job.size)) + 64);
        zs_.next_in = reinterpret_cast<Bytef*>(job.input.get());
        zs_.avail_in = uInt(job.size);
        size_t produced = 0;
        const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            zs_.next_out = job.output.data() + produced;
            zs_.avail_out = uInt(job.output.size() - produced);
            const int rc = deflate(&zs_, flush);
            produced = job.output.size() - zs_.avail_out;
            if (rc == Z_STREAM_ERROR) {
                job.ok = false;
                return;
            }
            // A last chunk is complete at Z_STREAM_END. Any other is complete when its input is
            // used up and output room is left; with no room left the flush may still have bytes
            // pending, so the buffer is doubled and deflate goes on from produced.
            if (job.last ? rc == Z_STREAM_END : (zs_.avail_in == 0 && zs_.avail_out != 0))
                break;
            job.output.resize(job.output.size() * 2);
        }
        job.output.resize(produced);
        // The bound is the input's size; the deflated chunk is a fraction.
        job.output.shrink_to_fit();
    }

private:
    z_stream zs_{};
    bool ok_ = false;
};

// The workers and the chunks in flight, in their order in the entry.
class DeflatePool {
public:
    // One chunk more than workers in flight: each holds its input and
    // its output, and more would only wait.
    DeflatePool(int level, int threads) : level_(level), maxInFlight_(size_t(threads) + 1)
    {
        // Started in the body, when the mutex, the conditions and the queue that work() uses have
        // all been constructed.
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    }
    ~DeflatePool()
    {
        {
            std::lock_guard lock(mutex_);
            // Chunks still queued are dropped, as work() tests stop_ before it takes one; a chunk
            // already being deflated is finished before its thread joins.
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    void submit(std::shared_ptr<DeflateJob> job)
    {
        {
            std::lock_guard lock(mutex_);
            // The job is held twice: queue_ gives it to whichever worker is free, while inFlight_
            // remembers its place in the entry.
            queue_.push_back(job);
        }
        wake_.notify_one();
        inFlight_.push_back(std::move(job));
    }
    bool full() const { return inFlight_.size() >= maxInFlight_; }
    bool empty() const { return inFlight_.empty(); }
    bool oldestDone()
    {
        std::lock_guard lock(mutex_);
        return !inFlight_.empty() && inFlight_.front()->done;
    }
    // Waits for the oldest chunk and takes it out.
    std::shared_ptr<DeflateJob> takeOldest()
    {
        // The pool must not be empty. Later chunks may be done sooner, but waiting for this one
        // keeps the output in order.
        std::shared_ptr<DeflateJob> job = std::move(inFlight_.front());
        inFlight_.pop_front();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return job->done; });
        return job;
    }

private:
    void work()
    {
        // One stream per worker, so that chunks can be deflated without sharing any zlib state.
        Deflater deflater(level_);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            std::shared_ptr<DeflateJob> job = std::move(queue_.front());
            queue_.pop_front();
            // Unlocked while deflating, or the workers would run one after the other and submit()
            // would block.
            lock.unlock();
            deflater.run(*job);
            lock.lock();
            job->done = true;
            finished_.notify_all();
        }
    }

    int level_;
    size_t maxInFlight_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<DeflateJob>> queue_;
    bool stop_ = false;
    // Touched by the feeding thread only.
    std::deque<std::shared_ptr<DeflateJob>> inFlight_;
};

ZipWriter::ZipWriter(int level, int threads) : level_(std::clamp(level, 1, 9))
{
    if (threads <= 0) {
        const unsigned n = std::thread::hardware_concurrency();
        // One processor is left to the feeding thread: 8 processors give 4 workers, 2 give 1, and
        // an unknown number (0) gives 1.
        threads = int(std::clamp(n > 1 ? n - 1 : 1u, 1u, 4u));
    }
    threads_ = threads;
}

// Defined here because the header only declares SafeFile, DeflatePool and Deflater, and deleting
// them needs their full types.
ZipWriter::~ZipWriter() { abandon(); }

void ZipWriter::fail(const QString& text)
{
    // Keeps the first reason; later failures are mostly its consequences.
    if (error_.isEmpty())
        error_ = text;
}

bool ZipWriter::open(const QString& path)
{
    // Drops an archive that was not finished, so one writer can be opened again; the sticky error
    // is cleared only after that.
    abandon();
    error_.clear();
    entries_.clear();
    offset_ = 0;
    finished_ = false;
    file_ = std::make_unique<plat::SafeFile>(path);
    if (!file_->open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("Cannot create %1: %2").arg(path, file_->errorString()));
        file_.reset();
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // The year has 7 bits counted from 1980, hence the clamp to 2107; the month takes 4 bits and
    // the day 5.
    dosDate_ = uint16_t(((std::clamp(d.year(), 1980, 2107) - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds are kept in steps of two: 31 is stored as 15 and reads back as 30.
    dosTime_ = uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return true;
}

void ZipWriter::abandon()
{
    // Joins the workers first. error_ is left alone, so that errorString() still explains a
    // failure after finish() has called this.
    pool_.reset();
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    chunk_.reset();
    // With no room between them, the next write goes to writeSlow, which drops the bytes outside
    // an entry.
    pos_ = end_ = nullptr;
    inEntry_ = false;
}

void ZipWriter::output(const unsigned char* data, size_t size)
{
    if (failed() || size == 0)
        return;
    // A short write (a filling disk) goes on until the system says why.
    QString error;
    if (!plat::writeWhole(*file_, reinterpret_cast<const char*>(data), qint64(size), &error)) {
        fail(QStringLiteral("Cannot write %1: %2").arg(file_->fileName(), error));
        return;
    }
    // Counted only after a complete write, since the directory takes its offsets from here.
    offset_ += size;
}

void ZipWriter::resetChunk()
{
    // Allocates only when the last buffer went to a job and none came back from a collected one.
    if (!chunk_)
        chunk_.reset(new char[chunkSize]);
    pos_ = chunk_.get();
    end_ = pos_ + chunkSize;
}

bool ZipWriter::beginEntry(const std::string& name)
{
    if (failed() || !file_)
        return false;
    // An entry left open is ended here, before its successor's offset is taken.
    if (inEntry_ && !endEntry())
        return false;
    Entry e;
    e.name = name;
    e.offset = offset_;
    std::string h;
    put32(h, 0x04034b50);
    put16(h, 20);        // version needed: deflate
    put16(h, 1u << 3);   // sizes and check sum follow the data
    put16(h, 8);         // deflate
    put16(h, dosTime_);
    put16(h, dosDate_);
    // Check sum and both sizes stay zero here; the descriptor that endEntry writes behind the data
    // holds them.
    put32(h, 0);
    put32(h, 0);
    put32(h, 0);
    put16(h, uint16_t(name.size()));
    put16(h, 0);
    h += name;
    output(h);
    entries_.push_back(std::move(e));
    crc_ = 0;
    size_ = 0;
    compressed_ = 0;
    // A reader starts each entry with an empty history, so its first chunk must not refer to bytes
    // of the entry before.
    window_.clear();
    inEntry_ = true;
    resetChunk();
    return !failed();
}

void ZipWriter::writeSlow(const char* data, size_t size)
{
    if (!inEntry_)
        return;
    while (size > 0) {
        // A full chunk is flushed only when more bytes come. An entry of exactly 524288 bytes
        // therefore reaches endEntry as one last chunk and needs no pool of its own.
        if (pos_ == end_)
            flushChunk(false);
        const size_t n = std::min(size, size_t(end_ - pos_));
        std::memcpy(pos_, data, n);
        pos_ += n;
        data += n;
        size -= n;
    }
}

void ZipWriter::flushChunk(bool last)
{
    if (!inEntry_) {
        // Nothing to write into: keep accepting bytes without effect.
        resetChunk();
        return;
    }
    auto job = std::make_shared<DeflateJob>();
    job->size = size_t(pos_ - chunk_.get());
    job->last = last;
    // Copied before window_ moves on: the job needs the bytes before its chunk, not the chunk's
    // own end.
    job->window = window_;
    // The next chunk is primed with the end of this one.
    if (job->size >= windowSize) {
        window_.assign(pos_ - windowSize, windowSize);
    } else {
        // A short chunk keeps part of the old window: 32768 bytes plus 10000 new ones make 42768,
        // and the oldest 10000 go.
        window_.append(chunk_.get(), job->size);
        if (window_.size() > windowSize)
            window_.erase(0, window_.size() - windowSize);
    }
    // Leaves chunk_ empty, so the size and the window had to be taken from it before.
    job->input = std::move(chunk_);
    size_ += job->size;

    auto collect = [&](DeflateJob& done) {
        if (!done.ok) {
            fail(QStringLiteral("Cannot compress %1").arg(QString::fromStdString(entries_.back().name)));
            return;
        }
        // Gives the check sum of the joined bytes from the two sums and the second length, without
        // reading the data again. It depends on the order, so chunks must be collected as they
        // stand in the entry.
        crc_ = crc32_combine(crc_, done.crc, z_off_t(done.size));
        compressed_ += done.output.size();
        output(done.output.data(), done.output.size());
        // The chunk's buffer takes the next chunk's bytes.
        if (!chunk_)
            chunk_ = std::move(done.input);
    };

    // Once a larger entry has started the pool, it stays until finish() or abandon(), and last
    // chunks go through it too.
    if (!pool_ && last) {
        // A small entry, or the end of one: no reason to wake a worker.
        if (!inline_)
            inline_ = std::make_unique<Deflater>(level_);
        inline_->run(*job);
        collect(*job);
    } else {
        if (!pool_)
            pool_ = std::make_unique<DeflatePool>(level_, threads_);
        // With 4 workers the limit is 5, so the fifth chunk in flight makes the loop wait for the
        // oldest. A last chunk empties the pool, which makes the totals final for endEntry.
        pool_->submit(job);
        // Deflated chunks go out as soon as they are done, so that their
        // buffers are free again.
        while (!pool_->empty() && (pool_->full() || last || pool_->oldestDone())) {
            std::shared_ptr<DeflateJob> oldest = pool_->takeOldest();
            collect(*oldest);
        }
    }
    resetChunk();
}

bool ZipWriter::endEntry()
{
    if (!inEntry_)
        return !failed();
    // Runs even with no bytes pending, because an empty entry still needs deflate's final block.
    flushChunk(true);
    inEntry_ = false;
    Entry& e = entries_.back();
    e.crc = uint32_t(crc_);
    e.size = size_;
    e.compressed = compressed_;
    std::string d;
    put32(d, 0x08074b50);
    put32(d, e.crc);
    if (e.size >= max32 || e.compressed >= max32) {
        put64(d, e.compressed);
        put64(d, e.size);
    } else {
        put32(d, uint32_t(e.compressed));
        put32(d, uint32_t(e.size));
    }
    output(d);
    return !failed();
}

bool ZipWriter::finish(const std::string& comment)
{
    if (!file_)
        return false;
    // The result is not needed here: an error sticks, and failed() is tested before the commit.
    if (inEntry_)
        endEntry();
    pool_.reset();
    const uint64_t dirStart = offset_;
    for (const Entry& e : entries_) {
        // One value out of range moves all three: an entry of 100 bytes that starts at 5 GiB has
        // the marker in both size fields and the offset, and the real values in the extra field.
        const bool big = e.size >= max32 || e.compressed >= max32 || e.offset >= max32;
        std::string extra;
        if (big) {
            put16(extra, 0x0001);
            // The length of the three 8-byte values below, whose order is fixed: size, compressed
            // size, offset.
            put16(extra, 24);
            put64(extra, e.size);
            put64(extra, e.compressed);
            put64(extra, e.offset);
        }
        std::string c;
        put32(c, 0x02014b50);
        put16(c, big ? 45 : 20); // made by: MS-DOS attributes, version
        put16(c, big ? 45 : 20);
        put16(c, 1u << 3);
        put16(c, 8);
        put16(c, dosTime_);
        put16(c, dosDate_);
        put32(c, e.crc);
        put32(c, big ? max32 : uint32_t(e.compressed));
        put32(c, big ? max32 : uint32_t(e.size));
        put16(c, uint16_t(e.name.size()));
        put16(c, uint16_t(extra.size()));
        put16(c, 0); // comment
        put16(c, 0); // disk
        put16(c, 0); // internal attributes
        put32(c, 0); // external attributes
        put32(c, big ? max32 : uint32_t(e.offset));
        c += e.name;
        c += extra;
        output(c);
    }
    const uint64_t dirSize = offset_ - dirStart;
    const uint64_t count = entries_.size();
    // Tested with >=, since 0xFFFF and 0xFFFFFFFF are themselves the markers: 65535 entries
    // already need the ZIP64 records.
    const bool zip64 = count >= 0xFFFF || dirStart >= max32 || dirSize >= max32;
    std::string end;
    if (zip64) {
        // Taken before anything of end is written, so it is where the ZIP64 record will start; the
        // locator after it points there.
        const uint64_t end64 = offset_;
        put32(end, 0x06064b50);
        // Bytes of the record after this field: 2 + 2 + 4 + 4 and four values of 8.
        put64(end, 44);
        put16(end, 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, dirSize);
        put64(end, dirStart);
        put32(end, 0x07064b50);
        put32(end, 0);
        put64(end, end64);
        put32(end, 1);
    }
    // The length field has 16 bits, so a longer comment is cut to 65535 bytes.
    const std::string note = comment.substr(0, 0xFFFF);
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, zip64 ? 0xFFFF : uint16_t(count));
    put16(end, zip64 ? 0xFFFF : uint16_t(count));
    put32(end, zip64 ? max32 : uint32_t(dirSize));
    put32(end, zip64 ? max32 : uint32_t(dirStart));
    put16(end, uint16_t(note.size()));
    end += note;
    output(end);
    // Tested before the commit, so that a partly written archive never takes the target's place.
    if (failed()) {
        abandon();
        return false;
    }
    if (!file_->commit()) {
        // The message is built while file_ still exists, as both the name and the reason come from
        // it.
        fail(QStringLiteral("Cannot save %1: %2").arg(file_->fileName(), file_->errorString()));
        file_.reset();
        return false;
    }
    file_.reset();
    chunk_.reset();
    pos_ = end_ = nullptr;
    finished_ = true;
    return true;
}

} // namespace xlsx
