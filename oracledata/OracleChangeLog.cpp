/*
 * Keeps before and after images of a changed record and uses them to show the change again or take
 * it back. SetOldRecord and SetNewRecord make deep copies through copyRecord, RestoreNewRecord
 * copies the after image out again, and Undo hands the before image over to the record list. Every
 * raw copy of a buffer also copies the pointers inside it, so each path must then either replace
 * the rowid and BLOB list or give up its own claim to them.
 */
#include "OracleChangeLog.h"

#include "OracleData.h"

#include <cstring>

using namespace plat;

namespace {

// Suspends the data set's filtered view for its lifetime.
class ViewSuspension {
public:
    explicit ViewSuspension(TOracleDataSet* dataSet) : dataSet_(dataSet) { dataSet_->SuspendFilteredView(true); }
    // Runs on each of Undo's early returns, so the view cannot stay suspended.
    ~ViewSuspension() { dataSet_->SuspendFilteredView(false); }
    ViewSuspension(const ViewSuspension&) = delete;
    ViewSuspension& operator=(const ViewSuspension&) = delete;

private:
    TOracleDataSet* dataSet_;
};

} // namespace

TChangeLogItem::TChangeLogItem(TOracleDataSet* dataSet) : dataSet_(dataSet) {}

// The data set must outlive the entry, since freeCopy returns the buffers to it.
TChangeLogItem::~TChangeLogItem()
{
    freeCopy(oldRecord_);
    freeCopy(newRecord_);
}

void TChangeLogItem::freeCopy(uint8_t*& copy) const
{
    if (!copy)
        return;
    // The BLOB list and rowid are reached through the buffer, so they go before it.
    delete recbuf::BlobList(copy);
    recbuf::FreeRowId(copy);
    dataSet_->FreeRecordCopy(copy);
    copy = nullptr;
}

uint8_t* TChangeLogItem::copyRecord(const uint8_t* buffer, bool withBlobs) const
{
    uint8_t* copy = dataSet_->AllocRecordCopy();
    std::memcpy(copy, buffer, size_t(recbuf::HeaderSize + recbuf::DataSize(buffer)));
    // After the memcpy the copy holds the source's rowid and BLOB list pointers. They are dropped,
    // not freed, because the source still owns them; keeping them would make freeCopy release them
    // a second time.
    recbuf::ForgetRowId(copy);
    recbuf::StoreRowId(copy, recbuf::GetRowId(buffer));
    recbuf::SetBlobList(copy, nullptr);
    if (withBlobs) {
        if (const TBlobList* blobs = recbuf::BlobList(buffer)) {
            auto list = std::make_unique<TBlobList>();
            list->Copy(*blobs);
            recbuf::SetBlobList(copy, list.release());
        }
    }
    return copy;
}

int32_t TChangeLogItem::RecordId() const
{
    if (oldRecord_)
        return recbuf::RecordId(oldRecord_);
    if (newRecord_)
        return recbuf::RecordId(newRecord_);
    return -1;
}

void TChangeLogItem::SetRecordId(int32_t id)
{
    if (oldRecord_)
        recbuf::SetRecordId(oldRecord_, id);
    if (newRecord_)
        recbuf::SetRecordId(newRecord_, id);
}

void TChangeLogItem::SetOldRecord(const uint8_t* buffer)
{
    // The old copy is freed before the buffer is read, so the buffer must not be that copy itself.
    freeCopy(oldRecord_);
    if (!buffer)
        return;
    oldRecord_ = copyRecord(buffer, true);
    SetRecordId(recbuf::RecordId(buffer));
}

void TChangeLogItem::SetNewRecord(const uint8_t* buffer)
{
    freeCopy(newRecord_);
    if (!buffer)
        return;
    newRecord_ = copyRecord(buffer, false);
    SetRecordId(recbuf::RecordId(buffer));
    const TBlobList* edit = dataSet_->EditBlobList();
    if (!edit)
        return;
    std::unique_ptr<TBlobList> list = dataSet_->NewBlobList();
    const TBlobList* own = recbuf::BlobList(buffer);
    // Items are paired by index, so the new, edit and record lists must hold their fields in the
    // same order. A modified field takes the edit item even when that is empty, so a BLOB cleared
    // in the edit does not get its former value back.
    for (int i = 0; i < list->Count(); ++i) {
        const TOracleBlob* source = nullptr;
        if (i < edit->Count()) {
            const auto* field = dynamic_cast<const TBlobField*>(edit->Items(i)->Field);
            if (field && field->Modified())
                source = edit->Items(i);
        }
        if (!source && own && i < own->Count())
            source = own->Items(i);
        if (source && source->Size() > 0)
            list->Items(i)->Value = source->Value;
    }
    recbuf::SetBlobList(newRecord_, list.release());
}

void TChangeLogItem::RestoreNewRecord(uint8_t* buffer) const
{
    if (!newRecord_)
        return;
    // The memcpy overwrites the header, and the record id with it, so the id is saved first.
    const int32_t id = recbuf::RecordId(buffer);
    std::memcpy(buffer, newRecord_, size_t(recbuf::HeaderSize + recbuf::DataSize(newRecord_)));
    recbuf::ForgetRowId(buffer);
    recbuf::StoreRowId(buffer, recbuf::GetRowId(newRecord_));
    recbuf::SetRecordId(buffer, id);
    recbuf::SetBlobList(buffer, nullptr);
    if (const TBlobList* blobs = recbuf::BlobList(newRecord_)) {
        auto list = std::make_unique<TBlobList>();
        list->Copy(*blobs);
        recbuf::SetBlobList(buffer, list.release());
    }
}

void TChangeLogItem::moveInto(uint8_t*& copy, uint8_t* record) const
{
    // The rowid and BLOB list pass to the record with the bytes, so only the bare buffer is freed,
    // not the whole copy through freeCopy. Whatever the record owned must be released beforehand,
    // as Undo does for an update.
    std::memcpy(record, copy, size_t(dataSet_->RecordBufferSize()));
    dataSet_->FreeRecordCopy(copy);
    copy = nullptr;
}

void TChangeLogItem::Undo()
{
    ViewSuspension suspended(dataSet_);
    if (!Shown)
        return;
    TRecordDataList* records = dataSet_->RecordList();
    if (!records)
        return;
    if (Action == QLatin1Char('D')) {
        if (!oldRecord_)
            return;
        // An unknown position (-1) puts the record back at the front.
        uint8_t* record = records->NewRecord(Position < 0 ? 0 : Position, false);
        moveInto(oldRecord_, record);
        if (dataSet_->Filtered() && dataSet_->RecordAccepted(record))
            records->AddToFilteredView(record, false);
    } else if (Action == QLatin1Char('I')) {
        // The record is looked up by id because its number may have shifted since the change was
        // logged.
        const int index = dataSet_->IndexOfRecordId(RecordId());
        if (index >= 0)
            records->DeleteRecord(index, true);
    } else if (Action == QLatin1Char('U')) {
        const int index = dataSet_->IndexOfRecordId(RecordId());
        if (index < 0 || !oldRecord_)
            return;
        uint8_t* record = records->Get(index);
        records->FreeBlobList(record);
        dataSet_->ClearRecordRowId(record);
        // This leaves oldRecord_ null, so a second Undo of the entry returns early.
        moveInto(oldRecord_, record);
    }
}

bool TChangeLogItem::BelongsToMaster() const
{
    // An insert has no before image. Updates and deletes are judged by the old one, so a detail
    // whose update changed its link still belongs to its former master.
    uint8_t* copy = Action == QLatin1Char('I') ? newRecord_ : oldRecord_;
    if (!copy)
        return false;
    if (dataSet_->IsUnlinkedDetail())
        return recbuf::MasterRecordId(copy) == dataSet_->MasterRecordId();
    return dataSet_->MatchesMaster(copy);
}
