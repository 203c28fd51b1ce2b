// The record list on its own, with an owner that only answers what the list
// asks: block sizes, the unidirectional window, the filtered view, and what
// clearing frees.
#include "DataSetTestDb.h"
#include "OracleBlob.h"
#include "OracleRecordList.h"

#include "Exception.h"

#include <gtest/gtest.h>

using qztest::raised;

namespace {

class FakeOwner : public TRecordListOwner {
public:
    QString RecordListOwnerName() const override { return QStringLiteral("DS"); }
    int RecordBufferSize() const override { return recbuf::HeaderSize + dataSize; }
    int RecordListReadBuffer() const override { return readBuffer; }
    bool HasBlobFields() const override { return true; }
    int32_t MasterRecordId() const override { return 7; }
    bool FilteredViewActive() const override { return viewActive; }
    void ClearRecordRowId(uint8_t* buffer) override
    {
        if (recbuf::HeapRowId(buffer))
            ++freedRowIds;
        recbuf::FreeRowId(buffer);
    }
    int readBuffer = 25;
    int dataSize = 8;
    bool viewActive = false;
    int freedRowIds = 0;
};

// Appends n records numbered by their record id.
void append(TRecordDataList& list, int n)
{
    for (int i = 0; i < n; ++i) {
        const int number = list.Count();
        uint8_t* record = list.NewRecord(-1, false);
        recbuf::SetRecordId(record, number + 1);
    }
}

} // namespace

TEST(RecordDataList, GrowsInBlocksOfHalfTheRecordsHeld)
{
    FakeOwner owner;
    TRecordDataList list(&owner);
    list.Unidirectional = false;
    append(list, 26 + 26 + 26 + 39 + 1);
    EXPECT_EQ(list.BlockCapacities(), (std::vector<int>{26, 26, 26, 39, 58}));
    EXPECT_EQ(list.Count(), 118);
    // A new record takes the master record current when it was made.
    EXPECT_EQ(recbuf::MasterRecordId(list.Get(117)), 7);
    EXPECT_EQ(list.IndexOf(list.Get(40)), 40);
    EXPECT_EQ(raised([&] { list.Get(118); }), QStringLiteral("List index out of bounds (118)"));
    EXPECT_EQ(raised([&] { list.Get(-1); }), QStringLiteral("List index out of bounds (-1)"));
}

TEST(RecordDataList, LargeBlocksKeepEveryByteWrittenAndCanGoBeforeTheyAreFull)
{
    // Blocks of several megabytes have their pages faulted in ahead of the
    // fill; what the fill writes must survive that, and clearing a block
    // the fill has only begun must not wait for the rest of it.
    FakeOwner owner;
    owner.dataSize = 4096;
    for (const int records : {9000, 3000}) {
        TRecordDataList list(&owner);
        list.Unidirectional = false;
        for (int i = 0; i < records; ++i) {
            uint8_t* record = list.NewRecord(-1, false);
            std::memset(record + recbuf::HeaderSize, i % 251, 4096);
        }
        ASSERT_GE(int64_t(list.BlockCapacities().back()) * owner.RecordBufferSize(), 4 << 20);
        int damaged = 0;
        for (int i = 0; i < records; ++i) {
            const uint8_t* data = list.Get(i) + recbuf::HeaderSize;
            damaged += data[0] != i % 251 || data[4095] != i % 251 || data[2048] != i % 251;
        }
        EXPECT_EQ(damaged, 0) << records;
    }
}

TEST(RecordDataList, UnidirectionalKeepsAWindowAndCountsEverything)
{
    FakeOwner owner;
    TRecordDataList list(&owner);
    append(list, 26);
    EXPECT_EQ(list.Discarded(), 0);
    EXPECT_EQ(recbuf::RecordId(list.Get(3)), 4);
    append(list, 1); // the slot of record 26 starts a new window
    EXPECT_EQ(list.Count(), 27);
    EXPECT_EQ(list.Discarded(), 26);
    EXPECT_EQ(recbuf::RecordId(list.Get(26)), 27);
    EXPECT_EQ(raised([&] { list.Get(3); }), QStringLiteral("DS: Record 3 not accessible in Unidirectional mode"));
    EXPECT_EQ(raised([&] { list.Get(-1); }), QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(list.BlockCapacities(), (std::vector<int>{26}));
    // However far it reads, it holds the window and the one before it.
    append(list, 26 * 40);
    EXPECT_LE(list.AllocatedBytes(), 2 * (12 + 26 * owner.RecordBufferSize()));
}

TEST(RecordDataList, TheWindowIsAtLeastWhatTheControlsShow)
{
    class WideOwner : public FakeOwner {
    public:
        int RecordListMinimumWindow() const override { return 40; }
    } owner;
    owner.readBuffer = 1;
    TRecordDataList list(&owner);
    append(list, 1);
    EXPECT_EQ(list.BlockCapacities(), (std::vector<int>{40}));
}

TEST(RecordDataList, TheFilteredViewKeepsTheRecordOrder)
{
    FakeOwner owner;
    TRecordDataList list(&owner);
    list.Unidirectional = false;
    append(list, 5);
    list.AddToFilteredView(list.Get(3), true);
    list.AddToFilteredView(list.Get(1), false); // goes before record 3
    list.AddToFilteredView(list.Get(4), false); // nothing after it is shown: at the end
    list.AddToFilteredView(list.Get(2), false);
    std::vector<int> ids;
    for (uint8_t* r : list.FilteredView())
        ids.push_back(recbuf::RecordId(r));
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(raised([&] { list.AddToFilteredView(list.Get(1), true); }),
              QStringLiteral("BUG: Duplicate record in filtered list (0)"));

    owner.viewActive = true;
    EXPECT_EQ(list.VisibleCount(), 4);
    EXPECT_EQ(list.VisibleToIndex(1), 2);
    EXPECT_EQ(list.VisibleToIndex(9), 5);
    EXPECT_EQ(list.VisibleToIndex(-1), -1);
    EXPECT_EQ(list.IndexToVisible(0), -1);
    EXPECT_EQ(list.IndexToVisible(4), 3);
    // A record made at a visible position goes into both lists there: before
    // the record shown at that position.
    uint8_t* made = list.NewRecord(1, true);
    EXPECT_EQ(list.VisibleRecord(1), made);
    EXPECT_EQ(list.IndexOf(made), 2);
    list.DeleteRecord(1, true);
    EXPECT_EQ(list.VisibleCount(), 4);
    EXPECT_EQ(list.Count(), 5);
    owner.viewActive = false;
    EXPECT_EQ(list.VisibleCount(), 5);
}

TEST(RecordDataList, ClearingFreesRowIdsAndBlobLists)
{
    FakeOwner owner;
    TRecordDataList list(&owner);
    list.Unidirectional = false;
    append(list, 3);
    recbuf::StoreRowId(list.Get(0), QStringLiteral("AAAAAAAAAAAAAAAAAA")); // 18: on the heap
    recbuf::StoreRowId(list.Get(1), QStringLiteral("AAAAAAAAAAAAAAAAA"));  // 17: inline
    recbuf::SetBlobList(list.Get(2), std::make_unique<TBlobList>().release()); // the record owns it
    EXPECT_EQ(recbuf::GetRowId(list.Get(0)), QStringLiteral("AAAAAAAAAAAAAAAAAA"));
    EXPECT_EQ(recbuf::GetRowId(list.Get(1)), QStringLiteral("AAAAAAAAAAAAAAAAA"));
    EXPECT_EQ(recbuf::HeapRowId(list.Get(1)), nullptr);
    list.Clear();
    EXPECT_EQ(owner.freedRowIds, 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.BlockCapacities().empty());
}
