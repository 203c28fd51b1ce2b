#pragma once
// A zip archive written front to back: each entry is deflated while its
// bytes arrive, so that a workbook of any size needs neither a folder of part
// files nor the whole entry in memory. Entries carry a data descriptor (their
// sizes are known only at the end); sizes and offsets past 4 GiB, or more
// than 65535 entries, use the ZIP64 records in the central directory.
//
// Large entries are cut into chunks of half a megabyte that a few worker
// threads deflate side by side; each chunk is primed with the 32 KiB before
// it and ends on a byte boundary, so the chunks join into one deflate
// stream. Only one chunk more than there are workers is in flight, and a
// deflated chunk is written as soon as it is done: memory stays about a
// megabyte per worker whatever the entry's size.
//
// The archive goes to a file beside the target that replaces the target only
// when finish() succeeds; until then (and on any failure) the target is left
// as it was. One thread feeds a writer; the workers are its own.
//
// Errors are sticky: after the first failure every call does nothing, and
// endEntry() and finish() return false with errorString() saying why.

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class SafeFile;
}

namespace xlsx {

class DeflatePool;
class Deflater;

class ZipWriter {
public:
    // level: zlib's deflate level (1 fastest, 9 smallest). threads: deflate
    // workers for large entries; 0 picks from the processors there are.
    explicit ZipWriter(int level = 1, int threads = 0);
    // Without a successful finish() the target stays untouched.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts the archive that finish() puts at path.
    bool open(const QString& path);
    // Starts an entry; the previous one must have been ended. Names use "/".
    bool beginEntry(const std::string& name);
    void write(const char* data, size_t size)
    {
        if (size <= size_t(end_ - pos_)) {
            std::memcpy(pos_, data, size);
            pos_ += size;
        } else {
            writeSlow(data, size);
        }
    }
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Room for at least size bytes at the returned pointer (size at most
    // maxReserve); the caller writes there and hands the end to commit().
    static constexpr size_t maxReserve = 4096;
    char* reserve(size_t size)
    {
        if (size > size_t(end_ - pos_))
            flushChunk(false);
        return pos_;
    }
    void commit(char* end) { pos_ = end; }
    bool endEntry();
    // Writes the central directory and the end record with the comment, and
    // puts the archive in place of the target.
    bool finish(const std::string& comment);
    // Drops the archive; the target stays as it was.
    void abandon();

    bool failed() const { return !error_.isEmpty(); }
    QString errorString() const { return error_; }
    // Bytes of the archive written so far.
    uint64_t offset() const { return offset_; }

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed = 0;
        uint64_t size = 0;
        uint64_t offset = 0;
    };

    void writeSlow(const char* data, size_t size);
    // Hands the filled part of the chunk to the deflater; last ends the entry.
    void flushChunk(bool last);
    void output(const unsigned char* data, size_t size);
    void output(const std::string& bytes) { output(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()); }
    void fail(const QString& text);
    void resetChunk();

    int level_;
    int threads_;
    std::unique_ptr<plat::SafeFile> file_;
    std::unique_ptr<DeflatePool> pool_;
    std::unique_ptr<Deflater> inline_;
    std::vector<Entry> entries_;
    bool inEntry_ = false;
    bool finished_ = false;
    uint64_t offset_ = 0;
    uint16_t dosTime_ = 0;
    uint16_t dosDate_ = 0;
    QString error_;

    // The chunk being filled.
    std::unique_ptr<char[]> chunk_;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    // Check sum and sizes of the entry being written.
    unsigned long crc_ = 0;
    uint64_t size_ = 0;
    uint64_t compressed_ = 0;
    // The 32 KiB before the chunk being filled, for priming its deflate.
    std::string window_;
};

} // namespace xlsx
