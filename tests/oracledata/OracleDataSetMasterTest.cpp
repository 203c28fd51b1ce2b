// Linking a detail data set to its master.

#include "OracleData.h"

#include "Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(DataSetMaster, ChainsThatLeadBackAreRefusedAndDetailListsFollow)
{
    TOracleDataSet a, b, c;
    b.SetMaster(&a);
    c.SetMaster(&b);
    EXPECT_EQ(a.Details(), QList<TOracleDataSet*>{&b});
    // a as its own master, or c's chain (b, a) leading back to a.
    for (TOracleDataSet* candidate : {&a, &c}) {
        try {
            a.SetMaster(candidate);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Circular master/detail dependency not allowed"));
        }
        EXPECT_EQ(a.Master(), nullptr);
    }
    // Moving a detail takes it off the former master's list, once.
    c.SetMaster(&a);
    c.SetMaster(&a);
    EXPECT_TRUE(b.Details().isEmpty());
    EXPECT_EQ(a.Details(), (QList<TOracleDataSet*>{&b, &c}));
    c.SetMaster(nullptr);
    EXPECT_EQ(a.Details(), QList<TOracleDataSet*>{&b});
    b.SetMaster(nullptr);
}

} // namespace
