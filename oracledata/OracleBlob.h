#pragma once
// The values of a data set's BLOB-kind fields (LONG, LONG RAW, CLOB, BLOB,
// BFILE and memos made from long strings): one TOracleBlob per field and
// record, gathered in the TBlobList a record buffer refers to, and the
// stream through which fields and controls read and write one of them.
//
// A value is held in memory with its size; its stored copy is the bytes as
// they go to the database, which are the value's own bytes or, with the data
// set's CompressBLOBs, a compressed copy.
//
// Ownership: a record owns its TBlobList, the list its items, an item its
// bytes. A stream refers to its item without owning it, and lives until its
// user frees it.

#include "DBTypes.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {
class TBlobField;
class TField;
} // namespace plat
class TOracleDataSet;

class TOracleBlob {
public:
    explicit TOracleBlob(plat::TField* field = nullptr) : Field(field) {}

    // The value; empty (size 0) reads as null.
    QByteArray Value;
    // The bytes as they go to the database, after PrepareStore.
    QByteArray Stored;
    // The stored copy is a compressed copy rather than the value itself.
    bool StoredSeparate = false;
    plat::TField* Field;

    int64_t Size() const { return Value.size(); }
    // Frees the value and the stored copy.
    void Clear();
    // Frees a separate stored copy; the stored copy becomes empty.
    void ClearStored();
    // Makes the stored copy ready for writing: the value itself, or the
    // compressed copy the field's data set makes when CompressBLOBs is on.
    void PrepareStore();
};

class TBlobList {
public:
    TBlobList() = default;
    TBlobList(const TBlobList&) = delete;
    TBlobList& operator=(const TBlobList&) = delete;

    int Count() const { return int(items_.size()); }
    TOracleBlob* Items(int index) const { return items_.at(size_t(index)).get(); }
    TOracleBlob* Add(plat::TField* field);
    void Clear() { items_.clear(); }
    // The item of that field object, or nullptr.
    TOracleBlob* BlobByField(const plat::TField* field) const;
    // Replaces every item by a copy of the other list's items: value and
    // field, not the stored copies.
    void Copy(const TBlobList& source);

private:
    std::vector<std::unique_ptr<TOracleBlob>> items_;
};

// A stream on one BLOB field's value in the data set's current record,
// made by TOracleDataSet::CreateBlobStream. Without a record (an empty data
// set) it stays closed: it reads and writes nothing.
//
// Positions are 64-bit and never negative: a seek before the start is
// refused, and writing after a seek past the end fills the gap with zeros.
class TOracleBlobStream : public QIODevice {
public:
    // Raises "Dataset not in edit or insert mode" when a field that is not
    // modified is opened for writing outside the edit, insert and new-value
    // states.
    TOracleBlobStream(plat::TBlobField* field, plat::TBlobStreamMode mode);
    ~TOracleBlobStream() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 position) override;
    // The item the stream works on (nullptr without one).
    TOracleBlob* Blob() const { return blob_; }
    bool Opened() const { return opened_; }
    bool Modified() const { return modified_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool dataSetEditing() const;

    plat::TBlobField* field_;
    TOracleDataSet* dataSet_;
    TOracleBlob* blob_ = nullptr;
    bool opened_ = false;
    bool modified_ = false;
};
