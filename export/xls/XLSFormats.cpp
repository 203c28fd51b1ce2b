#include "XLSFormats.h"

#include "XLSWorkbook.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cmath>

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
