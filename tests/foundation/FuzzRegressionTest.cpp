// Inputs the fuzz targets found faults with, cut down to what shows each.

#include "DravikCommonSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A source line may hold a CR or LF of its own; blanking the comments must
// not shift the line numbers found, which index the caller's lines.
TEST(FuzzRegression, SourceLineNumbersIgnoreBreaksInsideLines)
{
    const QList<QByteArray> lines = {"-- a\rb", "x\ny", "create or replace package body p is", "end;"};
    for (bool blank : {false, true}) {
        QByteArray kind;
        int line = -1;
        GetSourceType(lines, kind, line, blank);
        EXPECT_EQ(kind, QByteArray("Package body")) << blank;
        EXPECT_EQ(line, 2) << blank;
        bool found = false;
        EXPECT_EQ(GetSourceBodyLine(lines, kind, blank, found), 2) << blank;
        EXPECT_TRUE(found);
        EXPECT_EQ(GetSourceName(lines, false, blank), QByteArray("p")) << blank;
    }
}

} // namespace

