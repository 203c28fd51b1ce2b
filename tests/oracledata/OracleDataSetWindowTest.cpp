// A unidirectional data set keeps only a window of the records it has read;
// with a filter on, the records that pass it must go on counting past the
// window as the records themselves do.
#include "DataSetTestDb.h"

#include "Fields.h"

using namespace plat;
using datasettest::DataSetDb;

namespace {

class WindowTest : public DataSetDb {};

} // namespace

TEST_F(WindowTest, AFilteredUnidirectionalDataSetReadsEveryRowThatPasses)
{
    rows(200);
    for (const int readBuffer : {5, 25}) {
        ds_->SetUnidirectional(true);
        ds_->SetReadBuffer(readBuffer);
        ds_->SetFilter(QStringLiteral("N MOD 2 = 0"));
        ds_->SetFiltered(true);
        open(QStringLiteral("select n, name from t order by n"));
        int count = 0;
        int last = 0;
        for (ds_->First(); !ds_->Eof(); ds_->Next()) {
            const int n = ds_->FieldByName(QStringLiteral("N"))->AsInteger();
            EXPECT_EQ(n, last + 2) << "read buffer " << readBuffer;
            last = n;
            ++count;
        }
        EXPECT_EQ(count, 100) << "read buffer " << readBuffer;
        EXPECT_EQ(ds_->RecNo(), 100) << "read buffer " << readBuffer;
        ds_->Close();

        // A search goes forward through the later windows too.
        ds_->Open();
        EXPECT_TRUE(ds_->Locate(QStringLiteral("N"), Variant(150), {})) << "read buffer " << readBuffer;
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 150);
        EXPECT_FALSE(ds_->Locate(QStringLiteral("N"), Variant(151), {}));
        ds_->Close();
        ds_->SetFiltered(false);
        ds_->SetUnidirectional(false);
    }
}
