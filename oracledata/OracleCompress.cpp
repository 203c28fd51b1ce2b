// The compressor: a sliding dictionary whose matches are found through one
// binary search tree of ring positions per first byte, and an adaptive
// Huffman code kept as a list of nodes sorted by frequency. Both directions
// run the same code model, so encoder and decoder update it alike after
// every symbol.
//
// The encoder's time goes into walking the trees: a chain of dependent loads
// and branches that no predictor guesses. So a walk loads the next node's
// data before it knows which child it takes, selects without branches, and
// two walks into different trees run interleaved. The trees and their walks
// stay exactly those of the plain algorithm, since the tie between equally
// long matches is decided by the nodes a walk meets.

#include "OracleCompress.h"

#include "OracleCI.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// When above exceeds below, replaces x, hx and px by y, hy and py; without
// a branch, since the side a walk takes is a coin toss that no predictor
// learns.
[[gnu::always_inline]] inline void chooseWhenAbove(uint64_t above, uint64_t below, size_t& x, size_t y, uint64_t& hx,
                                                   uint64_t hy, uint32_t& px, uint32_t py)
{
#if defined(__GNUC__) && defined(__x86_64__)
    asm("cmp %[below], %[above]\n\t"
        "cmova %[y], %[x]\n\t"
        "cmova %[hy], %[hx]\n\t"
        "cmova %[py], %[px]"
        : [x] "+r"(x), [hx] "+r"(hx), [px] "+r"(px)
        : [above] "r"(above), [below] "r"(below), [y] "r"(y), [hy] "r"(hy), [py] "r"(py)
        : "cc");
#else
    const uint64_t m = -uint64_t(above > below);
    x ^= (x ^ y) & m;
    hx ^= (hx ^ hy) & m;
    px ^= (px ^ py) & uint32_t(m);
#endif
}

// ---- encoder -----------------------------------------------------------------------------

// Bits gathered in a 64-bit word and stored four bytes at a time into the
// output, which grows in large steps and is cut to its length at the end.
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : out_(out), at_(out.size()) {}

    void put(uint64_t bits, int length)
    {
        // Fewer than 32 bits wait in the word, so at most 32 are added at
        // once (codes are far shorter; a longer one goes in two parts).
        if (length > 32) [[unlikely]] {
            put(bits >> 32, length - 32);
            length = 32;
        }
        acc_ = (acc_ << length) | (bits & ((uint64_t(1) << length) - 1));
        count_ += length;
        if (count_ >= 32) {
            count_ -= 32;
            const uint32_t word = uint32_t(acc_ >> count_);
            reserve(4);
            char* p = out_.data() + at_;
            p[0] = char(word >> 24);
            p[1] = char(word >> 16);
            p[2] = char(word >> 8);
            p[3] = char(word);
            at_ += 4;
        }
    }

    void flush()
    {
        while (count_ >= 8) {
            count_ -= 8;
            reserve(1);
            out_.data()[at_++] = char(uint8_t(acc_ >> count_));
        }
        if (count_ > 0) {
            reserve(1);
            out_.data()[at_++] = char(uint8_t(acc_ << (8 - count_)));
        }
        count_ = 0;
        out_.truncate(at_);
    }

private:
    void reserve(qsizetype bytes)
    {
        if (at_ + bytes > out_.size()) [[unlikely]]
            out_.resize(std::max<qsizetype>(at_ + bytes, out_.size() + out_.size() / 2 + 4096));
    }

    QByteArray& out_;
    qsizetype at_;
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
            while (i < advance && in_ < end_) {
                // A tree changes only by the inserts and removals of its own
                // first byte, and a write changes only strings not inserted
                // yet. So when two steps insert into different trees and the
                // second step's removal is not in the first one's tree, both
                // removals and writes may go first and the two walks run
                // together, with the same trees as one step after the other.
                const int s2 = (s + 1) & (N - 1), r1 = (r + 1) & (N - 1), r2 = (r + 2) & (N - 1);
                if (advance - i >= 2 && end_ - in_ >= 2 && text_[r1] != text_[r2] && text_[s2] != text_[r1]) {
                    remove(s);
                    put(s, *in_++);
                    remove(s2);
                    put(s2, *in_++);
                    if (advance - i == 2 || end_ - in_ == 0)
                        insertPair<true>(r1, r2);
                    else
                        insertPair<false>(r1, r2);
                    s = (s + 2) & (N - 1);
                    r = r2;
                    i += 2;
                    continue;
                }
                remove(s);
                put(s, *in_++);
                s = s2;
                r = r1;
                // Only the last insert of an advance gives the next match.
                if (++i == advance)
                    insert<true>(r);
                else
                    insert<false>(r);
            }
            for (; i < advance; ++i) {
                remove(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) {
                    if (i + 1 == advance)
                        insert<true>(r);
                    else
                        insert<false>(r);
                }
            }
        } while (len > 0);
        bits_.flush();
    }

private:
    // Writes the byte at ring position s (and its mirror after the end).
    void put(int s, uint8_t c)
    {
        text_[s] = c;
        if (s < F - 1)
            text_[s + N] = c;
    }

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
    template <bool Track = true>
    void insert(int r)
    {
        Walk w;
        if (!begin(w, r))
            while (!step<Track>(w)) {
            }
        if (Track)
            setMatch(w.best);
    }

    // Two inserts into different trees, which do not meet: their walks are
    // interleaved, so that each one's loads wait while the other's run.
    // With last set, the second insert's match is left; otherwise neither
    // match is used and none is measured.
    template <bool Last>
    void insertPair(int r1, int r2)
    {
        Walk w1, w2;
        bool done1 = begin(w1, r1), done2 = begin(w2, r2);
        while (!done1 && !done2) {
            done1 = step<false>(w1);
            done2 = step<Last>(w2);
        }
        while (!done1)
            done1 = step<false>(w1);
        while (!done2)
            done2 = step<Last>(w2);
        if (Last)
            setMatch(w2.best);
    }

    // One walk down a tree: the key's bytes 1 to 8 as a number that orders
    // like the bytes, the best match so far as one number that orders as
    // "longer, then nearer" (the length less one above 12 bits of
    // N - 1 - distance), and the node met with its bytes 1 to 8 and its
    // child pair.
    struct Walk {
        uint64_t head;
        uint64_t hv;
        uint32_t pv;
        uint32_t best;
        uint32_t r;
        uint32_t v;
    };

    // Starts the walk to the right of the root of the key's first byte;
    // true when that tree was empty and r is its only node now.
    bool begin(Walk& w, int r)
    {
        const uint8_t* key = &text_[r];
        child_[r][0] = child_[r][1] = Nil;
        w.r = uint32_t(r);
        w.head = orderedBytesAt(key + 1);
        w.best = 0;
        const int root = N + 1 + key[0];
        w.v = child_[root][1];
        if (w.v == Nil) {
            child_[root][1] = uint16_t(r);
            parent_[r] = uint16_t(root);
            return true;
        }
        w.hv = orderedBytesAt(&text_[w.v + 1]);
        w.pv = childPair(w.v);
        return false;
    }

    // Compares the key with the node met and moves on; true when r has
    // taken its place in the tree.
    template <bool Track>
    [[gnu::always_inline]] bool step(Walk& w)
    {
        // The walk is a chain of dependent loads: the heads and child pairs
        // of both children are loaded while this node is still being
        // compared, so that a step waits for one load, not two.
        const size_t v = w.v;
        const size_t a = w.pv & 0xFFFF, b = w.pv >> 16;
        const uint64_t ha = orderedBytesAt(&text_[a + 1]), hb = orderedBytesAt(&text_[b + 1]);
        const uint32_t pa = childPair(a), pb = childPair(b);
        // i is the length of the common start less one; the right child is
        // taken when above exceeds below.
        uint32_t i;
        uint64_t above = w.head, below = w.hv;
        const uint64_t diff = above ^ below;
        if (diff != 0) [[likely]] {
            i = uint32_t(__builtin_clzll(diff)) >> 3;
        } else {
            int cmp = 0;
            i = uint32_t(matchLength(&text_[w.r], &text_[v], cmp)) - 1;
            above = cmp >= 0;
            below = 0;
            if (i >= F - 1) [[unlikely]] {
                if (Track)
                    w.best = std::max(w.best, i << 12 | (uint32_t(v - w.r) & (N - 1)));
                replace(int(v), int(w.r));
                return true;
            }
        }
        if constexpr (Track)
            w.best = std::max(w.best, i << 12 | (uint32_t(v - w.r) & (N - 1)));
        size_t next = a;
        uint64_t hn = ha;
        uint32_t pn = pa;
        chooseWhenAbove(above, below, next, b, hn, hb, pn, pb);
        if (next == Nil) {
            child_[v][above > below] = uint16_t(w.r);
            parent_[w.r] = uint16_t(v);
            return true;
        }
        w.v = uint32_t(next);
        w.hv = hn;
        w.pv = pn;
        return false;
    }

    // r takes p's place in the tree.
    void replace(int p, int r)
    {
        const int up = parent_[p];
        parent_[r] = uint16_t(up);
        child_[r][0] = child_[p][0];
        child_[r][1] = child_[p][1];
        parent_[child_[p][0]] = uint16_t(r);
        parent_[child_[p][1]] = uint16_t(r);
        child_[up][child_[up][1] == p ? 1 : 0] = uint16_t(r);
        parent_[p] = Nil;
    }

    uint32_t childPair(size_t node) const
    {
        uint32_t pair;
        std::memcpy(&pair, child_[node], 4);
        return pair;
    }

    void setMatch(uint32_t best)
    {
        matchLength_ = int(best >> 12) + 1;
        if (matchLength_ <= Threshold)
            matchLength_ = 0;
        matchPosition_ = int(N - 1 - (best & (N - 1)));
    }

    // Eight bytes as a number whose order is the bytes' lexicographic order.
    static uint64_t orderedBytesAt(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
    }

    // The length of the common start of the strings at a and b (whose first
    // nine bytes are known to be the same), at most F, and the sign of the
    // first difference (0 when there is none). The ring has room for reads
    // past its end.
    static int matchLength(const uint8_t* a, const uint8_t* b, int& cmp)
    {
#if defined(__SSE2__)
        // Bytes 9 to F - 1 at once, as one mask of equal bytes: a loop
        // would leave at a place no predictor can guess.
        const auto equal = [a, b](int at) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))));
        };
        // Bit k stands for byte 9 + k; the last load overlaps the third.
        const uint64_t same = equal(9) | equal(25) << 16 | equal(41) << 32 | (equal(F - 16) >> 13) << 48;
        const uint64_t differ = ~same & ((uint64_t(1) << (F - 9)) - 1);
        if (differ == 0) {
            cmp = 0;
            return F;
        }
        const int at = 9 + std::countr_zero(differ);
        cmp = a[at] > b[at] ? 1 : -1;
        return at;
#else
        for (int i = 9; i < F; i += 8) {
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
#endif
    }

    void remove(int p)
    {
        if (parent_[p] == Nil)
            return; // never indexed
        const int left = child_[p][0], right = child_[p][1];
        // With a child missing, the other one (or none) takes p's place.
        int q = left ^ right ^ Nil;
        if (left != Nil && right != Nil) {
            // The in-order predecessor takes p's place.
            q = left;
            if (child_[q][1] != Nil) {
                do
                    q = child_[q][1];
                while (child_[q][1] != Nil);
                child_[parent_[q]][1] = child_[q][0];
                parent_[child_[q][0]] = parent_[q];
                child_[q][0] = child_[p][0];
                parent_[child_[p][0]] = uint16_t(q);
            }
            child_[q][1] = child_[p][1];
            parent_[child_[p][1]] = uint16_t(q);
        }
        const int up = parent_[p];
        parent_[q] = uint16_t(up);
        child_[up][child_[up][1] == p] = uint16_t(q);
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
    uint16_t child_[N + 257][2];
    uint16_t parent_[N + 257];
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

// ---- decoder -----------------------------------------------------------------------------

// Bits from the highest of each byte down, taken from a 64-bit word that is
// refilled a byte at a time. Past the end it reads zeros; overrun() tells
// whether a bit beyond the code bytes was taken.
class BitReader {
public:
    BitReader(const uint8_t* data, qsizetype size) : data_(data), size_(size) {}

    int bit()
    {
        if (count_ == 0) [[unlikely]]
            refill();
        const int b = int(acc_ >> 63);
        acc_ <<= 1;
        --count_;
        return b;
    }

    unsigned bits(int count)
    {
        if (count_ < count) [[unlikely]]
            refill();
        const unsigned v = unsigned(acc_ >> (64 - count));
        acc_ <<= count;
        count_ -= count;
        return v;
    }

    bool overrun() const { return bitsUsed() > size_ * 8; }
    qsizetype bytesUsed() const { return (bitsUsed() + 7) / 8; }

private:
    qsizetype bitsUsed() const { return next_ * 8 - count_; }

    void refill()
    {
        while (count_ <= 56) {
            const uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            acc_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    const uint8_t* data_;
    qsizetype size_;
    qsizetype next_ = 0; // the next byte to load
    uint64_t acc_ = 0;   // the bits loaded and not yet taken, highest first
    int count_ = 0;
};

class Decoder {
public:
    Decoder(const uint8_t* code, qsizetype size) : bits_(code, size) {}

    // Writes exactly n bytes to out. The bytes written so far are the
    // dictionary; before them stands the ring's initial content.
    void run(uint8_t* out, qsizetype n)
    {
        qsizetype written = 0;
        while (written < n) {
            const int symbol = decodeSymbol();
            if (symbol < 256) {
                out[written++] = uint8_t(symbol);
                continue;
            }
            const int length = symbol - 255 + Threshold;
            if (length > n - written)
                damaged();
            const qsizetype from = written - decodePosition() - 1;
            if (bits_.overrun())
                damaged(); // a valid stream never needs a bit it does not hold
            if (from >= 0) {
                // Forward, byte by byte: the source may overlap the bytes
                // being written.
                const uint8_t* src = out + from;
                uint8_t* dst = out + written;
                for (int k = 0; k < length; ++k)
                    dst[k] = src[k];
            } else {
                for (int k = 0; k < length; ++k)
                    out[written + k] = from + k >= 0 ? out[from + k] : initialRing(from + k);
            }
            written += length;
        }
        if (bits_.overrun())
            damaged();
    }

    qsizetype bytesUsed() const { return bits_.bytesUsed(); }

private:
    // The ring's byte before the first one written (at < 0): blanks, then
    // zeros in the last F places, where writing starts.
    static uint8_t initialRing(qsizetype at)
    {
        const int place = int((N - F + at) & (N - 1));
        return place < N - F ? ' ' : 0;
    }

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
        const int extra = pc.lengthOfPrefix[i] - 2;
        i = (i << extra) | bits_.bits(extra);
        return int((upper << 6) | (i & 0x3F));
    }

    BitReader bits_;
    CodeModel model_;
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
