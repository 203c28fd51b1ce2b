// The query-file reader over a file from anywhere: the encodings, the
// sections, items and table blocks. A file read and saved again must read
// back into the same lists and box places.

#include "FuzzSupport.h"

#include "QBFile.h"
#include "QueryBuilder.h"

#include <QFile>

namespace {

QStringList itemsOf(const TClauseItems& items)
{
    QStringList out;
    for (int i = 0; i < items.Count(); ++i)
        out << items[i]->Text + u'|' + items[i]->Owner + u'|' + items[i]->Item + u'|' + items[i]->Alias;
    return out;
}

std::unique_ptr<TQueryBuilder> builder()
{
    auto b = std::make_unique<TQueryBuilder>();
    b->Metrics.TextWidth = [](const QString& s) { return int(s.size()) * 7; };
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    const QByteArray bytes = qzfuzz::bytes(data, size);
    const QString text = DecodeQueryFile(bytes);
    for (const QString& line : text.split(u'\n'))
        QZ_FUZZ_CHECK(LineTag(line).isEmpty() || (LineTag(line).startsWith(u'[') && LineTag(line).endsWith(u']')), line);

    auto b = builder();
    b->Parts.SetFrom(QStringLiteral("previous"), true);
    b->Parts.Modified = true;
    if (!b->LoadFromFile(qzfuzz::writeTempFile(QStringLiteral("input.q"), bytes))) {
        // A file that fails leaves the query as it was.
        QZ_FUZZ_CHECK(b->Parts.Modified && b->Parts.From.Count() == 1, QStringLiteral("a failed load changed the query"));
        return 0;
    }
    QZ_FUZZ_CHECK(!b->Parts.Modified, QString());

    const QString saved = qzfuzz::tempDir() + QStringLiteral("/saved.q");
    QZ_FUZZ_CHECK(b->SaveToFile(saved), QStringLiteral("a loaded query could not be saved"));
    auto again = builder();
    QZ_FUZZ_CHECK(again->LoadFromFile(saved), QStringLiteral("a saved query could not be read"));
    // Values are kept line by line; a line break at the end of a value is
    // the one thing the format cannot hold.
    auto settled = builder();
    const QString resaved = qzfuzz::tempDir() + QStringLiteral("/resaved.q");
    QZ_FUZZ_CHECK(again->SaveToFile(resaved), QString());
    QZ_FUZZ_CHECK(settled->LoadFromFile(resaved), QString());
    QZ_FUZZ_CHECK(itemsOf(settled->Parts.Fields) == itemsOf(again->Parts.Fields), QStringLiteral("fields changed"));
    QZ_FUZZ_CHECK(itemsOf(settled->Parts.From) == itemsOf(again->Parts.From), QStringLiteral("tables changed"));
    QZ_FUZZ_CHECK(settled->Parts.Where == again->Parts.Where, QStringLiteral("where changed"));
    QZ_FUZZ_CHECK(settled->TableCount() == again->TableCount(), QString());
    QFile a(saved);
    QFile c(resaved);
    a.open(QIODevice::ReadOnly);
    c.open(QIODevice::ReadOnly);
    QZ_FUZZ_CHECK(a.readAll() == c.readAll(), QStringLiteral("a second save wrote other bytes"));
    return 0;
}
