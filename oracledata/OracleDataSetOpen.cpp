// The storage side of the Oracle data set: opening and closing, field
// definitions from the described select list, the record layout, record
// buffers and their rowids, moving one field value between a buffer and a
// field, BLOB compression, and the dictionary's view of the updating table.

#include "OracleData.h"
#include "OracleDataSetInternal.h"
#include "OracleUpdatingTable.h"

#include "OracleCompress.h"
#include "OracleFilter.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"

#include "Fields.h"

#include <QBuffer>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace plat;
using oracledata::FlagScope;
using oracledata::IsDataKind;

// ---------------------------------------------------------------- opening

void TOracleDataSet::InternalOpen()
{
    // While this flag is set InternalInitFieldDefs may execute the query; at other times it only
    // describes it. The steps below depend on one another: definitions, then fields, then their
    // binding, then the layout, and rows last.
    FlagScope opening(opening_);
    // A detail takes over its master's provider-driven mode, in which LockMasterKeyFields leaves
    // the key fields alone.
    if (master_ && master_->providerDriven_)
        providerDriven_ = true;
    currentIndex_ = -1;
    BookmarkSize = 4;
    bytesBefore_ = bytesAfter_ = 0;
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    // Binding precedes the field info and the BLOB list, which both go by the fields' numbers and
    // kinds.
    BindFields(true);
    bindFieldInfo();
    editBlobs_ = NewBlobList();
    records_ = std::make_unique<TRecordDataList>(this);
    records_->Unidirectional = unidirectional_;
    // Can be judged only now, since hasRowId_ is settled by InternalInitFieldDefs. A data set
    // being designed may still open without a rowid.
    if (CachedUpdates && !ComponentState().contains(csDesigning) && !hasRowId_)
        DatabaseError(QStringLiteral("CachedUpdates requires a rowid!"));
    lastMasterRecordId_ = -1;
    // The record size follows from this layout, so it must be ready before record buffers are
    // allocated and rows are stored.
    computeLayout();
    if (Session() && (Session()->IsODBCConnection() || !UniqueFields.trimmed().isEmpty()))
        LoadKeyFields(keyNames_);
    // The filter's column nodes refer to the fields of this opening, so parsing waits until the
    // fields exist and comes before the rows.
    parseFilter();
    // In QBE mode no rows are fetched; the data set enters the query form instead, unless the
    // opening is itself part of an activation.
    if (!qbeMode_)
        ExecuteQuery();
    else if (!insideActivation_)
        EnterQBE(false);
    queryHitsValid_ = false;
    changedSinceCount_ = 0;
}

void TOracleDataSet::InternalInitFieldDefs()
{
    FieldDefs().Clear();
    // The master's values are in place before BeforeQuery runs, so a handler sees the variables
    // the query is about to use and can still change them.
    SetDetailVariables();
    const bool masterRecord = !NoMasterRecord();
    if (opening_ && !qbeMode_ && masterRecord && BeforeQuery)
        BeforeQuery(this);
    PrepareActiveQuery();
    TOracleQuery& query = *activeQuery_;
    // Running the query needs a real opening, no QBE mode and a master record to supply the
    // variables. Otherwise describing suffices: the fields get defined and no rows are read.
    if (opening_ && !qbeMode_ && masterRecord)
        query.Execute();
    else
        query.Describe();

    // A column actually named ROWID is preferred; the second loop runs only if there is none and
    // takes the first column of a rowid type. Each loop stops at its first match.
    rowIdColumn_ = -1;
    for (int i = 0; i < query.FieldCount() && rowIdColumn_ < 0; ++i)
        if (query.FieldName(i).compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
            rowIdColumn_ = i;
    for (int i = 0; i < query.FieldCount() && rowIdColumn_ < 0; ++i)
        if (query.FieldServerType(i) == SQLT_RID || query.FieldServerType(i) == SQLT_RDD)
            rowIdColumn_ = i;
    hasRowId_ = rowIdColumn_ >= 0;

    fieldInfo_.Clear();
    // Entry 0 stands for the record itself, so column entries start at 1 and a field number of 0
    // or below can mean that a field has no entry.
    fieldInfo_.Add()->Kind = TOracleFieldInfo::kRecord;
    for (int i = 0; i < query.FieldCount(); ++i)
        if (i != rowIdColumn_)
            addFieldInfo(query, i);
    linkObjectAttributes();
    // On an open data set the entries just rebuilt must be tied to the existing fields again, and
    // the layout renewed, because the old links went with the old entries. During opening,
    // InternalOpen does this itself.
    if (Active()) {
        bindFieldInfo();
        computeLayout();
    } else {
        qbeDefinition_.SyncFieldDefs();
    }
    FieldDefs().Updated = true;
}

// Derives the two UTF flags that the wide rule, the field size and the value width go by, so it
// has to run before applyTypeRules.
void TOracleDataSet::setCharset(TOracleFieldInfo* info, int charsetId, int charsetForm)
{
    info->CharsetId = charsetId;
    info->CharsetForm = charsetForm;
    info->IsUTF16 = IsUTF16CharSet(uint16_t(charsetId));
    info->IsUTF8 = IsUTF8CharSet(uint16_t(charsetId));
}

void TOracleDataSet::applyTypeRules(TOracleFieldInfo* info) const
{
    // An XMLType value is read as its text, a CLOB.
    if (info->TypeName.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0) {
        info->IsXMLType = true;
        info->OracleType = SQLT_CLOB;
    }
    // Comes last because the rule looks at OracleType, which may just have changed to CLOB.
    setWideRule(info);
}

// A UTF-16 column is wide unless the session converts it to UTF-8, and a UTF-8 column is wide if
// the session converts it to UTF-16. Otherwise a string or CLOB becomes wide when the session
// forces it. Without a session nothing is converted or forced, so UTF-16 columns alone are wide.
void TOracleDataSet::setWideRule(TOracleFieldInfo* info) const
{
    TOracleSession* session = Session();
    const TConvertUTFOption convert = session ? session->Preferences().ConvertUTF() : cuNone;
    const bool force = session && session->Preferences().ForceWideStringFields();
    if ((info->IsUTF16 && convert != cuUTF16ToUTF8) || (info->IsUTF8 && convert == cuUTF8ToUTF16))
        info->Wide = true;
    else
        info->Wide = (info->OracleType == SQLT_STR || info->OracleType == SQLT_CLOB) && force;
}

void TOracleDataSet::addFieldInfo(TOracleQuery& query, int column)
{
    TOracleFieldInfo* info = fieldInfo_.Add();
    // The unique name becomes the field's name, while ColumnName keeps what the query reported,
    // even where two columns share a name.
    info->MakeUniqueName(query.FieldName(column));
    info->Kind = TOracleFieldInfo::kColumn;
    info->ColumnName = query.FieldName(column);
    info->OracleType = query.FieldType(column);
    setCharset(info, query.FieldCharsetId(column), query.FieldCharsetForm(column));
    // The size of a UTF-16 column counts its characters; the query's size
    // counts bytes of its buffer.
    info->Size = info->IsUTF16 && query.FieldCharSize(column) > 0 ? query.FieldCharSize(column) : query.FieldSize(column);
    info->Scale = query.FieldScale(column);
    info->Precision = query.FieldPrecision(column);
    info->TypeName = query.FieldTypeName(column);
    info->Required = !query.FieldNullable(column);
    info->ColumnIndex = column;
    applyTypeRules(info);
    // An object column gets no field definition of its own; its attributes get them instead.
    if (info->OracleType == SQLT_NTY)
        expandObjectColumn(info);
    else
        addFieldDef(info);
}

void TOracleDataSet::expandObjectColumn(TOracleFieldInfo* object)
{
    TOracleObject type(Session(), object->TypeName);
    // A collection has no attributes to spread out, so it is marked and left without a field
    // definition.
    if (type.IsCollection()) {
        object->IsCollection = true;
        return;
    }
    for (int a = 0; a < type.AttrCount(); ++a) {
        const TObjectAttribute* attribute = type.GetAttr(a);
        TOracleFieldInfo* info = fieldInfo_.Add();
        info->ColumnName = object->ColumnName;
        info->AttributeName = attribute->Name;
        // The dotted name is what linkObjectAttributes later splits to find the owner of an
        // attribute.
        info->MakeUniqueName(object->ColumnName + QLatin1Char('.') + attribute->Name);
        info->Kind = TOracleFieldInfo::kAttribute;
        info->OracleType = attribute->DataType;
        info->Size = attribute->DataSize;
        info->Scale = attribute->Scale;
        info->Precision = attribute->Precision;
        info->TypeName = attribute->TypeName;
        setCharset(info, attribute->CharSetId, attribute->CharSetForm);
        // The attributes share the query column of their object, and AttributeIndex tells them
        // apart.
        info->ColumnIndex = object->ColumnIndex;
        info->AttributeIndex = a;
        applyTypeRules(info);
        // An attribute that is itself an object keeps its entry but gets no definition and is not
        // opened further.
        if (info->OracleType != SQLT_NTY)
            addFieldDef(info);
    }
}

// Maps a described column to a field type. The size is set for strings and REFs and stays 0 for
// the other types; ftUnknown makes addFieldDef leave the column without a field.
TFieldType OracleFieldType(const TOracleFieldInfo& info, const TSessionPreferences* prefs, int32_t& size)
{
    size = 0;
    switch (info.OracleType) {
    case SQLT_INT: {
        // A preference of 0 means 4 digits: precision 4 then gives a small integer and precision 5
        // an integer. Without preferences the limit is -1, which an ordinary precision does not
        // fall under.
        int32_t limit = prefs ? prefs->SmallIntPrecision() : -1;
        if (limit == 0)
            limit = 4;
        return info.Precision <= limit ? ftSmallint : ftInteger;
    }
    case SQLT_FLT:
        return ftFloat;
    case SQLT_STR: {
        // A UTF-16 column of 10 characters needs 20 bytes when read as a narrow string, but stays
        // at 10 when wide. At least 1 is given, so a column of size 0 still makes a valid string
        // field.
        size = std::max(1, info.IsUTF16 && !info.Wide ? info.Size * 2 : info.Size);
        if (info.Wide)
            return ftWideString;
        const int32_t longest = prefs ? prefs->MaxStringFieldSize() : 0;
        // A limit of 0 means none. With a limit of 255, a size of 255 remains a string and 256
        // becomes a memo. Wide strings have returned before this test.
        return longest != 0 && longest < size ? ftMemo : ftString;
    }
    case SQLT_LNG:
        return info.Wide ? ftWideMemo : ftMemo;
    case SQLT_DAT:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        return ftDateTime;
    case SQLT_LBI:
        return ftBlob;
    case SQLT_REF:
        size = 256;
        return ftString;
    case SQLT_CLOB:
        return info.Wide ? ftWideMemo : ftOraClob;
    case SQLT_BLOB:
    case SQLT_BFILE:
        return ftOraBlob;
    default:
        return ftUnknown;
    }
}

void TOracleDataSet::addFieldDef(const TOracleFieldInfo* info)
{
    TOracleSession* session = Session();
    int32_t size = 0;
    const TFieldType type = OracleFieldType(*info, session ? &session->Preferences() : nullptr, size);
    if (type == ftUnknown)
        return;
    // A string turned into a memo drops its size. Whether a NOT NULL column makes the field
    // required depends on the dictionary option.
    TFieldDef* def = FieldDefs().Add(info->UniqueName, type, type == ftMemo ? 0 : size,
                                     dictionary_.RequiredFields() && info->Required);
    // The field number is the index of the entry, the link by which bindFieldInfo later finds the
    // entry for a field.
    def->FieldNo = info->Index();
}

// Connects each object entry with its direct attributes by name: ADDR.CITY becomes a child of
// ADDR, but ADDR.GEO.LAT does not, because a further dot remains after the prefix. Searching from
// i + 1 suffices, as attributes are added after their object.
void TOracleDataSet::linkObjectAttributes()
{
    for (int i = 0; i < fieldInfo_.Count(); ++i) {
        TOracleFieldInfo* object = fieldInfo_.Items(i);
        if (object->OracleType != SQLT_NTY || object->Kind == TOracleFieldInfo::kRecord)
            continue;
        const QString prefix = object->UniqueName + QLatin1Char('.');
        for (int k = i + 1; k < fieldInfo_.Count(); ++k) {
            TOracleFieldInfo* child = fieldInfo_.Items(k);
            if (child->UniqueName.startsWith(prefix) && !child->UniqueName.mid(prefix.size()).contains(QLatin1Char('.'))) {
                object->Children.append(child);
                child->Parent = object;
            }
        }
    }
}

void TOracleDataSet::bindFieldInfo()
{
    if (DefaultFields()) {
        bool kindsChanged = false;
        // Takes the kinds of the fields in order, so that the lists before and after the
        // dictionary options can be compared.
        const auto kindsBefore = [&] {
            QList<int> kinds;
            for (int i = 0; i < FieldCount(); ++i)
                kinds << int(Fields()[i]->FieldKind());
            return kinds;
        };
        const QList<int> before = kindsBefore();
        applyDictionaryOptions();
        kindsChanged = kindsBefore() != before;
        // Kinds decide where a field's value lives.
        if (kindsChanged)
            BindFields(true);
    }
    qbeDefinition_.SyncFieldDefs();
    // Runs parallel to Fields(); a field without an entry, such as a calculated one, keeps a null
    // pointer here.
    fieldInfoOf_.assign(size_t(FieldCount()), nullptr);
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields()[i];
        if (field->FieldNo() <= 0 || field->FieldNo() >= fieldInfo_.Count())
            continue;
        TOracleFieldInfo* info = fieldInfo_.Items(field->FieldNo());
        info->Field = field;
        info->QBEField = qbeDefinition_.FieldByName(field->FieldName());
        // Taken after the dictionary options were applied, so a field that these made read-only is
        // recorded as such.
        info->ReadOnly = field->ReadOnly;
        info->Required = field->Required;
        fieldInfoOf_[size_t(i)] = info;
    }
    for (int i = 0; i < fieldInfo_.Count(); ++i) {
        TOracleFieldInfo* info = fieldInfo_.Items(i);
        // Marks a column that was selected but has no field in the data set, as happens when the
        // program defines its own fields.
        if (info->Kind == TOracleFieldInfo::kColumn && !info->Field)
            info->Kind = TOracleFieldInfo::kColumnWithoutField;
    }
}

QString DisplayFormatOf(int precision, int scale, QString* editFormat)
{
    // Precision 8 and scale 2 leave six integer places, five "#" and a final "0". If the scale
    // reaches the precision, a single "0" remains, so precision 2 and scale 3 give "0.000".
    QString integerPart = scale >= precision ? QStringLiteral("0")
                                             : QString(precision - scale - 1, QLatin1Char('#')) + QLatin1Char('0');
    QString display = integerPart;
    // Commas go in from the right, every three places, and never at the front: "#####0" becomes
    // "###,##0". The edit format is built from the part without commas.
    for (qsizetype at = display.size() - 3; at > 0; at -= 3)
        display.insert(at, QLatin1Char(','));
    // The point is added even for a scale of 0, which is why applyDictionaryOptions calls this for
    // positive scales only.
    const QString decimals = QLatin1Char('.') + QString(scale, QLatin1Char('0'));
    if (editFormat)
        *editFormat = integerPart + decimals;
    return display + decimals;
}

void TOracleDataSet::applyDictionaryOptions()
{
    TOracleSession* session = Session();
    // Fields defined by the program are left as they are, and a session without a connection has
    // no dictionary to ask.
    if (!DefaultFields() || !session || !session->Connected())
        return;
    const bool anyOption = dictionary_.FieldKinds || dictionary_.CharacterSize() || dictionary_.RangeValues ||
                           dictionary_.DisplayFormats();
    // The table is looked up only for the option that needs it, since finding it can cost a query.
    TOracleTableInfo* table = dictionary_.FieldKinds ? GetTableInfo() : nullptr;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields()[i];
        if (!IsDataKind(field) || field->FieldNo() <= 0 || field->FieldNo() >= fieldInfo_.Count())
            continue;
        const TOracleFieldInfo* info = fieldInfo_.Items(field->FieldNo());
        // Object and REF fields are hidden even when no dictionary option is on, so this precedes
        // the test for options.
        if (IsObjectOrRefType(info->OracleType))
            field->Visible = false;
        if (!anyOption)
            continue;
        // A column that the updating table lacks, such as an expression or a joined column,
        // becomes an internally calculated, read-only field. This changes the field's kind, and
        // bindFieldInfo binds the fields again because of it.
        if (table && field->FieldKind() == fkData && !table->ColumnByName(field->FieldName())) {
            field->SetFieldKind(fkInternalCalc);
            field->ReadOnly = true;
        }
        if (dictionary_.CharacterSize() && (field->DataType() == ftString || field->DataType() == ftWideString) &&
            info->ColumnIndex >= 0 && info->Kind != TOracleFieldInfo::kAttribute) {
            const int chars = activeQuery_->FieldCharSize(info->ColumnIndex);
            // A character size of 0 leaves the field with the size from its definition.
            if (chars > 0) {
                field->SetSize(chars);
                field->SetDisplayWidth(chars);
            }
        }
        auto* number = dynamic_cast<TNumericField*>(field);
        if (!number)
            continue;
        const int p = info->Precision;
        const int s = info->Scale;
        if (dictionary_.RangeValues && p > 0) {
            // The largest value the column can hold: precision 5 and scale 2 give (100000 - 1) /
            // 100 = 999.99. The range is set from its negative to its positive.
            const double limit = (std::pow(10.0, p) - 1) / std::pow(10.0, s);
            if (auto* integer = dynamic_cast<TIntegerField*>(field)) {
                // Both limits at 0 mean that no range was set; a range already present is kept.
                if (integer->MinValue == 0 && integer->MaxValue == 0) {
                    integer->MinValue = -int64_t(std::llround(limit));
                    integer->MaxValue = int64_t(std::llround(limit));
                }
            } else if (auto* real = dynamic_cast<TFloatField*>(field)) {
                if (real->MinValue == 0 && real->MaxValue == 0) {
                    real->MinValue = -limit;
                    real->MaxValue = limit;
                }
            }
        }
        // A format already given, for display or for editing, keeps both from being replaced.
        if (dictionary_.DisplayFormats() && p > 0 && number->DisplayFormat.isEmpty() && number->EditFormat.isEmpty()) {
            if (s > 0) {
                QString edit;
                number->DisplayFormat = DisplayFormatOf(p, s, &edit);
                number->EditFormat = edit;
                // One place wider than the format: "###,##0.00" has 10 characters and gets a width
                // of 11.
                field->SetDisplayWidth(int32_t(number->DisplayFormat.size()) + 1);
            } else {
                field->SetDisplayWidth(p + 1);
            }
        }
    }
}

// ---------------------------------------------------------------- the record layout

int32_t TOracleDataSet::valueWidth(TField* field) const
{
    // Includes the terminator. A wide string of size 10 takes 22 bytes as UTF-16, but 11 when its
    // column is not UTF-16; a field without an entry is treated as UTF-16.
    if (field->DataType() == ftWideString) {
        const TOracleFieldInfo* info = FieldInfoOfField(fieldInfo_, field);
        return info && !info->IsUTF16 ? field->Size() + 1 : field->Size() * 2 + 2;
    }
    // A BLOB's value is kept in the record's BLOB list, so it takes no room here beyond the null
    // byte that computeLayout adds.
    return field->IsBlob() ? 0 : field->DataSize();
}

void TOracleDataSet::computeLayout()
{
    dataAreaSize_ = 0;
    const int n = FieldCount();
    widthOf_.assign(size_t(n), 0);
    offsetOf_.assign(size_t(n), 0);
    fieldIndex_.clear();
    fetchColumns_.clear();
    // New places are null until bindFieldInfo fills them; for the right links it has to run before
    // this method.
    if (int(fieldInfoOf_.size()) != n)
        fieldInfoOf_.resize(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) {
        TField* field = Fields()[i];
        fieldIndex_[field] = i;
        if (field->FieldNo() <= 0 || !IsDataKind(field)) {
            widthOf_[size_t(i)] = field->DataSize();
            // An offset of -1 tells slot() that the value lies in the calculated area, where the
            // field's own Offset applies.
            offsetOf_[size_t(i)] = -1;
            continue;
        }
        const int32_t width = valueWidth(field);
        widthOf_[size_t(i)] = width;
        offsetOf_[size_t(i)] = dataAreaSize_;
        if (TOracleFieldInfo* info = fieldInfoOf_[size_t(i)]) {
            info->DataOffset = dataAreaSize_;
            // Only a field with an entry is fetched from the query.
            fetchColumns_.push_back({field, info, dataAreaSize_, width, field->DataType(), field->IsBlob()});
        }
        // Each value is preceded by one null byte. A 4-byte integer followed by an 11-byte string
        // gets the offsets 0 and 5, and the area ends at 17.
        dataAreaSize_ += width + 1;
    }
    // The calculated area is the platform's: its offsets and widths (a wide
    // calculated string takes (Size + 1) x 2 bytes there).
    recordBufferSize_ = recbuf::HeaderSize + dataAreaSize_ + CalcFieldsSize();
}

// Gives -1 for a field that the last computeLayout did not see.
int TOracleDataSet::layoutIndex(const TField* field) const
{
    const auto it = fieldIndex_.find(field);
    return it == fieldIndex_.end() ? -1 : it->second;
}

// Returns the address of the null byte, not of the value: a nonzero byte means null, and the value
// starts one byte further. GetFieldData and SetFieldData rely on this.
uint8_t* TOracleDataSet::slot(TField* field, uint8_t* buffer) const
{
    const int index = layoutIndex(field);
    if (index >= 0 && offsetOf_[size_t(index)] >= 0)
        return buffer + recbuf::HeaderSize + offsetOf_[size_t(index)];
    return buffer + recbuf::HeaderSize + dataAreaSize_ + field->Offset();
}

// ---------------------------------------------------------------- record buffers

bool TOracleDataSet::isPlatformBuffer(const uint8_t* buffer) const { return platformBuffers_.count(buffer) != 0; }

// The size comes from computeLayout, so the layout has to be settled first. The map entry marks
// the buffer as one of the platform's and holds the rowid text that the buffer itself owns, at
// first none.
TRecordBuffer TOracleDataSet::AllocRecordBuffer()
{
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, size_t(recordBufferSize_))); // freed by FreeRecordBuffer
    if (!buffer)
        throw std::bad_alloc();
    recbuf::SetDataSize(buffer, recordBufferSize_ - recbuf::HeaderSize);
    recbuf::SetMasterRecordId(buffer, MasterRecordId());
    platformBuffers_[buffer] = nullptr;
    return buffer;
}

void TOracleDataSet::FreeRecordBuffer(TRecordBuffer& buffer)
{
    if (!buffer)
        return;
    // A rowid text is freed here only if the map says it is the buffer's own; one borrowed from a
    // stored record stays with that record.
    auto it = platformBuffers_.find(buffer);
    if (it != platformBuffers_.end()) {
        std::free(it->second);
        platformBuffers_.erase(it);
    }
    std::free(buffer);
    buffer = nullptr;
}

// The copy is not entered in platformBuffers_, so ClearRecordRowId treats its rowid text as its
// own and frees it directly.
uint8_t* TOracleDataSet::AllocRecordCopy() const
{
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, size_t(recordBufferSize_))); // freed by FreeRecordCopy
    if (!buffer)
        throw std::bad_alloc();
    recbuf::SetDataSize(buffer, recordBufferSize_ - recbuf::HeaderSize);
    return buffer;
}

// Releases just the block; a rowid text or BLOB list attached to it is not freed here.
void TOracleDataSet::FreeRecordCopy(uint8_t* buffer) const { std::free(buffer); }

void TOracleDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    // Writing 1 everywhere sets each null byte, so all values, calculated ones included, read as
    // null. The value bytes get the same filling, but they are not read while the null byte is
    // set.
    std::memset(buffer + recbuf::HeaderSize, 1, size_t(recordBufferSize_ - recbuf::HeaderSize));
    ClearRecordRowId(buffer);
    // The list is detached and not freed, because a buffer may show the list of a stored record.
    recbuf::SetBlobList(buffer, nullptr);
    recbuf::SetMasterRecordId(buffer, MasterRecordId());
}

// Sets the calculated fields to null and leaves the data area in front of them untouched.
void TOracleDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    std::memset(buffer + recbuf::HeaderSize + dataAreaSize_, 1, size_t(CalcFieldsSize()));
}

// The old text is released before the new one is stored. For a platform buffer the new text is
// then noted in the map, which makes the buffer its owner.
void TOracleDataSet::SetRecordRowId(uint8_t* buffer, const QString& rowId)
{
    ClearRecordRowId(buffer);
    recbuf::StoreRowId(buffer, rowId);
    auto it = platformBuffers_.find(buffer);
    if (it != platformBuffers_.end())
        it->second = recbuf::HeapRowId(buffer);
}

QString TOracleDataSet::GetRecordRowId(const uint8_t* buffer) const { return recbuf::GetRowId(buffer); }

void TOracleDataSet::ClearRecordRowId(uint8_t* buffer)
{
    auto it = platformBuffers_.find(buffer);
    if (it == platformBuffers_.end()) {
        recbuf::FreeRowId(buffer);
        return;
    }
    // A buffer of the ring frees only a text of its own: a stored record's
    // text it shows belongs to that record.
    std::free(it->second);
    it->second = nullptr;
    recbuf::ForgetRowId(buffer);
}

void TOracleDataSet::copyToBuffer(uint8_t* record, uint8_t* buffer)
{
    // The buffer's own rowid text must go before the copy overwrites the pointer to it. Afterwards
    // the map entry is null, since the text and the BLOB list now shown belong to the stored
    // record.
    auto it = platformBuffers_.find(buffer);
    if (it != platformBuffers_.end() && it->second) {
        std::free(it->second);
        it->second = nullptr;
    }
    std::memcpy(buffer, record, size_t(recordBufferSize_));
    recbuf::SetBookmarkFlag(buffer, uint8_t(bfCurrent));
}

// The list follows the order of the fields, so two lists made during the same opening agree by
// index, which StoreRecordInList depends on.
std::unique_ptr<TBlobList> TOracleDataSet::NewBlobList() const
{
    auto list = std::make_unique<TBlobList>();
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields()[i];
        if (field->IsBlob() && IsDataKind(field))
            list->Add(field);
    }
    return list;
}

void TOracleDataSet::StoreRecordInList(uint8_t* buffer, int index)
{
    // The index counts visible records. If the buffer is the stored record itself, there is
    // nothing to copy, and going on would release its own data.
    uint8_t* stored = records_->VisibleRecord(index);
    if (stored == buffer)
        return;
    // These pointers are saved first because the copy overwrites the header that holds them.
    TBlobList* blobs = recbuf::BlobList(stored);
    char* storedRowId = recbuf::HeapRowId(stored);
    char* bufferRowId = recbuf::HeapRowId(buffer);
    std::memcpy(stored, buffer, size_t(recordBufferSize_));
    // The stored record keeps its BLOB list and takes over the buffer's own
    // rowid text.
    recbuf::SetBlobList(stored, blobs);
    // Equal pointers mean that the buffer was only showing this record's text, which is still in
    // use and must not be freed.
    if (storedRowId != bufferRowId)
        std::free(storedRowId);
    // The stored record owns the text from now on; leaving it in the map would have it freed a
    // second time along with the buffer.
    auto it = platformBuffers_.find(buffer);
    if (it != platformBuffers_.end() && it->second == bufferRowId)
        it->second = nullptr;
    if (!editBlobs_ || editBlobs_->Count() == 0)
        return;
    if (!blobs) {
        blobs = NewBlobList().release(); // owned by the stored record
        recbuf::SetBlobList(stored, blobs);
    }
    for (int i = 0; i < editBlobs_->Count() && i < blobs->Count(); ++i) {
        const auto* field = dynamic_cast<const TBlobField*>(editBlobs_->Items(i)->Field);
        // Only BLOBs changed during this edit are carried over; the others keep what the stored
        // record already has.
        if (field && field->Modified()) {
            blobs->Items(i)->Clear();
            blobs->Items(i)->Value = editBlobs_->Items(i)->Value;
        }
    }
}

// Finds the memory that field reads and writes refer to in the present state. Every access to a
// field value passes through here, and false means that there is no record to work on.
bool TOracleDataSet::ActiveRecordBuffer(uint8_t*& buffer)
{
    buffer = nullptr;
    switch (State()) {
    case dsBrowse:
    case dsCurValue:
    case dsBlockRead:
        // A browsed data set without records has an active buffer but no record in it, so none is
        // reported. While editing or inserting, the buffer is valid even if the data set was
        // empty.
        buffer = IsEmpty() ? nullptr : ActiveBuffer();
        break;
    case dsEdit:
    case dsInsert:
        buffer = ActiveBuffer();
        break;
    case dsCalcFields:
        buffer = CalcBuffer();
        break;
    case dsFilter:
        // Whoever sets the dsFilter state supplies the record through fetchBuffer_, as
        // MatchesMaster and SetDetailVariables do.
        buffer = fetchBuffer_;
        break;
    case dsNewValue:
    case dsOldValue: {
        if (!records_)
            break;
        // The record the active buffer shows, else the cursor's.
        int index = -1;
        TRecordBuffer active = BufferRecordCount() > 0 ? ActiveBuffer() : nullptr;
        if (active && recbuf::BookmarkFlag(active) == uint8_t(bfCurrent))
            index = IndexOfRecordId(recbuf::RecordId(active));
        if (index < 0)
            index = currentIndex_ < 0 ? 0 : currentIndex_;
        // The index may lie outside the records held, above them or before the first one still
        // visible; there is then no old or new value.
        if (index >= records_->VisibleCount() || index < records_->FirstVisible())
            break;
        buffer = records_->VisibleRecord(index);
        // The old record comes from the change log. An inserted record has no earlier state, and a
        // record without an entry is unchanged, so for both the stored record is returned.
        if (State() == dsOldValue && CachedUpdates)
            if (TChangeLogItem* entry = FindLogEntryById(recbuf::RecordId(buffer)))
                if (entry->Action != QLatin1Char('I') && entry->OldRecord())
                    buffer = entry->OldRecord();
        break;
    }
    default:
        break;
    }
    return buffer != nullptr;
}

// ---------------------------------------------------------------- field values

bool TOracleDataSet::GetFieldData(TField* field, void* buffer)
{
    uint8_t* record = nullptr;
    if (!ActiveRecordBuffer(record))
        return false;
    // For a BLOB the result only tells whether there is a value; the buffer is not filled. No list
    // means null, while a field missing from the list is reported as having a value.
    if (field->IsBlob() && IsDataKind(field)) {
        const TBlobList* blobs = recbuf::BlobList(record);
        if (!blobs)
            return false;
        const TOracleBlob* blob = blobs->BlobByField(field);
        return !blob || blob->Size() != 0;
    }
    const uint8_t* s = slot(field, record);
    if (s[0] != 0)
        return false;
    // A caller that passes no buffer only asks whether the field is not null.
    if (buffer) {
        const int index = layoutIndex(field);
        // A wide string uses the width from the layout, which depends on how its column is
        // encoded.
        const int32_t width = index >= 0 && field->DataType() == ftWideString ? widthOf_[size_t(index)]
                                                                              : field->DataSize();
        std::memcpy(buffer, s + 1, size_t(width));
    }
    return true;
}

void TOracleDataSet::SetFieldData(TField* field, const void* buffer)
{
    uint8_t* record = nullptr;
    if (!ActiveRecordBuffer(record))
        return;
    const TDataSetState state = State();
    // Validation and constraints apply to a user's edits, not to QBE criteria or to the values
    // given to a record while it is being created.
    const bool editing = (state == dsEdit || state == dsInsert) && !qbeMode_ && !insideNewRecord_;
    // Comes before the record is touched, so a value refused by an exception leaves the old one in
    // place.
    if (editing)
        field->Validate(buffer);
    uint8_t* s = slot(field, record);
    const int index = layoutIndex(field);
    const int32_t width = index >= 0 && field->DataType() == ftWideString ? widthOf_[size_t(index)]
                                                                          : field->DataSize();
    // An empty string is stored as null, in line with Oracle, which does not distinguish the two.
    bool null = buffer == nullptr;
    if (!null && field->DataType() == ftString)
        null = static_cast<const char*>(buffer)[0] == 0;
    if (!null && field->DataType() == ftWideString) {
        const TOracleFieldInfo* info = field->FieldNo() > 0 ? FieldInfoOfField(fieldInfo_, field) : nullptr;
        // For UTF-16 the first two bytes must both be zero to mean an empty string; a single zero
        // byte may be half of a character. Copying them out avoids reading an unaligned address.
        if (!info || info->IsUTF16) {
            char16_t first = 0;
            std::memcpy(&first, buffer, sizeof first);
            null = first == 0;
        } else {
            null = static_cast<const char*>(buffer)[0] == 0;
        }
    }
    if (null) {
        s[0] = 1;
    } else {
        s[0] = 0;
        std::memcpy(s + 1, buffer, size_t(width));
    }
    // Checked after storing, so that the constraints see the new value in the record.
    if (editing)
        EnforceConstraints(field);
    // The details' variables follow the new value at once; their queries are not run here.
    if (!details_.isEmpty())
        UpdateDetailVariables();
    // Calculating, filtering and reading new values write fields in passing, so no change is
    // announced for them.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, FieldInfo(field));
}

// ---------------------------------------------------------------- BLOB compression

bool TOracleDataSet::CompressBlob(TField* field, QByteArray& data)
{
    // False means that the data was left as it is; the caller then stores it uncompressed.
    if (!CompressBLOBs || data.isEmpty())
        return false;
    QByteArray inBytes = data;
    QBuffer in(&inBytes);
    in.open(QIODevice::ReadOnly);
    QByteArray outBytes;
    QBuffer out(&outBytes);
    out.open(QIODevice::ReadWrite);
    // A handler decides its own format and gets no signature written for it. The built-in way puts
    // the signature in front, and DecompressBlob recognises the value by it.
    if (OnCompressBLOB) {
        OnCompressBLOB(this, dynamic_cast<TBlobField*>(field), in, out);
    } else {
        out.write(CompressedBlobSignature, sizeof CompressedBlobSignature);
        CompressStream(in, out);
    }
    // A handler that writes nothing leaves the value uncompressed.
    if (outBytes.isEmpty())
        return false;
    // The old size must be added before the data is replaced. The two totals cover compressed
    // values only and start again at each opening.
    bytesBefore_ += double(data.size());
    data = outBytes;
    bytesAfter_ += double(data.size());
    return true;
}

bool TOracleDataSet::DecompressBlob(TField* field, QByteArray& data)
{
    if (data.isEmpty())
        return false;
    // The signature decides, not the CompressBLOBs setting, so values compressed earlier stay
    // readable after the option is switched off.
    const bool compressed =
        data.size() >= 8 && std::memcmp(data.constData(), CompressedBlobSignature, sizeof CompressedBlobSignature) == 0;
    QByteArray outBytes;
    if (compressed) {
        try {
            outBytes = DecompressBytes(QByteArrayView(data).sliced(8));
        } catch (const ECompressError& e) {
            // Bytes that only look compressed are kept as they are.
            DataSetMessage(Name() + QStringLiteral(": ") + (field ? field->FieldName() : QString()) +
                           QStringLiteral(": value kept as stored: ") + QString::fromUtf8(e.what()));
            return false;
        }
    } else if (CompressBLOBs && OnDecompressBLOB) {
        // Without a signature the value goes to the handler, the counterpart of a value that
        // OnCompressBLOB wrote in its own format.
        QByteArray inBytes = data;
        QBuffer in(&inBytes);
        in.open(QIODevice::ReadOnly);
        QBuffer out(&outBytes);
        out.open(QIODevice::ReadWrite);
        OnDecompressBLOB(this, dynamic_cast<TBlobField*>(field), in, out);
    } else {
        return false;
    }
    // An empty result counts as not decompressed, and the stored bytes remain.
    if (outBytes.isEmpty())
        return false;
    data = outBytes;
    return true;
}

// ---------------------------------------------------------------- closing

void TOracleDataSet::InternalClose()
{
    // The name may derive from the SQL text, so it is worked out afresh after a close.
    cachedUpdatingTable_.clear();
    records_.reset();
    fetchBuffer_ = nullptr;
    parsedFilter_.reset(); // its column nodes know the fields of this opening
    lastRecordId_ = 0;
    currentIndex_ = -1;
    // Follows the release of the records, so the details and the master's key locks are judged
    // without them.
    RefreshDetails(false);
    UpdateMasterKeyLocks();
    RestoreQBESQL();
    if (workQuery_) {
        // Deleting may throw, and the rest of the closing must still happen; the pointer is
        // cleared outside the try block for that reason.
        try {
            delete workQuery_;
        } catch (...) {
            // The work query is gone either way; its failure changes nothing for the data set.
        }
        workQuery_ = nullptr;
    }
    cursorQuery_ = nullptr;
    ownsCursorQuery_ = false;
    // The application's cursor query is its own: the data set lets go of it
    // so that the application may free it once the data set is closed.
    externalCursor_ = nullptr;
    try {
        ownedCursor_.reset();
    } catch (...) {
        // A cursor that fails to close goes all the same.
    }
    // Set back to the data set's own query, so that it does not go on pointing at a cursor that
    // has been let go or destroyed.
    activeQuery_ = mainQuery_.get();
    rowsFromCursor_ = false;
    editBlobs_.reset();
    // Changes still waiting in the log are discarded by closing.
    changeLog_.clear();
}

// ---------------------------------------------------------------- the updating table

TOracleTableInfo* TOracleDataSet::GetTableInfo()
{
    // The list of tables belongs to the session, so without one there is nowhere to look or to
    // store.
    TOracleSession* session = Session();
    if (!session)
        throw Exception(QStringLiteral("Session undefined"));
    const QString name = GetUpdatingTable();
    TOracleTableInfos& infos = TableInfos(session);
    // A table is resolved once per name; later calls for the same name find the entry and need no
    // query.
    TOracleTableInfo* info = infos.Find(name);
    if (!info) {
        info = infos.Add(session);
        info->Name = name;
        ResolveTableName(name, info->Owner, info->TableName);
    }
    return info;
}

// An explicitly set table has priority over the one found in the SQL text. The result is kept
// until InternalClose clears it, but an empty result is not remembered, and the text is searched
// again next time.
QString TOracleDataSet::GetUpdatingTable()
{
    if (!cachedUpdatingTable_.isEmpty())
        return cachedUpdatingTable_;
    if (!updatingTable_.trimmed().isEmpty()) {
        cachedUpdatingTable_ = NormalizeUpdatingTable(updatingTable_);
        return cachedUpdatingTable_;
    }
    // A cursor data set has no query text of its own from which the table could be found.
    if (IsCursorDataSet())
        throw Exception(QStringLiteral("UpdatingTable property required for cursor dataset"));
    cachedUpdatingTable_ = FindUpdatingTable(mainQuery_->SQLText());
    return cachedUpdatingTable_;
}

QString TOracleDataSet::GetTableAlias() { return FindTableAlias(mainQuery_->SQLText(), GetUpdatingTable()); }

void TOracleDataSet::ResolveTableName(const QString& name, QString& owner, QString& table)
{
    // A name that already contains its owner is split without a query, and an empty name is not
    // looked up.
    if (SplitOwnerName(name, owner, table) || name.isEmpty())
        return;
    TOracleQuery& q = PrepareWorkQuery(true);
    q.Clear();
    q.DeclareVariable(QStringLiteral("name"), SQLT_STR);
    // The dictionary holds ordinary names in upper case, so the name is raised to match.
    q.SetVariable(QStringLiteral("name"), name.toUpper());
    if (q.Session() && q.Session()->IsODBCConnection()) {
        // The statements are tried in turn and the first one to return a row wins. If none does,
        // owner and table keep what they had, and AutoMasterDetail reports an empty table name to
        // the user.
        for (const QStringList& statement : ResolveTableNameODBCQueries()) {
            // Clears the text only, so the variable declared above still serves the next
            // statement.
            q.SQL().Clear();
            for (const QString& line : statement)
                q.SQL().Add(line);
            q.Execute();
            if (!q.Eof()) {
                owner = q.FieldAsString(0);
                table = q.FieldAsString(1);
                break;
            }
        }
    } else {
        for (const QString& line : ResolveTableNameBlock())
            q.SQL().Add(line);
        // The block returns its findings through these two variables instead of rows, so they are
        // read after Execute and before the work query is released.
        q.DeclareVariable(QStringLiteral("table_owner"), SQLT_STR);
        q.DeclareVariable(QStringLiteral("table_name"), SQLT_STR);
        q.Execute();
        owner = q.GetVariable(QStringLiteral("table_owner")).toString();
        table = q.GetVariable(QStringLiteral("table_name")).toString();
    }
    ReleaseWorkQuery();
}
