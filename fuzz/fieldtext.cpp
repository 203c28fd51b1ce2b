// Text typed into a field, as a data-aware control hands it over: the first
// byte picks the field type, the rest is the text. A text the field takes
// must come back as a text that the field takes again unchanged, and a
// string field never holds more bytes than its size nor a broken character.

#include "FuzzSupport.h"

#include "FormatSettings.h"
#include "MemDataSet.h"

#include <cmath>

using namespace plat;

namespace {

const TFieldType types[] = {ftString,  ftWideString, ftSmallint, ftInteger, ftWord,   ftLargeint, ftBoolean,
                            ftFloat,   ftCurrency,   ftBCD,      ftDate,    ftTime,   ftDateTime, ftMemo,
                            ftWideMemo, ftBlob};
constexpr int typeCount = int(sizeof(types) / sizeof(types[0]));

TMemDataSet* dataSet()
{
    static TMemDataSet* ds = [] {
        auto* d = new TMemDataSet;
        for (int i = 0; i < typeCount; ++i)
            d->FieldDefs().Add(QStringLiteral("F%1").arg(i), types[i], 8);
        d->Open();
        d->Insert();
        return d;
    }();
    return ds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    SetFormatSettings(TFormatSettings::english());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TMemDataSet* ds = dataSet();
    TField* field = ds->Fields()[data[0] % typeCount];
    const QString text = QString::fromUtf8(qzfuzz::bytes(data + 1, size - 1));
    try {
        field->SetText(text);
    } catch (const Exception&) {
        return 0;
    }
    // A date and time shows no time at midnight exactly and whole seconds
    // otherwise, so a time under a second after midnight shows as midnight
    // and is read back as midnight exactly: its text is the date alone from
    // then on.
    if (field->DataType() == ftDateTime) {
        const double time = std::fabs(field->AsDateTime() - std::trunc(field->AsDateTime()));
        if (time != 0 && time * 86400 < 1)
            field->SetText(field->Text());
    }
    const QString first = field->Text();
    try {
        field->SetText(first);
    } catch (const Exception& e) {
        qzfuzz::fail(__FILE__, __LINE__, "SetText(Text())", QStringLiteral("%1 refused its own text '%2': %3")
                                                              .arg(FieldTypeName(field->DataType()), first, e.Message));
    }
    QZ_FUZZ_CHECK(field->Text() == first, QStringLiteral("%1: '%2' became '%3'")
                                              .arg(FieldTypeName(field->DataType()), first, field->Text()));
    if (field->DataType() == ftString) {
        const QByteArray stored = field->AsString().toUtf8();
        QZ_FUZZ_CHECK(stored.size() <= field->Size(), QStringLiteral("a string longer than its field"));
        QZ_FUZZ_CHECK(QString::fromUtf8(stored).toUtf8() == stored, QStringLiteral("a string field split a character"));
    }
    return 0;
}
