#pragma once
// Cell formats and fonts of a workbook. Items do not carry their formats:
// they hold the index of a distinct cell format record (XF) in one table,
// which holds the index of a distinct font record in another. A property
// change loads the item's record, changes the copy and stores it back,
// sharing an equal record when there is one.

#include "XLSUtils.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct TXlsPropChange;

// Internal colour indexes: 1..56 the palette, 57 automatic foreground and 58
// automatic background.
constexpr uint8_t AutoForeground = 57;
constexpr uint8_t AutoBackground = 58;

struct TXFRecord {
    uint16_t FontIndex = 0;
    uint16_t FormatIndex = 0;
    uint8_t HorzAlign = 0;
    uint8_t VertAlign = 2;
    uint8_t Rotation = 0;
    uint8_t WrapText = 0;
    uint8_t FillPattern = 0;
    uint8_t PatternColorIndex = AutoForeground;
    uint8_t FillColorIndex = AutoBackground;
    uint8_t MergeCell = 0;
    uint8_t Indent = 0;
    std::array<uint8_t, 4> BorderColorIndex{AutoBackground, AutoBackground, AutoBackground, AutoBackground};
    std::array<uint8_t, 4> BorderStyle{0, 0, 0, 0};
    uint8_t IsStyle = 0;

    QByteArray bytes() const;
    static TXFRecord fromBytes(const QByteArray& bytes);
    bool operator==(const TXFRecord&) const = default;
};

constexpr int FontNameUnits = 100;

struct TFontRecord {
    uint8_t Bold = 0;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t UnderlineStyle = 0;
    uint8_t Script = 0;
    uint8_t ColorIndex = AutoForeground;
    uint16_t Size = 10;
    std::array<char16_t, FontNameUnits> Name{}; // zero-filled

    TFontRecord(); // named after the process-wide default font
    QString name() const;
    // Cut to 99 characters.
    void setName(const QString& name);
    QByteArray bytes() const;
    static TFontRecord fromBytes(const QByteArray& bytes);
    bool operator==(const TFontRecord&) const = default;
};

// The process-wide default font name ("Arial").
QString DefaultFontName();
void SetDefaultFontName(const QString& name);

// Measures text in a font. The default one uses Qt's font metrics at the
// resolution of XlsScreen() and caches the metrics per font; tests install a
// measurer with exact figures.
class TXlsTextMeasurer {
public:
    virtual ~TXlsTextMeasurer() = default;
    // Width and height in pixels of the text drawn in the font.
    virtual QSize measure(const QString& text, const TFontRecord& font) = 0;
    // The widest any of the characters is in the font, so that a fitting
    // can pass over texts of them that cannot be wider than the widest one
    // so far; -1 when the measurer cannot tell.
    virtual int maxAdvance(QStringView, const TFontRecord&) { return -1; }
    // At least the width measure gives the text, so that a fitting can
    // pass over a text that cannot be wider than the widest one so far
    // without measuring it; -1 when the measurer cannot tell. By default
    // the length times the widest of its characters.
    virtual int64_t widthBound(QStringView text, const TFontRecord& font)
    {
        const int widest = maxAdvance(text, font);
        return widest < 0 ? -1 : int64_t(text.size()) * widest;
    }
};
std::shared_ptr<TXlsTextMeasurer> XlsTextMeasurer();
// Null puts back the default measurer.
void SetXlsTextMeasurer(std::shared_ptr<TXlsTextMeasurer> measurer);

// A table of shared records: each distinct record is stored once, with a
// count of its users, and a working copy is loaded, changed and stored back.
template <class RecordType>
class TVirtualRecordTable {
public:
    TVirtualRecordTable()
    {
        data_.Add(RecordType().bytes());
        decoded_.emplace_back();
    }
    // The record at the index, copied into the working copy.
    RecordType& Load(int index)
    {
        loaded_ = data_.Items(index);
        work_ = decoded_.at(size_t(index));
        return work_;
    }
    // The working copy stored back; the index of the stored record.
    int Store()
    {
        const int before = Count();
        const int index = data_.Replace(loaded_, work_.bytes());
        if (Count() > before)
            decoded_.push_back(work_);
        loaded_ = data_.Items(index);
        return index;
    }
    int Count() const { return data_.Count(); }
    const RecordType& Record(int index) const { return decoded_.at(size_t(index)); }
    void AddRef(int index) { data_.AddRef(index); }
    void Release(int index) { data_.Release(index); }
    const TVirtualDataTable& Data() const { return data_; }

protected:
    TVirtualDataTable data_;
    std::vector<RecordType> decoded_;
    RecordType work_;
    QByteArray loaded_;
};

class TVirtualXFTable : public TVirtualRecordTable<TXFRecord> {
public:
    static constexpr int DefaultXF = 0;
};

class TVirtualFontTable : public TVirtualRecordTable<TFontRecord> {
public:
    // Stores a record that was not loaded (an equal one is shared).
    int Add(const TFontRecord& font);
    // Size in pixels of the text in a stored font; an empty text is 0 x 0.
    QSize TextExtent(const QString& text, int fontIndex) const;
    // The measurer's maxAdvance for a stored font.
    int MaxAdvance(QStringView chars, int fontIndex) const;
    // The measurer's widthBound for a stored font.
    int64_t WidthBound(QStringView text, int fontIndex) const;
};

// The font and cell format tables of one workbook.
struct TXLSTables {
    TVirtualFontTable Fonts;
    TVirtualXFTable XFs;
    // The cell format that one property change turns another into, so that
    // the same change on many items (a used-area font, a column format) is
    // worked out once.
    std::unordered_map<uint64_t, int> Transitions;
    // The cell format that the change turns the one at xf into (stored
    // when new); counts no user of either.
    int Transition(int xf, const TXlsPropChange& change);
    // Font names met in changes, numbered for the transition keys.
    std::vector<QString> Names;
    uint32_t nameNumber(const QString& name);
};
