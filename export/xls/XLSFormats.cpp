#include "XLSFormats.h"

#include "CompiledDateFormat.h"
#include "FormatSettings.h"
#include "XLSStyleText.h"
#include "XLSWorkbook.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

QString& defaultFontName()
{
    static QString name = QStringLiteral("Arial");
    return name;
}

// Metrics of one font, with the advance of each character looked up once.
struct FontMetricsCache {
    explicit FontMetricsCache(const QFont& font) : metrics(font), height(metrics.height()) {}
    QFontMetrics metrics;
    int height;
    // By the high byte of the character, pages of 256 advances, -1 while
    // not looked up: a text touches few of them.
    std::array<std::unique_ptr<std::array<int, 256>>, 256> advances;

    int advance(QChar c)
    {
        std::unique_ptr<std::array<int, 256>>& page = advances[c.unicode() >> 8];
        if (!page) {
            page = std::make_unique<std::array<int, 256>>();
            page->fill(-1);
        }
        int& a = (*page)[c.unicode() & 0xFF];
        if (a < 0)
            a = metrics.horizontalAdvance(c);
        return a;
    }

    int maxAdvance(QStringView chars)
    {
        int widest = 0;
        for (QChar c : chars) {
            if (c.isSurrogate())
                return -1;
            widest = std::max(widest, advance(c));
        }
        return widest;
    }

    // The advances added up, as width adds them; -1 for a text with a
    // character outside the basic plane, which is measured whole.
    int64_t advanceSum(QStringView text)
    {
        int64_t total = 0;
        for (QChar c : text) {
            if (c.isSurrogate())
                return -1;
            total += advance(c);
        }
        return total;
    }

    int width(const QString& text)
    {
        const int64_t sum = advanceSum(text);
        return sum < 0 ? metrics.horizontalAdvance(text) : int(sum);
    }
};

// Qt's font metrics at the workbook's screen resolution, in place of the
// screen device context the widths were first measured on. Without a GUI
// application there are no fonts: the character width of the screen units
// stands in. Like the workbook model, it is used by one thread at a time.
class QtTextMeasurer : public TXlsTextMeasurer {
public:
    QSize measure(const QString& text, const TFontRecord& font) override
    {
        if (!qGuiApp)
            return QSize(int(text.size()) * XlsScreen().CharWidth, pixelSizeOf(font) * 115 / 100);
        FontMetricsCache* metrics = metricsFor(font);
        return QSize(metrics->width(text), metrics->height);
    }

    int maxAdvance(QStringView chars, const TFontRecord& font) override
    {
        return qGuiApp ? metricsFor(font)->maxAdvance(chars) : XlsScreen().CharWidth;
    }

    int64_t widthBound(QStringView text, const TFontRecord& font) override
    {
        return qGuiApp ? metricsFor(font)->advanceSum(text) : int64_t(text.size()) * XlsScreen().CharWidth;
    }

private:
    static int pixelSizeOf(const TFontRecord& font)
    {
        return std::max(1, int(std::lround(font.Size * XlsScreen().Dpi / 72.0)));
    }

    FontMetricsCache* metricsFor(const TFontRecord& font)
    {
        const int dpi = XlsScreen().Dpi;
        FontMetricsCache* metrics = nullptr;
        if (last_ < fonts_.size() && fonts_[last_].dpi == dpi && fonts_[last_].font == font) {
            metrics = fonts_[last_].metrics.get();
        } else {
            for (size_t i = 0; i < fonts_.size() && !metrics; ++i)
                if (fonts_[i].dpi == dpi && fonts_[i].font == font) {
                    metrics = fonts_[i].metrics.get();
                    last_ = i;
                }
        }
        if (!metrics) {
            QFont f(font.name().left(31));
            f.setPixelSize(pixelSizeOf(font));
            f.setBold(font.Bold != 0);
            f.setItalic(font.Italic != 0);
            f.setUnderline(font.Underline != 0);
            f.setStrikeOut(font.StrikeOut != 0);
            f.setKerning(false);
            fonts_.push_back({font, dpi, std::make_unique<FontMetricsCache>(f)});
            last_ = fonts_.size() - 1;
            metrics = fonts_.back().metrics.get();
        }
        return metrics;
    }

    struct Entry {
        TFontRecord font;
        int dpi;
        std::unique_ptr<FontMetricsCache> metrics;
    };
    // A workbook has a handful of fonts: a list, with the last one used
    // tried first.
    std::vector<Entry> fonts_;
    size_t last_ = 0;
};

std::shared_ptr<TXlsTextMeasurer>& measurerSlot()
{
    static std::shared_ptr<TXlsTextMeasurer> slot = std::make_shared<QtTextMeasurer>();
    return slot;
}

void put16(char*& p, uint16_t v)
{
    *p++ = char(v & 0xFF);
    *p++ = char(v >> 8);
}

uint16_t get16(const char*& p)
{
    const uint16_t v = uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
    p += 2;
    return v;
}

constexpr int xfBytes = 2 + 2 + 9 + 4 + 4 + 1;
constexpr int fontBytes = 7 + 2 + 2 * FontNameUnits;

} // namespace

QString DefaultFontName()
{
    return defaultFontName();
}

void SetDefaultFontName(const QString& name)
{
    defaultFontName() = name;
}

std::shared_ptr<TXlsTextMeasurer> XlsTextMeasurer()
{
    return measurerSlot();
}

void SetXlsTextMeasurer(std::shared_ptr<TXlsTextMeasurer> measurer)
{
    measurerSlot() = measurer ? std::move(measurer) : std::make_shared<QtTextMeasurer>();
}

// --- records ---------------------------------------------------------------

QByteArray TXFRecord::bytes() const
{
    QByteArray out(xfBytes, Qt::Uninitialized);
    char* p = out.data();
    put16(p, FontIndex);
    put16(p, FormatIndex);
    for (uint8_t v : {HorzAlign, VertAlign, Rotation, WrapText, FillPattern, PatternColorIndex,
                      FillColorIndex, MergeCell, Indent})
        *p++ = char(v);
    for (uint8_t v : BorderColorIndex)
        *p++ = char(v);
    for (uint8_t v : BorderStyle)
        *p++ = char(v);
    *p++ = char(IsStyle);
    return out;
}

TXFRecord TXFRecord::fromBytes(const QByteArray& bytes)
{
    TXFRecord r;
    if (bytes.size() != xfBytes)
        return r;
    const char* p = bytes.constData();
    r.FontIndex = get16(p);
    r.FormatIndex = get16(p);
    for (uint8_t* v : {&r.HorzAlign, &r.VertAlign, &r.Rotation, &r.WrapText, &r.FillPattern,
                       &r.PatternColorIndex, &r.FillColorIndex, &r.MergeCell, &r.Indent})
        *v = uint8_t(*p++);
    for (uint8_t& v : r.BorderColorIndex)
        v = uint8_t(*p++);
    for (uint8_t& v : r.BorderStyle)
        v = uint8_t(*p++);
    r.IsStyle = uint8_t(*p++);
    return r;
}

TFontRecord::TFontRecord()
{
    setName(DefaultFontName());
}

QString TFontRecord::name() const
{
    size_t n = 0;
    while (n < Name.size() && Name[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar*>(Name.data()), qsizetype(n));
}

void TFontRecord::setName(const QString& name)
{
    Name.fill(0);
    const qsizetype n = std::min<qsizetype>(name.size(), FontNameUnits - 1);
    for (qsizetype i = 0; i < n; ++i)
        Name[size_t(i)] = name.at(i).unicode();
}

QByteArray TFontRecord::bytes() const
{
    QByteArray out(fontBytes, Qt::Uninitialized);
    char* p = out.data();
    for (uint8_t v : {Bold, Italic, Underline, StrikeOut, UnderlineStyle, Script, ColorIndex})
        *p++ = char(v);
    put16(p, Size);
    for (char16_t u : Name)
        put16(p, u);
    return out;
}

TFontRecord TFontRecord::fromBytes(const QByteArray& bytes)
{
    TFontRecord r;
    if (bytes.size() != fontBytes)
        return r;
    const char* p = bytes.constData();
    for (uint8_t* v : {&r.Bold, &r.Italic, &r.Underline, &r.StrikeOut, &r.UnderlineStyle, &r.Script,
                       &r.ColorIndex})
        *v = uint8_t(*p++);
    r.Size = get16(p);
    for (char16_t& u : r.Name)
        u = get16(p);
    return r;
}

// --- tables ----------------------------------------------------------------

int TVirtualFontTable::Add(const TFontRecord& font)
{
    const int before = Count();
    const int index = data_.Add(font.bytes());
    if (Count() > before)
        decoded_.push_back(font);
    return index;
}

int TVirtualFontTable::MaxAdvance(QStringView chars, int fontIndex) const
{
    return measurerSlot()->maxAdvance(chars, Record(fontIndex));
}

int64_t TVirtualFontTable::WidthBound(QStringView text, int fontIndex) const
{
    return measurerSlot()->widthBound(text, Record(fontIndex));
}

QSize TVirtualFontTable::TextExtent(const QString& text, int fontIndex) const
{
    if (text.isEmpty())
        return QSize(0, 0);
    return measurerSlot()->measure(text, Record(fontIndex));
}

uint32_t TXLSTables::nameNumber(const QString& name)
{
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name)
            return uint32_t(i);
    Names.push_back(name);
    return uint32_t(Names.size() - 1);
}

// --- item properties -------------------------------------------------------

namespace {

bool isFontSlot(XlsProp slot)
{
    return slot >= XlsProp::FontBold;
}

// Writes a cell format field; false when it already held the value (slots
// with an early-out only).
bool writeXF(TXFRecord& r, const TXlsPropChange& c)
{
    const auto set8 = [](uint8_t& field, uint32_t v) {
        if (field == uint8_t(v))
            return false;
        field = uint8_t(v);
        return true;
    };
    const auto sides = [&](auto&& write) {
        if (c.Side >= 4) {
            for (int s = 0; s < 4; ++s)
                write(s);
        } else {
            write(c.Side);
        }
    };
    switch (c.Slot) {
    case XlsProp::FillColorIndex: return set8(r.FillColorIndex, c.Value);
    case XlsProp::PatternColorIndex: return set8(r.PatternColorIndex, c.Value);
    case XlsProp::FillPattern: return set8(r.FillPattern, c.Value);
    case XlsProp::HorzAlign: return set8(r.HorzAlign, c.Value);
    case XlsProp::VertAlign: return set8(r.VertAlign, c.Value);
    case XlsProp::MergeCell: return set8(r.MergeCell, c.Value ? 1 : 0);
    case XlsProp::WrapText: return set8(r.WrapText, c.Value ? 1 : 0);
    case XlsProp::Rotation: return set8(r.Rotation, c.Value);
    case XlsProp::Indent: return set8(r.Indent, std::min<uint32_t>(c.Value, 15));
    case XlsProp::BorderColorIndex:
        sides([&](int s) { r.BorderColorIndex[size_t(s)] = uint8_t(c.Value); });
        return true;
    case XlsProp::BorderStyle:
        sides([&](int s) { r.BorderStyle[size_t(s)] = uint8_t(c.Value); });
        return true;
    case XlsProp::FormatIndex:
        if (r.FormatIndex == uint16_t(c.Value))
            return false;
        r.FormatIndex = uint16_t(c.Value);
        return true;
    default: return false;
    }
}

bool writeFont(TFontRecord& f, const TXlsPropChange& c)
{
    const auto set8 = [](uint8_t& field, uint32_t v) {
        if (field == uint8_t(v))
            return false;
        field = uint8_t(v);
        return true;
    };
    switch (c.Slot) {
    case XlsProp::FontBold: return set8(f.Bold, c.Value ? 1 : 0);
    case XlsProp::FontItalic: return set8(f.Italic, c.Value ? 1 : 0);
    case XlsProp::FontUnderline: return set8(f.Underline, c.Value ? 1 : 0);
    case XlsProp::FontStrikeOut: return set8(f.StrikeOut, c.Value ? 1 : 0);
    case XlsProp::FontUnderlineStyle: return set8(f.UnderlineStyle, c.Value);
    case XlsProp::FontScript: return set8(f.Script, c.Value);
    case XlsProp::FontColorIndex: return set8(f.ColorIndex, c.Value);
    case XlsProp::FontSize:
        if (f.Size == uint16_t(c.Value))
            return false;
        f.Size = uint16_t(c.Value);
        return true;
    case XlsProp::FontName: {
        TFontRecord probe = f;
        probe.setName(c.Name);
        if (probe.Name == f.Name)
            return false;
        f.Name = probe.Name;
        return true;
    }
    default: return false;
    }
}

// Whether a changed cell format property tells the container.
bool notifiesWhenChanged(const TXlsPropChange& c)
{
    switch (c.Slot) {
    case XlsProp::FillColorIndex: return c.Value != AutoBackground;
    case XlsProp::PatternColorIndex: return c.Value != AutoForeground;
    case XlsProp::FillPattern:
    case XlsProp::HorzAlign:
    case XlsProp::VertAlign:
    case XlsProp::MergeCell:
    case XlsProp::WrapText:
    case XlsProp::Rotation:
    case XlsProp::Indent: return c.Value != 0;
    default: return true;
    }
}

// The colour slots go through the palette.
TXlsPropChange resolved(const TXlsPropChange& c)
{
    TXlsPropChange r = c;
    switch (c.Slot) {
    case XlsProp::FillColor: r.Slot = XlsProp::FillColorIndex; break;
    case XlsProp::PatternColor: r.Slot = XlsProp::PatternColorIndex; break;
    case XlsProp::BorderColor: r.Slot = XlsProp::BorderColorIndex; break;
    case XlsProp::FontColor: r.Slot = XlsProp::FontColorIndex; break;
    default: return r;
    }
    r.Value = uint32_t(NearestPaletteColor(TColor(c.Value)));
    return r;
}

} // namespace

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems* owner) : owner_(owner)
{
    Tables().XFs.AddRef(TVirtualXFTable::DefaultXF);
}

TXLSTables& TCustomXLSItem::Tables() const
{
    return owner_->Tables();
}

const TXFRecord& TCustomXLSItem::XFRecord() const
{
    return Tables().XFs.Record(xf_);
}

const TFontRecord& TCustomXLSItem::FontRecord() const
{
    return Tables().Fonts.Record(XFRecord().FontIndex);
}

uint8_t TCustomXLSItem::BorderColorIndex(uint8_t side) const
{
    return side < 4 ? XFRecord().BorderColorIndex[side] : AutoBackground;
}

uint8_t TCustomXLSItem::BorderStyle(uint8_t side) const
{
    return side < 4 ? XFRecord().BorderStyle[side] : 0;
}

void TCustomXLSItem::notify()
{
    owner_->Notify(this);
}

void TCustomXLSItem::resetFormat()
{
    TXLSTables& t = Tables();
    t.XFs.Release(xf_);
    xf_ = TVirtualXFTable::DefaultXF;
    t.XFs.AddRef(xf_);
}

void TCustomXLSItem::SetFontIndex(uint16_t index)
{
    TVirtualXFTable& xfs = Tables().XFs;
    TXFRecord& r = xfs.Load(xf_);
    r.FontIndex = index;
    xf_ = xfs.Store();
    if (index != 0)
        notify();
}

int TXLSTables::Transition(int xf, const TXlsPropChange& change)
{
    const TXlsPropChange c = resolved(change);
    const uint32_t value = c.Slot == XlsProp::FontName ? nameNumber(c.Name) : c.Value;
    const uint64_t key = uint64_t(uint32_t(xf)) << 40 | uint64_t(uint8_t(c.Slot)) << 35 |
                         uint64_t(c.Side & 7) << 32 | value;
    if (const auto it = Transitions.find(key); it != Transitions.end())
        return it->second;
    int next = xf;
    bool stored = false;
    if (isFontSlot(c.Slot)) {
        TFontRecord& font = Fonts.Load(XFs.Record(xf).FontIndex);
        if (writeFont(font, c)) {
            const int fontIndex = Fonts.Store();
            TXFRecord& r = XFs.Load(xf);
            r.FontIndex = uint16_t(fontIndex);
            next = XFs.Store();
            stored = true;
        }
    } else {
        TXFRecord& r = XFs.Load(xf);
        if (writeXF(r, c)) {
            next = XFs.Store();
            stored = true;
        }
    }
    if (stored) {
        // Storing moved one user to the new record: the callers count
        // their own users.
        XFs.Release(next);
        XFs.AddRef(xf);
    }
    Transitions.emplace(key, next);
    return next;
}

bool TCustomXLSItem::applyHere(const TXlsPropChange& change)
{
    const TXlsPropChange c = resolved(change);
    TXLSTables& t = Tables();
    const bool always = c.Slot == XlsProp::BorderColorIndex || c.Slot == XlsProp::BorderStyle ||
                        change.Slot == XlsProp::FontColor;
    const int next = t.Transition(xf_, c);
    const bool changed = next != xf_;
    if (changed) {
        t.XFs.Release(xf_);
        t.XFs.AddRef(next);
    }
    xf_ = next;
    if (always || (changed && (isFontSlot(c.Slot) || notifiesWhenChanged(c))))
        notify();
    return changed;
}

void TCustomXLSItem::apply(const TXlsPropChange& change)
{
    applyHere(change);
}

void TCustomRowCol::apply(const TXlsPropChange& change)
{
    applyHere(change);
    if (change.Slot == XlsProp::MergeCell)
        return;
    TCells& cells = owner_->Sheet()->Cells;
    const bool column = dynamic_cast<TColumn*>(this) != nullptr;
    const std::vector<int>& line = column ? cells.InColumn(index_) : cells.InRow(index_);
    for (const int position : line)
        cells.ByIndex(position)->apply(change);
    if (column)
        owner_->Sheet()->Stream.Apply(change, 0, 65535, index_, index_);
    else
        owner_->Sheet()->Stream.Apply(change, index_, index_, 0, 255);
}

TCustomRowCol::TCustomRowCol(TCustomXLSItems* owner, uint16_t index, int sizePixels)
    : TCustomXLSItem(owner), index_(index), sizePixels_(sizePixels), size_(0)
{
}

TColumn::TColumn(TCustomXLSItems* owner, uint16_t index)
    : TCustomRowCol(owner, index, XlsScreen().DefaultColWidth)
{
    size_ = PixelsToChars(sizePixels_);
}

void TColumn::SetWidth(int pixels)
{
    if (pixels == sizePixels_)
        return;
    sizePixels_ = pixels;
    size_ = PixelsToChars(pixels);
    CustomWidth = true;
    CustomHeight = true;
    notify();
}

TRow::TRow(TCustomXLSItems* owner, uint16_t index)
    : TCustomRowCol(owner, index, XlsScreen().DefaultRowHeight)
{
    size_ = PixelsToPoints(sizePixels_);
}

// --- inheriting at creation ------------------------------------------------

void TCells::inherit(TCell* cell)
{
    TSheet* sheet = Sheet();
    const TRow* row = sheet->Rows.Find(cell->Row());
    const TColumn* col = sheet->Columns.Find(cell->Col());
    const int d = TVirtualXFTable::DefaultXF;
    const int r = row ? row->XF() : d;
    const int c = col ? col->XF() : d;
    if (r == d || c == d) {
        const int xf = r == d ? c : r;
        if (xf != cell->xf_) {
            Tables().XFs.Release(cell->xf_);
            cell->xf_ = xf;
            Tables().XFs.AddRef(xf);
        }
        return;
    }
    const TXFRecord& rr = row->XFRecord();
    const TXFRecord& cr = col->XFRecord();
    const TFontRecord& rf = row->FontRecord();
    const TFontRecord& cf = col->FontRecord();
    const auto pick = [](uint32_t rowValue, uint32_t colValue, uint32_t none) {
        return rowValue != none ? rowValue : colValue;
    };
    Updating = true;
    for (uint8_t s = 0; s < 4; ++s) {
        cell->apply({XlsProp::BorderColorIndex, s, pick(rr.BorderColorIndex[s], cr.BorderColorIndex[s], AutoBackground)});
        cell->apply({XlsProp::BorderStyle, s, pick(rr.BorderStyle[s], cr.BorderStyle[s], 0)});
    }
    cell->apply({XlsProp::FillColorIndex, 0, pick(rr.FillColorIndex, cr.FillColorIndex, AutoBackground)});
    cell->apply({XlsProp::PatternColorIndex, 0, pick(rr.PatternColorIndex, cr.PatternColorIndex, AutoForeground)});
    cell->apply({XlsProp::FillPattern, 0, pick(rr.FillPattern, cr.FillPattern, 0)});
    cell->apply({XlsProp::FormatIndex, 0, pick(rr.FormatIndex, cr.FormatIndex, 0)});
    cell->apply({XlsProp::HorzAlign, 0, pick(rr.HorzAlign, cr.HorzAlign, 0)});
    cell->apply({XlsProp::VertAlign, 0, pick(rr.VertAlign, cr.VertAlign, 0)});
    cell->apply({XlsProp::Rotation, 0, pick(rr.Rotation, cr.Rotation, 0)});
    cell->apply({XlsProp::Indent, 0, pick(rr.Indent, cr.Indent, 0)});
    cell->apply({XlsProp::FontUnderlineStyle, 0, pick(rf.UnderlineStyle, cf.UnderlineStyle, 0)});
    cell->apply({XlsProp::FontScript, 0, pick(rf.Script, cf.Script, 0)});
    cell->apply({XlsProp::FontName, 0, 0, rf.name() != QLatin1String("Arial") ? rf.name() : cf.name()});
    cell->apply({XlsProp::FontColorIndex, 0, pick(rf.ColorIndex, cf.ColorIndex, AutoForeground)});
    cell->apply({XlsProp::FontSize, 0, pick(rf.Size, cf.Size, 10)});
    cell->apply({XlsProp::WrapText, 0, uint32_t(rr.WrapText || cr.WrapText)});
    cell->apply({XlsProp::FontBold, 0, uint32_t(rf.Bold || cf.Bold)});
    cell->apply({XlsProp::FontItalic, 0, uint32_t(rf.Italic || cf.Italic)});
    cell->apply({XlsProp::FontUnderline, 0, uint32_t(rf.Underline || cf.Underline)});
    cell->apply({XlsProp::FontStrikeOut, 0, uint32_t(rf.StrikeOut || cf.StrikeOut)});
    Updating = false;
}

// --- fitting widths --------------------------------------------------------

namespace {

// A number format as the fitting shows it: its first section without the
// padding and literal marks, and whether it is a percentage.
struct FitFormat {
    QString text;
    bool percent = false;
    // The format compiled for date cells, on the first date.
    std::optional<TCompiledDateFormat> date;
    // For a format of digit places, a decimal point and thousands
    // separators alone ("0", "0.00", "#,##0.000"): the places before the
    // point (-1 for any other format), the places after it, whether it has
    // the point and whether it separates thousands.
    int intPlaces = -1;
    int decimals = 0;
    bool point = false;
    bool thousands = false;
    // Half the last place shown: what rounding to the places can add.
    double halfUnit = 0.5;
};

void scanPlaces(FitFormat& f)
{
    int before = 0;
    for (QChar c : std::as_const(f.text)) {
        switch (c.unicode()) {
        case '0':
        case '#': (f.point ? f.decimals : before) += 1; break;
        case ',': f.thousands = true; break;
        case '.':
            if (f.point)
                return;
            f.point = true;
            break;
        default: return;
        }
    }
    if (!f.text.isEmpty())
        f.intPlaces = before;
    f.halfUnit = 0.5 * std::pow(10.0, -f.decimals);
}

// The characters of a number's text by kind, where the value tells them
// without its text being written: exactly for an integer shown whole and
// for a float in General, at the most for a format of digit places. False
// when only the text tells.
struct NumberShape {
    int digits = 0;
    int separators = 0; // of thousands
    bool point = false;
    bool sign = false;
    bool percent = false;
    // Whether these are the text's characters, not only the most it has.
    bool exact = false;
};

bool numberShape(const FitFormat& f, uint16_t kind, double number, NumberShape& shape)
{
    if (kind == varDate || kind == varBoolean || kind == varEmpty || !std::isfinite(number))
        return false;
    const double value = f.percent ? number * 100 : number;
    const double a = std::fabs(value);
    // Beyond the 15 digits a text keeps, the count of digits is left to
    // the text itself.
    if (a >= 1e15)
        return false;
    shape.percent = f.percent;
    const bool integer = kind == varSmallint || kind == varInteger || kind == varByte;
    if (integer && !f.text.contains(QLatin1Char('.'))) {
        // As displayText writes it: the whole number's digits.
        const int64_t whole = int64_t(value);
        shape.digits = 1;
        for (uint64_t u = whole < 0 ? 0 - uint64_t(whole) : uint64_t(whole); u >= 10; u /= 10)
            ++shape.digits;
        shape.sign = whole < 0;
        shape.exact = true;
        return true;
    }
    if (!integer && f.text.isEmpty()) {
        // General: the float text displayText writes, without an exponent.
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15).ptr;
        for (const char* p = digits; p < end; ++p) {
            if (*p >= '0' && *p <= '9')
                ++shape.digits;
            else if (*p == '.')
                shape.point = true;
            else if (*p == '-')
                shape.sign = true;
            else
                return false;
        }
        shape.exact = true;
        return true;
    }
    if (f.intPlaces < 0)
        return false;
    // The digits of the whole part (powers of ten are exact up to here),
    // and one more when rounding to the places shown, or to 15 significant
    // digits, can carry into it.
    int whole = 1;
    double power = 10;
    for (; a >= power; power *= 10)
        ++whole;
    if (a >= power * (1 - 1e-14) - f.halfUnit)
        ++whole;
    whole = std::max(whole, f.intPlaces);
    shape.digits = whole + f.decimals;
    shape.separators = f.thousands ? (whole - 1) / 3 : 0;
    shape.point = f.point;
    shape.sign = value < 0;
    return true;
}

FitFormat fitFormatOf(const QByteArray& formatText)
{
    FitFormat f;
    f.text = QString::fromLatin1(formatText);
    const qsizetype semicolon = f.text.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        f.text.truncate(semicolon);
    for (const char* cut : {"general", "_-", "_", "(", ")", "\\", "-*", "*"})
        f.text.remove(QLatin1String(cut), Qt::CaseInsensitive);
    if (f.text.endsWith(QLatin1Char('%'))) {
        f.text.chop(1);
        f.percent = true;
    }
    scanPlaces(f);
    return f;
}

// The text a number shows, as the fitting measures it.
QString displayText(uint16_t kind, double number, FitFormat& f)
{
    if (kind == varBoolean)
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (kind == varEmpty)
        return {};
    const QString& format = f.text;
    const double value = f.percent ? number * 100 : number;
    QString text;
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varByte:
        text = format.contains(QLatin1Char('.')) ? FormatFloat(format, value)
                                                 : QString::number(int64_t(value));
        break;
    case varDate:
        if (!f.date)
            f.date = TCompiledDateFormat::compile(format, FormatSettings());
        text = f.date->text(value);
        break;
    default:
        if (format.isEmpty() && std::isfinite(value)) {
            // General: the 15 significant digits of the float text, found
            // without the formatting machinery, which costs more than the
            // measuring itself on a large sheet.
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15).ptr;
            if (std::find(digits, end, 'e') == end) {
                text = QString::fromLatin1(digits, end - digits);
                text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
                break;
            }
        }
        text = FormatFloat(format, value);
        break;
    }
    if (f.percent)
        text += QLatin1Char('%');
    return text;
}

// The widest of, per font: any character below U+0100, a digit, the minus
// sign, the decimal point, the thousands separator, the percent sign.
enum { AnyLatin1, Digit, Minus, Point, Separator, Percent, Kinds };
constexpr int measuredFirst = 32;

// What fitting the streamed cells of one cell format needs, worked out on
// its first cell, and its bounds past the first few.
struct StreamFormat {
    TXFRecord xf;
    FitFormat* format = nullptr;
    // The cells seen before the bounds were worked out (only an unrotated
    // text is as wide as its characters add up to), and whether they are.
    int seen = 0;
    bool ready = false;
    // The widest characters by kind in the format's font; -1 when the
    // measurer cannot tell.
    std::array<int, Kinds> widest{};
    // The width bound of each character below U+0100 on its own, for a
    // text of them to be bounded without asking the measurer per text;
    // empty when the measurer cannot tell one of them.
    std::vector<int> latin1;
    // The most a number's text measures, by its whole digits and sign: -1
    // when the measurer cannot tell, -2 while not worked out.
    std::vector<int> numberBounds;
    // The width bound and length of each piece of the date format (the
    // width -1 when the measurer cannot tell); empty until the first date.
    std::vector<std::pair<int64_t, int>> datePieces;
    // The most a date before the year 10000 measures: -1 when the measurer
    // cannot tell, -2 while not worked out.
    int widestDate = -2;
};

// The first day of the year 10000, from which years have five digits.
constexpr double yearTenThousand = 2958466;

// The most the text of a date before the year 10000 measures in the
// format: per length of the text, the widest it can be, part by part (a
// digit at most the widest digit); -1 when the measurer cannot tell.
int widestDateOf(const StreamFormat& s, const TCompiledDateFormat& date)
{
    const std::vector<TCompiledDateFormat::PartRange> ranges = date.partRanges();
    const std::array<int, Kinds>& a = s.widest;
    const bool percent = s.format->percent;
    if (ranges.empty() || a[Digit] < 0 || (percent && a[Percent] < 0))
        return -1;
    // The widest text of each length so far, -1 for none.
    std::vector<int64_t> widest{0};
    const auto add = [&](const std::vector<std::pair<int64_t, int>>& choices) {
        std::vector<int64_t> next;
        for (size_t length = 0; length < widest.size(); ++length) {
            if (widest[length] < 0)
                continue;
            for (const auto& [width, more] : choices) {
                if (next.size() <= length + size_t(more))
                    next.resize(length + size_t(more) + 1, -1);
                next[length + size_t(more)] = std::max(next[length + size_t(more)], widest[length] + width);
            }
        }
        widest = std::move(next);
    };
    std::vector<std::pair<int64_t, int>> choices;
    for (const TCompiledDateFormat::PartRange& range : ranges) {
        choices.clear();
        for (int digits = range.minDigits; digits <= range.maxDigits && range.count == 0; ++digits)
            choices.emplace_back(int64_t(digits) * a[Digit], digits);
        for (int piece = range.first; piece < range.first + range.count; ++piece) {
            const auto [width, length] = s.datePieces.at(size_t(piece));
            if (width < 0)
                return -1;
            choices.emplace_back(width, length);
        }
        add(choices);
    }
    if (percent)
        add({{a[Percent], 1}});
    int most = 0;
    for (size_t length = 1; length < widest.size(); ++length)
        if (widest[length] >= 0)
            most = std::max(most, MaxPlainTextWidth(widest[length], double(widest[length]) / double(length)));
    return most;
}

} // namespace

void TColumns::AutoFit(int firstCol, int lastCol, int firstRow, int lastRow, int maxWidth)
{
    std::array<int, 256> current{};
    std::array<int, 256> needed{};
    for (int c = 0; c < 256; ++c) {
        const TColumn* col = Find(c);
        current[size_t(c)] = col ? col->SizePixels() : XlsScreen().DefaultColWidth;
    }
    const TCells& cells = Sheet()->Cells;
    TXLSTables& tables = Tables();
    const TFormatStrings& formats = Sheet()->Workbook()->FormatStrings;
    std::unordered_map<int, FitFormat> fitFormats;
    const auto measure = [&](int c, const TXFRecord& xf, const QString& text, const QByteArray& runs) {
        int w = MeasureStyledText(text, xf.Rotation, runs, tables.Fonts, xf.FontIndex);
        if ((xf.WrapText && current[size_t(c)] < w) || xf.MergeCell)
            w = 0;
        if (w > 0)
            needed[size_t(c)] = std::max(needed[size_t(c)], std::min(w, maxWidth));
    };
    const auto fitFormat = [&](const TXFRecord& xf) -> FitFormat& {
        auto f = fitFormats.find(xf.FormatIndex);
        if (f == fitFormats.end())
            f = fitFormats.emplace(xf.FormatIndex, fitFormatOf(formats.TextAt(xf.FormatIndex))).first;
        return f->second;
    };
    const auto isText = [](uint16_t kind) { return kind == varOleStr || kind == varString || kind == varUString; };
    const auto measureCell = [&](const TCell& cell) {
        const int c = cell.Col();
        if (c < firstCol || c > lastCol || cell.Row() < firstRow || cell.Row() > lastRow)
            return;
        const TXFRecord& xf = cell.XFRecord();
        const uint16_t kind = cell.ValueType();
        measure(c, xf, isText(kind) ? cell.Text() : displayText(kind, cell.Number(), fitFormat(xf)), cell.RichTextRuns());
    };
    if (firstCol == lastCol && firstCol >= 0 && firstCol < 256) {
        // One column: only its own cells, found through the column's list.
        for (const int position : cells.InColumn(firstCol))
            measureCell(*cells.ByIndex(position));
    } else {
        for (int i = 0; i < cells.Count(); ++i)
            measureCell(*cells.ByIndex(i));
    }
    // The streamed cells of a large sheet: a cell whose text cannot be
    // wider than the column's widest one so far is neither written nor
    // measured. A text whose characters lie below U+0100 is at most as
    // wide as that many of the widest of them; a number's text holds
    // digits, a sign, the separators and a percent sign; a date's the
    // digits and pieces its format shows for it; any other text is at most
    // as wide as its characters' bound from the measurer.
    const TCellStream& stream = Sheet()->Stream;
    const TBytePool& pool = Sheet()->Workbook()->SharedStrings;
    const TFormatSettings& settings = FormatSettings();
    QString latin1(0x100, Qt::Uninitialized);
    for (char16_t c = 0; c < 0x100; ++c)
        latin1[c] = QChar(c);
    const QString sets[Kinds] = {latin1, QStringLiteral("0123456789"), QStringLiteral("-"),
                                 QString(settings.DecimalSeparator), QString(settings.ThousandSeparator),
                                 QStringLiteral("%")};
    std::vector<std::unique_ptr<StreamFormat>> streamFormats(size_t(tables.XFs.Count()));
    const auto streamFormat = [&](int index) -> StreamFormat& {
        std::unique_ptr<StreamFormat>& s = streamFormats.at(size_t(index));
        if (!s) {
            s = std::make_unique<StreamFormat>();
            s->xf = tables.XFs.Record(index);
            s->format = &fitFormat(s->xf);
        }
        return *s;
    };
    // Whether the cells of the format are to be bounded: unrotated, and
    // past the first few, which are measured, so that the few cells of a
    // heading's font do not cost looking up the advances of its
    // characters.
    const auto bounding = [&](StreamFormat& s) {
        if (s.ready)
            return true;
        if (s.xf.Rotation != 0 || ++s.seen <= measuredFirst)
            return false;
        for (int k = 0; k < Kinds; ++k)
            s.widest[size_t(k)] = tables.Fonts.MaxAdvance(sets[k], s.xf.FontIndex);
        for (qsizetype c = 0; c < latin1.size(); ++c) {
            const int64_t bound = tables.Fonts.WidthBound(QStringView(latin1).sliced(c, 1), s.xf.FontIndex);
            if (bound < 0) {
                s.latin1.clear();
                break;
            }
            s.latin1.push_back(int(bound));
        }
        s.ready = true;
        return true;
    };
    const auto cannotWiden = [&](int c, int64_t width, double meanAdvance) {
        return MaxPlainTextWidth(width, meanAdvance) <= needed[size_t(c)];
    };
    TCompiledDateFormat::Shape dateShape;
    const auto dateCannotWiden = [&](int c, StreamFormat& s, double number) {
        FitFormat& f = *s.format;
        if (!f.date)
            f.date = TCompiledDateFormat::compile(f.text, FormatSettings());
        const std::array<int, Kinds>& a = s.widest;
        if (s.datePieces.empty())
            for (const QString& piece : f.date->Pieces())
                s.datePieces.emplace_back(tables.Fonts.WidthBound(piece, s.xf.FontIndex), int(piece.size()));
        const double value = f.percent ? number * 100 : number;
        // Once the column is as wide as the widest text of the format, no
        // date before the year 10000 needs its own.
        if (std::isfinite(value) && value < yearTenThousand) {
            if (s.widestDate == -2)
                s.widestDate = widestDateOf(s, *f.date);
            if (s.widestDate >= 0 && s.widestDate <= needed[size_t(c)])
                return true;
        }
        f.date->shapeOf(value, dateShape);
        if (a[Digit] < 0 || (dateShape.minus > 0 && a[Minus] < 0) || (f.percent && a[Percent] < 0))
            return false;
        int64_t width = int64_t(dateShape.digits) * a[Digit] + int64_t(dateShape.minus) * a[Minus] +
                        (f.percent ? a[Percent] : 0);
        int length = dateShape.digits + dateShape.minus + int(f.percent);
        for (const int piece : dateShape.pieces) {
            const auto [pieceWidth, pieceLength] = s.datePieces[size_t(piece)];
            if (pieceWidth < 0)
                return false;
            width += pieceWidth;
            length += pieceLength;
        }
        // An empty text measures nothing.
        return length == 0 || cannotWiden(c, width, double(width) / length);
    };
    const auto numberCannotWiden = [&](int c, StreamFormat& s, const NumberShape& shape) {
        // The shape of a format of places follows from its digits.
        const size_t key = ((size_t(shape.digits) * 2 + shape.exact) * 2 + shape.point) * 2 + shape.sign;
        if (key >= s.numberBounds.size())
            s.numberBounds.resize(key + 1, -2);
        int& bound = s.numberBounds[key];
        if (bound == -2) {
            const std::array<int, Kinds>& a = s.widest;
            bound = -1;
            if (*std::min_element(a.begin() + Digit, a.end()) >= 0) {
                const int64_t width = int64_t(shape.digits) * a[Digit] + int64_t(shape.separators) * a[Separator] +
                                      (shape.point ? a[Point] : 0) + (shape.sign ? a[Minus] : 0) +
                                      (shape.percent ? a[Percent] : 0);
                // With digits the widest, a text with a digit or a
                // separator less than the most is narrower on the average
                // too.
                const int others = std::max({a[Minus], a[Point], a[Separator], shape.percent ? a[Percent] : 0});
                const int length = shape.digits + shape.separators + int(shape.point) + int(shape.sign) +
                                   int(shape.percent);
                const double mean = a[Digit] >= others ? double(width) / std::max(1, length) : std::max(a[Digit], others);
                bound = MaxPlainTextWidth(width, mean);
            }
        }
        return bound >= 0 && bound <= needed[size_t(c)];
    };
    QString text;
    const auto fitText = [&](const TCellStream::Cell& cell) {
        StreamFormat& s = streamFormat(cell.XF);
        bool narrow = false;
        const int length = stream.TextLength(cell, narrow);
        // An empty text measures nothing.
        if (length == 0)
            return;
        const int c = cell.Col;
        const bool bounded = bounding(s);
        const int a = s.widest[AnyLatin1];
        if (bounded && narrow && a >= 0 && cannotWiden(c, int64_t(length) * a, a))
            return;
        stream.TextOf(cell, text);
        if (bounded) {
            int64_t width = 0;
            if (narrow && !s.latin1.empty()) {
                for (const QChar ch : std::as_const(text))
                    width += s.latin1[ch.unicode()];
            } else {
                width = tables.Fonts.WidthBound(text, s.xf.FontIndex);
            }
            if (width >= 0 && cannotWiden(c, width, double(width) / length))
                return;
        }
        measure(c, s.xf, text, {});
    };
    const auto fitValue = [&](const TCellStream::Cell& cell) {
        StreamFormat& s = streamFormat(cell.XF);
        const int c = cell.Col;
        if (bounding(s)) {
            if (cell.Kind == varDate) {
                if (dateCannotWiden(c, s, cell.Number))
                    return;
            } else if (NumberShape shape; numberShape(*s.format, cell.Kind, cell.Number, shape) &&
                                          numberCannotWiden(c, s, shape)) {
                return;
            }
        }
        measure(c, s.xf, displayText(cell.Kind, cell.Number, *s.format), {});
    };
    // A text cell's shared string lies somewhere in a large table. The
    // text cells go in batches: the strings of one batch are looked up
    // together, so that the fitting waits for them at once and not for
    // each in turn, and fetched while the batch before is fitted. The
    // order of the cells does not change the widths.
    constexpr size_t batch = 16;
    std::array<std::array<TCellStream::Cell, batch>, 2> batches;
    size_t filling = 0, filled = 0, waiting = 0;
    const auto nextBatch = [&] {
        for (size_t i = 0; i < filled; ++i)
            if (const int entry = batches[filling][i].Entry; entry >= 0)
                __builtin_prefetch(pool.data(entry));
        for (size_t i = 0; i < waiting; ++i)
            fitText(batches[1 - filling][i]);
        waiting = filled;
        filled = 0;
        filling = 1 - filling;
    };
    stream.ForEach([&](const TCellStream::Cell& cell) {
        const int c = cell.Col;
        if (c < firstCol || c > lastCol || cell.Row < firstRow || cell.Row > lastRow)
            return;
        if (!isText(cell.Kind)) {
            fitValue(cell);
            return;
        }
        batches[filling][filled++] = cell;
        if (filled == batch)
            nextBatch();
    });
    nextBatch();
    nextBatch();
    for (int c = std::max(firstCol, 0); c <= std::min(lastCol, 255); ++c)
        if (needed[size_t(c)] > 0)
            Column(c)->SetWidth(needed[size_t(c)]);
}
