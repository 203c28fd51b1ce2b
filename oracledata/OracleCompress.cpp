// The compressor: a sliding dictionary whose matches are found through one
// binary search tree of ring positions per first byte, and an adaptive
// Huffman code kept as a list of nodes sorted by frequency. Both directions
// run the same code model, so encoder and decoder update it alike after
// every symbol.

#include "OracleCompress.h"

#include "OracleCI.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int N = 4096;           // ring buffer size
constexpr int F = 60;             // longest match
constexpr int Threshold = 2;      // matches up to this length are sent as literals
constexpr int Symbols = 256 - Threshold + F; // 314: bytes, then lengths 3 to 60
constexpr int T = Symbols * 2 - 1; // 627 nodes
constexpr int Root = T - 1;
constexpr uint32_t MaxFreq = 0x8000;
constexpr int Nil = N;            // "no node" in the match trees

TOracleCriticalSection& compressorLock()
{
    static TOracleCriticalSection lock;
    return lock;
}

[[noreturn]] void damaged()
{
    throw ECompressError(QStringLiteral("Invalid compressed data"));
}

// The fixed prefix code of the upper 6 bits of a match distance: lengths 3
// to 8 for the values 0, 1-3, 4-11, 12-23, 24-47, 48-63, codes assigned in
// increasing value order.
struct PositionCode {
    std::array<uint8_t, 64> length{};
    std::array<uint8_t, 64> code{};
    // For an 8-bit prefix: the value whose code starts it, and that code's length.
    std::array<uint8_t, 256> valueOfPrefix{};
    std::array<uint8_t, 256> lengthOfPrefix{};

    PositionCode()
    {
        unsigned next = 0;
        int previousLength = 3;
        for (int v = 0; v < 64; ++v) {
            const int len = v < 1 ? 3 : v < 4 ? 4 : v < 12 ? 5 : v < 24 ? 6 : v < 48 ? 7 : 8;
            next <<= (len - previousLength);
            previousLength = len;
            length[size_t(v)] = uint8_t(len);
            code[size_t(v)] = uint8_t(next);
            const unsigned first = next << (8 - len);
            for (unsigned i = first; i < first + (1u << (8 - len)); ++i) {
                valueOfPrefix[i] = uint8_t(v);
                lengthOfPrefix[i] = uint8_t(len);
            }
            ++next;
        }
    }
};

const PositionCode& positionCode()
{
    static const PositionCode table;
    return table;
}

// The adaptive code: nodes 0..T-1 sorted by frequency, the root last.
// son[node] is the first child of an inner node (the second is son + 1), or
// the symbol + T of a leaf; parent[node] is its parent's position and
// parent[symbol + T] the position of the symbol's leaf.
class CodeModel {
public:
    CodeModel()
    {
        for (int i = 0; i < Symbols; ++i) {
            freq_[i] = 1;
            son_[i] = i + T;
            parent_[i + T] = i;
        }
        for (int i = 0, j = Symbols; j <= Root; i += 2, ++j) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            parent_[i] = parent_[i + 1] = j;
        }
        freq_[T] = 0xFFFF; // stops the search for the place of a grown node
        parent_[Root] = 0;
    }

    // The code of a symbol, root first, in the low `length` bits.
    uint64_t code(int symbol, int& length) const
    {
        // Inner nodes are only ever created with an even first child, and
        // nodes move between positions without their children changing, so
        // a node's position parity says whether it is the second child.
        uint64_t bits = 0;
        length = 0;
        for (int k = parent_[symbol + T]; k != Root; k = parent_[k]) {
            bits |= uint64_t(k & 1) << length;
            ++length;
        }
        return bits;
    }

    int rootChild() const { return son_[Root]; }
    int child(int node) const { return son_[node]; }

    void update(int symbol)
    {
        if (freq_[Root] >= MaxFreq)
            rebuild();
        int c = parent_[symbol + T];
        do {
            const uint32_t k = ++freq_[c];
            if (k > freq_[c + 1]) {
                int l = c + 1;
                while (k > freq_[l + 1])
                    ++l;
                freq_[c] = freq_[l];
                freq_[l] = k;
                const int i = son_[c];
                parent_[i] = l;
                if (i < T)
                    parent_[i + 1] = l;
                const int j = son_[l];
                son_[l] = i;
                parent_[j] = c;
                if (j < T)
                    parent_[j + 1] = c;
                son_[c] = j;
                c = l;
            }
            c = parent_[c];
        } while (c != 0);
    }

private:
    // Halves the frequencies and builds the tree again from the leaves: the
    // leaves, in node order, take the halved frequencies (rounded up); then
    // for k from 0 the nodes at 2k and 2k + 1 get a parent, which goes right
    // after the last node whose frequency does not exceed its own. The list
    // stays sorted and a new parent always lands beyond 2k + 1, so the list
    // is the merge of the leaves with the parents in the order they are
    // made, a leaf first where frequencies are equal: built here in one pass.
    void rebuild()
    {
        uint32_t leafFreq[Symbols], parentFreq[Symbols - 1];
        int leafSon[Symbols];
        int leaves = 0;
        for (int i = 0; i < T; ++i) {
            if (son_[i] >= T) {
                leafFreq[leaves] = (freq_[i] + 1) / 2;
                leafSon[leaves] = son_[i];
                ++leaves;
            }
        }
        int nextLeaf = 0, nextParent = 0, parents = 0;
        for (int at = 0; at < T; ++at) {
            const bool leaf = nextLeaf < Symbols && (nextParent == parents || leafFreq[nextLeaf] <= parentFreq[nextParent]);
            if (leaf) {
                freq_[at] = leafFreq[nextLeaf];
                son_[at] = leafSon[nextLeaf++];
            } else {
                freq_[at] = parentFreq[nextParent];
                son_[at] = 2 * nextParent++;
            }
            if (at & 1)
                parentFreq[parents++] = freq_[at - 1] + freq_[at];
        }
        for (int i = 0; i < T; ++i) {
            const int k = son_[i];
            parent_[k] = i;
            if (k < T)
                parent_[k + 1] = i;
        }
    }

    uint32_t freq_[T + 1];
    int son_[T];
    int parent_[T + Symbols];
};

// ---- encoder -----------------------------------------------------------------------------

class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : out_(out) {}

    void put(uint64_t bits, int length)
    {
        while (length > 0) {
            const int take = std::min(length, 32);
            length -= take;
            acc_ = (acc_ << take) | ((bits >> length) & ((uint64_t(1) << take) - 1));
            count_ += take;
            while (count_ >= 8) {
                count_ -= 8;
                out_.append(char(uint8_t(acc_ >> count_)));
            }
        }
    }

    void flush()
    {
        if (count_ > 0)
            out_.append(char(uint8_t(acc_ << (8 - count_))));
        count_ = 0;
    }

private:
    QByteArray& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

class Encoder {
public:
    Encoder(const uint8_t* data, qsizetype size, QByteArray& out) : in_(data), end_(data + size), bits_(out) {}

    void run()
    {
        std::memset(text_, ' ', N - F);
        std::memset(text_ + N - F, 0, sizeof text_ - (N - F));
        for (int i = 0; i <= N + 256; ++i)
            parent_[i] = child_[i][0] = child_[i][1] = Nil;
        int s = 0, r = N - F;
        int len = 0;
        while (len < F && in_ < end_)
            text_[r + len++] = *in_++;
        for (int i = 1; i <= F; ++i)
            insert(r - i);
        insert(r);
        do {
            if (matchLength_ > len)
                matchLength_ = len;
            int advance = 1;
            if (matchLength_ <= Threshold) {
                encodeSymbol(text_[r]);
            } else {
                encodeSymbol(255 - Threshold + matchLength_);
                encodePosition(matchPosition_);
                advance = matchLength_;
            }
            int i = 0;
            for (; i < advance && in_ < end_; ++i) {
                remove(s);
                const uint8_t c = *in_++;
                text_[s] = c;
                if (s < F - 1)
                    text_[s + N] = c;
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                insert(r);
            }
            for (; i < advance; ++i) {
                remove(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len)
                    insert(r);
            }
        } while (len > 0);
        bits_.flush();
    }

private:
    void encodeSymbol(int symbol)
    {
        int length = 0;
        const uint64_t code = model_.code(symbol, length);
        bits_.put(code, length);
        model_.update(symbol);
    }

    void encodePosition(int distance)
    {
        const PositionCode& pc = positionCode();
        const int upper = distance >> 6;
        bits_.put(pc.code[size_t(upper)], pc.length[size_t(upper)]);
        bits_.put(uint64_t(distance & 0x3F), 6);
    }

    // Indexes ring position r: walks the tree of its first byte, measuring
    // the match with every node met; the longest match (of equal ones, the
    // nearest) is left in matchLength_/matchPosition_. A node that matches
    // all F bytes is replaced by r.
    void insert(int r)
    {
        const uint8_t* key = &text_[r];
        int p = N + 1 + key[0];
        int side = 1; // the walk starts to the right of the root
        child_[r][0] = child_[r][1] = Nil;
        // Bytes 1 to 8 of the key, as a number that orders like the bytes.
        const uint64_t head = orderedBytesAt(key + 1);
        matchLength_ = 0;
        for (;;) {
            const int next = child_[p][side];
            if (next == Nil) {
                child_[p][side] = int16_t(r);
                parent_[r] = int16_t(p);
                return;
            }
            p = next;
            // Most strings differ within eight bytes: one comparison of two
            // numbers gives both the length and the side.
            int cmp = 0;
            int i;
            const uint64_t other = orderedBytesAt(&text_[p + 1]);
            if (head != other) {
                i = 1 + std::countl_zero(head ^ other) / 8;
                cmp = head > other ? 1 : -1;
            } else {
                i = matchLength(key, &text_[p], cmp);
            }
            side = cmp >= 0 ? 1 : 0;
            if (i > Threshold) {
                const int distance = ((r - p) & (N - 1)) - 1;
                if (i > matchLength_) {
                    matchPosition_ = distance;
                    matchLength_ = i;
                    if (i >= F)
                        break;
                } else if (i == matchLength_ && distance < matchPosition_) {
                    matchPosition_ = distance;
                }
            }
        }
        // r takes p's place in the tree.
        const int up = parent_[p];
        parent_[r] = int16_t(up);
        child_[r][0] = child_[p][0];
        child_[r][1] = child_[p][1];
        parent_[child_[p][0]] = int16_t(r);
        parent_[child_[p][1]] = int16_t(r);
        child_[up][child_[up][1] == p ? 1 : 0] = int16_t(r);
        parent_[p] = Nil;
    }

    // Eight bytes as a number whose order is the bytes' lexicographic order.
    static uint64_t orderedBytesAt(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }

    // The length of the common start of the strings at a and b (both start
    // with the same byte), at most F, and the sign of the first difference
    // (0 when there is none). Eight bytes are compared at a time; the ring
    // has room for reads past its end.
    static int matchLength(const uint8_t* a, const uint8_t* b, int& cmp)
    {
        for (int i = 1; i < F; i += 8) {
            const uint64_t x = orderedBytesAt(a + i), y = orderedBytesAt(b + i);
            if (x != y) {
                const int at = i + std::countl_zero(x ^ y) / 8;
                if (at >= F)
                    break;
                cmp = x > y ? 1 : -1;
                return at;
            }
        }
        cmp = 0;
        return F;
    }

    void remove(int p)
    {
        if (parent_[p] == Nil)
            return; // never indexed
        int q;
        if (child_[p][1] == Nil) {
            q = child_[p][0];
        } else if (child_[p][0] == Nil) {
            q = child_[p][1];
        } else {
            // The in-order predecessor takes p's place.
            q = child_[p][0];
            if (child_[q][1] != Nil) {
                do
                    q = child_[q][1];
                while (child_[q][1] != Nil);
                child_[parent_[q]][1] = child_[q][0];
                parent_[child_[q][0]] = parent_[q];
                child_[q][0] = child_[p][0];
                parent_[child_[p][0]] = int16_t(q);
            }
            child_[q][1] = child_[p][1];
            parent_[child_[p][1]] = int16_t(q);
        }
        const int up = parent_[p];
        parent_[q] = int16_t(up);
        child_[up][child_[up][1] == p ? 1 : 0] = int16_t(q);
        parent_[p] = Nil;
    }

    const uint8_t* in_;
    const uint8_t* end_;
    BitWriter bits_;
    CodeModel model_;
    // The ring, with the first F - 1 bytes mirrored after its end so that
    // a comparison never wraps, and 8 bytes more that word-wise comparison
    // may read (and ignores).
    uint8_t text_[N + F - 1 + 8];
    // Nodes 0..N-1 are ring positions, Nil is "none" (its slots absorb the
    // writes made for a missing child), N+1+b is the root of the tree of
    // strings starting with byte b. child_[n][0] is the left (smaller)
    // child, child_[n][1] the right one, side by side for the walk.
    int16_t child_[N + 257][2];
    int16_t parent_[N + 257];
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

// ---- decoder -----------------------------------------------------------------------------

class BitReader {
public:
    BitReader(const uint8_t* data, qsizetype size) : data_(data), size_(size) {}

    int bit()
    {
        if (pos_ >= size_ * 8)
            damaged(); // a valid stream never needs a bit it does not hold
        const int b = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
        ++pos_;
        return b;
    }

    unsigned bits(int count)
    {
        unsigned v = 0;
        while (count-- > 0)
            v = (v << 1) | unsigned(bit());
        return v;
    }

    qsizetype bytesUsed() const { return (pos_ + 7) / 8; }

private:
    const uint8_t* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

class Decoder {
public:
    Decoder(const uint8_t* code, qsizetype size) : bits_(code, size) {}

    // Writes exactly n bytes to out.
    void run(uint8_t* out, qsizetype n)
    {
        std::memset(text_, ' ', N - F);
        std::memset(text_ + N - F, 0, F);
        int r = N - F;
        qsizetype written = 0;
        while (written < n) {
            const int symbol = decodeSymbol();
            if (symbol < 256) {
                out[written++] = uint8_t(symbol);
                text_[r] = uint8_t(symbol);
                r = (r + 1) & (N - 1);
                continue;
            }
            const int length = symbol - 255 + Threshold;
            if (length > n - written)
                damaged();
            const int from = r - decodePosition() - 1;
            for (int k = 0; k < length; ++k) {
                const uint8_t c = text_[(from + k) & (N - 1)];
                out[written++] = c;
                text_[r] = c;
                r = (r + 1) & (N - 1);
            }
        }
    }

    qsizetype bytesUsed() const { return bits_.bytesUsed(); }

private:
    int decodeSymbol()
    {
        int c = model_.rootChild();
        while (c < T)
            c = model_.child(c + bits_.bit());
        c -= T;
        model_.update(c);
        return c;
    }

    int decodePosition()
    {
        const PositionCode& pc = positionCode();
        unsigned i = bits_.bits(8);
        const unsigned upper = pc.valueOfPrefix[i];
        const int length = pc.lengthOfPrefix[i];
        for (int k = 0; k < length - 2; ++k)
            i = (i << 1) | unsigned(bits_.bit());
        return int((upper << 6) | (i & 0x3F));
    }

    BitReader bits_;
    CodeModel model_;
    uint8_t text_[N];
};

void putLength(QByteArray& out, int32_t n)
{
    const uint32_t u = uint32_t(n);
    for (int i = 0; i < 4; ++i)
        out.append(char(uint8_t(u >> (8 * i))));
}

// Appends the compressed stream of the bytes to out.
void compressInto(QByteArrayView data, QByteArray& out)
{
    if (data.size() > 0x7FFFFFFF)
        throw ECompressError(QStringLiteral("Value too large to compress"));
    // Room for the common case, which compressible data then never outgrows.
    out.reserve(out.size() + data.size() + 4);
    putLength(out, int32_t(data.size()));
    if (data.isEmpty())
        return;
    auto encoder = std::make_unique<Encoder>(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out);
    encoder->run();
}

// The stored length of a stream and the bytes it expands to; consumed is the
// number of stream bytes read (length field included).
QByteArray expand(QByteArrayView stream, qsizetype& consumed)
{
    if (stream.size() < 4)
        damaged();
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data());
    const int32_t n = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    const qsizetype codeBytes = stream.size() - 4;
    // A symbol costs at least one bit and gives at most one byte, a match at
    // least ten bits for at most 60 bytes: no valid stream expands to more
    // than 48 bytes per code byte. The length is checked before it sizes
    // anything.
    if (n < 0 || qint64(n) > qint64(codeBytes) * 48)
        damaged();
    QByteArray out;
    consumed = 4;
    if (n == 0)
        return out;
    out.resize(n);
    auto decoder = std::make_unique<Decoder>(p + 4, codeBytes);
    decoder->run(reinterpret_cast<uint8_t*>(out.data()), n);
    consumed += decoder->bytesUsed();
    return out;
}

void requireOpen(const QBuffer& stream)
{
    if (!stream.isOpen())
        throw ECompressError(QStringLiteral("Stream is not open"));
}

} // namespace

void CompressStream(QBuffer& source, QBuffer& destination)
{
    TOracleLockGuard guard(compressorLock());
    requireOpen(source);
    requireOpen(destination);
    const QByteArray& in = source.buffer();
    const qsizetype from = std::min<qsizetype>(source.pos(), in.size());
    QByteArray code;
    compressInto(QByteArrayView(in).sliced(from), code);
    source.seek(in.size());
    const qsizetype at = destination.pos();
    QByteArray& out = destination.buffer();
    out.resize(at);
    out.append(code);
    destination.seek(out.size());
}

void DecompressStream(QBuffer& source, QBuffer& destination)
{
    TOracleLockGuard guard(compressorLock());
    requireOpen(source);
    requireOpen(destination);
    const QByteArray& in = source.buffer();
    const qsizetype from = std::min<qsizetype>(source.pos(), in.size());
    qsizetype consumed = 0;
    // Expanded aside first, so that a damaged stream leaves the destination as it was.
    const QByteArray bytes = expand(QByteArrayView(in).sliced(from), consumed);
    source.seek(from + consumed);
    const qsizetype at = destination.pos();
    QByteArray& out = destination.buffer();
    out.resize(at);
    out.append(bytes);
    destination.seek(out.size());
}

QByteArray CompressBytes(QByteArrayView data)
{
    TOracleLockGuard guard(compressorLock());
    QByteArray out;
    compressInto(data, out);
    return out;
}

QByteArray DecompressBytes(QByteArrayView stream)
{
    TOracleLockGuard guard(compressorLock());
    qsizetype consumed = 0;
    QByteArray bytes = expand(stream, consumed);
    if (consumed != stream.size())
        damaged();
    return bytes;
}
