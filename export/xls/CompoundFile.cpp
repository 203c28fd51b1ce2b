#include "CompoundFile.h"

#include "SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr int kSectorSize = 512;
constexpr int kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr int kEntrySize = 128;
constexpr int kHeaderDifatEntries = 109;
constexpr int kIdsPerSector = kSectorSize / 4;
constexpr int kMaxNameLength = 31;

constexpr std::array<unsigned char, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum EntryType : uint8_t { EmptyEntry = 0, StorageEntry = 1, StreamEntry = 2, RootEntry = 5 };
enum EntryColour : uint8_t { Red = 0, Black = 1 };

QString messageOf(int code)
{
    switch (code) {
    case ECFileError::CreateDocfile: return QStringLiteral("Can not create a docfile");
    case ECFileError::CreateStream: return QStringLiteral("Can not create a stream");
    case ECFileError::CreateStorage: return QStringLiteral("Can not create a storage");
    case ECFileError::OpenDocfile: return QStringLiteral("Can not open a docfile");
    case ECFileError::OpenStream: return QStringLiteral("Can not open a stream");
    case ECFileError::OpenStorage: return QStringLiteral("Can not open a storage");
    case ECFileError::SetStreamPosition: return QStringLiteral("Can not set stream position");
    case ECFileError::CommitStorage: return QStringLiteral("Can not commit a storage");
    }
    return QString();
}

// The format orders sibling names by length first, then by their upper-case
// forms unit by unit.
int compareNames(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).toUpper().unicode();
        const char16_t y = b.at(i).toUpper().unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void put16(char* p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void put32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

uint16_t get16(const char* p) { return uint16_t(uchar(p[0]) | uchar(p[1]) << 8); }

uint32_t get32(const char* p)
{
    return uint32_t(uchar(p[0])) | uint32_t(uchar(p[1])) << 8 | uint32_t(uchar(p[2])) << 16 |
           uint32_t(uchar(p[3])) << 24;
}

uint32_t sectorsFor(uint64_t bytes, uint32_t unit) { return uint32_t((bytes + unit - 1) / unit); }

// --- Writing --------------------------------------------------------------------------------

struct OutEntry {
    const TCFileItem* item = nullptr;
    uint8_t type = EmptyEntry;
    uint8_t colour = Black;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEndOfChain;
    uint32_t size = 0;
    bool mini = false;
};

class Layout {
public:
    explicit Layout(const TCFileStorage& root)
    {
        entries_.push_back({&root, RootEntry});
        addChildren(root, 0);
    }

    bool write(QIODevice& out);

private:
    void addChildren(const TCFileStorage& storage, uint32_t parent)
    {
        if (storage.Count() == 0)
            return;
        std::vector<uint32_t> ids;
        for (int i = 0; i < storage.Count(); ++i) {
            const TCFileItem* item = storage.Items(i);
            OutEntry e;
            e.item = item;
            if (auto stream = dynamic_cast<const TCFileStream*>(item)) {
                e.type = StreamEntry;
                e.size = uint32_t(stream->Size());
            } else {
                e.type = StorageEntry;
                e.start = 0;
            }
            ids.push_back(uint32_t(entries_.size()));
            entries_.push_back(e);
        }
        std::stable_sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
            return compareNames(entries_[a].item->Name(), entries_[b].item->Name()) < 0;
        });
        // A balanced tree whose complete levels are black and whose last,
        // partial level is red is a valid red-black tree.
        int fullLevels = 0;
        while ((size_t(2) << fullLevels) - 1 <= ids.size())
            ++fullLevels;
        entries_[parent].child = buildTree(ids, 0, ids.size(), 0, fullLevels);
        for (uint32_t id : ids)
            if (entries_[id].type == StorageEntry)
                addChildren(*static_cast<const TCFileStorage*>(entries_[id].item), id);
    }

    uint32_t buildTree(const std::vector<uint32_t>& ids, size_t lo, size_t hi, int depth, int fullLevels)
    {
        if (lo >= hi)
            return kNoStream;
        const size_t mid = lo + (hi - lo) / 2;
        const uint32_t id = ids[mid];
        entries_[id].colour = depth < fullLevels ? Black : Red;
        entries_[id].left = buildTree(ids, lo, mid, depth + 1, fullLevels);
        entries_[id].right = buildTree(ids, mid + 1, hi, depth + 1, fullLevels);
        return id;
    }

    std::vector<OutEntry> entries_;
};

// Writes the file in few large writes, whatever the pieces its streams are
// held in: to a file, the pieces go to the system together, from where they
// lie; to other devices, one after the other. A file on disk is handed to
// the system for writing as it grows, so that little is left to wait for
// when it is committed.
class SectorWriter {
public:
    explicit SectorWriter(QIODevice& out) : out_(out), file_(qobject_cast<QFileDevice*>(&out))
    {
        // The file is written past the device's own buffer, which must hold
        // nothing before.
        if (file_ && (!file_->flush() || file_->handle() < 0))
            file_ = nullptr;
    }

    // Bytes that stay where they are until finish(): a stream's pieces.
    void bytes(const char* data, qsizetype size)
    {
        if (!ok_ || size <= 0)
            return;
        if (!file_) {
            // Small pieces (a shared string's, a sector's ids) are gathered
            // into large writes, in one buffer used again; large pieces go
            // as they lie.
            if (chunk_.size() + size > chunkBytes)
                flushChunk();
            if (size >= chunkBytes) {
                ok_ = plat::writeWhole(out_, data, size);
                return;
            }
            if (chunk_.capacity() < chunkBytes)
                chunk_.reserve(chunkBytes);
            chunk_.append(data, size);
            return;
        }
        if (!pending_.empty() && static_cast<const char*>(pending_.back().iov_base) + pending_.back().iov_len == data) {
            pending_.back().iov_len += size_t(size);
        } else {
            if (pending_.size() == size_t(IOV_MAX))
                flush();
            pending_.push_back({const_cast<char*>(data), size_t(size)});
        }
        pendingBytes_ += size;
        if (pendingBytes_ >= writeBackBytes)
            flush();
    }
    // The bytes of a buffer made for the file, kept until they are written.
    void bytes(const QByteArray& made)
    {
        if (file_)
            kept_.push_back(made);
        bytes(made.constData(), made.size());
    }

    // The bytes followed by zero bytes up to the next sector boundary.
    void padded(const QByteArray& made)
    {
        bytes(made);
        pad(made.size());
    }

    // Zero bytes from the end of data of that size to the next sector
    // boundary.
    void pad(qsizetype size)
    {
        static const char zeros[kSectorSize] = {};
        bytes(zeros, (kSectorSize - size % kSectorSize) % kSectorSize);
    }

    // Writes what is pending; true when every byte was written.
    bool finish()
    {
        if (file_)
            flush();
        else
            flushChunk();
        return ok_;
    }

private:
    static constexpr qsizetype writeBackBytes = qsizetype(4) << 20;
    static constexpr qsizetype chunkBytes = qsizetype(256) << 10;

    void flushChunk()
    {
        if (ok_ && !chunk_.isEmpty())
            ok_ = plat::writeWhole(out_, chunk_.constData(), chunk_.size());
        // Emptied, its room kept.
        chunk_.resize(0);
    }

    void flush()
    {
        size_t first = 0;
        while (ok_ && first < pending_.size()) {
            const int count = int(std::min(pending_.size() - first, size_t(IOV_MAX)));
            const ssize_t written = ::writev(file_->handle(), pending_.data() + first, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // The device writes the rest, so that a failure (a disk
                // that fills up) is told in the system's words.
                for (size_t i = first; ok_ && i < pending_.size(); ++i)
                    ok_ = plat::writeWhole(out_, static_cast<const char*>(pending_[i].iov_base), qint64(pending_[i].iov_len));
                break;
            }
            for (size_t done = size_t(written); done > 0;) {
                iovec& piece = pending_[first];
                const size_t take = std::min(done, piece.iov_len);
                piece.iov_base = static_cast<char*>(piece.iov_base) + take;
                piece.iov_len -= take;
                done -= take;
                if (piece.iov_len == 0)
                    ++first;
            }
        }
        pending_.clear();
        kept_.clear();
        if (ok_ && pendingBytes_ > 0)
            // Only a start: the commit waits for the disk.
            ::sync_file_range(file_->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
        pendingBytes_ = 0;
    }

    QIODevice& out_;
    QFileDevice* file_;
    std::vector<iovec> pending_;
    qsizetype pendingBytes_ = 0;
    std::vector<QByteArray> kept_;
    QByteArray chunk_;
    bool ok_ = true;
};

QByteArray idsToBytes(const std::vector<uint32_t>& ids)
{
    QByteArray bytes(qsizetype(ids.size()) * 4, Qt::Uninitialized);
    for (size_t i = 0; i < ids.size(); ++i)
        put32(bytes.data() + i * 4, ids[i]);
    return bytes;
}

bool Layout::write(QIODevice& out)
{
    // Mini stream: the small streams end to end in 64-byte sectors.
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> bigStreams;
    for (uint32_t id = 0; id < entries_.size(); ++id) {
        OutEntry& e = entries_[id];
        if (e.type != StreamEntry || e.size == 0)
            continue;
        if (e.size >= kMiniStreamCutoff) {
            bigStreams.push_back(id);
            continue;
        }
        e.mini = true;
        e.start = uint32_t(miniFat.size());
        const uint32_t n = sectorsFor(e.size, kMiniSectorSize);
        for (uint32_t i = 0; i < n; ++i)
            miniFat.push_back(i + 1 < n ? e.start + i + 1 : kEndOfChain);
    }
    const uint64_t miniStreamSize = uint64_t(miniFat.size()) * kMiniSectorSize;

    const uint32_t dirSectors = sectorsFor(uint64_t(entries_.size()) * kEntrySize, kSectorSize);
    const uint32_t miniFatSectors = sectorsFor(uint64_t(miniFat.size()) * 4, kSectorSize);
    const uint32_t miniStreamSectors = sectorsFor(miniStreamSize, kSectorSize);
    uint64_t dataSectors = uint64_t(dirSectors) + miniFatSectors + miniStreamSectors;
    for (uint32_t id : bigStreams)
        dataSectors += sectorsFor(entries_[id].size, kSectorSize);

    // The allocation table covers its own sectors and those of the DIFAT,
    // so its size is found by iterating to a fixed point.
    uint64_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        const uint64_t total = dataSectors + fatSectors + difatSectors;
        const uint64_t fat = (total + kIdsPerSector - 1) / kIdsPerSector;
        const uint64_t difat =
            fat > kHeaderDifatEntries ? (fat - kHeaderDifatEntries + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const uint64_t totalSectors = dataSectors + fatSectors + difatSectors;
    if (totalSectors > kMaxRegSect)
        return false;

    std::vector<uint32_t> fat(size_t(fatSectors) * kIdsPerSector, kFreeSect);
    uint32_t next = 0;
    auto chain = [&](uint32_t count) {
        const uint32_t first = count ? next : kEndOfChain;
        for (uint32_t i = 0; i < count; ++i, ++next)
            fat[next] = i + 1 < count ? next + 1 : kEndOfChain;
        return first;
    };
    const uint32_t firstDifat = difatSectors ? next : kEndOfChain;
    for (uint64_t i = 0; i < difatSectors; ++i)
        fat[next++] = kDifSect;
    const uint32_t firstFat = next;
    for (uint64_t i = 0; i < fatSectors; ++i)
        fat[next++] = kFatSect;
    const uint32_t firstDir = chain(dirSectors);
    const uint32_t firstMiniFat = chain(miniFatSectors);
    const uint32_t firstMiniStream = chain(miniStreamSectors);
    for (uint32_t id : bigStreams)
        entries_[id].start = chain(sectorsFor(entries_[id].size, kSectorSize));
    entries_[0].start = firstMiniStream;
    entries_[0].size = uint32_t(miniStreamSize);

    SectorWriter w(out);

    QByteArray header(kSectorSize, '\0');
    char* h = header.data();
    std::memcpy(h, kSignature.data(), kSignature.size());
    put16(h + 0x18, 0x003E); // minor version
    put16(h + 0x1A, 0x0003); // major version: 512-byte sectors
    put16(h + 0x1C, 0xFFFE); // little-endian
    put16(h + 0x1E, 9);      // sector shift
    put16(h + 0x20, 6);      // mini sector shift
    put32(h + 0x2C, uint32_t(fatSectors));
    put32(h + 0x30, firstDir);
    put32(h + 0x38, kMiniStreamCutoff);
    put32(h + 0x3C, miniFatSectors ? firstMiniFat : kEndOfChain);
    put32(h + 0x40, miniFatSectors);
    put32(h + 0x44, firstDifat);
    put32(h + 0x48, uint32_t(difatSectors));
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        put32(h + 0x4C + 4 * i, uint64_t(i) < fatSectors ? firstFat + uint32_t(i) : kFreeSect);
    w.bytes(header);

    for (uint64_t d = 0; d < difatSectors; ++d) {
        std::vector<uint32_t> ids(kIdsPerSector, kFreeSect);
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            const uint64_t fatIndex = kHeaderDifatEntries + d * (kIdsPerSector - 1) + uint64_t(i);
            if (fatIndex < fatSectors)
                ids[size_t(i)] = firstFat + uint32_t(fatIndex);
        }
        ids.back() = d + 1 < difatSectors ? firstDifat + uint32_t(d) + 1 : kEndOfChain;
        const QByteArray bytes = idsToBytes(ids);
        w.bytes(bytes);
    }

    const QByteArray fatBytes = idsToBytes(fat);
    w.bytes(fatBytes);

    QByteArray dir(qsizetype(dirSectors) * kSectorSize, '\0');
    for (size_t id = 0; id < dirSectors * size_t(kSectorSize / kEntrySize); ++id) {
        char* p = dir.data() + id * kEntrySize;
        if (id >= entries_.size()) {
            put32(p + 0x44, kNoStream);
            put32(p + 0x48, kNoStream);
            put32(p + 0x4C, kNoStream);
            continue;
        }
        const OutEntry& e = entries_[id];
        const QString name = id == 0 ? QStringLiteral("Root Entry") : e.item->Name().left(kMaxNameLength);
        for (qsizetype i = 0; i < name.size(); ++i)
            put16(p + 2 * i, name.at(i).unicode());
        put16(p + 0x40, uint16_t((name.size() + 1) * 2));
        p[0x42] = char(e.type);
        p[0x43] = char(e.colour);
        put32(p + 0x44, e.left);
        put32(p + 0x48, e.right);
        put32(p + 0x4C, e.child);
        put32(p + 0x74, e.type == StorageEntry ? 0 : e.start);
        put32(p + 0x78, e.size);
    }
    w.bytes(dir);

    if (miniFatSectors) {
        const QByteArray bytes = idsToBytes(miniFat);
        w.padded(bytes);
    }
    if (miniStreamSectors) {
        QByteArray mini(qsizetype(miniStreamSize), '\0');
        for (const OutEntry& e : entries_)
            if (e.mini)
                std::memcpy(mini.data() + qsizetype(e.start) * kMiniSectorSize,
                            static_cast<const TCFileStream*>(e.item)->Data().constData(), e.size);
        w.padded(mini);
    }
    for (uint32_t id : bigStreams) {
        const auto* stream = static_cast<const TCFileStream*>(entries_[id].item);
        for (const QByteArrayView piece : stream->Pieces())
            w.bytes(piece.data(), piece.size());
        w.pad(stream->Size());
    }
    return w.finish();
}

} // namespace

// --- Reading --------------------------------------------------------------------------------

// Reads a whole file image. Every number in it is outside input: chains are
// followed only through sectors that exist and only once, and a size is
// believed only as far as its chain reaches.
class CompoundFileReader {
public:
    CompoundFileReader(const QByteArray& bytes, int headerCode) : bytes_(bytes), headerCode_(headerCode) {}

    std::unique_ptr<TCFileStorage> read()
    {
        readHeader();
        readFat();
        const QByteArray dir = chainBytes(get32(bytes_.constData() + 0x30), false, headerCode_);
        entryCount_ = uint32_t(dir.size() / kEntrySize);
        dir_ = dir;
        if (entryCount_ == 0 || entryType(0) != RootEntry)
            throw ECFileError(headerCode_);
        readMini();
        auto root = std::unique_ptr<TCFileStorage>(new TCFileStorage(QStringLiteral("Root Entry"), false));
        used_.assign(entryCount_, false);
        used_[0] = true;
        loadStorage(*root, 0, 0);
        return root;
    }

private:
    void readHeader()
    {
        if (bytes_.size() < kSectorSize || std::memcmp(bytes_.constData(), kSignature.data(), kSignature.size()) != 0)
            throw ECFileError(headerCode_);
        const char* h = bytes_.constData();
        const uint16_t major = get16(h + 0x1A);
        const uint16_t shift = get16(h + 0x1E);
        if (get16(h + 0x1C) != 0xFFFE || get16(h + 0x20) != 6 || !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            throw ECFileError(headerCode_);
        sectorSize_ = 1u << shift;
        sectorCount_ = uint32_t((uint64_t(bytes_.size()) - std::min<uint64_t>(uint64_t(bytes_.size()), sectorSize_) +
                                 sectorSize_ - 1) /
                                sectorSize_);
        miniCutoff_ = get32(h + 0x38);
    }

    // A sector's bytes; a last sector cut short by the end of the file is
    // read as if padded with zeros.
    QByteArray sectorBytes(uint32_t index) const
    {
        const uint64_t offset = (uint64_t(index) + 1) * sectorSize_;
        QByteArray s = bytes_.mid(qsizetype(offset), sectorSize_);
        if (s.size() < qsizetype(sectorSize_))
            s.append(qsizetype(sectorSize_) - s.size(), '\0');
        return s;
    }

    void readFat()
    {
        const char* h = bytes_.constData();
        const uint32_t fatCount = get32(h + 0x2C);
        std::vector<uint32_t> fatSectors;
        for (int i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(get32(h + 0x4C + 4 * i));
        std::vector<bool> seen(sectorCount_, false);
        uint32_t difat = get32(h + 0x44);
        const uint32_t perDifat = sectorSize_ / 4 - 1;
        while (fatSectors.size() < fatCount && difat <= kMaxRegSect) {
            if (difat >= sectorCount_ || seen[difat])
                throw ECFileError(headerCode_);
            seen[difat] = true;
            const QByteArray s = sectorBytes(difat);
            for (uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(get32(s.constData() + 4 * i));
            difat = get32(s.constData() + 4 * perDifat);
        }
        if (fatSectors.size() < fatCount)
            throw ECFileError(headerCode_);
        claimed_.assign(sectorCount_, false);
        const uint64_t idsPerSector = sectorSize_ / 4;
        fat_.reserve(size_t(std::min<uint64_t>(uint64_t(fatSectors.size()) * idsPerSector, sectorCount_)));
        for (uint32_t s : fatSectors) {
            if (fat_.size() >= sectorCount_)
                break;
            if (s >= sectorCount_)
                throw ECFileError(headerCode_);
            const QByteArray b = sectorBytes(s);
            for (uint64_t i = 0; i < idsPerSector && fat_.size() < sectorCount_; ++i)
                fat_.push_back(get32(b.constData() + 4 * i));
        }
    }

    // The sectors of a chain, ending at ENDOFCHAIN. A sector belongs to one
    // chain only: that stops loops, and streams that share sectors, whose
    // copies could take many times the file's size.
    std::vector<uint32_t> chain(uint32_t start, const std::vector<uint32_t>& table, std::vector<bool>& claimed,
                                int code) const
    {
        std::vector<uint32_t> out;
        if (start == kEndOfChain || start == kFreeSect)
            return out;
        uint32_t s = start;
        while (s != kEndOfChain) {
            if (s >= claimed.size() || s >= table.size() || claimed[s])
                throw ECFileError(code);
            claimed[s] = true;
            out.push_back(s);
            s = table[s];
        }
        return out;
    }

    QByteArray chainBytes(uint32_t start, bool mini, int code, uint64_t wanted = UINT64_MAX)
    {
        const uint32_t unit = mini ? kMiniSectorSize : sectorSize_;
        const std::vector<uint32_t> sectors =
            mini ? chain(start, miniFat_, miniClaimed_, code) : chain(start, fat_, claimed_, code);
        if (wanted != UINT64_MAX && uint64_t(sectors.size()) * unit < wanted)
            throw ECFileError(code);
        QByteArray out;
        const uint64_t size = std::min<uint64_t>(wanted, uint64_t(sectors.size()) * unit);
        if (size > uint64_t(std::numeric_limits<int32_t>::max()))
            throw ECFileError(code);
        out.reserve(qsizetype(size));
        for (uint32_t s : sectors) {
            if (uint64_t(out.size()) >= size)
                break;
            const qsizetype take = qsizetype(std::min<uint64_t>(unit, size - uint64_t(out.size())));
            if (mini)
                out.append(miniStream_.constData() + qsizetype(s) * kMiniSectorSize, take);
            else
                out.append(sectorBytes(s).constData(), take);
        }
        return out;
    }

    void readMini()
    {
        const char* h = bytes_.constData();
        const QByteArray miniFatBytes = chainBytes(get32(h + 0x3C), false, headerCode_);
        for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
            miniFat_.push_back(get32(miniFatBytes.constData() + i));
        const char* root = entry(0);
        const uint64_t size = entrySize(root);
        // Only whole mini sectors can be read; the chain must hold them.
        const QByteArray mini = chainBytes(get32(root + 0x74), false, headerCode_);
        miniStream_ = mini.left(qsizetype(std::min<uint64_t>(size, uint64_t(mini.size()))));
        miniClaimed_.assign(size_t(miniStream_.size() / kMiniSectorSize), false);
    }

    const char* entry(uint32_t id) const { return dir_.constData() + qsizetype(id) * kEntrySize; }
    uint8_t entryType(uint32_t id) const { return uint8_t(entry(id)[0x42]); }

    uint64_t entrySize(const char* e) const
    {
        const uint64_t low = get32(e + 0x78);
        // Version 3 files may leave garbage in the high half.
        return sectorSize_ == kSectorSize ? low : low | uint64_t(get32(e + 0x7C)) << 32;
    }

    QString entryName(const char* e) const
    {
        // The length counts the terminating zero, in bytes.
        const int units = std::min<int>(get16(e + 0x40) / 2, kMaxNameLength + 1);
        QString name;
        for (int i = 0; i < units - 1; ++i) {
            const char16_t c = get16(e + 2 * i);
            if (c == 0)
                break;
            name.append(QChar(c));
        }
        return name;
    }

    void loadStorage(TCFileStorage& storage, uint32_t id, int depth)
    {
        if (depth > 64)
            throw ECFileError(ECFileError::OpenStorage);
        // The siblings in name order, walked without recursion: a crafted
        // tree may be one long chain.
        std::vector<uint32_t> stack;
        uint32_t node = get32(entry(id) + 0x4C);
        while (node != kNoStream || !stack.empty()) {
            while (node != kNoStream) {
                if (node >= entryCount_ || used_[node])
                    throw ECFileError(ECFileError::OpenStorage);
                used_[node] = true;
                stack.push_back(node);
                node = get32(entry(node) + 0x44);
            }
            const uint32_t current = stack.back();
            stack.pop_back();
            addChild(storage, current, depth);
            node = get32(entry(current) + 0x48);
        }
    }

    void addChild(TCFileStorage& storage, uint32_t id, int depth)
    {
        const char* e = entry(id);
        const uint8_t type = entryType(id);
        if (type == StorageEntry) {
            auto child = std::unique_ptr<TCFileStorage>(new TCFileStorage(entryName(e), false));
            TCFileStorage* raw = child.get();
            storage.children_.push_back(std::move(child));
            loadStorage(*raw, id, depth + 1);
        } else if (type == StreamEntry) {
            auto child = std::unique_ptr<TCFileStream>(new TCFileStream(entryName(e), false));
            const uint64_t size = entrySize(e);
            if (size > uint64_t(std::numeric_limits<int32_t>::max()))
                throw ECFileError(ECFileError::OpenStream);
            if (size > 0)
                child->data_ = chainBytes(get32(e + 0x74), size < miniCutoff_, ECFileError::OpenStream, size);
            storage.children_.push_back(std::move(child));
        }
    }

    const QByteArray& bytes_;
    int headerCode_;
    uint32_t sectorSize_ = kSectorSize;
    uint32_t sectorCount_ = 0;
    uint32_t miniCutoff_ = kMiniStreamCutoff;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<bool> claimed_;
    std::vector<bool> miniClaimed_;
    QByteArray miniStream_;
    QByteArray dir_;
    uint32_t entryCount_ = 0;
    std::vector<bool> used_;
};

// --- Objects --------------------------------------------------------------------------------

namespace {

// A file that is replaced gives its blocks back to the system when its last
// reference goes, which for a large file takes a while. Held open across
// the replacement, the old file is let go on a thread of its own, so that
// the save does not wait for that.
class OldFileRelease {
public:
    explicit OldFileRelease(const QString& fileName)
    {
        const QByteArray path = QFile::encodeName(fileName);
        struct stat st {};
        if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= largeFile)
            fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    ~OldFileRelease()
    {
        if (fd_ < 0)
            return;
        try {
            std::thread([fd = fd_] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(fd_);
        }
    }
    OldFileRelease(const OldFileRelease&) = delete;
    OldFileRelease& operator=(const OldFileRelease&) = delete;

private:
    static constexpr off_t largeFile = off_t(1) << 20;
    int fd_ = -1;
};

} // namespace

ECFileError::ECFileError(int code) : Exception(messageOf(code)), code_(code) {}

ECFileError::ECFileError(int code, const QString& detail)
    : Exception(detail.isEmpty() ? messageOf(code) : messageOf(code) + QStringLiteral(": ") + detail), code_(code)
{
}

int32_t TCFileStream::Write(const void* buffer, int32_t count)
{
    join();
    if (!writable_ || count <= 0 || buffer == nullptr)
        return 0;
    const int64_t room = int64_t(std::numeric_limits<int32_t>::max()) - position_;
    const int32_t n = int32_t(std::min<int64_t>(count, room));
    if (n <= 0)
        return 0;
    const qsizetype end = qsizetype(position_) + n;
    if (end > data_.size()) {
        if (end > data_.capacity())
            data_.reserve(std::max<qsizetype>(end, std::min<qsizetype>(data_.capacity() * 2, std::numeric_limits<int32_t>::max())));
        if (position_ > data_.size())
            data_.append(position_ - data_.size(), '\0');
        data_.resize(end);
    }
    std::memcpy(data_.data() + position_, buffer, size_t(n));
    position_ += n;
    return n;
}

int32_t TCFileStream::Read(void* buffer, int32_t count)
{
    join();
    if (count <= 0 || buffer == nullptr || position_ >= data_.size())
        return 0;
    const int32_t n = int32_t(std::min<qsizetype>(count, data_.size() - position_));
    std::memcpy(buffer, data_.constData() + position_, size_t(n));
    position_ += n;
    return n;
}

int32_t TCFileStream::Seek(int32_t offset, int origin)
{
    int64_t base = 0;
    switch (origin) {
    case FromBeginning: base = 0; break;
    case FromCurrent: base = position_; break;
    case FromEnd: base = Size(); break;
    default: return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > std::numeric_limits<int32_t>::max())
        return -1;
    position_ = int32_t(target);
    return position_;
}

int32_t TCFileStream::SetPosition(int32_t position)
{
    if (position < 0 || Seek(position, FromBeginning) != position)
        throw ECFileError(ECFileError::SetStreamPosition);
    return position;
}

bool TCFileStream::WriteWord(uint16_t value)
{
    char b[2];
    put16(b, value);
    return Write(b, 2) == 2;
}

bool TCFileStream::WriteLongWord(uint32_t value)
{
    char b[4];
    put32(b, value);
    return Write(b, 4) == 4;
}

bool TCFileStream::WriteBuffer(const void* buffer, int32_t count)
{
    if (buffer == nullptr)
        return false;
    return Write(buffer, count) == count;
}

bool TCFileStream::WritePieces(std::vector<QByteArray> pieces)
{
    qsizetype total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    if (!writable_ || !data_.isEmpty() || !pieces_.empty() || position_ != 0 ||
        total > std::numeric_limits<int32_t>::max())
        return false;
    pieces_ = std::move(pieces);
    piecesSize_ = total;
    position_ = int32_t(total);
    return true;
}

void TCFileStream::join()
{
    if (pieces_.empty())
        return;
    QByteArray whole;
    whole.reserve(piecesSize_ + data_.size());
    for (const QByteArray& piece : pieces_)
        whole.append(piece);
    whole.append(data_);
    data_ = std::move(whole);
    pieces_.clear();
    piecesSize_ = 0;
}

const QByteArray& TCFileStream::Data() const
{
    // A stream is made by its storage and never const itself.
    const_cast<TCFileStream*>(this)->join();
    return data_;
}

std::vector<QByteArrayView> TCFileStream::Pieces() const
{
    std::vector<QByteArrayView> out(pieces_.begin(), pieces_.end());
    if (!data_.isEmpty())
        out.emplace_back(data_);
    return out;
}

bool TCFileStream::WriteBytes(QByteArray bytes)
{
    if (bytes.size() > std::numeric_limits<int32_t>::max())
        return false;
    if (writable_ && data_.isEmpty() && position_ == 0) {
        data_ = std::move(bytes);
        position_ = int32_t(data_.size());
        return true;
    }
    return bytes.isEmpty() ? writable_ : WriteBuffer(bytes.constData(), int32_t(bytes.size()));
}

void TCFileStorage::checkNewName(const QString& name, int code) const
{
    static const QString forbidden = QStringLiteral("/\\:!");
    if (!writable_ || name.isEmpty() || name.size() > kMaxNameLength)
        throw ECFileError(code);
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() == 0)
            throw ECFileError(code);
    if (Find(name))
        throw ECFileError(code);
}

TCFileStream* TCFileStorage::CreateStream(const QString& name)
{
    checkNewName(name, ECFileError::CreateStream);
    auto stream = std::unique_ptr<TCFileStream>(new TCFileStream(name, true));
    TCFileStream* raw = stream.get();
    children_.push_back(std::move(stream));
    return raw;
}

TCFileStorage* TCFileStorage::CreateStorage(const QString& name)
{
    checkNewName(name, ECFileError::CreateStorage);
    auto storage = std::unique_ptr<TCFileStorage>(new TCFileStorage(name, true));
    TCFileStorage* raw = storage.get();
    children_.push_back(std::move(storage));
    return raw;
}

TCFileItem* TCFileStorage::Find(const QString& name) const
{
    for (const auto& child : children_)
        if (compareNames(child->Name(), name) == 0)
            return child.get();
    return nullptr;
}

TCFile::TCFile(int mode, const QString& fileName) : fileName_(fileName), mode_(mode)
{
    switch (mode) {
    case CreateOnDisk: {
        target_ = std::make_unique<plat::SafeFile>(fileName);
        if (fileName.isEmpty() || !target_->open(QIODevice::WriteOnly))
            throw ECFileError(ECFileError::CreateDocfile, target_->errorString());
        root_.reset(new TCFileStorage(QStringLiteral("Root Entry"), true));
        break;
    }
    case OpenFromDisk: {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ECFileError(ECFileError::OpenDocfile, file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw ECFileError(ECFileError::OpenDocfile, file.errorString());
        root_ = CompoundFileReader(bytes, ECFileError::OpenDocfile).read();
        break;
    }
    case CreateInMemory:
        root_.reset(new TCFileStorage(QStringLiteral("Root Entry"), true));
        break;
    default:
        throw ECFileError(ECFileError::CreateDocfile);
    }
}

TCFile::TCFile(QIODevice& stream) : mode_(-1)
{
    if (!stream.isReadable() || (!stream.isSequential() && !stream.seek(0)))
        throw ECFileError(ECFileError::CreateDocfile);
    const QByteArray bytes = stream.readAll();
    root_ = CompoundFileReader(bytes, ECFileError::CreateDocfile).read();
}

TCFile::~TCFile() = default; // an uncommitted file discards its bytes

void TCFile::Commit()
{
    if (mode_ != CreateOnDisk)
        return;
    if (!target_) {
        target_ = std::make_unique<plat::SafeFile>(fileName_);
        if (!target_->open(QIODevice::WriteOnly))
            throw ECFileError(ECFileError::CommitStorage, target_->errorString());
    }
    std::unique_ptr<plat::SafeFile> target = std::move(target_);
    if (!SaveToStream(*target)) {
        const QString error = target->errorString();
        target->cancelWriting();
        throw ECFileError(ECFileError::CommitStorage, error);
    }
    const OldFileRelease old(fileName_);
    if (!target->commit())
        throw ECFileError(ECFileError::CommitStorage, target->errorString());
}

bool TCFile::SaveToStream(QIODevice& device) const
{
    return Layout(*root_).write(device);
}

QByteArray TCFile::SaveToBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    return bytes;
}
