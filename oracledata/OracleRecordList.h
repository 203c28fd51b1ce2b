#pragma once
// The record buffers of an open Oracle data set and the list that holds the
// fetched ones.
//
// A record buffer is a header followed by the data area (one slot per data
// or internal-calculated field: a null byte, 1 for null, then the value) and
// the calculated area (the calculated and lookup fields' slots at their
// platform offsets). The header, in this order:
//   record id          int32   the bookmark, unique within one run of the query
//   master record id   int32   the master record current when it was made, -1
//   bookmark flag      uint8
//   inline rowid       19 bytes, NUL-terminated, for rowids under 18 characters
//   heap rowid         pointer to a rowid of 18 characters or more, else nil
//   BLOB list          pointer to the record's TBlobList, or nil
//   data size          int32   the buffer's size minus the header
// Pointers take their own width, so the header is 48 bytes on a 64-bit
// machine. Buffers are not aligned; the accessors below read and write the
// header byte for byte.
//
// TRecordDataList carves record buffers out of blocks (a block holds 12
// bytes of header, then its slots), keeps them in record order, and keeps
// the filtered view. In unidirectional mode it holds a window of the latest
// records: when a block is full, every record held is dropped and a new
// block of the same capacity starts.
//
// Ownership: a record of the list owns its heap rowid and its BLOB list.
// Copies of a record (the data set's ring of buffers) share those pointers,
// so records dropped from a unidirectional window keep their rowid and BLOB
// values until the window moves on once more.

#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class TBlobList;

namespace recbuf {

inline constexpr int RecordIdOffset = 0;
inline constexpr int MasterRecordIdOffset = 4;
inline constexpr int BookmarkFlagOffset = 8;
inline constexpr int InlineRowIdOffset = 9;
inline constexpr int InlineRowIdSize = 19;
inline constexpr int HeapRowIdOffset = InlineRowIdOffset + InlineRowIdSize;
inline constexpr int BlobListOffset = HeapRowIdOffset + int(sizeof(void*));
inline constexpr int DataSizeOffset = BlobListOffset + int(sizeof(void*));
inline constexpr int HeaderSize = DataSizeOffset + 4;

template <class T> T read(const uint8_t* buffer, int offset)
{
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}
template <class T> void write(uint8_t* buffer, int offset, T value) { std::memcpy(buffer + offset, &value, sizeof value); }

inline int32_t RecordId(const uint8_t* b) { return read<int32_t>(b, RecordIdOffset); }
inline void SetRecordId(uint8_t* b, int32_t id) { write(b, RecordIdOffset, id); }
inline int32_t MasterRecordId(const uint8_t* b) { return read<int32_t>(b, MasterRecordIdOffset); }
inline void SetMasterRecordId(uint8_t* b, int32_t id) { write(b, MasterRecordIdOffset, id); }
inline uint8_t BookmarkFlag(const uint8_t* b) { return b[BookmarkFlagOffset]; }
inline void SetBookmarkFlag(uint8_t* b, uint8_t flag) { b[BookmarkFlagOffset] = flag; }
inline char* HeapRowId(const uint8_t* b) { return read<char*>(b, HeapRowIdOffset); }
inline void SetHeapRowId(uint8_t* b, char* text) { write(b, HeapRowIdOffset, text); }
inline TBlobList* BlobList(const uint8_t* b) { return read<TBlobList*>(b, BlobListOffset); }
inline void SetBlobList(uint8_t* b, TBlobList* list) { write(b, BlobListOffset, list); }
inline int32_t DataSize(const uint8_t* b) { return read<int32_t>(b, DataSizeOffset); }
inline void SetDataSize(uint8_t* b, int32_t size) { write(b, DataSizeOffset, size); }

// The rowid text of a buffer: the heap text when there is one, else the
// inline text; empty for no buffer.
QString GetRowId(const uint8_t* b);
// Stores a rowid: 18 characters or more in a fresh heap copy, shorter text
// inline; the other form is cleared. The old heap text is not freed (see
// FreeRowId): the caller knows whether the buffer owned it.
void StoreRowId(uint8_t* b, const QString& rowId);
// Frees the heap text of a buffer that owns it and clears both forms.
void FreeRowId(uint8_t* b);
// Clears both forms without freeing anything.
void ForgetRowId(uint8_t* b);

} // namespace recbuf

// What the record list needs of the data set that owns it.
class TRecordListOwner {
public:
    virtual ~TRecordListOwner() = default;
    virtual QString RecordListOwnerName() const = 0;
    virtual int RecordBufferSize() const = 0;
    // Rows per fetch; a block holds at least one more.
    virtual int RecordListReadBuffer() const = 0;
    // The records a unidirectional window must keep at least (the buffers
    // its controls show at once).
    virtual int RecordListMinimumWindow() const { return 0; }
    virtual bool HasBlobFields() const = 0;
    virtual int32_t MasterRecordId() const = 0;
    virtual bool FilteredViewActive() const = 0;
    // Frees a stored record's heap rowid.
    virtual void ClearRecordRowId(uint8_t* buffer) = 0;
};

class TRecordDataList {
public:
    explicit TRecordDataList(TRecordListOwner* owner) : owner_(owner) {}
    ~TRecordDataList();
    TRecordDataList(const TRecordDataList&) = delete;
    TRecordDataList& operator=(const TRecordDataList&) = delete;

    // Set by the data set right after it makes the list.
    bool Unidirectional = true;
    // Records dropped from the front of a unidirectional window.
    int Discarded() const { return discarded_; }

    // Records held since the last clear, those dropped included.
    int Count() const { return int(records_.size()) + discarded_; }
    int Add(uint8_t* buffer);
    void Insert(int number, uint8_t* buffer);
    void Delete(int number);
    // "<name>: Record <n> not accessible in Unidirectional mode" below the
    // window; "List index out of bounds (<n>)" beyond the records.
    uint8_t* Get(int number) const;
    int IndexOf(const uint8_t* buffer) const;

    // The next unused slot, the same one until NewRecord takes it; a new
    // block when the last one is full.
    uint8_t* NextFreeBuffer();
    // Takes that slot as a record: inserted at the position (a visible index
    // when view is set), appended when the position is negative or beyond.
    uint8_t* NewRecord(int position, bool view);
    // Removes a record (a visible index with view and an active view) and
    // frees its BLOB list and heap rowid; its slot is not reused.
    void DeleteRecord(int position, bool view);
    // Frees every record's BLOB list (when the data set has BLOB fields) and
    // heap rowid, and every block; Discarded is kept until the next block.
    void Clear();

    // Visible indices below FirstVisible went with a unidirectional window;
    // VisibleRecord raises the not-accessible error for them.
    uint8_t* VisibleRecord(int index) const;
    int VisibleCount() const;
    int FirstVisible() const;
    int VisibleToIndex(int index) const;
    int IndexToVisible(int number) const;
    // "BUG: Duplicate record in filtered list (<position>)" for a record
    // already in the view; without append the view keeps the record order.
    void AddToFilteredView(uint8_t* buffer, bool append);
    // The view's entries still held, in visible order from FirstVisible.
    std::vector<uint8_t*>& FilteredView() { return view_; }
    // Empties the view for a rebuild: its visible indices start at 0 again.
    void ClearFilteredView();
    void CopyRecord(const uint8_t* source, uint8_t* destination) const;
    void FreeBlobList(uint8_t* buffer);

    // The blocks' capacities in records, oldest first (for tests and
    // figures), and the bytes they take.
    std::vector<int> BlockCapacities() const;
    int64_t AllocatedBytes() const;

private:
    class Prefault;
    struct Block {
        Block();
        Block(Block&&) noexcept;
        Block& operator=(Block&&) noexcept;
        ~Block();
        uint8_t* memory = nullptr;
        // A block mapped on its own (memory lies inside the mapping).
        void* mapping = nullptr;
        size_t mappingSize = 0;
        // Faults the mapping's pages in ahead of the records being filled.
        std::unique_ptr<Prefault> prefault;
        int32_t capacity() const { return recbuf::read<int32_t>(memory, 0); }
        int32_t used() const { return recbuf::read<int32_t>(memory, 4); }
        void setUsed(int32_t n) { recbuf::write(memory, 4, n); }
        uint8_t* slot(int index, int size) const { return memory + 12 + int64_t(index) * size; }
    };

    void allocateBlock();
    void releaseRecords(std::vector<uint8_t*>& records, std::vector<Block>& blocks);

    TRecordListOwner* owner_;
    std::vector<Block> blocks_;
    std::vector<uint8_t*> records_;
    std::vector<uint8_t*> view_;
    int discarded_ = 0;
    // Entries of the filtered view dropped with a unidirectional window, so
    // that visible indices go on counting past the window as record numbers
    // do.
    int viewDiscarded_ = 0;
    // A unidirectional window's previous records and blocks, freed when the
    // window moves on again (copies of them may still be on show).
    std::vector<Block> retiredBlocks_;
    std::vector<uint8_t*> retiredRecords_;
};
