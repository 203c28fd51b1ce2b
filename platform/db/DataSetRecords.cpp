// The ring of record buffers a data set keeps for its controls, and moving through the records
// with it: navigation and bookmarks.
#include "DataSet.h"

#include "DataSource.h"

#include <algorithm>

namespace plat {

// ---------------------------------------------------------------- the ring

TRecordBuffer TDataSet::ActiveBuffer() const
{
    if (activeRecord_ < 0 || size_t(activeRecord_) >= buffers_.size())
        return nullptr;
    return buffers_[size_t(activeRecord_)];
}

TRecordBuffer TDataSet::Buffers(int index) const
{
    if (index < 0 || size_t(index) >= buffers_.size())
        return nullptr;
    return buffers_[size_t(index)];
}

void TDataSet::SetActiveRecordIndex(int index)
{
    // An index outside the loaded records is ignored. Only the index moves; the cursor stays put
    // until UpdateCursorPos brings it along.
    if (index >= 0 && index < recordCount_)
        activeRecord_ = index;
}

void TDataSet::SetBufListSize(int value)
{
    while (int(buffers_.size()) < value)
        buffers_.push_back(AllocRecordBuffer());
    while (int(buffers_.size()) > value) {
        TRecordBuffer b = buffers_.back();
        buffers_.pop_back();
        FreeRecordBuffer(b);
    }
}

void TDataSet::UpdateBufferCount()
{
    if (componentState_.contains(csDestroying) || !IsCursorOpen())
        return;
    int wanted = 1;
    for (const TDataSource* s : dataSources_)
        for (const TDataLink* l : s->links_)
            wanted = std::max(wanted, l->bufferCount_);
    SetBufferCount(wanted);
}

void TDataSet::SetBufferCount(int value)
{
    value = std::clamp(value, 1, 1024);
    if (bufferCount_ == value)
        return;
    QList<TDataLink*> links;
    for (const TDataSource* s : dataSources_)
        for (TDataLink* l : s->links_)
            if (l->active_)
                links.append(l);
    if (bufferCount_ > value && recordCount_ > 0) {
        // Keep the records that the active record and every link's first
        // shown record need, dropping from the far edge.
        int delta = activeRecord_;
        for (const TDataLink* l : links)
            delta = std::min(delta, l->firstRecord_);
        // The lower bound keeps the active record inside the smaller ring even if a link starts
        // further up. With activeRecord_ 7, a link's firstRecord_ 2 and value 4, delta goes from 2
        // to 4: slots 4 to 7 become 0 to 3 and the active record ends at 3.
        delta = std::clamp(delta, std::max(0, activeRecord_ - value + 1), activeRecord_);
        for (int i = 0; i < value; ++i)
            MoveBuffer(i + delta, i);
        activeRecord_ -= delta;
        recordCount_ = std::min(recordCount_ - delta, value);
        if (currentRecord_ != -1) {
            currentRecord_ -= delta;
            if (currentRecord_ < 0 || currentRecord_ >= recordCount_)
                currentRecord_ = -1;
        }
        if (activeRecord_ > recordCount_ - 1)
            activeRecord_ = recordCount_ - 1;
        for (TDataLink* l : links)
            l->firstRecord_ = std::max(0, l->firstRecord_ - delta);
    }
    // One buffer more than the ring shows: GetNextRecord, GetPriorRecord and Resync read into the
    // slot at recordCount_, which is slot bufferCount_ when the ring is full.
    SetBufListSize(value + 1);
    bufferCount_ = value;
    if (componentState_.contains(csDestroying))
        return;
    GetNextRecords();
    // Reading forward may meet the end of the data before the ring is full; the rest is then
    // filled from above. GetPriorRecord corrects activeRecord_ itself for a record put in front,
    // but the links' firstRecord_ has to be moved here.
    if (recordCount_ < bufferCount_ && !IsUniDirectional) {
        const int added = GetPriorRecords();
        for (TDataLink* l : links)
            l->firstRecord_ += added;
    }
}

// Rotates pointers, not record contents: the slots between the two indexes shift by one, so no
// buffer is lost or doubled. MoveBuffer(0, 3) turns a b c d into b c d a.
void TDataSet::MoveBuffer(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    TRecordBuffer b = buffers_[size_t(curIndex)];
    if (curIndex < newIndex)
        for (int i = curIndex; i < newIndex; ++i)
            buffers_[size_t(i)] = buffers_[size_t(i + 1)];
    else
        for (int i = curIndex; i > newIndex; --i)
            buffers_[size_t(i)] = buffers_[size_t(i - 1)];
    buffers_[size_t(newIndex)] = b;
}

void TDataSet::ClearBuffers()
{
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

// Expects the one record in slot 0. It also clears both flags, which is why First and Last set
// theirs again after loading.
void TDataSet::ActivateBuffers()
{
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

// Places the data set's cursor on the record of a slot, so that the next relative read starts
// there; the index has to be a valid slot. For a buffer flagged bfBOF or bfEOF the cursor goes to
// that end of the data instead.
void TDataSet::SetCurrentRecord(int index)
{
    if (currentRecord_ == index)
        return;
    TRecordBuffer b = buffers_[size_t(index)];
    switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(b); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos()
{
    if (recordCount_ > 0)
        SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        SetCurrentRecord(recordCount_ - 1);
        // A record being inserted at the end of the window put the cursor on
        // the record it goes before: that record is the next one to show.
        if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfInserted)
            mode = gmCurrent;
    }
    // Reading into the spare slot leaves the loaded records in place if the read fails. In a full
    // ring MoveBuffer then makes the first slot the new spare: activeRecord_ keeps its number but
    // now means the following record, which MoveBy allows for.
    const bool ok = GetRecord(buffers_[size_t(recordCount_)], mode, true) == grOK;
    if (ok) {
        if (recordCount_ == 0)
            ActivateBuffers();
        else if (recordCount_ < bufferCount_)
            ++recordCount_;
        else
            MoveBuffer(0, recordCount_);
        currentRecord_ = recordCount_ - 1;
    } else {
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord()
{
    CheckBiDirectional();
    if (recordCount_ > 0)
        SetCurrentRecord(0);
    const bool ok = GetRecord(buffers_[size_t(recordCount_)], gmPrior, true) == grOK;
    if (ok) {
        if (recordCount_ == 0) {
            ActivateBuffers();
        } else {
            // The slot just read becomes slot 0 and the others move down one. In a ring not yet
            // full activeRecord_ goes along with its record; in a full one the last record drops
            // into the spare slot and activeRecord_ keeps its number.
            MoveBuffer(recordCount_, 0);
            if (recordCount_ < bufferCount_) {
                ++recordCount_;
                ++activeRecord_;
            }
        }
        currentRecord_ = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++n;
    return n;
}

// Rebuilds the window around the record under the cursor. rmExact insists on that record and
// raises an error if it cannot be read; otherwise the next and then the prior record will do, and
// if none is found the ring is emptied.
void TDataSet::Resync(TResyncMode mode)
{
    if (buffers_.empty())
        return;
    TRecordBuffer spare = buffers_[size_t(recordCount_)];
    if (mode.contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(dbText(dbtext::RecordNotFound), this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Taken before ActivateBuffers resets activeRecord_. It is the number of records wanted above
    // the current one: (10 - 1) / 2 = 4 for a centred ring of 10, otherwise as many as before, so
    // that the record keeps its row.
    int count = mode.contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    // Has to come before the reads: with recordCount_ 0, GetNextRecord does not go back to an old
    // slot but reads from where InternalFirst put the cursor.
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        bof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    bof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBiDirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        // Each record put in front raises activeRecord_ by one, so a ring filled with 5 records
        // ends with the last record active in slot 4.
        GetPriorRecords();
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Returns the signed number of records really passed: MoveBy(-5) from the third record gives -2
// and sets bof_. Arriving on the last record leaves eof_ false; it takes a failed step beyond it
// to set the flag here.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        bof_ = false;
        eof_ = false;
        const int oldRecordCount = recordCount_;
        int scrollCount = 0;
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else {
                    // Taken before the read, which may fill the ring. In a full ring of 5 with
                    // slot 4 active the records shift instead of activeRecord_: it stays 4 and
                    // scrollCount drops by 1.
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (GetNextRecord()) {
                        scrollCount -= shift;
                        activeRecord_ += 1 - shift;
                    } else {
                        eof_ = true;
                        break;
                    }
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrollCount += shift;
                        activeRecord_ -= 1 - shift;
                    } else {
                        bof_ = true;
                        break;
                    }
                }
                ++distance;
                --result;
            }
        } catch (...) {
            DataEvent(deDataSetChange);
            throw;
        }
        // A scroll event only tells how far the slots shifted, so added records are announced as a
        // full change.
        if (recordCount_ != oldRecordCount)
            DataEvent(deDataSetChange);
        else
            DataEvent(deDataSetScroll, scrollCount);
        DoAfterScroll();
    }
    return result;
}

// ---------------------------------------------------------------- bookmarks

bool TDataSet::BookmarkAvailable() const
{
    if (state_ != dsBrowse && state_ != dsEdit && state_ != dsInsert)
        return false;
    if (IsEmpty() || !ActiveBuffer() || BookmarkSize <= 0)
        return false;
    return const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const
{
    if (!BookmarkAvailable())
        return {};
    TBookmark b(BookmarkSize, 0);
    const_cast<TDataSet*>(this)->GetBookmarkData(ActiveBuffer(), b.data());
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.constData());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// An empty bookmark sorts after a filled one, and two empty ones are equal. The result is brought
// to -1, 0 or 1 whatever size compare returns.
int TDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2)
{
    if (bookmark1.isEmpty() && bookmark2.isEmpty())
        return 0;
    if (bookmark1.isEmpty())
        return 1;
    if (bookmark2.isEmpty())
        return -1;
    const int c = bookmark1.compare(bookmark2);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace plat
