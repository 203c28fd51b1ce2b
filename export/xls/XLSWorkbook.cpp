/*
 * Builds and looks up the sheets, cells, columns, rows and ranges of a workbook model. A lookup
 * returns a committed item if there is one, otherwise an uncommitted item held as pending_. The
 * item's setters end in Notify, which appends it to items_ and indexes its position, so later
 * lookups by key find it. Items live in deques and the lists hold plain pointers to them, while
 * cell text lies in a pool owned by the sheet's cells. Range changes go both to the sheet's stream
 * and to cell items.
 */
#include "XLSWorkbook.h"

#include "Ansi.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

// --- cells -----------------------------------------------------------------

TCell::TCell(TCustomXLSItems* owner, uint16_t row, uint16_t col)
    : TCustomXLSItem(owner), row_(row), col_(col)
{
}

// Turns the pending cell into a blank one at another address, so lookups that change nothing don't
// grow the store. The format is reset too, since the cell may carry one from its former address.
void TCell::reset(uint16_t row, uint16_t col)
{
    resetFormat();
    row_ = row;
    col_ = col;
    kind_ = varEmpty;
    number_ = 0;
    chars_ = nullptr;
    length_ = 0;
    texts_.reset();
    committed_ = false;
}

const char16_t* TCellTextPool::add(const QString& text)
{
    const size_t n = size_t(text.size());
    if (n == 0)
        return nullptr;
    // used_ never exceeds room_, so the subtraction can't wrap; both start at 0, so the first text
    // opens a block. A block has 524288 units, or exactly n for a longer text. The unused tail of
    // the previous block is given up, because only the last block is filled.
    if (n > room_ - used_) {
        constexpr size_t blockUnits = size_t(1) << 19;
        room_ = std::max(n, blockUnits);
        blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(room_));
        used_ = 0;
    }
    char16_t* at = blocks_.back().get() + used_;
    std::memcpy(at, text.unicode(), n * sizeof(char16_t));
    used_ += n;
    return at;
}

void TCell::setText(const QString& text)
{
    // A replaced text stays in the pool unused until the sheet goes.
    chars_ = static_cast<TCells*>(owner_)->textPool_.add(text);
    length_ = uint32_t(text.size());
}

TCellTexts& TCell::texts()
{
    if (!texts_)
        texts_ = std::make_unique<TCellTexts>();
    return *texts_;
}

// Value kinds are checked and converted into locals first, so a rejected value throws before the
// cell is touched. Number and text are then both replaced: storing 5 over "abc" leaves a null text
// of length 0, and storing text sets the number to 0.
void TCell::SetValue(const Variant& value)
{
    uint16_t kind = value.type();
    double number = 0;
    QString text;
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varByte:
        number = value.toDouble();
        break;
    case varBoolean:
        number = value.toBool() ? 1 : 0;
        break;
    case varShortInt:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        // The format has no integers wider than 32 bits: such values are
        // kept as doubles, exact up to 2^53.
        kind = varDouble;
        number = value.toDouble();
        break;
    case varOleStr:
    case varUString:
        text = value.toString();
        // Every UTF-16 unit is one byte of ANSI text (or its "?").
        if (text.size() > 65535)
            throw EXLSError(3);
        kind = varOleStr;
        break;
    // The limit applies to the ANSI bytes, before decoding. The kind stays varString, which tells
    // Value() to encode the text back to ANSI.
    case varString: {
        const QByteArray bytes = value.toAnsi();
        if (bytes.size() > 65535)
            throw EXLSError(3);
        text = plat::ansi::decode(bytes);
        break;
    }
    default:
        throw EXLSError(3);
    }
    // Must run before kind_ is overwritten, as it compares the old kind with the new. A format
    // that was already chosen is kept, and a second date in the same cell doesn't set the format
    // again.
    if (kind == varDate && kind_ != varDate && FormatIndex() == 0)
        SetFormatIndex(13);
    kind_ = kind;
    number_ = number;
    setText(text);
    notify();
}

Variant TCell::Value() const
{
    switch (kind_) {
    case varEmpty: return Variant();
    case varSmallint:
    case varInteger:
    case varByte: return Variant::fromInteger(VarType(kind_), int64_t(number_));
    case varSingle: return Variant::fromSingle(float(number_));
    case varCurrency: return Variant::fromCurrency(number_);
    case varDate: return Variant::fromDate(number_);
    case varBoolean: return Variant(number_ != 0);
    // This constructor copies the characters, so the returned value outlives the sheet's pool,
    // unlike the view that Text() gives.
    case varOleStr: return Variant(QString(reinterpret_cast<const QChar*>(chars_), qsizetype(length_)));
    case varString: return Variant::fromAnsi(plat::ansi::encode(Text()));
    default: return Variant(number_);
    }
}

void TCell::SetFormula(const QByteArray& text)
{
    // A cell without texts reads as an empty formula, so setting an empty one here neither
    // allocates TCellTexts nor commits the cell.
    if (Formula() == text)
        return;
    texts().Formula = text;
    notify();
}

QString TCell::Hyperlink() const
{
    return texts_ ? UTF16BytesToWide(texts_->Hyperlink) : QString();
}

void TCell::SetHyperlink(const QString& link)
{
    const QByteArray bytes = WideToUTF16Bytes(link);
    if (HyperlinkBytes() == bytes)
        return;
    texts().Hyperlink = bytes;
    SetFontColorIndex(5);
    SetFontUnderline(true);
    // An empty cell shows the link itself as its text; a cell that has a value keeps it and gains
    // just the link and the font changes.
    if (kind_ == varEmpty) {
        kind_ = varOleStr;
        setText(link);
    }
    notify();
}

void TCell::SetRichTextRuns(const QByteArray& text)
{
    if (RichTextRuns() == text)
        return;
    texts().RichTextRuns = text;
    notify();
}

// --- containers ------------------------------------------------------------

TCustomXLSItems::TCustomXLSItems(TSheet* sheet) : sheet_(sheet) {}

TCustomXLSItems::~TCustomXLSItems() = default;

TXLSTables& TCustomXLSItems::Tables() const
{
    return sheet_->Tables();
}

TCustomXLSItem* TCustomXLSItems::ByIndex(int index) const
{
    if (index < 0 || size_t(index) >= items_.size())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    return items_[size_t(index)];
}

int TCustomXLSItems::IndexOf(const TCustomXLSItem* item) const
{
    if (!item)
        return -1;
    // The key finds a position, and the pointer comparison then confirms it is this very item. An
    // uncommitted item therefore gives -1, even if another item with its key is in the list.
    const int position = positionOf(keyOf(item));
    return position < 0 || items_[size_t(position)] != item ? -1 : position;
}

TCustomXLSItem* TCustomXLSItems::findCommitted(uint32_t key) const
{
    const int position = positionOf(key);
    return position < 0 ? nullptr : items_[size_t(position)];
}

void TCustomXLSItems::Notify(TCustomXLSItem* item)
{
    // While Updating is set, a change does not commit the item. An item already committed keeps
    // its position, so later changes don't reorder the list.
    if (Updating || item->committed_)
        return;
    item->committed_ = true;
    // The position passed is the slot that push_back fills next, so the two calls must stay
    // together in this order.
    indexItem(item, int(items_.size()));
    items_.push_back(item);
    // Once listed, the item must stop being pending, or the next TCells::Cell call would reset it
    // for another address.
    if (item == pending_)
        pending_ = nullptr;
}

void TCustomXLSItems::indexItem(const TCustomXLSItem* item, int position)
{
    // emplace leaves an existing entry alone, so the first position recorded for a key stays.
    index_.emplace(keyOf(item), position);
}

int TCustomXLSItems::positionOf(uint32_t key) const
{
    const auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

uint32_t TCells::keyOf(const TCustomXLSItem* item) const
{
    const auto* cell = static_cast<const TCell*>(item);
    // The row takes the low 16 bits and the column the high ones: row 5, column 2 gives 5 + 2 *
    // 65536 = 131077. Cell() and positionOf() rely on the same layout.
    return uint32_t(cell->Row()) | uint32_t(cell->Col()) << 16;
}

// A pointer to a cell that is still uncommitted holds its address only until the next call that
// finds no committed cell, as that call reuses the object. Change the cell before asking for
// another.
TCell* TCells::Cell(int row, int col)
{
    if (col < 0 || col >= 256 || row < 0 || row > 65535)
        throw EXLSError(5);
    const uint32_t key = uint32_t(row) | uint32_t(col) << 16;
    if (TCustomXLSItem* found = findCommitted(key))
        return static_cast<TCell*>(found);
    TCell* cell;
    if (pending_) {
        // The pending cell was never changed: it becomes the new one.
        cell = static_cast<TCell*>(pending_);
        cell->reset(uint16_t(row), uint16_t(col));
    } else {
        // Growing a deque at its end doesn't move its elements, so the pointers in items_ stay
        // valid.
        cell = &store_.emplace_back(this, uint16_t(row), uint16_t(col));
    }
    // Set before inherit, so that a commit made during that call would clear pending_ instead of
    // leaving a listed cell up for reuse.
    pending_ = cell;
    inherit(cell);
    return cell;
}

void TCells::indexItem(const TCustomXLSItem* item, int position)
{
    const auto* cell = static_cast<const TCell*>(item);
    if (byColumn_.empty())
        byColumn_.resize(256);
    byColumn_[cell->Col()].push_back(position);
    // Rows get lists only up to the highest one committed: a first cell in row 9 makes ten lists,
    // nine of them empty.
    if (byRow_.size() <= cell->Row())
        byRow_.resize(size_t(cell->Row()) + 1);
    std::vector<int>& row = byRow_[cell->Row()];
    if (row.empty())
        row.reserve(16); // a row's cells come together: one allocation for most rows
    row.push_back(position);
}

int TCells::positionOf(uint32_t key) const
{
    // The cells of a row are few next to those of a sheet: a row's list
    // finds a cell without a map over all of them.
    const uint32_t row = key & 0xFFFF, col = key >> 16;
    if (row >= byRow_.size())
        return -1;
    for (const int position : byRow_[row])
        if (static_cast<const TCell*>(items_[size_t(position)])->Col() == col)
            return position;
    return -1;
}

// The numbers are positions for ByIndex, not row numbers. A column outside the lists, or a sheet
// with no committed cells, gives the shared empty list.
const std::vector<int>& TCells::InColumn(int col) const
{
    static const std::vector<int> none;
    return col >= 0 && size_t(col) < byColumn_.size() ? byColumn_[size_t(col)] : none;
}

// Don't hold the reference across a commit: a cell in a higher row can resize byRow_ and move its
// lists.
const std::vector<int>& TCells::InRow(int row) const
{
    static const std::vector<int> none;
    return row >= 0 && size_t(row) < byRow_.size() ? byRow_[size_t(row)] : none;
}

uint32_t TCustomRowCols::keyOf(const TCustomXLSItem* item) const
{
    return static_cast<const TCustomRowCol*>(item)->Index();
}

TColumn* TColumns::Column(int index)
{
    if (index < 0 || index >= 256)
        throw EXLSError(5);
    if (TCustomXLSItem* found = findCommitted(uint32_t(index)))
        return static_cast<TColumn*>(found);
    // Returning the same pending object keeps plain fields set on it, such as OutlineLevel, which
    // do not commit the column by themselves.
    if (pending_ && static_cast<TColumn*>(pending_)->Index() == index)
        return static_cast<TColumn*>(pending_);
    // A pending column left unchanged stays in the store, unused.
    TColumn* col = &store_.emplace_back(this, uint16_t(index));
    pending_ = col;
    return col;
}

TRow* TRows::Row(int index)
{
    if (index < 0 || index > 65535)
        throw EXLSError(5);
    if (TCustomXLSItem* found = findCommitted(uint32_t(index)))
        return static_cast<TRow*>(found);
    // Unlike a pending cell, a pending row is not reset for another index; a different index gets
    // a new object.
    if (pending_ && static_cast<TRow*>(pending_)->Index() == index)
        return static_cast<TRow*>(pending_);
    TRow* row = &store_.emplace_back(this, uint16_t(index));
    pending_ = row;
    return row;
}

// --- ranges ----------------------------------------------------------------

void TRange::applyToCells(const TXlsPropChange& change)
{
    TCells& cells = sheet_->Cells;
    TCellStream& stream = sheet_->Stream;
    for (int i = 0; i < Count(); ++i) {
        const TRangeRect r = Items(i);
        if (r.LastRow < r.FirstRow || r.LastCol < r.FirstCol)
            continue;
        stream.Apply(change, r.FirstRow, r.LastRow, r.FirstCol, r.LastCol);
        // The addresses the stream reports as holes are handled as cell items, and Cell() creates
        // those that don't exist yet.
        stream.ForEachHole(r.FirstRow, r.LastRow, r.FirstCol, r.LastCol,
                           [&](int row, int col) { cells.Cell(row, col)->apply(change); });
    }
}

void TRange::SetFontBold(bool value)
{
    applyToCells({XlsProp::FontBold, 0, value});
}

void TRange::SetFontName(const QString& name)
{
    applyToCells({XlsProp::FontName, 0, 0, name});
}

void TRange::SetFontSize(uint16_t size)
{
    applyToCells({XlsProp::FontSize, 0, size});
}

TRange* TRanges::Add()
{
    // Each range has its own allocation, so the returned pointer survives growth of the list.
    items_.push_back(std::make_unique<TRange>(sheet_));
    return items_.back().get();
}

TRange* TRanges::Items(int index) const
{
    if (index < 0 || size_t(index) >= items_.size())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds").arg(index));
    return items_[size_t(index)].get();
}

// --- sheets ----------------------------------------------------------------

TSheet::TSheet(TWorkbook* workbook)
    : Cells(this), Stream(this), Columns(this), Rows(this), Ranges(this), PageSetup(this), workbook_(workbook)
{
}

// workbook_ is declared after the containers and so is initialised after them; their constructors
// must not call this.
TXLSTables& TSheet::Tables() const
{
    return workbook_->Tables;
}

void TSheet::SetName(const QString& name)
{
    if (const int code = workbook_->Sheets.CheckName(name))
        throw EXLSError(uint8_t(code));
    name_ = name;
}

TSheet* TSheets::Items(int index) const
{
    if (index < 0 || size_t(index) >= items_.size())
        throw ERangeError(QStringLiteral("List index (%1) out of bounds !").arg(index));
    return items_[size_t(index)].get();
}

TSheet* TSheets::FindByName(const QString& name) const
{
    for (const auto& sheet : items_)
        if (sheet->Name() == name)
            return sheet.get();
    return nullptr;
}

// Trimming serves just the blank test: three spaces give 6, while an empty name gives 7 from the
// length test. The comparison with other sheets uses the untrimmed name and exact case.
int TSheets::CheckName(const QString& name) const
{
    if (name.isEmpty() || name.size() >= 256)
        return 7;
    qsizetype first = 0, last = name.size();
    while (first < last && name.at(first).unicode() <= ' ')
        ++first;
    while (last > first && name.at(last - 1).unicode() <= ' ')
        --last;
    if (first == last || FindByName(name))
        return 6;
    return 0;
}

TSheet* TSheets::Add(const QString& name)
{
    if (const int code = CheckName(name))
        throw EXLSError(uint8_t(code));
    auto sheet = std::make_unique<TSheet>(workbook_);
    sheet->name_ = name;
    // The index is the position the sheet is about to take, so the first sheet gets 0.
    sheet->Index = int32_t(items_.size());
    items_.push_back(std::move(sheet));
    return items_.back().get();
}

// Sheets is the last member, so Tables exists before the first sheet is added and outlives them
// all. A count of 2 gives "Sheet1" and "Sheet2"; 0 or less gives no sheets.
TWorkbook::TWorkbook(int sheetCount) : Sheets(this)
{
    for (int i = 1; i <= sheetCount; ++i)
        Sheets.Add(QStringLiteral("Sheet%1").arg(i));
}
