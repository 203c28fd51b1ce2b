// Inputs the fuzz targets found faults with, cut down to what shows each.

#include "Exception.h"
#include "OracleQuery.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <climits>

namespace {

QByteArray int32le(int32_t v)
{
    const int32_t le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}

// A stored query whose variables stream dims a table too large to hold is
// refused with an error, before anything the size of the table is made.
TEST(FuzzRegression, VariablesStreamWithAHugeTableIsRefused)
{
    struct Case {
        int32_t type, tableSize, stringSize;
    };
    const Case cases[] = {{3, INT_MAX, 0}, {4, INT_MAX / 4, 0}, {5, 1000000, INT_MAX}, {12, INT_MAX, 0}};
    for (const Case& c : cases) {
        const QByteArray name(":\0T\0", 4); // ":T" in UTF-16
        QByteArray stream = int32le(4) + int32le(1) + int32le(int32_t(name.size())) + name + int32le(c.type)
            + int32le(0) + int32le(1) + int32le(c.tableSize) + int32le(c.stringSize);
        QBuffer buffer(&stream);
        buffer.open(QIODevice::ReadOnly);
        TOracleQuery q;
        EXPECT_THROW(q.Variables()->ReadData(buffer), Exception) << c.type << " " << c.tableSize;
    }
}

// Text that goes on past its zero byte is kept to the zero byte, so that a
// stored query writes back the variables it read, byte for byte.
TEST(FuzzRegression, VariablesTextEndsAtItsFirstZeroByte)
{
    const QByteArray name(":\0A\0", 4);
    const struct {
        QByteArray value, kept;
    } cases[] = {{QByteArray(4, '\0'), QByteArray(1, '\0')}, {QByteArray("ab\0cd\0", 6), QByteArray("ab\0", 3)}};
    for (const auto& c : cases) {
        QByteArray stream = int32le(4) + int32le(1) + int32le(int32_t(name.size())) + name + int32le(1)
            + int32le(int32_t(c.value.size())) + c.value + int32le(0);
        QBuffer buffer(&stream);
        buffer.open(QIODevice::ReadOnly);
        TOracleQuery q;
        q.Variables()->ReadData(buffer);
        const QByteArray written = q.Variables()->DataBytes();
        EXPECT_TRUE(written.contains(int32le(int32_t(c.kept.size())) + c.kept));
        QBuffer again(const_cast<QByteArray*>(&written));
        again.open(QIODevice::ReadOnly);
        TOracleQuery reread;
        reread.Variables()->ReadData(again);
        EXPECT_TRUE(reread.Variables()->SameData(*q.Variables()));
        EXPECT_EQ(reread.Variables()->DataBytes(), written);
    }
}

} // namespace
