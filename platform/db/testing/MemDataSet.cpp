/*
 * Keeps a data set's rows in memory and serves them through the TDataSet virtuals. A row holds an
 * id, a byte block for its plain fields and a list of BLOB values; a record buffer holds the same
 * byte block behind a header, with the calculated fields after it. Opening computes that layout,
 * on which the offsets and buffer sizes depend, and closing leaves the rows in place. Reads move
 * cur_, pass each candidate row through the filter and copy the accepted one into a buffer. Edits
 * change the buffer and a separate set of pending BLOB values, and posting carries both into the
 * rows. Field access picks its buffer by the data set's state, so filtering and searching switch
 * the state for a while.
 */
#include "MemDataSet.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

constexpr int HeaderSize = 8; // record id (4), bookmark flag (1), padding

int32_t recordId(const uint8_t* buffer)
{
    int32_t id = 0;
    std::memcpy(&id, buffer, sizeof id);
    return id;
}

// The id sits in the first four bytes of the buffer and doubles as the bookmark. memcpy avoids any
// demand on the buffer's alignment.
void setRecordId(uint8_t* buffer, int32_t id) { std::memcpy(buffer, &id, sizeof id); }

const char* modeName(TGetMode mode) { return mode == gmCurrent ? "current" : mode == gmNext ? "next" : "prior"; }
const char* resultName(TGetResult r)
{
    switch (r) {
    case grOK: return "OK";
    case grBOF: return "BOF";
    case grEOF: return "EOF";
    default: return "error";
    }
}

bool isTextType(TFieldType t)
{
    return t == ftString || t == ftWideString || t == ftFixedChar || t == ftFixedWideChar || t == ftMemo ||
           t == ftWideMemo || t == ftOraClob;
}

} // namespace

// A stream on one BLOB value of the current record. Reading sees the value
// of the data set's current state; writes go to the record being edited at
// once, and closing the stream marks the field modified and tells the
// controls.
class MemBlobStream : public QIODevice {
public:
    // For bmWrite the old value is not loaded, and store() runs at once, so opening and closing
    // such a stream without writing leaves the field empty. For the other modes data_ is a
    // snapshot taken here; a bmReadWrite stream changes nothing until the first write.
    MemBlobStream(TMemDataSet* dataSet, TBlobField* field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field)
    {
        bool present = false;
        if (mode != bmWrite)
            data_ = dataSet->blobValue(field, &present);
        else
            store(); // opening for writing empties the value
        // Unbuffered makes QIODevice pass each write straight to writeData, so the pending value
        // is current before the stream is closed.
        open(mode == bmRead ? QIODevice::ReadOnly | QIODevice::Unbuffered
                            : QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    ~MemBlobStream() override
    {
        if (!modified_)
            return;
        // The field change handlers may throw, and an exception leaving a destructor would end the
        // program, so it is handed to the data set's handler instead.
        try {
            field_->SetModified(true);
            dataSet_->DataEvent(deFieldChange, TDataSet::FieldInfo(field_));
        } catch (const std::exception& e) {
            dataSet_->InternalHandleException(e);
        }
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 p = pos();
        if (p >= data_.size())
            return 0;
        const qint64 n = std::min(maxSize, data_.size() - p);
        std::memcpy(data, data_.constData() + p, size_t(n));
        return n;
    }
    // Writing past the end fills the gap with zeros: with 3 bytes held and the position at 5,
    // writing 2 bytes gives a size of 7, with bytes 3 and 4 zero. Bytes behind the written range
    // stay.
    qint64 writeData(const char* data, qint64 maxSize) override
    {
        const qint64 p = pos();
        if (p + maxSize > data_.size())
            data_.resize(p + maxSize, '\0');
        std::memcpy(data_.data() + p, data, size_t(maxSize));
        store();
        return maxSize;
    }

private:
    // Goes from the field's index to its definition, and from there to its BLOB number, which
    // indexes editBlobs_. The whole value is handed over on each call, and the set mark tells
    // posting to replace the stored one, even when the bytes are empty.
    void store()
    {
        const int d = dataSet_->fieldDef_[size_t(field_->Index())];
        TMemDataSet::EditBlob& e = dataSet_->editBlobs_[size_t(dataSet_->defBlob_[size_t(d)])];
        e.set = true;
        e.bytes = data_;
        modified_ = true;
    }

    TMemDataSet* dataSet_;
    TBlobField* field_;
    QByteArray data_;
    bool modified_ = false;
};

TMemDataSet::TMemDataSet(QObject* owner) : TDataSet(owner) {}

TMemDataSet::~TMemDataSet()
{
    // Closing has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class, and InternalClose could not free the two buffers.
    Destroying();
    Close();
}

void TMemDataSet::trace(const QString& entry)
{
    if (Trace)
        Trace->append(entry);
}

// ---------------------------------------------------------------- rows

void TMemDataSet::LoadRows(const QList<QList<Variant>>& rows)
{
    // A closed data set is opened for the loading and closed again, also when a row fails. Rows
    // appended before the failure stay.
    const bool wasActive = Active();
    if (!wasActive)
        Open();
    DisableControls();
    try {
        for (const auto& r : rows)
            AppendRecord(r);
    } catch (...) {
        EnableControls();
        if (!wasActive)
            Close();
        throw;
    }
    EnableControls();
    if (!wasActive)
        Close();
}

void TMemDataSet::EmptyRows()
{
    // lastId_ is not reset, so a bookmark taken before the clearing cannot match a row added
    // later.
    rows_.clear();
    cur_ = -1;
    fetched_ = 0;
    if (Active())
        First();
}

// Computes where each definition's value lies in the byte block. Each slot is one presence byte
// followed by the value, so widths 4 and 11 give offsets 0 and 5 and a dataSize_ of 17. A BLOB has
// width 0 and keeps its bytes outside the block, under its number in defBlob_.
void TMemDataSet::layout()
{
    QStringList key;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef* d = FieldDefs()[i];
        key << QStringLiteral("%1|%2|%3").arg(d->Name).arg(int(d->DataType)).arg(d->Size);
    }
    // The stored byte blocks have no description of their own. When a name, type or size in the
    // definitions differs from the last layout, they could no longer be read, so the rows are
    // dropped; with equal definitions they survive a reopening.
    if (key != layoutKey_) {
        rows_.clear();
        layoutKey_ = key;
    }
    defOffset_.assign(size_t(FieldDefs().Count()), 0);
    defWidth_.assign(size_t(FieldDefs().Count()), 0);
    defBlob_.assign(size_t(FieldDefs().Count()), -1);
    blobCount_ = 0;
    dataSize_ = 0;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef* d = FieldDefs()[i];
        int width = 0;
        if (std::unique_ptr<TField> f = CreateFieldOfType(d->DataType)) {
            if (f->IsBlob()) {
                defBlob_[size_t(i)] = blobCount_++;
            } else {
                // The temporary field knows nothing of the definition, so these types need its
                // size before DataSize() is asked.
                if (d->DataType == ftString || d->DataType == ftWideString || d->DataType == ftFixedChar ||
                    d->DataType == ftFixedWideChar)
                    f->SetSize(d->Size);
                width = f->DataSize();
            }
        }
        defOffset_[size_t(i)] = dataSize_;
        defWidth_[size_t(i)] = width;
        dataSize_ += width + 1;
    }
    bufferSize_ = HeaderSize + dataSize_ + CalcFieldsSize();
    for (Row& r : rows_)
        r.blobs.resize(size_t(blobCount_));
}

// The number of rows the cursor may see. With FetchOnDemand, rows from fetched_ onwards exist in
// rows_ but count as not yet delivered.
int TMemDataSet::available() const { return FetchOnDemand ? std::min(fetched_, int(rows_.size())) : int(rows_.size()); }

// Delivers one more row, and answers false when there is none or when fetching on demand is off.
// Loops call it when their index reaches available(), so one success is enough to make that index
// valid.
bool TMemDataSet::fetchMore()
{
    if (!FetchOnDemand || fetched_ >= int(rows_.size()))
        return false;
    ++fetched_;
    ++FetchCount;
    return true;
}

// The buffer must have the current layout's size. The calculated part is zeroed, which makes those
// fields read as null until GetCalcFields fills them.
void TMemDataSet::copyRow(int row, TRecordBuffer buffer)
{
    const Row& r = rows_[size_t(row)];
    setRecordId(buffer, r.id);
    buffer[4] = uint8_t(bfCurrent);
    std::memcpy(buffer + HeaderSize, r.data.constData(), size_t(dataSize_));
    ClearCalcFields(buffer);
}

// Tells whether the filter lets a row through; without an active filter and a handler each row
// passes. The handler reads fields from filterBuffer_, which this call overwrites, because
// stateBuffer() returns it in dsFilter.
bool TMemDataSet::accepted(int row)
{
    if (!Filtered() || !OnFilterRecord)
        return true;
    copyRow(row, filterBuffer_);
    const TDataSetState old = SetTempState(dsFilter);
    bool accept = true;
    try {
        OnFilterRecord(this, accept);
    } catch (...) {
        // The state must be put back before the exception goes on, or later field reads would keep
        // using filterBuffer_.
        RestoreState(old);
        throw;
    }
    RestoreState(old);
    return accept;
}

// Ids stay with a row while its index shifts with inserts and deletes, so buffers and bookmarks
// are resolved through this search. The result is -1 for a deleted or unknown id.
int TMemDataSet::indexOfId(int32_t id) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return int(i);
    return -1;
}

// Must follow layout(), which sets blobCount_.
void TMemDataSet::resetEditBlobs() { editBlobs_.assign(size_t(blobCount_), EditBlob{}); }

// ---------------------------------------------------------------- buffers

TRecordBuffer TMemDataSet::AllocRecordBuffer()
{
    ++allocated_;
    // The parentheses zero the buffer. bufferSize_ comes from layout(), so the layout has to be
    // computed first.
    return new uint8_t[size_t(bufferSize_)]();
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer)
{
    delete[] buffer;
    buffer = nullptr;
    --allocated_;
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    trace(QStringLiteral("InternalInitRecord"));
    // Zeroed presence bytes make each data field null. The calculated part is left to
    // ClearCalcFields.
    std::memset(buffer, 0, size_t(HeaderSize + dataSize_));
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    std::memset(buffer + HeaderSize + dataSize_, 0, size_t(CalcFieldsSize()));
}

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) { std::memcpy(data, buffer, 4); }
void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) { std::memcpy(buffer, data, 4); }
TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return TBookmarkFlag(buffer[4]); }
void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { buffer[4] = uint8_t(flag); }

// Moves cur_ to the nearest accepted row in the asked direction and copies it. cur_ is -1 before
// the first row and available() after the last. With three rows of which the filter refuses row 1,
// gmNext from 0 lands on 2, the next gmNext gives grEOF with cur_ at 3, and gmPrior then finds row
// 2 again.
TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    TGetResult result = grError;
    switch (mode) {
    case gmCurrent:
        result = cur_ >= 0 && cur_ < available() && accepted(cur_) ? grOK : grError;
        break;
    case gmNext: {
        result = grEOF;
        for (int i = std::max(cur_ + 1, 0);; ++i) {
            // Rows are fetched one at a time and only as far as the search needs; a refused row
            // still counts as fetched.
            if (i >= available() && !fetchMore())
                break;
            if (accepted(i)) {
                cur_ = i;
                result = grOK;
                break;
            }
        }
        // Parking the cursor behind the last row lets a following gmPrior start with that row.
        if (result != grOK)
            cur_ = available();
        break;
    }
    case gmPrior:
        result = grBOF;
        for (int i = std::min(cur_, available()) - 1; i >= 0; --i) {
            if (accepted(i)) {
                cur_ = i;
                result = grOK;
                break;
            }
        }
        if (result != grOK)
            cur_ = -1;
        break;
    }
    if (TraceReads)
        trace(QStringLiteral("GetRecord(%1)=%2").arg(QLatin1String(modeName(mode)), QLatin1String(resultName(result))));
    if (result == grOK) {
        copyRow(cur_, buffer);
        GetCalcFields(buffer);
    } else if (result == grError && doCheck) {
        DatabaseError(dbText(dbtext::RecordNotFound), this);
    }
    return result;
}

// ---------------------------------------------------------------- cursor

void TMemDataSet::InternalFirst()
{
    trace(QStringLiteral("InternalFirst"));
    cur_ = -1;
}

void TMemDataSet::InternalLast()
{
    trace(QStringLiteral("InternalLast"));
    // The end is known only when the remaining rows have been delivered, so they are all fetched
    // before the cursor goes behind them.
    while (fetchMore()) {
    }
    cur_ = int(rows_.size());
}

void TMemDataSet::InternalGotoBookmark(const void* bookmark)
{
    trace(QStringLiteral("InternalGotoBookmark"));
    int32_t id = 0;
    std::memcpy(&id, bookmark, sizeof id);
    const int i = indexOfId(id);
    // A row that exists but has not been fetched counts as not found. The filter is not asked
    // here, unlike in BookmarkValid.
    if (i < 0 || i >= available())
        DatabaseError(dbText(dbtext::RecordNotFound), this);
    cur_ = i;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer)
{
    trace(QStringLiteral("InternalSetToRecord"));
    const int i = indexOfId(recordId(buffer));
    if (i < 0 || i >= available())
        DatabaseError(dbText(dbtext::RecordNotFound), this);
    cur_ = i;
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark)
{
    if (!Active() || bookmark.size() != 4)
        return false;
    const int i = indexOfId(recordId(reinterpret_cast<const uint8_t*>(bookmark.constData())));
    return i >= 0 && i < available() && accepted(i);
}

// Compares the ids, which grow with each added row, so the order is that of adding. A bookmark of
// another length is passed on as an empty one, and the base class settles those cases.
int TMemDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2)
{
    if (bookmark1.size() != 4 || bookmark2.size() != 4)
        return TDataSet::CompareBookmarks(bookmark1.size() == 4 ? bookmark1 : TBookmark(),
                                          bookmark2.size() == 4 ? bookmark2 : TBookmark());
    const int32_t a = recordId(reinterpret_cast<const uint8_t*>(bookmark1.constData()));
    const int32_t b = recordId(reinterpret_cast<const uint8_t*>(bookmark2.constData()));
    return a < b ? -1 : a > b ? 1 : 0;
}

// ---------------------------------------------------------------- open and close

void TMemDataSet::InternalInitFieldDefs()
{
    trace(QStringLiteral("InternalInitFieldDefs"));
    // Existing definitions win; otherwise they are derived from the data fields already present.
    if (FieldDefs().Count() > 0)
        return;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()[i];
        if (f->FieldKind() == fkData)
            FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
    }
}

// The order matters: definitions first, then fields made from them and bound, then the layout, and
// only then the buffers sized by it.
void TMemDataSet::InternalOpen()
{
    trace(QStringLiteral("InternalOpen"));
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
    layout();
    // Maps a field's index to its definition's index, as the two orders can differ. Fields without
    // a definition, such as calculated ones, keep -1.
    fieldDef_.assign(size_t(FieldCount()), -1);
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields()[i]->FieldNo() > 0)
            if (const TFieldDef* d = FieldDefs().FindByNo(Fields()[i]->FieldNo()))
                fieldDef_[size_t(i)] = d->Index();
    storedBuffer_ = new uint8_t[size_t(bufferSize_)]();
    filterBuffer_ = new uint8_t[size_t(bufferSize_)]();
    resetEditBlobs();
    // The size of the record id, which is what the bookmark functions copy.
    BookmarkSize = 4;
    cur_ = -1;
    fetched_ = FetchOnDemand ? 0 : int(rows_.size());
    FetchCount = 0;
    open_ = true;
}

void TMemDataSet::InternalClose()
{
    trace(QStringLiteral("InternalClose"));
    open_ = false;
    delete[] storedBuffer_;
    storedBuffer_ = nullptr;
    delete[] filterBuffer_;
    filterBuffer_ = nullptr;
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
}

// ---------------------------------------------------------------- editing

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    trace(append ? QStringLiteral("InternalAddRecord(append)") : QStringLiteral("InternalAddRecord"));
    Row r;
    r.id = ++lastId_;
    r.data = QByteArray(reinterpret_cast<const char*>(buffer + HeaderSize), dataSize_);
    r.blobs.resize(size_t(blobCount_));
    for (int i = 0; i < blobCount_; ++i)
        if (editBlobs_[size_t(i)].set)
            r.blobs[size_t(i)] = editBlobs_[size_t(i)].bytes;
    // An insert goes in front of the cursor's row. The clamp turns the position before the first
    // row (-1) into 0.
    const int pos = append ? int(rows_.size()) : std::clamp(cur_, 0, int(rows_.size()));
    rows_.insert(rows_.begin() + pos, std::move(r));
    // A row placed within the fetched rows or directly behind them becomes visible: with 2 of 5
    // rows fetched, an insert at 2 raises fetched_ to 3, while an append at 5 leaves it at 2.
    if (pos <= fetched_)
        ++fetched_;
    cur_ = pos;
    // The buffer takes the new id, so that it can be found again by InternalSetToRecord.
    setRecordId(buffer, lastId_);
}

void TMemDataSet::InternalPost()
{
    trace(QStringLiteral("InternalPost"));
    TDataSet::InternalPost();
    // The hook runs before rows_ is touched, so an exception from it leaves the stored rows as
    // they were.
    if (OnInternalPost)
        OnInternalPost(this);
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsEdit) {
        // The row is found by the buffer's id, since cur_ may have moved through reads since the
        // record became active.
        const int i = indexOfId(recordId(buffer));
        if (i < 0)
            DatabaseError(dbText(dbtext::RecordNotFound), this);
        Row& r = rows_[size_t(i)];
        std::memcpy(r.data.data(), buffer + HeaderSize, size_t(dataSize_));
        // BLOB values not written during the edit keep their stored bytes.
        for (int b = 0; b < blobCount_; ++b)
            if (editBlobs_[size_t(b)].set)
                r.blobs[size_t(b)] = editBlobs_[size_t(b)].bytes;
        cur_ = i;
    } else {
        InternalAddRecord(buffer, GetBookmarkFlag(buffer) == bfEOF);
    }
}

void TMemDataSet::InternalDelete()
{
    trace(QStringLiteral("InternalDelete"));
    if (OnInternalDelete)
        OnInternalDelete(this);
    if (cur_ < 0 || cur_ >= int(rows_.size()))
        DatabaseError(dbText(dbtext::RecordNotFound), this);
    // cur_ keeps its number and so stands on the row that followed, or behind the end if the last
    // one went.
    rows_.erase(rows_.begin() + cur_);
    // Without this, one row not yet delivered would slip into the fetched range.
    if (cur_ < fetched_)
        --fetched_;
}

void TMemDataSet::InternalEdit()
{
    trace(QStringLiteral("InternalEdit"));
    if (OnInternalEdit)
        OnInternalEdit(this);
    resetEditBlobs();
}

void TMemDataSet::InternalCancel()
{
    trace(QStringLiteral("InternalCancel"));
    resetEditBlobs();
}

void TMemDataSet::InternalInsert()
{
    trace(QStringLiteral("InternalInsert"));
    resetEditBlobs();
}

void TMemDataSet::InternalRefresh()
{
    trace(QStringLiteral("InternalRefresh"));
    if (OnInternalRefresh)
        OnInternalRefresh(this);
    // The hook may have removed rows, so the cursor is held at the position behind the last one at
    // most.
    cur_ = std::min(cur_, available());
}

// Drops the pending value, so an edited record shows the stored BLOB again and an inserted one
// shows none.
void TMemDataSet::CloseBlob(TField* field)
{
    const int d = fieldDef_[size_t(field->Index())];
    if (d >= 0 && defBlob_[size_t(d)] >= 0)
        editBlobs_[size_t(defBlob_[size_t(d)])] = EditBlob{};
}

// ---------------------------------------------------------------- field values

TRecordBuffer TMemDataSet::stateBuffer()
{
    switch (State()) {
    case dsBrowse:
    case dsBlockRead:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
        return IsEmpty() ? nullptr : ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
        return CalcBuffer();
    case dsFilter:
        return filterBuffer_;
    case dsOldValue:
    case dsCurValue: {
        // The stored values of the active record; a record being inserted
        // has none.
        if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
            return nullptr;
        const int i = indexOfId(recordId(ActiveBuffer()));
        if (i < 0)
            return nullptr;
        // Uses a buffer of its own, so neither the active record nor the row under filter is
        // overwritten.
        copyRow(i, storedBuffer_);
        return storedBuffer_;
    }
    default:
        return nullptr;
    }
}

// Returns the address of the presence byte, with the value starting one byte later; width does not
// count that byte. Calculated and lookup fields lie behind the data part at their own offset. The
// result is nullptr, with width unset, for a field without a definition.
uint8_t* TMemDataSet::slot(TField* field, TRecordBuffer buffer, int* width)
{
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup) {
        *width = field->DataSize();
        return buffer + HeaderSize + dataSize_ + field->Offset();
    }
    const int d = fieldDef_[size_t(field->Index())];
    if (d < 0)
        return nullptr;
    *width = defWidth_[size_t(d)];
    return buffer + HeaderSize + defOffset_[size_t(d)];
}

QByteArray TMemDataSet::blobValue(TField* field, bool* present)
{
    *present = false;
    const int d = fieldDef_[size_t(field->Index())];
    if (d < 0 || defBlob_[size_t(d)] < 0)
        return {};
    const size_t b = size_t(defBlob_[size_t(d)]);
    QByteArray bytes;
    const TDataSetState s = State();
    // A pending value comes first. An inserted record without one has no BLOB, while in dsEdit the
    // stored row is read through the record's id.
    if ((s == dsEdit || s == dsInsert) && editBlobs_[b].set) {
        bytes = editBlobs_[b].bytes;
    } else if (s != dsInsert) {
        TRecordBuffer buffer = stateBuffer();
        if (!buffer)
            return {};
        const int i = indexOfId(recordId(buffer));
        if (i >= 0)
            bytes = rows_[size_t(i)].blobs[b];
    }
    *present = !bytes.isEmpty();
    return bytes;
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer)
{
    if (field->IsBlob()) {
        bool present = false;
        blobValue(field, &present);
        return present;
    }
    TRecordBuffer record = stateBuffer();
    if (!record)
        return false;
    int width = 0;
    const uint8_t* p = slot(field, record, &width);
    if (!p || p[0] == 0)
        return false;
    // A null buffer merely asks whether there is a value. Otherwise it must hold DataSize() bytes.
    // That size can differ from the definition's width: with width 11 and size 6, a string gives 6
    // bytes, the last of which becomes the terminator, leaving 5 characters.
    if (buffer) {
        const int size = field->DataSize();
        std::memset(buffer, 0, size_t(size));
        std::memcpy(buffer, p + 1, size_t(std::min(width, size)));
        if (field->DataType() == ftString)
            static_cast<char*>(buffer)[size - 1] = 0;
        else if (field->DataType() == ftWideString)
            static_cast<char16_t*>(buffer)[size / 2 - 1] = 0;
    }
    return true;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer)
{
    const bool calculated = field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup;
    if (calculated && State() != dsCalcFields && State() != dsInternalCalc)
        DatabaseError(dbText(dbtext::FieldReadOnly, field->DisplayName()), this);
    if (field->IsBlob())
        DatabaseError(dbText(dbtext::FieldAccessError, field->DisplayName(), FieldTypeName(field->DataType())), this);
    TRecordBuffer record = stateBuffer();
    if (!record)
        DatabaseError(dbText(dbtext::NotEditing), this);
    // Validation comes before the slot is cleared, so a refused value leaves the old one intact.
    field->Validate(buffer);
    int width = 0;
    uint8_t* p = slot(field, record, &width);
    if (!p)
        DatabaseError(dbText(dbtext::FieldNotFound, field->FieldName()), this);
    // Clears the presence byte along with the value, which is all that setting null needs, and
    // leaves no remains of a longer old value.
    std::memset(p, 0, size_t(width) + 1);
    if (buffer) {
        p[0] = 1;
        std::memcpy(p + 1, buffer, size_t(std::min(width, field->DataSize())));
        // The slot's last character stays its terminator.
        if (field->DataType() == ftString)
            p[width] = 0;
        else if (field->DataType() == ftWideString)
            p[width] = p[width - 1] = 0;
    }
    const TDataSetState s = State();
    // Changes made while calculating or filtering are not edits by the user, so the controls are
    // not told.
    if (s != dsCalcFields && s != dsInternalCalc && s != dsFilter && s != dsNewValue)
        DataEvent(deFieldChange, FieldInfo(field));
}

// The caller owns the stream, which keeps plain pointers to the data set and the field and must be
// gone before either. A closed data set gives nullptr.
std::unique_ptr<QIODevice> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob || field->DataSet() != this)
        DatabaseError(dbText(dbtext::NotBlobField, field->DisplayName()), this);
    if (!Active())
        return nullptr;
    if (mode != bmRead && State() != dsEdit && State() != dsInsert)
        DatabaseError(dbText(dbtext::NotEditing), this);
    return std::make_unique<MemBlobStream>(this, blob, mode);
}

// ---------------------------------------------------------------- counting and searching

int TMemDataSet::GetRecordCount()
{
    CheckActive();
    int n = 0;
    // Goes through all stored rows, including those not yet fetched, without fetching them. An
    // active filter's handler runs once for each row.
    for (int i = 0; i < int(rows_.size()); ++i)
        if (accepted(i))
            ++n;
    return n;
}

int TMemDataSet::GetRecNo()
{
    CheckActive();
    // Reads ahead can leave cur_ on another row than the active record, so it is brought back
    // before counting.
    UpdateCursorPos();
    if (IsEmpty() || cur_ < 0 || cur_ >= available())
        return 0;
    // The number is the place among the accepted rows, counted from 1: if the filter refuses row
    // 1, cur_ at 2 gives 2.
    int n = 0;
    for (int i = 0; i <= cur_; ++i)
        if (accepted(i))
            ++n;
    return n;
}

void TMemDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    int n = 0;
    for (int i = 0;; ++i) {
        // A number past the last accepted row, or below 1, leaves the cursor where it was, though
        // the scan may have fetched all rows.
        if (i >= available() && !fetchMore())
            return;
        if (accepted(i) && ++n == value) {
            DoBeforeScroll();
            cur_ = i;
            Resync({rmCenter});
            DoAfterScroll();
            return;
        }
    }
}

void TMemDataSet::SetFiltered(bool value)
{
    const bool changed = value != Filtered();
    TDataSet::SetFiltered(value);
    // The current row may not pass the new setting, so the cursor starts over.
    if (changed && Active())
        First();
}

// Compares the record in the current state's buffer with the wanted values, so the caller must
// have set up the state and buffer. One field may come with its bare value; otherwise values holds
// one entry for each field, in the same order.
bool TMemDataSet::matches(const QList<TField*>& fields, const Variant& values, TLocateOptions options)
{
    const bool single = fields.size() == 1 && !values.isVariantArray();
    for (int k = 0; k < fields.size(); ++k) {
        TField* f = fields[k];
        const Variant want = single ? values : values.at(k);
        const Variant have = f->Value();
        // Null matches null and nothing else. Deciding this first keeps nulls out of the
        // conversions below.
        if (want.isClear() || have.isClear()) {
            if (want.isClear() != have.isClear())
                return false;
            continue;
        }
        if (isTextType(f->DataType())) {
            const Qt::CaseSensitivity cs =
                options.contains(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            const QString a = have.toString();
            const QString b = want.toString();
            // With loPartialKey the wanted text needs to be just the beginning: "Sm" finds
            // "Smith", and "sm" does so with loCaseInsensitive as well.
            if (options.contains(loPartialKey) ? !a.startsWith(b, cs) : a.compare(b, cs) != 0)
                return false;
        } else if (have.isNumeric() || f->DataType() == ftDate || f->DataType() == ftTime ||
                   f->DataType() == ftDateTime) {
            // Numbers and dates compare as doubles, so an integer 5 finds a float 5.0. A wanted
            // value that cannot be converted is a mismatch, not an error.
            double w = 0;
            if (!want.tryToDouble(w) || w != have.toDouble())
                return false;
        } else if (have != want) {
            return false;
        }
    }
    return true;
}

// Searches from the first row on, whatever the cursor's position, and fetches rows as it goes.
// cur_ is not moved; the result is the row's index or -1.
int TMemDataSet::findRow(const QList<TField*>& fields, const Variant& values, TLocateOptions options)
{
    for (int i = 0;; ++i) {
        if (i >= available() && !fetchMore())
            return -1;
        if (!accepted(i))
            continue;
        // accepted() fills filterBuffer_ only when a filter is active, so the row has to be copied
        // here for matches() to read.
        copyRow(i, filterBuffer_);
        const TDataSetState old = SetTempState(dsFilter);
        bool found = false;
        try {
            found = matches(fields, values, options);
        } catch (...) {
            RestoreState(old);
            throw;
        }
        RestoreState(old);
        if (found)
            return i;
    }
}

bool TMemDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const int i = findRow(GetFieldList(keyFields), keyValues, options);
    if (i < 0)
        return false;
    // The scroll events and the move happen after a hit, so a failed search leaves the cursor and
    // the controls alone.
    DoBeforeScroll();
    cur_ = i;
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

Variant TMemDataSet::Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields)
{
    CheckBrowseMode();
    const int i = findRow(GetFieldList(keyFields), keyValues, {});
    if (i < 0)
        return Variant::Null();
    copyRow(i, filterBuffer_);
    // The search leaves the calculated part zeroed, so it is filled here for result fields that
    // are calculated.
    GetCalcFields(filterBuffer_);
    // In dsFilter the result fields are read from the found row, while the cursor and the active
    // record stay where they are.
    const TDataSetState old = SetTempState(dsFilter);
    Variant result;
    try {
        result = FieldValues(resultFields);
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
    return result;
}

} // namespace plat
