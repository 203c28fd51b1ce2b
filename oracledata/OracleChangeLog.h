#pragma once
// One entry of a data set's change log (cached updates, and the changes of
// a provider transaction): private copies of a record before and after an
// insert, update or delete, so that the change can be shown again after the
// query runs again, and undone.
//
// A copy is a complete record buffer with its own heap rowid and its own
// BLOB list; the entry owns both copies.

#include <QChar>

#include <cstdint>

class TOracleDataSet;

class TChangeLogItem {
public:
    // An entry of the data set's log (TOracleDataSet::AddChangeLogItem makes
    // one in the log, which owns it).
    explicit TChangeLogItem(TOracleDataSet* dataSet);
    ~TChangeLogItem();
    TChangeLogItem(const TChangeLogItem&) = delete;
    TChangeLogItem& operator=(const TChangeLogItem&) = delete;

    TOracleDataSet* DataSet() const { return dataSet_; }
    // "I", "U", "D"; a blank while new.
    QChar Action = QLatin1Char(' ');
    // The record number at which the change was made; -1 while unknown.
    int32_t Position = -1;
    bool ProviderEntry = false;
    // The entry's record is in the current record list.
    bool Shown = true;

    uint8_t* OldRecord() const { return oldRecord_; }
    uint8_t* NewRecord() const { return newRecord_; }
    // The old copy's record id, else the new copy's, else -1.
    int32_t RecordId() const;
    void SetRecordId(int32_t id);
    // Replace a copy by a copy of the buffer, or drop it (nullptr). The new
    // copy's BLOB values are the edit buffer's for BLOB fields modified in
    // it, the buffer's own otherwise.
    void SetOldRecord(const uint8_t* buffer);
    void SetNewRecord(const uint8_t* buffer);
    // Copies the new copy back into a record buffer (keeping its record id),
    // with a rowid and BLOB list of the buffer's own.
    void RestoreNewRecord(uint8_t* buffer) const;
    // Reverses the change in the record list, with the filtered view
    // suspended.
    void Undo();
    bool BelongsToMaster() const;

private:
    uint8_t* copyRecord(const uint8_t* buffer, bool withBlobs) const;
    void freeCopy(uint8_t*& copy) const;
    // Moves a copy into a record of the list; the copy is gone afterwards.
    void moveInto(uint8_t*& copy, uint8_t* record) const;

    TOracleDataSet* dataSet_;
    uint8_t* oldRecord_ = nullptr;
    uint8_t* newRecord_ = nullptr;
};
