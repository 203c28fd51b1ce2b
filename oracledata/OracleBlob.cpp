/*
 * Keeps BLOB values in memory, prepares the bytes to be stored, and lets a QIODevice read and
 * change one value in place. The stream's constructor chooses between the record's own item and
 * the one in the data set's edit list; reads and writes then work directly on that item's Value.
 * Only the stream's destructor tells the field and the data set about a change, so a writer must
 * destroy the stream before others can rely on the notification.
 */
#include "OracleBlob.h"

#include "OracleData.h"

#include "Fields.h"

#include <algorithm>
#include <cstring>
#include <limits>

using namespace plat;

// ---------------------------------------------------------------- TOracleBlob

void TOracleBlob::Clear()
{
    Value.clear();
    ClearStored();
}

void TOracleBlob::ClearStored()
{
    Stored.clear();
    StoredSeparate = false;
}

void TOracleBlob::PrepareStore()
{
    // Resets StoredSeparate too, which would otherwise stay true from an earlier store when this
    // one does not compress.
    ClearStored();
    Stored = Value;
    auto* dataSet = Field ? dynamic_cast<TOracleDataSet*>(Field->DataSet()) : nullptr;
    if (dataSet && dataSet->CompressBLOBs)
        StoredSeparate = dataSet->CompressBlob(Field, Stored);
}

// ---------------------------------------------------------------- TBlobList

TOracleBlob* TBlobList::Add(TField* field)
{
    // Each item has its own heap allocation, so the returned pointer survives growth of the
    // vector; it dies with Clear or Copy.
    items_.push_back(std::make_unique<TOracleBlob>(field));
    return items_.back().get();
}

TOracleBlob* TBlobList::BlobByField(const TField* field) const
{
    for (const auto& item : items_)
        if (item->Field == field)
            return item.get();
    return nullptr;
}

void TBlobList::Copy(const TBlobList& source)
{
    // Copying a list onto itself would empty the source before it is read.
    if (&source == this)
        return;
    items_.clear();
    for (const auto& item : source.items_) {
        TOracleBlob* copy = Add(item->Field);
        copy->Value = item->Value;
    }
}

// ---------------------------------------------------------------- TOracleBlobStream

TOracleBlobStream::TOracleBlobStream(TBlobField* field, TBlobStreamMode mode)
    : field_(field), dataSet_(dynamic_cast<TOracleDataSet*>(field->DataSet()))
{
    // The device is always open, so that a stream without a record reads
    // and writes nothing instead of complaining.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!dataSet_)
        return;
    uint8_t* buffer = nullptr;
    if (!dataSet_->ActiveRecordBuffer(buffer))
        return;
    const TDataSetState state = dataSet_->State();
    TBlobList* own = recbuf::BlobList(buffer);
    TOracleBlob* recordBlob = own ? own->BlobByField(field) : nullptr;
    // A changed field, or any mode but bmRead, works on the edit list; a bmRead of an unchanged
    // field sees the record's item. In the new-value and old-value states the record's item is
    // used whatever the mode.
    if ((field->Modified() || mode != bmRead) && state != dsNewValue && state != dsOldValue) {
        TBlobList* edit = dataSet_->EditBlobList();
        blob_ = edit ? edit->BlobByField(field) : nullptr;
        // An edit starts from the record's value: a read-write stream on a
        // field not yet changed sees what the record holds.
        if (blob_ && !field->Modified()) {
            blob_->Clear();
            if (recordBlob)
                blob_->Value = recordBlob->Value;
        }
    } else {
        blob_ = recordBlob;
    }
    if (!field->Modified() && mode != bmRead && state != dsEdit && state != dsInsert && state != dsNewValue)
        DatabaseError(dbText(dbtext::NotEditing), dataSet_);
    opened_ = true;
    // Opening with bmWrite empties the value at once and, while editing, counts as a change even
    // if nothing is written afterwards.
    if (mode == bmWrite) {
        if (blob_)
            blob_->Clear();
        if (dataSetEditing())
            modified_ = true;
    }
}

TOracleBlobStream::~TOracleBlobStream()
{
    if (!modified_ || !dataSet_)
        return;
    // An exception leaving a destructor would end the program, so it goes to the data set's
    // handler. The field is marked modified before the event, so that listeners already see it so.
    try {
        if (opened_)
            field_->SetModified(true);
        dataSet_->DataEvent(deFieldChange, TDataSet::FieldInfo(field_));
    } catch (const std::exception& e) {
        dataSet_->InternalHandleException(e);
    }
}

bool TOracleBlobStream::dataSetEditing() const
{
    return dataSet_ && (dataSet_->State() == dsEdit || dataSet_->State() == dsInsert);
}

qint64 TOracleBlobStream::size() const { return opened_ && blob_ ? blob_->Value.size() : 0; }

bool TOracleBlobStream::seek(qint64 position)
{
    if (position < 0)
        return false;
    return QIODevice::seek(position);
}

qint64 TOracleBlobStream::readData(char* data, qint64 maxSize)
{
    if (!opened_ || !blob_)
        return 0;
    const qint64 position = pos();
    const qint64 size = blob_->Value.size();
    if (position >= size || maxSize <= 0)
        return 0;
    // With 10 bytes held, a read of 5 at position 8 returns 2.
    const qint64 count = std::min(maxSize, size - position);
    std::memcpy(data, blob_->Value.constData() + position, size_t(count));
    return count;
}

qint64 TOracleBlobStream::writeData(const char* data, qint64 maxSize)
{
    if (!opened_ || !blob_ || maxSize < 0)
        return 0;
    const qint64 position = pos();
    constexpr qint64 limit = std::numeric_limits<qsizetype>::max() / 2;
    // Testing position first keeps limit - position from going negative, and the sum below cannot
    // overflow.
    if (position > limit || maxSize > limit - position)
        return -1;
    QByteArray& value = blob_->Value;
    // Writing 3 bytes at position 6 of a 4-byte value gives end 9, with bytes 4 and 5 zero. A
    // write that ends inside the value does not shorten it.
    const qint64 end = position + maxSize;
    // A gap left by a seek past the end reads as zeros.
    if (end > value.size())
        value.resize(end, '\0');
    if (maxSize > 0)
        std::memcpy(value.data() + position, data, size_t(maxSize));
    if (dataSetEditing())
        modified_ = true;
    return maxSize;
}
