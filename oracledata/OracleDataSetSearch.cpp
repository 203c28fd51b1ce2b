// Searching the data set: SearchRecord compares key values with the records
// in the client, field by field, in the records held and, going forward, in
// rows still to be fetched; Locate and Lookup are built on it.

#include "OracleFilterColumn.h"

#include "FormatSettings.h"
#include "Screen.h"

#include <cmath>

namespace {

// How a key value is compared with its field.
enum class KeyKind { MustBeEmpty, Integer, Float, DateTime, Text };

// A key value converted once, before the records are visited, to the type it is compared in. Kind
// tells which of the value members counts; MustBeEmpty uses none of them.
struct SearchKey {
    plat::TField* Field = nullptr;
    KeyKind Kind = KeyKind::Text;
    int32_t Integer = 0;
    double Real = 0; // floats and date-times
    QString Text;
};

// Refuses two starting points, two directions, or a start with nothing ahead of it, such as
// srFromEnd with srForward. No option at all is valid and means forward from the current record.
bool invalidOptions(int o)
{
    const auto both = [o](int a, int b) { return (o & a) && (o & b); };
    return both(srFromBeginning, srFromEnd) || both(srFromBeginning, srFromCurrent) ||
           both(srFromEnd, srFromCurrent) || both(srForward, srBackward) || both(srForward, srFromEnd) ||
           both(srBackward, srFromBeginning);
}

bool isCalculated(const plat::TField* field)
{
    return field->FieldKind() == plat::fkCalculated || field->FieldKind() == plat::fkLookup;
}

} // namespace

// Names that match no field are passed over without an error.
bool TOracleDataSet::HasCalculatedFields(const QString& fieldNames) const
{
    for (const QString& name : plat::SplitFieldNames(fieldNames))
        if (const plat::TField* field = FindField(name); field && isCalculated(field))
            return true;
    return false;
}

bool TOracleDataSet::SearchRecord(const QString& keyFields, const Variant& keyValues, int options)
{
    uint8_t* found = findRecord(keyFields, keyValues, options);
    if (!found)
        return false;
    if (!(options & srDontMove)) {
        // The record is found by address but moved to by its id: the bookmark consists of the raw
        // bytes of that int32_t.
        const int32_t id = recbuf::RecordId(found);
        GotoBookmark(plat::TBookmark(reinterpret_cast<const char*>(&id), sizeof id));
    }
    return true;
}

// Returns the matching record itself, or null when the search ends without one; moving to it is
// left to SearchRecord. Contradictory options, a rowid that was not selected and a wrong number of
// values raise before a record is compared.
uint8_t* TOracleDataSet::findRecord(const QString& keyFields, const Variant& keyValues, int options)
{
    CheckBrowseMode();
    if (invalidOptions(options))
        throw Exception(Name() + QStringLiteral(".SearchRecord options invalid"));
    const bool byRowId = keyFields.trimmed().compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0;
    if (byRowId && !hasRowId_)
        throw Exception(QStringLiteral("You cannot search a rowid if it is not included in the select list"));
    const QList<plat::TField*> fields = byRowId ? QList<plat::TField*>() : GetFieldList(keyFields);

    std::unique_ptr<plat::BusyCursor> busy;
    if (Cursor() != plat::crDefault)
        busy = std::make_unique<plat::BusyCursor>(Cursor());
    // Field reads in matches go to the record last given to Select, so the scope has to last as
    // long as the search loop.
    FilterScope scope(*this);

    // A plain value counts as one, so two key fields need an array of two values. A rowid search
    // takes exactly one.
    const qsizetype valueCount = keyValues.isVariantArray() ? keyValues.arrayCount() : 1;
    if (valueCount != (byRowId ? 1 : fields.size()))
        throw Exception(Name() + QStringLiteral(".SearchRecord: number of fields and values do not match"));

    const bool ignoreCase = options & srIgnoreCase;
    const bool dateOnly = options & srDateOnly;
    const bool wildcards = options & srWildcards;
    const bool partial = options & srPartialKey;
    std::vector<SearchKey> keys;
    QString rowId;
    if (byRowId) {
        rowId = (keyValues.isVariantArray() ? keyValues.at(0) : keyValues).toString();
    } else {
        keys.resize(size_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            SearchKey& key = keys[size_t(i)];
            key.Field = fields[i];
            const Variant value = keyValues.isVariantArray() ? keyValues.at(i) : keyValues;
            if (value.isClear()) {
                key.Kind = KeyKind::MustBeEmpty;
                continue;
            }
            // Wildcards and partial keys work on text, so fields of other types are then compared
            // as strings too. A partial key 12 finds an integer field holding 123, because its
            // text is cut to the key's two characters.
            switch (wildcards || partial ? plat::ftString : key.Field->DataType()) {
            case plat::ftSmallint:
            case plat::ftInteger:
            case plat::ftWord:
                key.Kind = KeyKind::Integer;
                key.Integer = value.toInt();
                break;
            case plat::ftFloat:
            case plat::ftCurrency:
            case plat::ftBCD:
                key.Kind = KeyKind::Float;
                key.Real = value.toDouble();
                break;
            case plat::ftDate:
            case plat::ftTime:
            case plat::ftDateTime:
                key.Kind = KeyKind::DateTime;
                // The time of day is the fraction of the number, so srDateOnly cuts it off here
                // and again in matches: 45000.25 and 45000.75 both compare as 45000.
                key.Real = value.isText() ? StrToDateTime(value.toString()) : value.toDouble();
                if (dateOnly)
                    key.Real = std::trunc(key.Real);
                break;
            default:
                key.Text = value.toString();
                if (ignoreCase)
                    key.Text = key.Text.toUpper();
                key.Text = TrimStringValue(key.Text);
                // A text key that trims to nothing looks for empty fields, just as a null key
                // does. Case and trimming are treated alike here and in matches, and the two must
                // stay in step.
                key.Kind = key.Text.isEmpty() ? KeyKind::MustBeEmpty : KeyKind::Text;
                break;
            }
        }
    }
    // Calculating fields for each record visited is costly, so it is done only when a key field is
    // calculated or a lookup.
    bool calculate = false;
    for (const plat::TField* field : fields)
        calculate = calculate || isCalculated(field);

    const auto matches = [&](uint8_t* record) {
        // A rowid is compared exactly, whatever text options were passed, and needs no field
        // reads.
        if (byRowId)
            return GetRecordRowId(record) == rowId;
        scope.Select(record);
        if (calculate)
            TDataSet::GetCalcFields(record);
        for (const SearchKey& key : keys) {
            bool same = false;
            switch (key.Kind) {
            case KeyKind::MustBeEmpty:
                same = FieldIsEmpty(*key.Field);
                break;
            case KeyKind::Integer:
                // The null test keeps a null field, which may read as 0, from matching a key of 0.
                // Null fields are found through MustBeEmpty instead.
                same = !key.Field->IsNull() && key.Field->AsInteger() == key.Integer;
                break;
            case KeyKind::Float:
                same = !key.Field->IsNull() && key.Field->AsFloat() == key.Real;
                break;
            case KeyKind::DateTime: {
                if (key.Field->IsNull())
                    break;
                const double value = key.Field->AsDateTime();
                same = (dateOnly ? std::trunc(value) : value) == key.Real;
                break;
            }
            case KeyKind::Text: {
                QString text = TrimStringValue(key.Field->AsString());
                if (ignoreCase)
                    text = text.toUpper();
                if (partial)
                    text.truncate(key.Text.size());
                same = wildcards ? MatchWildcards(text, key.Text) : text == key.Text;
                break;
            }
            }
            if (!same)
                return false;
        }
        return true;
    };

    // The loop steps before it reads, so the start lies one place outside: -1 going forward reads
    // record 0 first, and VisibleCount() going backward reads the last one.
    int index = -1;
    int step = 1;
    if (options & srFromEnd) {
        // The last record is known only once the remaining rows have been fetched.
        fetchAll();
        index = records_->VisibleCount();
        step = -1;
    } else if (!(options & srFromBeginning)) {
        // Starting from the current record means starting next to it, so repeating a search finds
        // the following match and not the same one again.
        UpdateCursorPos();
        index = std::min(currentIndex_, records_->VisibleCount());
    }
    if (options & srForward)
        step = 1;
    if (options & srBackward)
        step = -1;
    // A unidirectional window holds no records before it.
    const int first = records_->FirstVisible();
    // With 40 as the first record held and an index of 10, the search moves up to 39 and reads
    // record 40 first.
    if (step > 0 && index < first - 1)
        index = first - 1;
    for (;;) {
        index += step;
        if (index < first)
            return nullptr;
        // Only a forward search fetches, and only when it runs past the records held, so an early
        // match leaves the remaining rows unfetched.
        if (index >= records_->VisibleCount() && (step < 0 || !FetchRecord() || index >= records_->VisibleCount()))
            return nullptr;
        uint8_t* record = records_->VisibleRecord(index);
        if (matches(record))
            return record;
    }
}

// Starts at the first record wherever the cursor stands, and moves to the match because srDontMove
// is not passed.
bool TOracleDataSet::Locate(const QString& keyFields, const Variant& keyValues, plat::TLocateOptions options)
{
    int search = srFromBeginning;
    if (options.contains(plat::loCaseInsensitive))
        search |= srIgnoreCase;
    if (options.contains(plat::loPartialKey))
        search |= srPartialKey;
    return SearchRecord(keyFields, keyValues, search);
}

Variant TOracleDataSet::Lookup(const QString& keyFields, const Variant& keyValues, const QString& resultFields)
{
    uint8_t* record = findRecord(keyFields, keyValues, srFromBeginning | srDontMove);
    if (!record)
        return Variant::Null();
    // The search calculates fields only for its keys, so calculated result fields need their own
    // pass. The record is then selected again, because the scope used by findRecord has ended.
    if (HasCalculatedFields(resultFields))
        TDataSet::GetCalcFields(record);
    FilterScope scope(*this);
    scope.Select(record);
    return FieldValues(resultFields);
}
