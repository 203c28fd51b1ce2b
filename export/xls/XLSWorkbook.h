#pragma once
// The in-memory model of one .xls workbook: sheets with their cells, columns,
// rows, ranges, page setup, page breaks and pictures, the number format list
// and the shared font and cell format tables. It holds only what the writer
// needs; nothing is read back from files and nothing is recalculated.
//
// Item containers hand out items by key and keep at most one item that was
// looked up but never changed ("pending"): an item joins its container's
// list, in commit order, at its first change, so a cell that was only looked
// at is never written.

#include "Variant.h"
#include "XLSCellStream.h"
#include "XLSFormatStr.h"
#include "XLSFormats.h"
#include "XLSRects.h"
#include "XLSStringPool.h"
#include "XLSUtils.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class TCustomXLSItems;
class TSheet;
class TWorkbook;

// The formatting properties of cells, columns and rows, in slot order.
enum class XlsProp : uint8_t {
    FillColorIndex, PatternColorIndex, FillColor, PatternColor, FillPattern, HorzAlign, VertAlign,
    MergeCell, WrapText, Rotation, Indent, BorderColorIndex, BorderColor, BorderStyle, FormatIndex,
    FontBold, FontItalic, FontUnderline, FontStrikeOut, FontUnderlineStyle, FontScript, FontName,
    FontColorIndex, FontColor, FontSize,
};

// One property change: the slot, the border side where it has one (0 left,
// 1 right, 2 top, 3 bottom, 4 all four), and the value.
struct TXlsPropChange {
    TXlsPropChange(XlsProp slot, uint8_t side = 0, uint32_t value = 0, QString name = {})
        : Slot(slot), Side(side), Value(value), Name(std::move(name))
    {
    }
    XlsProp Slot;
    uint8_t Side = 0;
    uint32_t Value = 0;
    QString Name; // FontName
};

class TCustomXLSItem {
public:
    explicit TCustomXLSItem(TCustomXLSItems* owner);
    virtual ~TCustomXLSItem() = default;
    TCustomXLSItem(const TCustomXLSItem&) = delete;
    TCustomXLSItem& operator=(const TCustomXLSItem&) = delete;

    bool Committed() const { return committed_; }
    TCustomXLSItems* Owner() const { return owner_; }
    TXLSTables& Tables() const;
    int XF() const { return xf_; }

    // The formatting properties (setters in slot order).
    void SetFillColorIndex(uint8_t v) { apply({XlsProp::FillColorIndex, 0, v}); }
    void SetPatternColorIndex(uint8_t v) { apply({XlsProp::PatternColorIndex, 0, v}); }
    void SetFillColor(TColor c) { apply({XlsProp::FillColor, 0, uint32_t(c)}); }
    void SetPatternColor(TColor c) { apply({XlsProp::PatternColor, 0, uint32_t(c)}); }
    void SetFillPattern(uint8_t v) { apply({XlsProp::FillPattern, 0, v}); }
    void SetHorzAlign(uint8_t v) { apply({XlsProp::HorzAlign, 0, v}); }
    void SetVertAlign(uint8_t v) { apply({XlsProp::VertAlign, 0, v}); }
    void SetMergeCell(bool v) { apply({XlsProp::MergeCell, 0, v}); }
    void SetWrapText(bool v) { apply({XlsProp::WrapText, 0, v}); }
    void SetRotation(uint8_t v) { apply({XlsProp::Rotation, 0, v}); }
    void SetIndent(uint8_t v) { apply({XlsProp::Indent, 0, v}); }
    void SetBorderColorIndex(uint8_t side, uint8_t v) { apply({XlsProp::BorderColorIndex, side, v}); }
    void SetBorderColor(uint8_t side, TColor c) { apply({XlsProp::BorderColor, side, uint32_t(c)}); }
    void SetBorderStyle(uint8_t side, uint8_t v) { apply({XlsProp::BorderStyle, side, v}); }
    void SetFormatIndex(uint16_t v) { apply({XlsProp::FormatIndex, 0, v}); }
    void SetFontBold(bool v) { apply({XlsProp::FontBold, 0, v}); }
    void SetFontItalic(bool v) { apply({XlsProp::FontItalic, 0, v}); }
    void SetFontUnderline(bool v) { apply({XlsProp::FontUnderline, 0, v}); }
    void SetFontStrikeOut(bool v) { apply({XlsProp::FontStrikeOut, 0, v}); }
    void SetFontUnderlineStyle(uint8_t v) { apply({XlsProp::FontUnderlineStyle, 0, v}); }
    void SetFontScript(uint8_t v) { apply({XlsProp::FontScript, 0, v}); }
    void SetFontName(const QString& name) { apply({XlsProp::FontName, 0, 0, name}); }
    void SetFontColorIndex(uint8_t v) { apply({XlsProp::FontColorIndex, 0, v}); }
    void SetFontColor(TColor c) { apply({XlsProp::FontColor, 0, uint32_t(c)}); }
    void SetFontSize(uint16_t v) { apply({XlsProp::FontSize, 0, v}); }

    // Not a slot: writes the font index into the cell format record and
    // notifies unless it is 0.
    void SetFontIndex(uint16_t index);

    // Readers.
    const TXFRecord& XFRecord() const;
    const TFontRecord& FontRecord() const;
    uint16_t FontIndex() const { return XFRecord().FontIndex; }
    uint16_t FormatIndex() const { return XFRecord().FormatIndex; }
    uint8_t FillColorIndex() const { return XFRecord().FillColorIndex; }
    uint8_t PatternColorIndex() const { return XFRecord().PatternColorIndex; }
    uint8_t FillPattern() const { return XFRecord().FillPattern; }
    uint8_t HorzAlign() const { return XFRecord().HorzAlign; }
    uint8_t VertAlign() const { return XFRecord().VertAlign; }
    bool MergeCell() const { return XFRecord().MergeCell != 0; }
    bool WrapText() const { return XFRecord().WrapText != 0; }
    uint8_t Rotation() const { return XFRecord().Rotation; }
    uint8_t Indent() const { return XFRecord().Indent; }
    uint8_t BorderColorIndex(uint8_t side) const;
    uint8_t BorderStyle(uint8_t side) const;
    bool FontBold() const { return FontRecord().Bold != 0; }
    bool FontItalic() const { return FontRecord().Italic != 0; }
    bool FontUnderline() const { return FontRecord().Underline != 0; }
    bool FontStrikeOut() const { return FontRecord().StrikeOut != 0; }
    uint8_t FontUnderlineStyle() const { return FontRecord().UnderlineStyle; }
    uint8_t FontScript() const { return FontRecord().Script; }
    QString FontName() const { return FontRecord().name(); }
    uint8_t FontColorIndex() const { return FontRecord().ColorIndex; }
    uint16_t FontSize() const { return FontRecord().Size; }

    // Sets one property; rows and columns pass it on to their cells.
    virtual void apply(const TXlsPropChange& change);

protected:
    // The change on this item alone; true when its record changed.
    bool applyHere(const TXlsPropChange& change);
    void notify();
    void resetFormat();

    TCustomXLSItems* owner_;
    int xf_ = TVirtualXFTable::DefaultXF;
    bool committed_ = false;

    friend class TCustomXLSItems;
    friend class TCells;
};

// The optional texts of a cell, kept apart because few cells have any.
struct TCellTexts {
    QByteArray Formula;
    QByteArray Hyperlink; // UTF-16LE bytes
    QByteArray RichTextRuns;
};

class TCell : public TCustomXLSItem {
public:
    TCell(TCustomXLSItems* owner, uint16_t row, uint16_t col);
    uint16_t Row() const { return row_; }
    uint16_t Col() const { return col_; }

    // The value rules: accepted are the integer kinds, single, double,
    // currency, date, Boolean, byte and both kinds of text; 64-bit and other
    // wide integers are kept as doubles; anything else, and text longer than
    // 65535 characters, raises EXLSError 3.
    void SetValue(const Variant& value);
    Variant Value() const;
    uint16_t ValueType() const { return kind_; }
    double Number() const { return number_; }
    // A view of the text in its sheet's text pool: valid while the sheet
    // lives, so copy it to keep it longer.
    QString Text() const { return QString::fromRawData(reinterpret_cast<const QChar*>(chars_), qsizetype(length_)); }

    QByteArray Formula() const { return texts_ ? texts_->Formula : QByteArray(); }
    // Whether the cell has any of its optional texts.
    bool HasTexts() const { return texts_ != nullptr; }
    void SetFormula(const QByteArray& text);
    QString Hyperlink() const;
    void SetHyperlink(const QString& link);
    QByteArray HyperlinkBytes() const { return texts_ ? texts_->Hyperlink : QByteArray(); }
    QByteArray RichTextRuns() const { return texts_ ? texts_->RichTextRuns : QByteArray(); }
    void SetRichTextRuns(const QByteArray& text);

private:
    void reset(uint16_t row, uint16_t col);
    TCellTexts& texts();
    void setText(const QString& text);

    uint16_t row_;
    uint16_t col_;
    uint16_t kind_ = varEmpty;
    double number_ = 0;
    const char16_t* chars_ = nullptr;
    uint32_t length_ = 0;
    std::unique_ptr<TCellTexts> texts_;

    friend class TCells;
};

class TCustomRowCol : public TCustomXLSItem {
public:
    TCustomRowCol(TCustomXLSItems* owner, uint16_t index, int sizePixels);
    uint16_t Index() const { return index_; }
    int SizePixels() const { return sizePixels_; }
    double Size() const { return size_; }
    int32_t OutlineLevel = 0;
    bool CustomWidth = false;
    bool CustomHeight = false;

    void apply(const TXlsPropChange& change) override;

protected:
    // Whether a cell lies in this row or column.
    virtual bool holds(const TCell& cell) const = 0;

    uint16_t index_;
    int sizePixels_;
    double size_;
};

class TColumn : public TCustomRowCol {
public:
    TColumn(TCustomXLSItems* owner, uint16_t index);
    void SetWidth(int pixels);

protected:
    bool holds(const TCell& cell) const override { return cell.Col() == index_; }
};

class TRow : public TCustomRowCol {
public:
    TRow(TCustomXLSItems* owner, uint16_t index);

protected:
    bool holds(const TCell& cell) const override { return cell.Row() == index_; }
};

class TCustomXLSItems {
public:
    explicit TCustomXLSItems(TSheet* sheet);
    virtual ~TCustomXLSItems();
    TCustomXLSItems(const TCustomXLSItems&) = delete;
    TCustomXLSItems& operator=(const TCustomXLSItems&) = delete;

    TSheet* Sheet() const { return sheet_; }
    TXLSTables& Tables() const;
    int Count() const { return int(items_.size()); }
    TCustomXLSItem* ByIndex(int index) const;
    int IndexOf(const TCustomXLSItem* item) const;
    bool Updating = false;

    // An item tells its container that it changed.
    virtual void Notify(TCustomXLSItem* item);

protected:
    virtual uint32_t keyOf(const TCustomXLSItem* item) const = 0;
    // Where a committed item of a key is found again.
    virtual void indexItem(const TCustomXLSItem* item, int position);
    virtual int positionOf(uint32_t key) const;
    TCustomXLSItem* findCommitted(uint32_t key) const;

    TSheet* sheet_;
    std::vector<TCustomXLSItem*> items_;
    std::unordered_map<uint32_t, int> index_;
    TCustomXLSItem* pending_ = nullptr;
};

// The texts of a sheet's cells end to end in blocks that never move: a
// large sheet makes no allocation per text and frees them all at once.
class TCellTextPool {
public:
    // Where the copy of the text lies; null for an empty text.
    const char16_t* add(const QString& text);

private:
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    size_t used_ = 0;
    size_t room_ = 0;
};

class TCells : public TCustomXLSItems {
public:
    using TCustomXLSItems::TCustomXLSItems;
    // Get-or-create; a column of 256 or more raises EXLSError 5.
    TCell* Cell(int row, int col);
    TCell* ByIndex(int index) const { return static_cast<TCell*>(TCustomXLSItems::ByIndex(index)); }
    // The committed cells of one column or row, in commit order.
    const std::vector<int>& InColumn(int col) const;
    const std::vector<int>& InRow(int row) const;

protected:
    uint32_t keyOf(const TCustomXLSItem* item) const override;
    void indexItem(const TCustomXLSItem* item, int position) override;
    int positionOf(uint32_t key) const override;

private:
    void inherit(TCell* cell);

    friend class TCell;
    TCellTextPool textPool_;
    std::deque<TCell> store_;
    std::vector<std::vector<int>> byColumn_;
    std::vector<std::vector<int>> byRow_;
};

class TCustomRowCols : public TCustomXLSItems {
public:
    using TCustomXLSItems::TCustomXLSItems;
    bool Exists(int index) const { return findCommitted(uint32_t(index)) != nullptr; }

protected:
    uint32_t keyOf(const TCustomXLSItem* item) const override;
};

class TColumns : public TCustomRowCols {
public:
    using TCustomRowCols::TCustomRowCols;
    // Get-or-create; an index of 256 or more raises EXLSError 5.
    TColumn* Column(int index);
    TColumn* ByIndex(int index) const { return static_cast<TColumn*>(TCustomXLSItems::ByIndex(index)); }
    // The committed column of an index, or none.
    TColumn* Find(int index) const { return static_cast<TColumn*>(findCommitted(uint32_t(index))); }
    // Fits the widths of the columns to the texts of their cells.
    void AutoFit(int firstCol, int lastCol, int firstRow = 0, int lastRow = 65535, int maxWidth = 10000);

private:
    std::deque<TColumn> store_;
};

class TRows : public TCustomRowCols {
public:
    using TCustomRowCols::TCustomRowCols;
    // Get-or-create; an index of 65536 or more raises EXLSError 5.
    TRow* Row(int index);
    TRow* ByIndex(int index) const { return static_cast<TRow*>(TCustomXLSItems::ByIndex(index)); }
    TRow* Find(int index) const { return static_cast<TRow*>(findCommitted(uint32_t(index))); }

private:
    std::deque<TRow> store_;
};

class TRange : public TRangeRects {
public:
    explicit TRange(TSheet* sheet) : sheet_(sheet) {}
    TSheet* Sheet() const { return sheet_; }
    QByteArray Name;
    bool Merged = false;

    void SetFontBold(bool value);
    void SetFontName(const QString& name);
    void SetFontSize(uint16_t size);

private:
    void applyToCells(const TXlsPropChange& change);
    TSheet* sheet_;
};

class TRanges {
public:
    explicit TRanges(TSheet* sheet) : sheet_(sheet) {}
    TRange* Add();
    int Count() const { return int(items_.size()); }
    TRange* Items(int index) const;

private:
    TSheet* sheet_;
    std::vector<std::unique_ptr<TRange>> items_;
};

struct TPageSetup {
    explicit TPageSetup(TSheet* sheet) : PrintArea(sheet) {}
    TRange PrintArea;
    int32_t PrintTitleRowFirst = -1, PrintTitleRowLast = -1;
    int32_t PrintTitleColFirst = -1, PrintTitleColLast = -1;
    uint8_t PaperSize = 0;
    bool UseScale = true;
    uint16_t Scale = 100;
    uint16_t FirstPageNumber = 0xFFFF;
    uint16_t FitWidth = 1, FitHeight = 1;
    bool OverThenDown = false;
    bool Portrait = true;
    double HeaderMargin = 0.5, FooterMargin = 0.5;
    double TopMargin = 1.0, BottomMargin = 1.0;
    double LeftMargin = 0.8, RightMargin = 0.8;
    bool BlackAndWhite = false, Draft = false;
    bool PrintGridLines = false, PrintHeadings = false;
    bool CenterHorizontally = false, CenterVertically = false;
    QByteArray HeaderLeft, HeaderCenter, HeaderRight;
    QByteArray FooterLeft, FooterCenter, FooterRight;
    bool SummaryRowsAbove = false, SummaryColsLeft = false;
};

struct TXLSImage {
    QString FileName;
    int FirstCol = 0, FirstRow = 0;
    int LastCol = -1, LastRow = -1; // -1: from the picture's size
};

class TXLSImages {
public:
    void Add(const TXLSImage& image) { items_.push_back(image); }
    int Count() const { return int(items_.size()); }
    const TXLSImage& Items(int index) const { return items_.at(size_t(index)); }

private:
    std::vector<TXLSImage> items_;
};

class TSheet {
public:
    explicit TSheet(TWorkbook* workbook);
    TWorkbook* Workbook() const { return workbook_; }
    TXLSTables& Tables() const;

    QString Name() const { return name_; }
    // Checks the name (EXLSError 6 or 7); stores it when it differs.
    void SetName(const QString& name);
    int32_t Index = 0;

    TCells Cells;
    // Cells written as their records when they come (an export's rows).
    TCellStream Stream;
    TColumns Columns;
    TRows Rows;
    TRanges Ranges;
    TPageSetup PageSetup;
    TCellCoords PageBreaks;
    TXLSImages Images;

    bool ShowGridLines = true;
    bool ShowRowColHeaders = true;
    bool ShowZeros = true;
    uint16_t FrozenRows = 0;
    uint8_t FrozenCols = 0;
    uint8_t Zoom = 100;
    bool PageBreakPreview = false;

private:
    friend class TSheets;
    TWorkbook* workbook_;
    QString name_;
};

class TSheets {
public:
    explicit TSheets(TWorkbook* workbook) : workbook_(workbook) {}
    int Count() const { return int(items_.size()); }
    // ERangeError outside 0..Count-1.
    TSheet* Items(int index) const;
    TSheet* FindByName(const QString& name) const;
    // 0, 6 (blank or taken) or 7 (length outside 1..255).
    int CheckName(const QString& name) const;
    TSheet* Add(const QString& name);

private:
    TWorkbook* workbook_;
    std::vector<std::unique_ptr<TSheet>> items_;
};

class TWorkbook {
public:
    explicit TWorkbook(int sheetCount = 1);
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    TFormatStrings FormatStrings;
    TXLSTables Tables;
    // The shared string table's entries: those of the sheets' streams as
    // they come, and those of the cell items added when the file is saved.
    TBytePool SharedStrings;
    TSheets Sheets;
};
