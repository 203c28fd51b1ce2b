/*
 * Holds the records of a data set as fixed-size slots in large blocks. NewRecord takes the next
 * slot of the last block and puts its pointer into records_, which gives the order, and on request
 * into view_, the filtered view; allocateBlock adds a block when the last one is full. In
 * Unidirectional mode the full block is retired instead and a fresh window begun, while discarded_
 * and viewDiscarded_ count what has gone, so that record numbers keep running. Blob lists and long
 * row ids hang off the slots by pointer and must be released before a block's memory goes.
 */
#include "OracleRecordList.h"

#include "OracleBlob.h"

#include "Exception.h"
#include "OracleDataSetSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>

// ---------------------------------------------------------------- record headers

namespace recbuf {

QString GetRowId(const uint8_t* b)
{
    if (!b)
        return {};
    if (const char* heap = HeapRowId(b))
        return QString::fromLatin1(heap);
    const char* inlineText = reinterpret_cast<const char*>(b + InlineRowIdOffset);
    return QString::fromLatin1(inlineText, qsizetype(strnlen(inlineText, InlineRowIdSize)));
}

// From 18 characters on the text goes to the heap with its terminator; 17 or fewer stay inside the
// record. A heap text already there is not released here, so FreeRowId has to come first on a
// buffer that holds one.
void StoreRowId(uint8_t* b, const QString& rowId)
{
    const QByteArray text = rowId.toLatin1();
    std::memset(b + InlineRowIdOffset, 0, InlineRowIdSize);
    if (text.size() >= 18) {
        char* heap = static_cast<char*>(std::malloc(size_t(text.size()) + 1));
        if (!heap)
            throw std::bad_alloc();
        std::memcpy(heap, text.constData(), size_t(text.size()) + 1);
        SetHeapRowId(b, heap);
    } else {
        SetHeapRowId(b, nullptr);
        std::memcpy(b + InlineRowIdOffset, text.constData(), size_t(text.size()));
    }
}

void FreeRowId(uint8_t* b)
{
    std::free(HeapRowId(b));
    ForgetRowId(b);
}

// Drops the row id without freeing it, which suits a buffer whose heap text belongs to another
// copy of the record.
void ForgetRowId(uint8_t* b)
{
    SetHeapRowId(b, nullptr);
    std::memset(b + InlineRowIdOffset, 0, InlineRowIdSize);
}

} // namespace recbuf

// ---------------------------------------------------------------- blocks

// A fresh page costs a fault the first time it is written, and the fault
// (the system zeroing the page) can take as long as filling the records in
// it. A large block therefore has a thread of its own that faults its pages
// in a little ahead of the records being filled, so that both go on at once.
// It keeps within Ahead bytes of the fill, so that a query that ends early
// leaves the rest of the block unused and costing nothing.
class TRecordDataList::Prefault {
public:
    Prefault(uint8_t* memory, size_t length) : memory_(memory), length_(length)
    {
        worker_ = std::thread([this] { run(); });
    }
    // stop_ is set before filled_, so a worker woken by the change finds it; the largest value
    // also ends its wait at whatever offset it stands. The join must be over before the block is
    // unmapped.
    ~Prefault()
    {
        stop_.store(true);
        filled_.store(std::numeric_limits<size_t>::max());
        filled_.notify_one();
        worker_.join();
    }
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;

    // The fill has reached this many bytes of the block.
    void Reached(size_t bytes)
    {
        // Called for each new record, but progress is passed on only about every 2 MB, sparing the
        // filling thread an atomic store and a wake-up per record.
        if (bytes < nextReport_)
            return;
        nextReport_ = bytes + Chunk;
        filled_.store(bytes);
        filled_.notify_one();
    }

private:
    static constexpr size_t Chunk = 2 << 20;
    static constexpr size_t Ahead = 8 * Chunk;

    // With nothing filled, the first eight chunks (16 MB) are faulted in and the worker waits at
    // offset 16 MB until the fill reports progress. Testing offset > filled first keeps the
    // unsigned difference from wrapping once the fill is ahead.
    void run()
    {
        for (size_t offset = 0; offset < length_; offset += Chunk) {
            size_t filled = filled_.load();
            while (offset > filled && offset - filled >= Ahead) {
                filled_.wait(filled);
                filled = filled_.load();
            }
            if (stop_.load())
                return;
            // A system without this request leaves the faults to the fill.
            if (madvise(memory_ + offset, std::min(Chunk, length_ - offset), MADV_POPULATE_WRITE) != 0)
                return;
        }
    }

    uint8_t* memory_;
    size_t length_;
    size_t nextReport_ = 0; // the filling thread's own
    std::atomic<size_t> filled_{0};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

TRecordDataList::Block::Block() = default;
TRecordDataList::Block::Block(Block&&) noexcept = default;
TRecordDataList::Block& TRecordDataList::Block::operator=(Block&&) noexcept = default;
TRecordDataList::Block::~Block() = default;

TRecordDataList::~TRecordDataList() { Clear(); }

// The order matters: blob lists and row ids are reached through the records, so they go before the
// memory, and the prefault thread is joined before its block is unmapped.
void TRecordDataList::releaseRecords(std::vector<uint8_t*>& records, std::vector<Block>& blocks)
{
    for (uint8_t* record : records)
        FreeBlobList(record);
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        owner_->ClearRecordRowId(*it);
    records.clear();
    for (Block& block : blocks) {
        block.prefault.reset();
        if (block.mapping)
            munmap(block.mapping, block.mappingSize);
        else
            std::free(block.memory);
    }
    blocks.clear();
}

void TRecordDataList::allocateBlock()
{
    int capacity = 0;
    // At most two windows exist. With 100 slots, record 100 retires records 0 to 99 and sets
    // discarded_ to 100; record 200 frees those, retires 100 to 199 and sets it to 200. The
    // capacity is read first, as the swap leaves blocks_ empty.
    if (Unidirectional && !blocks_.empty()) {
        capacity = blocks_.front().capacity();
        // The window moves on: the records held go, but their values stay
        // until it moves once more, as copies of them may still be on show.
        releaseRecords(retiredRecords_, retiredBlocks_);
        discarded_ += int(records_.size());
        retiredRecords_.swap(records_);
        retiredBlocks_.swap(blocks_);
        viewDiscarded_ += int(view_.size());
        view_.clear();
    } else {
        discarded_ = 0;
        viewDiscarded_ = 0;
        // Blocks grow with the list: with a read buffer of 25, a list of 20 records gets 26 more
        // slots and one of 1000 gets 500.
        capacity = std::max(Count() / 2, owner_->RecordListReadBuffer() + 1);
        if (Unidirectional)
            capacity = std::max(capacity, owner_->RecordListMinimumWindow());
    }
    const int64_t size = owner_->RecordBufferSize();
    const int64_t bytes = 12 + int64_t(capacity) * size;
    if (size <= 0 || bytes > std::numeric_limits<int64_t>::max() / 2)
        throw std::bad_alloc();
    // Zero-filled by the system: untouched slots cost no memory. A large
    // block, filled record by record from its start, is mapped on its own on
    // huge-page boundaries and asks for huge pages, which take far fewer
    // page faults than pages of 4 kB.
    constexpr int64_t huge = 2 << 20;
    Block block;
    if (bytes >= 2 * huge) {
        // Rounds up to whole huge pages: 5,000,000 bytes become 6,291,456. One huge page more,
        // 8,388,608 in all, leaves room to move the start up to a boundary. The mapping's own
        // address and size are kept because munmap needs them, not the aligned address.
        const size_t length = size_t((bytes + huge - 1) & ~(huge - 1));
        void* mapping = mmap(nullptr, length + size_t(huge), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw std::bad_alloc();
        block.mapping = mapping;
        block.mappingSize = length + size_t(huge);
        block.memory = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mapping) + uintptr_t(huge) - 1) &
                                                  ~uintptr_t(huge - 1));
        madvise(block.memory, length, MADV_HUGEPAGE);
        try {
            block.prefault = std::make_unique<Prefault>(block.memory, length);
        } catch (const std::system_error&) {
            // Without a thread to spare the fill takes the faults itself.
        }
    } else {
        block.memory = static_cast<uint8_t*>(std::calloc(1, size_t(bytes)));
        if (!block.memory)
            throw std::bad_alloc();
    }
    // The 12 bytes ahead of the slots: capacity, slots used, and the block's size in bytes, capped
    // at the largest signed 32-bit value.
    uint8_t* memory = block.memory;
    recbuf::write<int32_t>(memory, 0, capacity);
    recbuf::write<int32_t>(memory, 4, 0);
    recbuf::write<int32_t>(memory, 8, int32_t(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max())));
    blocks_.push_back(std::move(block));
}

// Hands out the slot without claiming it, so a second call returns the same one; NewRecord claims
// it by raising the used count.
uint8_t* TRecordDataList::NextFreeBuffer()
{
    if (blocks_.empty() || blocks_.back().used() >= blocks_.back().capacity())
        allocateBlock();
    const Block& last = blocks_.back();
    uint8_t* slot = last.slot(last.used(), owner_->RecordBufferSize());
    recbuf::SetDataSize(slot, owner_->RecordBufferSize() - recbuf::HeaderSize);
    return slot;
}

std::vector<int> TRecordDataList::BlockCapacities() const
{
    std::vector<int> out;
    for (const Block& b : blocks_)
        out.push_back(b.capacity());
    return out;
}

int64_t TRecordDataList::AllocatedBytes() const
{
    int64_t total = 0;
    for (const Block& b : blocks_)
        total += 12 + int64_t(b.capacity()) * owner_->RecordBufferSize();
    for (const Block& b : retiredBlocks_)
        total += 12 + int64_t(b.capacity()) * owner_->RecordBufferSize();
    return total;
}

// ---------------------------------------------------------------- records

int TRecordDataList::Add(uint8_t* buffer)
{
    records_.push_back(buffer);
    return Count() - 1;
}

// Record numbers include those already let go, so discarded_ comes off to reach the vector; an
// index equal to its size appends.
void TRecordDataList::Insert(int number, uint8_t* buffer)
{
    const int index = number - discarded_;
    if (index < 0 || index > int(records_.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(number));
    records_.insert(records_.begin() + index, buffer);
}

void TRecordDataList::Delete(int number)
{
    const int index = number - discarded_;
    if (index < 0 || index >= int(records_.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(number));
    records_.erase(records_.begin() + index);
}

uint8_t* TRecordDataList::Get(int number) const
{
    // Only records the window has let go are out of reach for that reason;
    // a negative number is no record at all.
    if (number >= 0 && number < discarded_)
        throw Exception(owner_->RecordListOwnerName() + QStringLiteral(": Record %1 not accessible in Unidirectional mode").arg(number));
    const int index = number - discarded_;
    if (index < 0 || index >= int(records_.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(number));
    return records_[size_t(index)];
}

int TRecordDataList::IndexOf(const uint8_t* buffer) const
{
    const auto it = std::find(records_.begin(), records_.end(), buffer);
    return it == records_.end() ? -1 : int(it - records_.begin()) + discarded_;
}

uint8_t* TRecordDataList::NewRecord(int position, bool view)
{
    // The slot comes first, since a new block may move the window and with it discarded_,
    // viewDiscarded_ and view_, on which the meaning of the position depends.
    uint8_t* buffer = NextFreeBuffer();
    Block& last = blocks_.back();
    last.setUsed(last.used() + 1);
    if (last.prefault)
        last.prefault->Reached(size_t(last.slot(last.used(), owner_->RecordBufferSize()) - last.memory));
    recbuf::SetMasterRecordId(buffer, owner_->MasterRecordId());
    int number = position;
    if (view) {
        // Resolved before the view changes: afterwards the position could find the new buffer,
        // which is not in records_ yet.
        number = VisibleToIndex(position);
        const int at = std::max(position - viewDiscarded_, 0);
        if (position < 0 || at >= int(view_.size()))
            view_.push_back(buffer);
        else
            view_.insert(view_.begin() + at, buffer);
    }
    if (number < 0 || number >= Count())
        records_.push_back(buffer);
    else
        records_.insert(records_.begin() + (number - discarded_), buffer);
    return buffer;
}

// position counts visible records when view is set and a filter is active, otherwise it is a
// record number. The slot is not handed out again; its memory stays until the whole block is
// released.
void TRecordDataList::DeleteRecord(int position, bool view)
{
    int number = position;
    if (view) {
        if (owner_->FilteredViewActive()) {
            const int at = position - viewDiscarded_;
            if (at < 0 || at >= int(view_.size()))
                throw EListError(QStringLiteral("List index out of bounds (%1)").arg(position));
            number = IndexOf(view_[size_t(at)]);
            view_.erase(view_.begin() + at);
        } else {
            const uint8_t* record = Get(position);
            const auto it = std::find(view_.begin(), view_.end(), record);
            if (it != view_.end())
                view_.erase(it);
        }
    }
    uint8_t* record = Get(number);
    FreeBlobList(record);
    owner_->ClearRecordRowId(record);
    Delete(number);
}

void TRecordDataList::Clear()
{
    releaseRecords(retiredRecords_, retiredBlocks_);
    releaseRecords(records_, blocks_);
    view_.clear();
}

// ---------------------------------------------------------------- the filtered view

uint8_t* TRecordDataList::VisibleRecord(int index) const
{
    try {
        if (owner_->FilteredViewActive()) {
            if (index >= 0 && index < viewDiscarded_)
                throw Exception(owner_->RecordListOwnerName() +
                                QStringLiteral(": Record %1 not accessible in Unidirectional mode").arg(index));
            const int at = index - viewDiscarded_;
            if (at < 0 || at >= int(view_.size()))
                throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
            return view_[size_t(at)];
        }
        return Get(index);
    } catch (const std::exception& e) {
        DataSetMessage(QString::fromUtf8(e.what()));
        throw;
    }
}

int TRecordDataList::VisibleCount() const
{
    return owner_->FilteredViewActive() ? int(view_.size()) + viewDiscarded_ : Count();
}

int TRecordDataList::FirstVisible() const { return owner_->FilteredViewActive() ? viewDiscarded_ : discarded_; }

void TRecordDataList::ClearFilteredView()
{
    view_.clear();
    viewDiscarded_ = 0;
}

// With viewDiscarded_ at 10 and three records in view, 12 gives the number of the third, while 13
// gives Count(), the place to append.
int TRecordDataList::VisibleToIndex(int index) const
{
    if (!owner_->FilteredViewActive() || index < 0)
        return index;
    // An index below the window stands for its first record held.
    const int at = std::max(index - viewDiscarded_, 0);
    if (at < int(view_.size()))
        return IndexOf(view_[size_t(at)]);
    return Count();
}

// The result is -1 both for a record outside the window and for one that is not in the filtered
// view.
int TRecordDataList::IndexToVisible(int number) const
{
    const int index = number - discarded_;
    if (index < 0 || index >= int(records_.size()))
        return -1;
    const auto it = std::find(view_.begin(), view_.end(), records_[size_t(index)]);
    return it == view_.end() ? -1 : int(it - view_.begin()) + viewDiscarded_;
}

// Without append the buffer goes before the nearest later record that is in view: with records A B
// C D and A D in view, B skips C and lands before D. Append saves this search when records are
// added in their order.
void TRecordDataList::AddToFilteredView(uint8_t* buffer, bool append)
{
    const auto present = std::find(view_.begin(), view_.end(), buffer);
    if (present != view_.end())
        throw Exception(QStringLiteral("BUG: Duplicate record in filtered list (%1)").arg(present - view_.begin()));
    if (append) {
        view_.push_back(buffer);
        return;
    }
    const auto self = std::find(records_.begin(), records_.end(), buffer);
    if (self != records_.end()) {
        for (auto later = self + 1; later != records_.end(); ++later) {
            const auto at = std::find(view_.begin(), view_.end(), *later);
            if (at != view_.end()) {
                view_.insert(at, buffer);
                return;
            }
        }
    }
    view_.push_back(buffer);
}

// A plain byte copy: the pointers to the blob list and the heap row id end up shared, so just one
// of the two buffers may free them.
void TRecordDataList::CopyRecord(const uint8_t* source, uint8_t* destination) const
{
    std::memcpy(destination, source, size_t(owner_->RecordBufferSize()));
}

// The pointer is cleared so that a second call on the same buffer deletes null, which does
// nothing.
void TRecordDataList::FreeBlobList(uint8_t* buffer)
{
    delete recbuf::BlobList(buffer);
    recbuf::SetBlobList(buffer, nullptr);
}
