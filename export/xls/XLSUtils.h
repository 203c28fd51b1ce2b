#pragma once
// Support pieces of the .xls writer: the library's exception with its fixed
// messages, the hash functions, a hashed string list and the table of
// distinct binary records behind the font and cell format tables, the BIFF8
// string encoders, the colour palette and the screen-dependent size units.

#include "Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The exception of the whole .xls library; Code selects the message.
class EXLSError : public Exception {
public:
    explicit EXLSError(uint8_t code);
    EXLSError(uint8_t code, const QString& argument);
    uint8_t Code;

    // The fixed message of a code (with "%s" where an argument goes).
    static QString messageOf(uint8_t code);
};

// An index outside one of the model's lists.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

namespace xls {

// Hash kinds of the library's tables.
enum class HashKind : uint8_t { Crc = 0, Additive = 1, Crc2 = 2 };

// CRC-32 (reflected, polynomial EDB88320) started with 0FFFFFFF and without
// the final inversion, over at most 65535 bytes of the key.
uint32_t crcHash(const QByteArray& key);
// The bucket of a key in a table of the given size.
uint32_t bucketOf(HashKind kind, const QByteArray& key, uint32_t buckets);

} // namespace xls

// A value a hash table holds: an object's address or a position in a list,
// so it is pointer-sized. 0 stands for "no item".
using THashItem = std::intptr_t;

// Items in a fixed number of buckets chosen by the hash of their key text.
// The buckets never grow: the caller picks a count that suits the expected
// contents, and a bucket's list is made when the first item lands in it.
class TCustomHashTable {
public:
    using TKeyCallback = std::function<QByteArray(THashItem item)>;

    // The count is used as a 16-bit number; none refuses the table.
    TCustomHashTable(int buckets, TKeyCallback key = {}, xls::HashKind kind = xls::HashKind::Crc);
    virtual ~TCustomHashTable();
    TCustomHashTable(const TCustomHashTable&) = delete;
    TCustomHashTable& operator=(const TCustomHashTable&) = delete;

    // The first item added whose key equals this one exactly, or 0; Found
    // tells a found item 0 apart from none.
    virtual THashItem Find(const QByteArray& key);
    // The same search without touching Found, for readers that share a
    // table between threads.
    bool Lookup(const QByteArray& key, THashItem& item) const;
    // The key of an item: the callback's answer, or empty without one.
    virtual QByteArray GetKey(THashItem item) const;
    virtual void Add(THashItem item);
    // Takes the item out of its key's bucket when it is there.
    virtual void Remove(THashItem item);

    bool Found() const { return found_; }
    int BucketCount() const { return int(buckets_.size()); }
    xls::HashKind Kind() const { return kind_; }

private:
    size_t bucketIndex(const QByteArray& key) const;

    std::vector<std::unique_ptr<std::vector<THashItem>>> buckets_;
    xls::HashKind kind_;
    TKeyCallback key_;
    bool found_ = false;
};

class THashTable : public TCustomHashTable {
public:
    using TCustomHashTable::TCustomHashTable;
};

// A list of items found again by key: the buckets hold positions in the
// list, and the callback gives the key of an item.
class THashedList : public THashTable {
public:
    THashedList(int buckets, TKeyCallback itemKey, xls::HashKind kind = xls::HashKind::Crc);
    // Appends the item and files its position.
    void Add(THashItem item) override;
    // The item of that key, or 0 (Found tells).
    THashItem Find(const QByteArray& key) override;
    int IndexOf(const QByteArray& key);
    int Count() const { return int(items_.size()); }
    THashItem Items(int position) const;

private:
    std::vector<THashItem> items_;
    TKeyCallback itemKey_;
};

// Texts in order of addition, found again by exact comparison.
class THashedStringList {
public:
    explicit THashedStringList(int buckets = 16, xls::HashKind kind = xls::HashKind::Crc);
    // The table's key callback reads this list's texts.
    THashedStringList(const THashedStringList&) = delete;
    THashedStringList& operator=(const THashedStringList&) = delete;
    int Add(const QByteArray& text);
    int IndexOf(const QByteArray& text) const;
    int Count() const { return int(items_.size()); }
    const QByteArray& Strings(int position) const;
    // The position of the text, appending it when absent.
    int AddOrFind(const QByteArray& text, bool* added = nullptr);

private:
    std::vector<QByteArray> items_;
    THashTable table_;
};

// Distinct binary records in order of first addition, each with a reference
// count. Records are never removed, so positions stay valid.
class TVirtualDataTable {
public:
    TVirtualDataTable();
    int Add(const QByteArray& record);
    int IndexOf(const QByteArray& record) const { return list_.IndexOf(record); }
    int Replace(const QByteArray& oldRecord, const QByteArray& newRecord);
    void Release(int position);
    void AddRef(int position);
    int Count() const { return list_.Count(); }
    const QByteArray& Items(int position) const { return list_.Strings(position); }
    int RefCount(int position) const { return counts_.at(size_t(position)); }

private:
    THashedStringList list_;
    std::vector<int> counts_;
};

// BIFF8 string helpers.
// The text in the ANSI code page as a string body: 00 and the 8-bit text when
// every character fits in 8 bits, else 01 and the UTF-16LE characters.
QByteArray BIFFStringBody(const QByteArray& ansiText);
QByteArray WideToUTF16Bytes(const QString& text);
QByteArray AnsiToUTF16Bytes(const QByteArray& ansiText);
QString UTF16BytesToWide(const QByteArray& bytes);

// Colours: a TColor is a Windows colour value 00BBGGRR.
using TColor = int32_t;
// Palette numbers 1..58: the 56 colours of the default BIFF8 palette, then
// the window text and window background colours (held as black).
constexpr int PaletteSize = 58;
TColor PaletteColor(int number);
int NearestPaletteColor(TColor color);
int PaletteToBIFFColor(int number);

// Units that depend on the screen's vertical resolution. The resolution is
// 96 dpi unless a caller (or a test) sets another one.
struct XlsScreenMetrics {
    int Dpi = 96;
    int CharWidth = 7;         // pixels per character
    double PointsPerPixel = 0.75;
    int DefaultColWidth = 64;  // pixels
    int DefaultRowHeight = 17; // pixels
};
const XlsScreenMetrics& XlsScreen();
void SetXlsScreenDpi(int dpi);

double PixelsToChars(int pixels);
int CharsToWidthUnits(double chars);
double PixelsToPoints(int pixels);

// Rounding to the nearest whole number with halves to even.
int64_t RoundHalfEven(double value);
