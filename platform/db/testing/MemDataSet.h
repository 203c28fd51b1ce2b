#pragma once
// TMemDataSet: an in-memory data set written to the record-buffer protocol
// of TDataSet, as a model of that protocol and a fixture for the tests of
// the data-access layer and of every data set built on it.
//
// Rows live in memory and survive closing; FieldDefs describe them (set
// before the first open, or made from the persistent fields). A record
// buffer is an 8-byte header (record id, the bookmark; bookmark flag), one
// slot per field definition (a presence byte, then the native value), and
// the calculated area. BLOB values live beside the rows; while a record is
// edited, written BLOB values are kept apart until it is posted.
//
// For tests:
// - Trace, when set, receives the name of every Internal* operation the
//   base calls (and, with TraceReads, every GetRecord with its result), so
//   that a test can compare what a derived data set sees with the
//   contract.
// - FetchOnDemand makes the rows behave like a cursor: a row becomes
//   visible only when a read needs it; FetchCount counts those reads.
// - OnInternalPost, OnInternalDelete and OnInternalEdit run first inside
//   the operation; a test throws from them to make it fail.
// - AllocatedBuffers counts the record buffers the base holds.
// - ReadOnly makes the data set refuse changes.
// Filtering is OnFilterRecord with Filtered on.

#include "DataSet.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

namespace plat {

class TMemDataSet : public TDataSet {
public:
    explicit TMemDataSet(QObject* owner = nullptr);
    ~TMemDataSet() override;

    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;

    QStringList* Trace = nullptr;
    bool TraceReads = false;
    bool FetchOnDemand = false;
    int FetchCount = 0;
    bool ReadOnly = false;
    std::function<void(TMemDataSet*)> OnInternalPost;
    std::function<void(TMemDataSet*)> OnInternalDelete;
    std::function<void(TMemDataSet*)> OnInternalEdit;
    std::function<void(TMemDataSet*)> OnInternalRefresh;

    int AllocatedBuffers() const { return allocated_; }
    // Rows held (fetched or not).
    int RowCount() const { return int(rows_.size()); }
    // Appends rows through AppendRecord, opening the data set for it when
    // closed (and closing it again).
    void LoadRows(const QList<QList<Variant>>& rows);
    // Drops every row.
    void EmptyRows();

    bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields) override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;
    std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    void SetFiltered(bool value) override;
    void SetRecNo(int value) override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    int GetRecordSize() override { return dataSize_; }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return open_; }
    void InternalInitFieldDefs() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalInsert() override;
    void InternalRefresh() override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    bool GetCanModify() const override { return !ReadOnly; }
    int GetRecordCount() override;
    int GetRecNo() override;
    void CloseBlob(TField* field) override;

private:
    friend class MemBlobStream;

    struct Row {
        int32_t id = 0;
        QByteArray data;
        std::vector<QByteArray> blobs;
    };
    struct EditBlob {
        bool set = false;
        QByteArray bytes;
    };

    void trace(const QString& entry);
    void layout();
    int available() const;
    bool fetchMore();
    bool accepted(int row);
    void copyRow(int row, TRecordBuffer buffer);
    int indexOfId(int32_t id) const;
    TRecordBuffer stateBuffer();
    // The BLOB value of a field in the current state, and whether any.
    QByteArray blobValue(TField* field, bool* present);
    uint8_t* slot(TField* field, TRecordBuffer buffer, int* width);
    bool matches(const QList<TField*>& fields, const Variant& values, TLocateOptions options);
    int findRow(const QList<TField*>& fields, const Variant& values, TLocateOptions options);
    void resetEditBlobs();

    std::vector<Row> rows_;
    // The definitions the rows were laid out for.
    QStringList layoutKey_;
    std::vector<int> defOffset_;   // slot offset per field definition
    std::vector<int> defWidth_;    // value bytes per field definition
    std::vector<int> defBlob_;     // BLOB index per field definition, -1 for none
    std::vector<int> fieldDef_;    // field definition per field (by index), -1 for none
    int blobCount_ = 0;
    int dataSize_ = 0;
    int bufferSize_ = 0;
    int32_t lastId_ = 0;
    int cur_ = -1;
    int fetched_ = 0;
    bool open_ = false;
    int allocated_ = 0;
    std::vector<EditBlob> editBlobs_;
    TRecordBuffer filterBuffer_ = nullptr;
    TRecordBuffer storedBuffer_ = nullptr;
};

} // namespace plat
