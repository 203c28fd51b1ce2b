// Cached updates of the Oracle data set: the change log that keeps inserts,
// updates and deletes in memory (or, during a provider transaction, beside
// the database), how a change joins or merges into it, how entries are
// found, the records' update status, and cancelling and committing the log.
// Logged changes come back after the query runs again through the fetch
// (OracleDataSetFetch.cpp).
//
// Positions: an insert entry's position is the record-list index of its
// record, kept up to date as records are inserted and deleted before it, so
// that the fetch can put the record back between the same neighbours. A
// delete is put back in fetch order, which record ids follow: every fetched
// record takes the next id, and ids are handed out again in fetch order
// when the query runs again (a deleted row's id included).

#include "OracleData.h"

#include "OracleDataSetSupport.h"

#include <algorithm>
#include <unordered_set>

using namespace plat;

namespace {

constexpr QChar insertAction = QLatin1Char('I');
constexpr QChar updateAction = QLatin1Char('U');
constexpr QChar deleteAction = QLatin1Char('D');

} // namespace

TChangeLogItem* TOracleDataSet::AddChangeLogItem()
{
    changeLog_.push_back(std::make_unique<TChangeLogItem>(this));
    return changeLog_.back().get();
}

bool TOracleDataSet::ChangesLogged() const { return CachedUpdates || transactionLog_; }

bool TOracleDataSet::UpdatesPending() const { return CachedUpdates && !changeLog_.empty(); }

void TOracleDataSet::StartTransactionLog()
{
    changeLog_.clear();
    transactionLog_ = true;
}

// ---------------------------------------------------------------- making entries

void TOracleDataSet::shiftLoggedInserts(int position, int by)
{
    for (const auto& entry : changeLog_)
        if (entry->Action == insertAction && entry->Position >= position && entry->BelongsToMaster())
            entry->Position += by;
}

void TOracleDataSet::LogChange(uint8_t* oldRecord, uint8_t* newRecord, int position, int32_t recordId, QChar action)
{
    if (!ChangesLogged())
        return;
    if (FilteredViewActive() && records_)
        position = records_->VisibleToIndex(position);
    if (oldRecord)
        recordId = recbuf::RecordId(oldRecord);
    const bool deleting = action == deleteAction;
    if (TChangeLogItem* entry = FindLogEntryById(recordId)) {
        if (action == updateAction && (entry->Action == insertAction || entry->Action == updateAction)) {
            entry->SetNewRecord(newRecord);
        } else if (deleting && entry->Action == insertAction) {
            // The record never reached the database: nothing is left to do.
            // Whenever a record leaves the list, the logged inserts after it
            // close up, as they do for any delete.
            const auto it = std::find_if(
                changeLog_.begin(), changeLog_.end(), [entry](const auto& e) { return e.get() == entry; });
            changeLog_.erase(it);
            shiftLoggedInserts(position, -1);
        } else if (deleting && entry->Action == updateAction) {
            entry->SetNewRecord(nullptr);
            entry->Action = deleteAction;
            shiftLoggedInserts(position, -1);
        }
        return;
    }
    if (deleting)
        shiftLoggedInserts(position, -1);
    else if (action == insertAction)
        shiftLoggedInserts(position, 1);
    TChangeLogItem* entry = AddChangeLogItem();
    entry->SetOldRecord(oldRecord);
    entry->SetNewRecord(newRecord);
    entry->Action = action;
    entry->SetRecordId(recordId);
    entry->Position = position;
    entry->ProviderEntry = !CachedUpdates;
    entry->Shown = true;
}

// ---------------------------------------------------------------- finding entries

TChangeLogItem* TOracleDataSet::FindLogEntryById(int32_t recordId) const
{
    // Entries not shown since the query ran again still carry the ids of
    // the run before, which new records may have taken.
    for (auto it = changeLog_.rbegin(); it != changeLog_.rend(); ++it)
        if ((*it)->Shown && (*it)->RecordId() == recordId && (*it)->BelongsToMaster())
            return it->get();
    return nullptr;
}

TChangeLogItem* TOracleDataSet::FindLogEntryByRowId(const QString& rowId) const
{
    for (auto it = changeLog_.rbegin(); it != changeLog_.rend(); ++it)
        if ((*it)->OldRecord() && recbuf::GetRowId((*it)->OldRecord()) == rowId && (*it)->BelongsToMaster())
            return it->get();
    return nullptr;
}

TChangeLogItem* TOracleDataSet::FindLoggedInsertAt(int position) const
{
    for (auto it = changeLog_.rbegin(); it != changeLog_.rend(); ++it)
        if ((*it)->Action == insertAction && (*it)->Position == position && (*it)->BelongsToMaster())
            return it->get();
    return nullptr;
}

int TOracleDataSet::loggedDelta(bool transactionEntries, bool shownOnly) const
{
    int delta = 0;
    for (const auto& entry : changeLog_) {
        if (entry->ProviderEntry != transactionEntries || (shownOnly && !entry->Shown) || !entry->BelongsToMaster())
            continue;
        if (entry->Action == insertAction)
            ++delta;
        else if (entry->Action == deleteAction)
            --delta;
    }
    return delta;
}

int TOracleDataSet::LoggedCountDelta() const { return loggedDelta(false, false); }

// ---------------------------------------------------------------- update status

TUpdateStatus TOracleDataSet::UpdateStatus()
{
    if (!Active() || IsEmpty())
        return usUnmodified;
    if (State() == dsInsert)
        return usInserted;
    uint8_t* buffer = nullptr;
    if (CachedUpdates && ActiveRecordBuffer(buffer)) {
        if (const TChangeLogItem* entry = FindLogEntryById(recbuf::RecordId(buffer))) {
            if (entry->Action == deleteAction)
                return usDeleted;
            if (entry->Action == insertAction)
                return usInserted;
            if (entry->Action == updateAction)
                return usModified;
            return usUnmodified;
        }
    }
    return State() == dsEdit ? usModified : usUnmodified;
}

// ---------------------------------------------------------------- cancelling and committing

int TOracleDataSet::undeletePosition(int32_t recordId, const std::unordered_set<int32_t>& insertIds) const
{
    // Before the first fetched record that came after it (record-list
    // numbers, whatever the filtered view shows); logged inserts in between
    // go later anyway.
    for (int i = records_->Discarded(); i < records_->Count(); ++i) {
        const int32_t id = recbuf::RecordId(records_->Get(i));
        if (id > recordId && !insertIds.contains(id))
            return i;
    }
    return records_->Count();
}

void TOracleDataSet::CancelUpdates()
{
    if (!Active()) {
        changeLog_.clear();
        transactionLog_ = false;
        return;
    }
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    UpdateCursorPos();
    // The records of a transaction log's inserts and deletes leave the
    // list again: they no longer count as changes since the count.
    changedSinceCount_ -= loggedDelta(true, true);
    std::unordered_set<int32_t> insertIds;
    for (const auto& entry : changeLog_)
        if (entry->Action == insertAction && entry->Shown)
            insertIds.insert(entry->RecordId());
    for (auto it = changeLog_.rbegin(); it != changeLog_.rend(); ++it) {
        TChangeLogItem& entry = **it;
        if (entry.Action == deleteAction && entry.Shown)
            entry.Position = undeletePosition(entry.RecordId(), insertIds);
        entry.Undo();
    }
    changeLog_.clear();
    transactionLog_ = false;
    if (currentIndex_ >= records_->VisibleCount())
        currentIndex_ = records_->VisibleCount() - 1;
    UpdateMasterKeyLocks();
    Resync({});
}

void TOracleDataSet::CommitUpdates()
{
    // The entries of a transaction log were counted as they were made.
    changedSinceCount_ += LoggedCountDelta();
    changeLog_.clear();
    transactionLog_ = false;
    if (Active())
        DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------- closing

void TOracleDataSet::checkPendingUpdatesBeforeClose()
{
    if (!UpdatesPending())
        return;
    bool discard = false;
    if (OnClosePendingUpdates)
        OnClosePendingUpdates(this, discard);
    if (!UpdatesPending())
        return;
    if (!discard)
        DatabaseError(QStringLiteral("Cannot close a dataset with pending cached updates.\n"
                                     "Commit or cancel them first"),
            this);
    changeLog_.clear();
}

void TOracleDataSet::DoBeforeClose()
{
    checkPendingUpdatesBeforeClose();
    TDataSet::DoBeforeClose();
}

void TOracleDataSet::reportDroppedUpdates()
{
    if (UpdatesPending())
        DataSetMessage(QStringLiteral("%1: %2 pending cached updates were dropped with the dataset")
                           .arg(Name())
                           .arg(changeLog_.size()));
}
