// Fetching and navigation of the Oracle data set: running the query,
// fetching one row into the record list (with the logged changes of cached
// updates and the AfterFetchRecord event), the record reads the base class
// navigates with, bookmarks, record numbers and counts, and refresh.

#include "OracleData.h"

#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"

#include "Fields.h"

#include <cstring>

using namespace plat;

namespace {

// The bytes of text cut to at most limit bytes, never inside a character.
qsizetype utf8Cut(const QByteArray& bytes, qsizetype limit)
{
    // A text that fits is returned whole. Past this test, limit is a valid index, which the loop
    // below needs because it reads the byte at n.
    if (bytes.size() <= limit)
        return bytes.size();
    qsizetype n = limit;
    // The byte at n is the first one dropped. While it is a continuation byte the cut would split
    // a character, so n steps back. For the bytes C3 A9 and limit 1, the byte at 1 is A9, so n
    // becomes 0 and the character is dropped whole.
    while (n > 0 && (uint8_t(bytes.at(n)) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

// ---------------------------------------------------------------- running the query

void TOracleDataSet::ExecuteQuery()
{
    records_->Clear();
    UpdateMasterKeyLocks();
    // offerLoggedInsert skips entries already marked Shown, so the marks have to go for the logged
    // inserts to join the new set of records.
    for (auto& entry : changeLog_)
        entry->Shown = false;
    // Record ids restart with the emptied list. The first record gets id 1 at index 0, the pattern
    // that the shortcut in IndexOfRecordId tries first.
    lastRecordId_ = 0;
    if (Detached())
        return;
    // Without a master record the query is not run but put at its end. FetchRecord then reads no
    // row, though with cached updates it still offers the logged inserts that belong to the
    // master.
    if (NoMasterRecord()) {
        lastMasterRecordId_ = master_ && (master_->State() == dsBrowse || master_->State() == dsEdit)
                                  ? MasterRecordId()
                                  : -1;
        SetDetailVariables();
        activeQuery_->SetEof();
        if (!unidirectional_ && QueryAllRecords)
            fetchAll();
        return;
    }
    for (TOracleDataSet* detail : details_)
        detail->lastMasterRecordId_ = -1;
    SetDetailVariables();
    if (!opening_ && BeforeQuery)
        BeforeQuery(this);
    // Declared after BeforeQuery has run, so an error in that handler does not lead to AfterQuery.
    // From here on AfterQuery fires on the way out, after any fetchAll below and also when an
    // Execute throws.
    struct AfterQueryGuard {
        TOracleDataSet* self;
        ~AfterQueryGuard()
        {
            if (self->AfterQuery)
                self->AfterQuery(self);
        }
    } guard{this};
    // With rowsFromCursor_ set, mainQuery_ has to run before activeQuery_, unless the cursor comes
    // from outside or mainBlockRun_ says that it has run already. That mark counts for one run and
    // is cleared next.
    if (rowsFromCursor_ && !externalCursor_ && !mainBlockRun_)
        mainQuery_->Execute();
    mainBlockRun_ = false;
    if (!opening_)
        activeQuery_->Execute();
    // Tells FetchRecord that the query already stands on an unread row. Without it the first call
    // would move on with Next and lose the first row.
    freshRow_ = true;
    lastMasterRecordId_ = MasterRecordId();
    if (!unidirectional_ && QueryAllRecords)
        fetchAll();
}

// Reads until FetchRecord returns false. That is normally the end of the rows, but also the answer
// to afPause, so a handler that pauses leaves the remaining rows unread here too.
void TOracleDataSet::fetchAll()
{
    std::unique_ptr<BusyCursor> busy;
    if (Cursor() != crDefault)
        busy = std::make_unique<BusyCursor>(Cursor());
    while (FetchRecord()) {
    }
}

// ---------------------------------------------------------------- fetching one record

bool TOracleDataSet::FetchRecord()
{
    if (qbeMode_ || !records_)
        return false;
    // Each pass takes one candidate, a logged insert or a row of the query. Candidates deleted in
    // the log or refused by the filter lead to another pass, so one call may read many rows before
    // it returns true.
    for (;;) {
        uint8_t* buffer = records_->NextFreeBuffer();
        fetchBuffer_ = buffer;
        // The buffer is filled before NewRecord is called, so a row id or blob list from earlier
        // use must be dropped first.
        recbuf::ForgetRowId(buffer);
        recbuf::SetBlobList(buffer, nullptr);
        if (CachedUpdates) {
            bool accepted = false;
            // Logged inserts are offered before the query moves on, so one whose place has come
            // goes in front of the next row without using that row up.
            const int offered = offerLoggedInsert(activeQuery_->Eof(), accepted);
            if (offered < 0)
                return false;
            if (offered > 0) {
                if (accepted)
                    return true;
                continue;
            }
        }
        if (NoMasterRecord())
            return false;
        if (!freshRow_)
            activeQuery_->Next();
        freshRow_ = false;
        if (activeQuery_->Eof()) {
            // The next pass calls offerLoggedInsert with atEnd true. It hands out the inserts not
            // yet shown one by one and gives -1 when none is left, which ends the fetch.
            if (CachedUpdates)
                continue;
            return false;
        }
        TChangeLogItem* logged = nullptr;
        if (CachedUpdates && hasRowId_) {
            logged = FindLogEntryByRowId(activeQuery_->FieldAsString(rowIdColumn_));
            if (logged) {
                logged->Shown = true;
                if (logged->Action == QLatin1Char('D')) {
                    // A row deleted in the log uses up an id without making a record. If the
                    // second of three rows is deleted, the third has id 3 at index 1, and
                    // IndexOfRecordId finds it by its search, not by its shortcut.
                    logged->SetRecordId(++lastRecordId_);
                    continue;
                }
                // A row changed in the log takes its values from the log entry, so readRow is
                // skipped below and the pending edits survive a new run of the query.
                logged->RestoreNewRecord(buffer);
            }
        }
        if (!logged)
            readRow(buffer);
        uint8_t* record = records_->NewRecord(-1, false);
        if (hasRowId_)
            SetRecordRowId(record, activeQuery_->FieldAsString(rowIdColumn_));
        recbuf::SetRecordId(record, ++lastRecordId_);
        recbuf::SetBookmarkFlag(record, uint8_t(bfCurrent));
        if (logged) {
            logged->SetRecordId(lastRecordId_);
            logged->Position = records_->Count() - 1;
        }
        bool accepted = true;
        bool stop = false;
        finishFetchedRecord(record, accepted);
        runAfterFetchRecord(record, accepted, stop);
        // After afPause the record stays in the list although the result is false. GetRecord with
        // gmNext therefore looks at VisibleCount and not at this result.
        if (stop)
            return false;
        if (accepted)
            return true;
    }
}

// Returns 1 when a record was made, 0 when no insert belongs here, and -1 when the rows are at
// their end and no insert is left. An entry with Position 2 is offered once the list holds two
// records, or at the end. AfterFetchRecord does not fire for these records.
int TOracleDataSet::offerLoggedInsert(bool atEnd, bool& accepted)
{
    TChangeLogItem* entry = nullptr;
    for (const auto& e : changeLog_) {
        if (e->Action != QLatin1Char('I') || e->Shown || !e->BelongsToMaster())
            continue;
        if (atEnd || e->Position == records_->Count()) {
            entry = e.get();
            break;
        }
    }
    if (!entry)
        return atEnd ? -1 : 0;
    uint8_t* record = records_->NewRecord(-1, false);
    entry->RestoreNewRecord(record);
    recbuf::SetBookmarkFlag(record, uint8_t(bfCurrent));
    recbuf::SetRecordId(record, ++lastRecordId_);
    entry->SetRecordId(lastRecordId_);
    // The entry may land elsewhere than its old Position. With Position 10 and only four records
    // fetched it is appended at the end, Count becomes 5 and Position 4.
    entry->Position = records_->Count() - 1;
    entry->Shown = true;
    accepted = true;
    finishFetchedRecord(record, accepted);
    return 1;
}

void TOracleDataSet::finishFetchedRecord(uint8_t* record, bool& accepted)
{
    if (!FilteredViewActive())
        return;
    accepted = RecordAccepted(record);
    if (!accepted)
        return;
    // The record was made just now, so it cannot be in the view yet: it
    // joins at the end without the view being searched for it.
    records_->FilteredView().push_back(record);
    // ExecuteQuery made this call for the emptied list. It is repeated when the filtered view gets
    // its first record.
    if (records_->VisibleCount() == 1)
        UpdateMasterKeyLocks();
}

void TOracleDataSet::runAfterFetchRecord(uint8_t* record, bool& accepted, bool& stop)
{
    if (!AfterFetchRecord)
        return;
    TAfterFetchRecordAction action = afContinue;
    const int savedIndex = currentIndex_;
    // The handler sees the newest visible record as the current one. Index, fetch buffer and state
    // are all put back before the action is carried out.
    currentIndex_ = records_->VisibleCount() - 1;
    // The handler reads the fetched record through the fields.
    uint8_t* savedFetch = fetchBuffer_;
    fetchBuffer_ = record;
    const TDataSetState old = SetTempState(dsFilter);
    std::exception_ptr failure;
    // The error is held back so that the state is restored and the fetch cancelled before it goes
    // on to the caller.
    try {
        AfterFetchRecord(this, accepted, action);
    } catch (...) {
        failure = std::current_exception();
        action = afCancel;
    }
    RestoreState(old);
    fetchBuffer_ = savedFetch;
    currentIndex_ = savedIndex;
    switch (action) {
    case afContinue:
        break;
    // The query keeps its place, so a later FetchRecord goes on with the row after this one.
    case afPause:
        stop = true;
        break;
    // Puts the query at its end but keeps the record just fetched, unlike afCancel, which empties
    // the whole list.
    case afStop:
        activeQuery_->SetEof();
        break;
    case afCancel:
        activeQuery_->SetEof();
        records_->Clear();
        accepted = false;
        stop = true;
        break;
    }
    // A failing handler cancels the fetch, and its error reaches the caller.
    if (failure)
        std::rethrow_exception(failure);
}

// The blob list must be in the buffer before the fields are read, since storeBlob drops the bytes
// when it finds no blob for the field.
void TOracleDataSet::readRow(uint8_t* buffer)
{
    if (editBlobs_ && editBlobs_->Count() > 0)
        recbuf::SetBlobList(buffer, NewBlobList().release()); // owned by the record
    for (const FetchColumn& column : fetchColumns_)
        readField(column, buffer);
}

namespace {

// A null slot; a present one with its value.
void storeNull(uint8_t* slot) { slot[0] = 1; }
// A slot is one flag byte, 1 for null and 0 for present, followed by the value. A 32-bit integer
// thus takes five bytes, and memcpy is needed because the value starts at an unaligned address.
void storeValue(uint8_t* slot, const void* value, size_t width)
{
    slot[0] = 0;
    std::memcpy(slot + 1, value, width);
}

} // namespace

void TOracleDataSet::storeBlob(const FetchColumn& column, uint8_t* buffer, QByteArray bytes)
{
    TBlobList* blobs = recbuf::BlobList(buffer);
    TOracleBlob* blob = blobs ? blobs->BlobByField(column.Field) : nullptr;
    if (blob)
        blob->Value = std::move(bytes);
}

void TOracleDataSet::storeUTF8(const FetchColumn& column, uint8_t* buffer, const char* data, qsizetype length)
{
    uint8_t* s = buffer + recbuf::HeaderSize + column.Offset;
    // Width counts the closing zero, so at most Width - 1 bytes of text go in. With Width 5, a
    // text of three letters and a two-byte character has five bytes; the cut at 4 would split the
    // last character, so only the three letters are stored.
    const qsizetype n = length <= column.Width - 1 ? length : utf8Cut(QByteArray::fromRawData(data, length), column.Width - 1);
    s[0] = 0;
    std::memcpy(s + 1, data, size_t(n));
    s[1 + n] = 0;
}

void TOracleDataSet::storeText(const FetchColumn& column, uint8_t* buffer, const QString& text)
{
    if (column.Blob) {
        if (column.Type == ftWideMemo)
            storeBlob(column, buffer, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        else
            storeBlob(column, buffer, text.toUtf8());
        return;
    }
    if (column.Type == ftWideString && column.Info->IsUTF16) {
        uint8_t* s = buffer + recbuf::HeaderSize + column.Offset;
        // The limit here counts UTF-16 units, not bytes. With Size 3, two letters and a surrogate
        // pair are first cut to 3 units; the last is then a high surrogate without its partner, so
        // n drops to 2.
        qsizetype n = std::min<qsizetype>(text.size(), column.Field->Size());
        if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
            --n;
        s[0] = 0;
        std::memcpy(s + 1, text.utf16(), size_t(n) * 2);
        s[1 + 2 * n] = 0;
        s[2 + 2 * n] = 0;
        return;
    }
    const QByteArray bytes = text.toUtf8();
    storeUTF8(column, buffer, bytes.constData(), bytes.size());
}

void TOracleDataSet::readField(const FetchColumn& column, uint8_t* buffer)
{
    TOracleQuery& q = *activeQuery_;
    const TOracleFieldInfo* info = column.Info;
    const int index = info->ColumnIndex;
    uint8_t* s = buffer + recbuf::HeaderSize + column.Offset;
    TObjectAttribute* attribute = nullptr;
    // An attribute is reached through the object in its column. A null object, an index beyond the
    // object's attributes and a null attribute all read as a null field.
    if (info->Kind == TOracleFieldInfo::kAttribute) {
        TOracleObject* object = q.FieldIsNull(index) ? nullptr : q.FieldAsObject(index);
        attribute = object && info->AttributeIndex < object->AttrCount() ? object->GetAttr(info->AttributeIndex) : nullptr;
        if (!attribute || attribute->IsNull()) {
            storeNull(s);
            return;
        }
    } else if (q.FieldIsNull(index)) {
        storeNull(s);
        return;
    }
    const TFieldType type = column.Type;
    // The Oracle type decides how the value is fetched, the field type how wide it is in the slot.
    // Both must agree with what the field later reads back.
    switch (info->OracleType) {
    case SQLT_INT: {
        const int32_t v = attribute ? attribute->GetValue().toInt() : q.FieldAsInteger(index);
        if (type == ftSmallint || type == ftWord) {
            // Only the low 16 bits are kept. For ftWord, 40000 is stored as -25536, which has the
            // same bits and reads back as 40000 when taken as unsigned.
            const int16_t small = int16_t(v);
            storeValue(s, &small, 2);
        } else if (type == ftLargeint) {
            const int64_t wide = v;
            storeValue(s, &wide, 8);
        } else if (type == ftFloat || type == ftCurrency || type == ftBCD) {
            const double real = v;
            storeValue(s, &real, 8);
        } else {
            storeValue(s, &v, 4);
        }
        return;
    }
    case SQLT_FLT: {
        const double v = attribute ? attribute->GetValue().toDouble() : q.FieldAsFloat(index);
        storeValue(s, &v, 8);
        return;
    }
    case SQLT_STR:
    case SQLT_REF: {
        // The common case, text that arrives as UTF-8 for an 8-bit slot,
        // goes from the fetch buffer to the slot as it is.
        const char* data = nullptr;
        qsizetype length = 0;
        if (!attribute && !column.Blob && type == ftString && q.FieldUTF8Bytes(index, data, length)) {
            // This path bypasses TrimStringValue, so trailing spaces are removed here. Going byte
            // by byte works because 0x20 never occurs inside a multi-byte UTF-8 character.
            if (Session() && Session()->Preferences().TrimStringFields())
                while (length > 0 && data[length - 1] == ' ')
                    --length;
            storeUTF8(column, buffer, data, length);
            return;
        }
        const QString text = TrimStringValue(attribute ? attribute->GetAsWideString() : q.FieldAsWideString(index));
        if (column.Blob && text.isEmpty()) {
            storeNull(s);
            return;
        }
        storeText(column, buffer, text);
        return;
    }
    case SQLT_LNG:
    case SQLT_CLOB: {
        QString text;
        if (info->IsXMLType) {
            TXMLType* xml = attribute ? attribute->Owner->XMLAttr(info->AttributeName) : q.FieldAsXMLType(index);
            if (!xml || xml->IsNull())
                return;
            text = xml->XMLText();
        } else {
            text = (attribute ? attribute->GetValue() : q.Field(index)).toString();
        }
        if (!text.isEmpty())
            storeText(column, buffer, text);
        return;
    }
    case SQLT_DAT:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
        const TDateTime value = attribute ? attribute->GetValue().toDateTime() : q.FieldAsDate(index);
        const TTimeStamp stamp = DateTimeToTimeStamp(value);
        // A date with time is stored as one count of milliseconds in a double. Otherwise one half
        // of the stamp goes in as an integer: the day number for ftDate, or the milliseconds since
        // midnight, so that noon is 43200000.
        if (type == ftDateTime) {
            const double msecs = TimeStampToMSecs(stamp);
            storeValue(s, &msecs, 8);
        } else {
            const int32_t part = type == ftDate ? stamp.Date : stamp.Time;
            storeValue(s, &part, 4);
        }
        return;
    }
    case SQLT_LBI:
    case SQLT_BLOB:
    case SQLT_BFILE: {
        // An empty LOB reads as no value, like a null one.
        const Variant value = attribute ? attribute->GetValue() : q.Field(index);
        QByteArray bytes = value.isClear() ? QByteArray() : value.toBytes();
        if (bytes.isEmpty())
            return;
        // The record holds the expanded bytes. FieldValueEquals passes the same DecompressBlob to
        // its comparison for values read again later.
        DecompressBlob(column.Field, bytes);
        storeBlob(column, buffer, std::move(bytes));
        return;
    }
    default:
        throw Exception(QStringLiteral("Unexpected datatype: ") + column.Field->FieldName());
    }
}

// ---------------------------------------------------------------- record reads

TGetResult TOracleDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    if (!records_)
        return grError;
    // A unidirectional window has dropped the records before it.
    const int first = records_->FirstVisible();
    TGetResult result = grError;
    bool emptyFetch = false;
    switch (mode) {
    case gmCurrent:
        if (currentIndex_ >= first && currentIndex_ < records_->VisibleCount()) {
            result = grOK;
        } else if (!FetchRecord()) {
            // Remembers that nothing could be fetched, so that doCheck raises its error for this
            // case and not for an index that is still out of range after a fetch.
            emptyFetch = true;
        } else if (currentIndex_ >= records_->FirstVisible() && currentIndex_ < records_->VisibleCount()) {
            result = grOK;
        }
        break;
    case gmNext:
        if (currentIndex_ + 1 >= records_->VisibleCount())
            FetchRecord(); // which may move a unidirectional window on
        // If the window has moved past the cursor, the cursor is put just before its first record.
        // With FirstVisible 100 and an index of 50 it becomes 99, and the step below lands on 100.
        if (currentIndex_ < records_->FirstVisible() - 1)
            currentIndex_ = records_->FirstVisible() - 1;
        if (currentIndex_ + 1 < records_->VisibleCount()) {
            ++currentIndex_;
            result = grOK;
        } else {
            // One past the last record, so that a following gmPrior returns the last one: with
            // five records the index is 5 and steps back to 4.
            currentIndex_ = records_->VisibleCount();
            result = grEOF;
        }
        break;
    case gmPrior:
        if (currentIndex_ > records_->VisibleCount())
            currentIndex_ = records_->VisibleCount();
        if (currentIndex_ - 1 >= first) {
            --currentIndex_;
            result = grOK;
        } else {
            currentIndex_ = -1;
            result = grBOF;
        }
        break;
    }
    if (result == grOK) {
        copyToBuffer(records_->VisibleRecord(currentIndex_), buffer);
        GetCalcFields(buffer);
    } else if (result == grError && emptyFetch && doCheck) {
        DatabaseError(QStringLiteral("No Records"), this);
    }
    return result;
}

// Stands before the first record, so the next gmNext moves to index 0.
void TOracleDataSet::InternalFirst() { currentIndex_ = -1; }

// The last record is known only once the rows have been read. The cursor then stands behind it,
// and gmPrior returns it.
void TOracleDataSet::InternalLast()
{
    fetchAll();
    currentIndex_ = records_ ? records_->VisibleCount() : -1;
}

int TOracleDataSet::IndexOfRecordId(int32_t id) const
{
    if (!records_)
        return -1;
    const int count = records_->VisibleCount();
    const int first = records_->FirstVisible();
    // Record n usually stands at index n - 1, so id 5 is looked for at index 4 first. The bounds
    // are tested before the record is read. Deleted or filtered rows shift the indexes, and then
    // the search below decides.
    if (id >= 2 && id - 1 >= first && id - 1 < count && recbuf::RecordId(records_->VisibleRecord(id - 1)) == id)
        return id - 1;
    for (int i = first; i < count; ++i)
        if (recbuf::RecordId(records_->VisibleRecord(i)) == id)
            return i;
    return -1;
}

// A bookmark is the four-byte record id and not a position. ExecuteQuery restarts the ids, so a
// bookmark holds only until the query runs again.
void TOracleDataSet::GetBookmarkData(TRecordBuffer buffer, void* data)
{
    const int32_t id = recbuf::RecordId(buffer);
    std::memcpy(data, &id, sizeof id);
}

void TOracleDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data)
{
    int32_t id = 0;
    std::memcpy(&id, data, sizeof id);
    recbuf::SetRecordId(buffer, id);
}

TBookmarkFlag TOracleDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return TBookmarkFlag(recbuf::BookmarkFlag(buffer)); }

void TOracleDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag)
{
    recbuf::SetBookmarkFlag(buffer, uint8_t(flag));
}

void TOracleDataSet::InternalGotoBookmark(const void* bookmark)
{
    int32_t id = 0;
    std::memcpy(&id, bookmark, sizeof id);
    const int index = IndexOfRecordId(id);
    if (index < 0)
        DatabaseError(QStringLiteral("Bookmark not found (%1)").arg(id), this);
    currentIndex_ = index;
}

void TOracleDataSet::InternalSetToRecord(TRecordBuffer buffer)
{
    const int32_t id = recbuf::RecordId(buffer);
    InternalGotoBookmark(&id);
}

// IndexOfRecordId searches the visible records, so the bookmark of a record that the filter hides
// or the window has dropped is not valid.
bool TOracleDataSet::BookmarkValid(const TBookmark& bookmark)
{
    if (bookmark.size() != 4 || !records_)
        return false;
    int32_t id = 0;
    std::memcpy(&id, bookmark.constData(), sizeof id);
    return IndexOfRecordId(id) >= 0;
}

// Ids grow in the order of fetching, so comparing them compares positions: ids 3 and 7 give -1. A
// missing bookmark sorts after a present one, and two missing ones are equal.
int TOracleDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2)
{
    const bool has1 = bookmark1.size() == 4;
    const bool has2 = bookmark2.size() == 4;
    if (!has1 && !has2)
        return 0;
    if (!has1)
        return 1;
    if (!has2)
        return -1;
    int32_t a = 0, b = 0;
    std::memcpy(&a, bookmark1.constData(), 4);
    std::memcpy(&b, bookmark2.constData(), 4);
    return a < b ? -1 : a > b ? 1 : 0;
}

void TOracleDataSet::SetBlockReadSize(int value)
{
    // Any positive size becomes -1, so a request for 50 reaches the base class as -1; zero and
    // negative values pass unchanged.
    const int effective = value > 0 ? -1 : value;
    if (effective == BlockReadSize())
        return;
    TDataSet::SetBlockReadSize(effective);
}

// ---------------------------------------------------------------- record numbers and counts

int TOracleDataSet::GetRecNo()
{
    UpdateCursorPos();
    // Standing before the first of some records counts as record 1. With no records the result is
    // 0.
    if (currentIndex_ == -1 && records_ && records_->VisibleCount() > 0)
        return 1;
    return currentIndex_ + 1;
}

void TOracleDataSet::SetRecNo(int value)
{
    CheckActive();
    // A number within the fetched records is reached by setting the index directly.
    if (value >= 0 && value <= records_->VisibleCount() && value != RecNo()) {
        CheckBrowseMode();
        currentIndex_ = value - 1;
        Resync({});
        DoAfterScroll();
    }
    // A number beyond the fetched records is reached by moving, which fetches on the way: from
    // record 10 to 200 is MoveBy(190).
    if (CountAllRecords && value != RecNo() && value > 0 && value < RecordCount())
        MoveBy(value - RecNo());
}

int TOracleDataSet::GetRecordCount()
{
    CheckActive();
    if (!CountAllRecords || Filtered())
        return records_->VisibleCount();
    if (!queryHitsValid_) {
        queryHits_ = CountQueryHits();
        queryHitsValid_ = true;
    }
    // The server's count is kept until a refresh and corrected for later changes. With 100 hits, a
    // logged delta of 2 and one record fewer since the count, the result is 101.
    return queryHits_ + LoggedCountDelta() + changedSinceCount_;
}

int TOracleDataSet::CountQueryHits()
{
    if (IsCursorDataSet())
        throw Exception(QStringLiteral("Cannot count query hits for cursor dataset"));
    if (qbeMode_ && State() == dsInsert)
        UpdateRecord();
    // The criteria have to be in the main query's text before it is split below, or the count
    // would ignore them.
    if (qbeMode_) {
        StoreQBEValues();
        ApplyQBE();
    }
    TOracleQuery& q = PrepareWorkQuery();
    q.Clear();
    const TSelectParts parts = SplitSelectStatement(mainQuery_->SQLText(), true);
    q.SQL().Add(QStringLiteral("select count(*) from ("));
    q.SQL().Add(parts.Statement);
    q.SQL().Add(parts.Condition.isEmpty() ? QStringLiteral(")")
                                          : parts.Keyword + QLatin1Char(' ') + parts.Condition + QLatin1Char(')'));
    // The counted statement contains the main query's text, so the variables used in it need their
    // values here as well.
    bindMainQueryVariables(q, q.SQLText());
    q.Execute();
    const int result = q.FieldAsInteger(0);
    ReleaseWorkQuery();
    return result;
}

void TOracleDataSet::InternalRefresh()
{
    // Comes before anything is changed, so a refused refresh leaves the records and the details'
    // pending updates as they are.
    if (DetailsHavePendingUpdates())
        throw Exception(OracleDataMessages::RefreshDetailUpdates);
    queryHitsValid_ = false;
    changedSinceCount_ = 0;
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
    PostDetails();
    // Makes ExecuteQuery run the main query again for rows that come from a cursor.
    mainBlockRun_ = false;
    ExecuteQuery();
    // ExecuteQuery resets these too, but not when it returns early for a detached data set or a
    // missing master record.
    for (TOracleDataSet* detail : details_)
        detail->lastMasterRecordId_ = -1;
    InternalFirst();
}
