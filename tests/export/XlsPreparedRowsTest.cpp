// Rows of the .xls exporter made ready away from the workbook's thread: each
// value becomes the cell it becomes when given to AddValue, so that a
// workbook written from prepared rows is the workbook of the same values
// given one by one.

#include "DateTime.h"
#include "ExcelCells.h"
#include "ExcelExporter.h"
#include "ExcelInterface.h"
#include "FormatSettings.h"
#include "XLSStringPool.h"

#include <QFile>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

QByteArray entryOfText(const QByteArray& utf8, bool& cut)
{
    QString text = QString::fromUtf8(utf8);
    cut = text.size() > XlsMaxCellText;
    if (cut) {
        // Cut between characters: a pair the limit would part goes whole.
        text.truncate(XlsMaxCellText);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    QByteArray entry;
    SSTEntryOf(entry, text);
    return entry;
}

QByteArray entryOfBatch(const QByteArray& utf8, bool& cut)
{
    TXlsCellBatch batch;
    batch.AddUTF8Text(utf8.constData(), utf8.size());
    const TXlsCellBatch::Cell& cell = batch.Cells().at(0);
    EXPECT_EQ(cell.Kind, TXlsCellBatch::CellKind::Text);
    cut = cell.Cut;
    return QByteArray(batch.Entry(cell), cell.Text.Size);
}

} // namespace

TEST(XlsPreparedRows, ATextGivenAsUTF8HasTheEntryOfItsDecodedText)
{
    const QByteArray ascii40k(40000, 'a');
    const struct {
        const char* what;
        QByteArray bytes;
        // Whether the bytes become their entry without the QString decoder.
        bool direct;
    } cases[] = {
        {"empty", "", true},
        {"ASCII with controls", "a\x01\x1f\t\x7f=1+1", true},
        {"Latin-1 letters", "caf\xc3\xa9 \xc3\xbf", true},
        {"the first character past U+00FF", "\xc4\x80", true},
        {"three-byte characters", "\xe2\x82\xac \xef\xbf\xbd \xef\xbf\xbf", true},
        {"a surrogate pair", "x\xf0\x9f\x98\x80y", true},
        {"the last code point", "\xf4\x8f\xbf\xbf", true},
        {"a byte order mark first", "\xef\xbb\xbf" "a", false},
        {"a byte order mark inside", "a\xef\xbb\xbf", true},
        {"an overlong NUL", "a\xc0\x80", false},
        {"an overlong three-byte form", "\xe0\x80\xaf", false},
        {"an encoded surrogate half", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a cut-off sequence", "ab\xe2\x82", false},
        {"a lone continuation byte", "\x80x", false},
        {"a byte never in UTF-8", "\xff", false},
        {"a long ASCII text", ascii40k, true},
        {"a long text cut inside a surrogate pair", QByteArray(32766, 'a') + "\xf0\x9f\x98\x80", true},
        {"a long wide text", QByteArray("\xc4\x80").repeated(33000), true},
        {"a long Latin-1 text", QByteArray("\xc3\xa9").repeated(32767), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool cutWanted = false, cut = false;
        const QByteArray wanted = entryOfText(c.bytes, cutWanted);
        EXPECT_EQ(entryOfBatch(c.bytes, cut).toHex(), wanted.toHex());
        EXPECT_EQ(cut, cutWanted);
        QByteArray direct("kept");
        bool ignored = false;
        EXPECT_EQ(TXlsCellBatch::AppendUTF8Entry(direct, c.bytes.constData(), c.bytes.size(), ignored), c.direct);
        EXPECT_EQ(direct, c.direct ? "kept" + wanted : QByteArray("kept"));
    }
}

namespace {

class PreparedExport : public ::testing::Test {
protected:
    // The same rows through AddValue and through prepared batches of a few
    // rows each; the two files must be the same bytes.
    void expectSameWorkbook(int columns, const std::function<Variant(int row, int column)>& value, int rows)
    {
        const QString byValue = dir.file(QStringLiteral("by-value.xls"));
        const QString prepared = dir.file(QStringLiteral("prepared.xls"));
        QStringList warnings[2];
        int64_t dropped[2];
        for (int pass = 0; pass < 2; ++pass) {
            TExcelExporter exporter;
            exporter.FileName = pass == 0 ? byValue : prepared;
            ASSERT_TRUE(exporter.Prepare());
            for (int c = 0; c < columns; ++c)
                exporter.AddColumn(QStringLiteral("C%1").arg(c), 0, c);
            exporter.WriteHeader();
            std::unique_ptr<TPreparedRows> batch = exporter.NewPreparedRows();
            ASSERT_TRUE(batch);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    const Variant v = value(r, c);
                    if (pass == 0)
                        exporter.AddValue(v);
                    else
                        addPrepared(*batch, v, r % 2 == 0);
                }
                if (pass == 0) {
                    exporter.WriteRow();
                    continue;
                }
                batch->EndRow();
                if (batch->Rows == 7 || r == rows - 1) {
                    exporter.WritePreparedRows(*batch);
                    batch->Clear();
                }
            }
            exporter.Finish();
            ASSERT_TRUE(exporter.Completed()) << exporter.FailureText().toStdString();
            warnings[pass] = exporter.Warnings;
            dropped[pass] = exporter.DroppedRows;
        }
        EXPECT_EQ(warnings[1], warnings[0]);
        EXPECT_EQ(dropped[1], dropped[0]);
        const QByteArray a = dir.read(QStringLiteral("by-value.xls"));
        const QByteArray b = dir.read(QStringLiteral("prepared.xls"));
        ASSERT_FALSE(a.isEmpty());
        EXPECT_TRUE(a == b) << "the workbooks differ (" << a.size() << " and " << b.size() << " bytes)";
    }

    // Every other row goes through the entry points of the common kinds, as
    // the run thread gives them; the others as Variants.
    static void addPrepared(TPreparedRows& batch, const Variant& v, bool typed)
    {
        if (typed) {
            switch (v.type()) {
            case varInteger:
            case varDouble: batch.AddNumber(v.toDouble(), v.type()); return;
            case varDate: batch.AddDate(v.toDouble()); return;
            case varOleStr:
                // A text with a lone surrogate has no UTF-8 form.
                if (const QString text = v.toString(); QString::fromUtf8(text.toUtf8()) == text) {
                    const QByteArray utf8 = text.toUtf8();
                    batch.AddUTF8Text(utf8.constData(), utf8.size());
                    return;
                }
                break;
            default: break;
            }
        }
        batch.AddValue(v);
    }

    qztest::TempDir dir;
    ScopedFormatSettings settings{TFormatSettings::english()};
};

} // namespace

TEST_F(PreparedExport, HostileValuesGiveTheWorkbookOfTheValuesOneByOne)
{
    const TDateTime lastInstant = EncodeDate(9999, 12, 31) + (86399.9996 / 86400);
    const std::vector<Variant> values = {
        Variant::Null(),
        Variant(),
        Variant(int32_t(-2147483647 - 1)),
        Variant(0.1),
        Variant(-3.14159e300),
        Variant::fromInteger(varSmallint, -7),
        Variant::fromInteger(varShortInt, 8),
        Variant::fromInteger(varWord, 65535),
        Variant::fromInteger(varLongWord, 4294967295),
        Variant(int64_t(9007199254740993)),
        Variant::fromInteger(varUInt64, 12),
        Variant::fromSingle(2.5f),
        Variant::fromCurrency(1234.5678),
        Variant(true),
        Variant::fromDate(0),
        Variant::fromDate(EncodeDate(1900, 2, 28)),
        Variant::fromDate(EncodeDate(1900, 3, 1)),
        Variant::fromDate(EncodeDate(1901, 1, 1)),
        Variant::fromDate(EncodeDate(1901, 1, 1) + 0.5),
        Variant::fromDate(lastInstant),
        Variant::fromDate(-1.25),
        Variant(QString()),
        Variant(QStringLiteral("=1+1")),
        Variant(QString::fromUtf8("tab\tcr\rlf\nnul-free \x01\x1f")),
        Variant(QString::fromUtf8("\xc4\x80 \xe2\x82\xac \xf0\x9f\x98\x80")),
        Variant(QString(QChar(0xD800)) + QStringLiteral("lone")),
        Variant(QString(40000, QLatin1Char('x'))),
        Variant(QString(32766, QLatin1Char('y')) + QString::fromUtf8("\xf0\x9f\x98\x80")),
        Variant::fromUString(QStringLiteral("a wide kind")),
        Variant::fromAnsi(QByteArray("ansi\r\ntext \xe9")),
        Variant::fromBytes(QByteArray("raw")),
    };
    // Each value in a column of its own, and again shifted across columns
    // row by row, so that a text recurs in other cells and formats.
    const int columns = int(values.size());
    expectSameWorkbook(columns, [&](int r, int c) { return values[size_t((r + c) % columns)]; }, 3 * columns);
}

TEST_F(PreparedExport, RowsAndColumnsBeyondTheFormatAreLeftOutAlike)
{
    expectSameWorkbook(XlsMaxColumns + 2, [](int r, int c) { return c == 0 ? Variant(int32_t(r)) : Variant(); }, 3);
    expectSameWorkbook(
        2, [](int r, int c) { return c == 0 ? Variant(int32_t(r)) : Variant(QStringLiteral("t%1").arg(r % 50)); },
        XlsMaxRows + 3);
}
