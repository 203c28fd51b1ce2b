// What a drop on the builder carries can come from any program: the
// browser's object payload and a box row's field payload. A payload read
// must write back to the same bytes, and a field payload may only ever
// name a field of the builder's own boxes.

#include "FuzzSupport.h"

#include "QBObjectBrowser.h"
#include "QueryBuilder.h"
#include "TableFrame.h"

#include <QMimeData>

#include <memory>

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

    QMimeData mime;
    mime.setData(QString::fromLatin1(QBBrowserMimeType), bytes);
    TBrowserDrag drag;
    if (TBrowserDrag::FromMime(&mime, drag)) {
        std::unique_ptr<QMimeData> again(drag.ToMime());
        TBrowserDrag back;
        QZ_FUZZ_CHECK(TBrowserDrag::FromMime(again.get(), back), QStringLiteral("a payload written could not be read"));
        std::unique_ptr<QMimeData> third(back.ToMime());
        QZ_FUZZ_CHECK(third->data(QString::fromLatin1(QBBrowserMimeType)) ==
                          again->data(QString::fromLatin1(QBBrowserMimeType)),
                      QStringLiteral("a payload changed on its way back"));
    }

    TQueryBuilder builder;
    builder.Parts.SetFrom(QStringLiteral("emp e"), true);
    builder.SyncTables(0, 0);
    QMimeData field;
    field.setData(QString::fromLatin1(QBFieldMimeType), bytes);
    if (TTableField* f = TTableFrame::FieldFromMime(&field, &builder)) {
        bool ours = false;
        for (const auto& table : builder.Tables)
            for (const auto& own : table->Fields)
                ours = ours || own.get() == f;
        QZ_FUZZ_CHECK(ours, QStringLiteral("a payload named a field of no box"));
    }
    return 0;
}
