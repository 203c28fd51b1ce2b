/*
 * Holds the common parts of the .xls writer: errors, hashed tables, string bytes, palette colours
 * and size units. The tables build on each other: TVirtualDataTable counts references to the
 * records of a THashedStringList, whose hash table files only positions and asks a callback for
 * the text at each. An item must therefore be in its list before its position is filed. The size
 * conversions read one shared set of screen metrics, so their results follow the last
 * SetXlsScreenDpi call.
 */
#include "XLSUtils.h"

#include "Ansi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The position in this list is the error code, so a new message belongs at the end. Codes 2, 9 and
// 11 take an argument.
const char* const messages[] = {
    "",
    "Buffer size is too small",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type",
    "Invalid cell property value",
    "Invalid row or column number",
    "Invalid or duplicated sheet name",
    "Sheet name must have a length 1..255",
    "Invalid formula",
    "Invalid function in formula: %s",
    "String constants in formula must have a length 0..255",
    "Invalid range name: %s",
    "There are no sheets in the workbook",
    "Formula not recognized",
    "Reading of password-protected workbooks not supported",
};

// Each entry is the effect of one byte on the CRC, worked out bit by bit: 128 is shifted down to 1
// in seven steps, and the eighth gives EDB88320.
std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The default BIFF8 palette (colour indexes 8 to 63) as RGB.
constexpr uint32_t paletteRgb[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

XlsScreenMetrics& metrics()
{
    static XlsScreenMetrics m;
    return m;
}

} // namespace

EXLSError::EXLSError(uint8_t code) : Exception(messageOf(code)), Code(code) {}

// The argument is dropped without notice when the code's message has no "%s".
EXLSError::EXLSError(uint8_t code, const QString& argument)
    : Exception(messageOf(code).replace(QStringLiteral("%s"), argument)), Code(code)
{
}

QString EXLSError::messageOf(uint8_t code)
{
    if (code >= std::size(messages))
        return {};
    return QString::fromLatin1(messages[code]);
}

namespace xls {

uint32_t crcHash(const QByteArray& key)
{
    static const auto table = makeCrcTable();
    uint32_t crc = 0x0FFFFFFFu;
    // The length wraps at 65536: a key of 65537 bytes is hashed by its first byte alone. Lookup
    // still compares whole keys, so this costs speed but not correctness.
    const qsizetype n = key.size() % 65536;
    const auto* p = reinterpret_cast<const unsigned char*>(key.constData());
    for (qsizetype i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t bucketOf(HashKind kind, const QByteArray& key, uint32_t buckets)
{
    // Taking the remainder at each step keeps the sum small and gives the same bucket as one at
    // the end: "AB" in 16 buckets goes 65 to 1, then 67 to 3. Both other kinds use the CRC.
    if (kind == HashKind::Additive) {
        uint32_t sum = 0;
        for (char c : key)
            sum = (sum + static_cast<unsigned char>(c)) % buckets;
        return sum;
    }
    return crcHash(key) % buckets;
}

} // namespace xls

TCustomHashTable::TCustomHashTable(int buckets, TKeyCallback key, xls::HashKind kind)
    : kind_(kind), key_(std::move(key))
{
    // The cut to 16 bits comes before the test, so 65536 is refused like 0, and 65537 makes a
    // single bucket.
    const uint16_t used = uint16_t(buckets);
    if (used == 0)
        throw Exception(QStringLiteral("Bad hash table size !"));
    buckets_.resize(used);
}

TCustomHashTable::~TCustomHashTable() = default;

size_t TCustomHashTable::bucketIndex(const QByteArray& key) const
{
    return xls::bucketOf(kind_, key, uint32_t(buckets_.size()));
}

bool TCustomHashTable::Lookup(const QByteArray& key, THashItem& item) const
{
    // A bucket can hold items with other keys, so each key is compared in full. Items stay in
    // order of addition, which makes the first one added win among equal keys.
    if (const auto& bucket = buckets_[bucketIndex(key)])
        for (THashItem candidate : *bucket)
            if (GetKey(candidate) == key) {
                item = candidate;
                return true;
            }
    item = 0;
    return false;
}

THashItem TCustomHashTable::Find(const QByteArray& key)
{
    THashItem item = 0;
    found_ = Lookup(key, item);
    return item;
}

QByteArray TCustomHashTable::GetKey(THashItem item) const { return key_ ? key_(item) : QByteArray(); }

// Duplicates are not checked for. GetKey must already work for the item here.
void TCustomHashTable::Add(THashItem item)
{
    auto& bucket = buckets_[bucketIndex(GetKey(item))];
    if (!bucket)
        bucket = std::make_unique<std::vector<THashItem>>();
    bucket->push_back(item);
}

// The item's key must still be the one it was added under, or the wrong bucket is searched. One
// occurrence is erased and the others keep their order.
void TCustomHashTable::Remove(THashItem item)
{
    if (const auto& bucket = buckets_[bucketIndex(GetKey(item))]) {
        const auto it = std::find(bucket->begin(), bucket->end(), item);
        if (it != bucket->end())
            bucket->erase(it);
    }
}

// The callback reads members that are not yet constructed at this point, which works because the
// base constructor only stores it.
THashedList::THashedList(int buckets, TKeyCallback itemKey, xls::HashKind kind)
    : THashTable(buckets, [this](THashItem position) { return itemKey_(items_[size_t(position)]); }, kind),
      itemKey_(std::move(itemKey))
{
}

void THashedList::Add(THashItem item)
{
    // The item goes in first, since filing the position makes the callback read items_ at that
    // position.
    items_.push_back(item);
    THashTable::Add(THashItem(items_.size() - 1));
}

THashItem THashedList::Find(const QByteArray& key)
{
    const THashItem position = THashTable::Find(key);
    // Position 0 is a real position, so Found() decides and not the value.
    return Found() ? items_[size_t(position)] : 0;
}

int THashedList::IndexOf(const QByteArray& key)
{
    const THashItem position = THashTable::Find(key);
    return Found() ? int(position) : -1;
}

THashItem THashedList::Items(int position) const
{
    if (position < 0 || size_t(position) >= items_.size())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(position));
    return items_[size_t(position)];
}

THashedStringList::THashedStringList(int buckets, xls::HashKind kind)
    : table_(buckets, [this](THashItem position) { return items_[size_t(position)]; }, kind)
{
}

int THashedStringList::Add(const QByteArray& text)
{
    items_.push_back(text);
    const int position = int(items_.size()) - 1;
    table_.Add(position);
    return position;
}

int THashedStringList::IndexOf(const QByteArray& text) const
{
    THashItem position = 0;
    // Lookup rather than Find keeps this const and leaves the table's Found state alone.
    return table_.Lookup(text, position) ? int(position) : -1;
}

// The reference points into the list, so a later Add can invalidate it.
const QByteArray& THashedStringList::Strings(int position) const
{
    if (position < 0 || size_t(position) >= items_.size())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(position));
    return items_[size_t(position)];
}

int THashedStringList::AddOrFind(const QByteArray& text, bool* added)
{
    int position = IndexOf(text);
    if (added)
        *added = position < 0;
    if (position < 0)
        position = Add(text);
    return position;
}

TVirtualDataTable::TVirtualDataTable() : list_(1024, xls::HashKind::Crc) {}

int TVirtualDataTable::Add(const QByteArray& record)
{
    bool added = false;
    const int position = list_.AddOrFind(record, &added);
    // counts_ runs parallel to the list: a new record gets its counter at the same position, and
    // the line below brings it to 1.
    if (added)
        counts_.push_back(0);
    ++counts_[size_t(position)];
    return position;
}

// Moves one reference from the old record to the new one. With A held once, replacing A by B
// leaves A at 0 and B at 1 more than before. Equal records that are present keep their count, and
// an unknown old record makes this a plain Add.
int TVirtualDataTable::Replace(const QByteArray& oldRecord, const QByteArray& newRecord)
{
    const int old = list_.IndexOf(oldRecord);
    if (oldRecord == newRecord && old >= 0)
        return old;
    if (old >= 0)
        Release(old);
    return Add(newRecord);
}

// The count stops at 0 and a bad position is ignored. A record at 0 keeps its position and is
// found again by the next Add of the same bytes.
void TVirtualDataTable::Release(int position)
{
    if (position >= 0 && size_t(position) < counts_.size() && counts_[size_t(position)] > 0)
        --counts_[size_t(position)];
}

void TVirtualDataTable::AddRef(int position)
{
    if (position >= 0 && size_t(position) < counts_.size())
        ++counts_[size_t(position)];
}

QByteArray BIFFStringBody(const QByteArray& ansiText)
{
    const QString wide = plat::ansi::decode(ansiText);
    bool narrow = true;
    for (QChar c : wide)
        if (c.unicode() > 0xFF) {
            narrow = false;
            break;
        }
    // The decoded text only decides the form; the narrow body holds the ANSI bytes as given. "A"
    // becomes 00 41.
    if (narrow)
        return QByteArray(1, '\0') + ansiText;
    return QByteArray(1, '\1') + WideToUTF16Bytes(wide);
}

QByteArray WideToUTF16Bytes(const QString& text)
{
    // The buffer starts uninitialized, so the loop has to fill both bytes of each unit. A
    // character above U+FFFF is two units and takes 4 bytes.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *p++ = char(u & 0xFF);
        *p++ = char(u >> 8);
    }
    return out;
}

QByteArray AnsiToUTF16Bytes(const QByteArray& ansiText)
{
    return WideToUTF16Bytes(plat::ansi::decode(ansiText));
}

QString UTF16BytesToWide(const QByteArray& bytes)
{
    // An odd last byte is dropped.
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

TColor PaletteColor(int number)
{
    if (number < 1 || number > 56)
        return 0; // the two system colours count as black
    // Red and blue change places: number 3 is FF0000 in the table and 0000FF as a TColor.
    const int32_t rgb = int32_t(paletteRgb[number - 1]);
    // RGB to the Windows order 00BBGGRR.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

int NearestPaletteColor(TColor color)
{
    const int r = int(color & 0xFF), g = int(color >> 8 & 0xFF), b = int(color >> 16 & 0xFF);
    int best = 1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int n = 1; n <= PaletteSize; ++n) {
        const TColor p = PaletteColor(n);
        const int dr = r - int(p & 0xFF), dg = g - int(p >> 8 & 0xFF), db = b - int(p >> 16 & 0xFF);
        // Distances are compared as whole numbers, and only a smaller one replaces the best. Near
        // ties thus go to the lower number, and so do repeated colours: 000080 in the table is
        // both 11 and 25, and 11 is returned. Numbers 57 and 58 never win, being black like number
        // 1.
        const int64_t distance = std::llround(std::sqrt(double(dr * dr + dg * dg + db * db)));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = n;
        }
    }
    return best;
}

int PaletteToBIFFColor(int number)
{
    // 1 to 56 become the colour indexes 8 to 63, and 57 and 58 become 64 and 65.
    return (number & 0x7F) + 7;
}

const XlsScreenMetrics& XlsScreen()
{
    return metrics();
}

void SetXlsScreenDpi(int dpi)
{
    XlsScreenMetrics& m = metrics();
    m.Dpi = dpi;
    // Any resolution other than 96 gets the same second set of values.
    const bool standard = dpi == 96;
    m.CharWidth = standard ? 7 : 9;
    m.PointsPerPixel = standard ? 0.75 : 0.6;
    m.DefaultColWidth = standard ? 64 : 80;
    m.DefaultRowHeight = standard ? 17 : 22;
}

double PixelsToChars(int pixels)
{
    // 5 pixels of the width are not counted as characters: 64 pixels at 7 per character give 59 /
    // 7, about 8.43. Below 5 pixels the result is negative.
    return double(pixels - 5) / XlsScreen().CharWidth;
}

int CharsToWidthUnits(double chars)
{
    const double k = XlsScreen().CharWidth;
    // Adds the 5 pixels again and counts in 1/256 of a character: 59 / 7 characters are 64 pixels,
    // and 64 / 7 * 256 rounds to 2341.
    return int(RoundHalfEven((k * chars + 5) / k * 256));
}

double PixelsToPoints(int pixels)
{
    return pixels * XlsScreen().PointsPerPixel;
}

// 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
int64_t RoundHalfEven(double value)
{
    return int64_t(std::nearbyint(value)); // the default rounding mode is to nearest, ties to even
}
