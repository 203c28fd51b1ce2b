/*
 * Keeps the entries that describe a data set's columns, and works out for an entry the SQL text
 * that stands for its value, whether that value is empty or changed, and which query column to
 * read it from. For emptiness, changes and expressions an object entry (SQLT_NTY) asks its
 * Children, level by level. ServerValueExpression and ValueExpression call each other, and the
 * false argument is what ends that recursion. Entries reach the data set through the list they
 * belong to.
 */
#include "OracleFieldInfo.h"

#include "OracleData.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"

#include "Fields.h"

using namespace plat;

namespace {

bool isTextType(TFieldType type) { return type == ftString || type == ftMemo || type == ftWideString; }

// Returns null without a data set or session; the callers then act as if the preferences were off.
const TSessionPreferences* preferencesOf(const TOracleDataSet* dataSet)
{
    TOracleSession* session = dataSet ? dataSet->Session() : nullptr;
    return session ? &session->Preferences() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- the list

TOracleFieldInfo* TOracleFieldInfoList::Add()
{
    // The list owns each entry through its own allocation, so the pointer handed out stays valid
    // when the list grows.
    items_.push_back(std::make_unique<TOracleFieldInfo>(this));
    return items_.back().get();
}

int TOracleFieldInfoList::IndexOf(const TOracleFieldInfo* info) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == info)
            return int(i);
    return -1;
}

TOracleFieldInfo* FieldInfoByIndex(const TOracleFieldInfoList& list, int index) { return list.Items(index); }

TOracleFieldInfo* FieldInfoByName(const TOracleFieldInfoList& list, const QString& name)
{
    for (int i = 0; i < list.Count(); ++i) {
        TOracleFieldInfo* info = list.Items(i);
        if (info->UniqueName.compare(name, Qt::CaseInsensitive) == 0)
            return info;
    }
    return nullptr;
}

// The linked field is tried first, then its name, for a field not linked to an entry. A null field
// finds the first entry that has no field, or nothing.
TOracleFieldInfo* FieldInfoOfField(const TOracleFieldInfoList& list, const TField* field)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->Field == field)
            return list.Items(i);
    return field ? FieldInfoByName(list, field->FieldName()) : nullptr;
}

// ---------------------------------------------------------------- one entry

int TOracleFieldInfo::Index() const { return list_->IndexOf(this); }

TOracleDataSet* TOracleFieldInfo::DataSet() const { return list_->DataSet(); }

void TOracleFieldInfo::MakeUniqueName(const QString& base)
{
    // The entry's own name is cleared first so that it does not clash with itself. With ID and
    // ID_1 taken by others, the base ID gives ID_2; case makes no difference.
    UniqueName.clear();
    QString name = base;
    for (int n = 1; FieldInfoByName(*list_, name); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    UniqueName = name;
}

int32_t TOracleFieldInfo::DataSize() const
{
    if (!Field)
        return 0;
    // A wide field of size 10 takes 22 bytes in UTF-16, two for each unit and two for the
    // terminator, and otherwise 11.
    if (Field->DataType() == ftWideString)
        return IsUTF16 ? Field->Size() * 2 + 2 : Field->Size() + 1;
    return Field->DataSize();
}

// An object is empty only when all its children are, and an entry without a field counts as empty.
bool TOracleFieldInfo::valueIsEmpty(bool oldValue) const
{
    if (OracleType == SQLT_NTY) {
        for (const TOracleFieldInfo* child : Children)
            if (!child->valueIsEmpty(oldValue))
                return false;
        return true;
    }
    if (!Field)
        return true;
    const Variant value = oldValue ? Field->OldValue() : Field->Value();
    if (value.isNull())
        return true;
    const TFieldType type = Field->DataType();
    // Text is trimmed before the test, so a value that is not null can still count as empty. For a
    // CLOB this applies to the current value only; its old value is empty only when null.
    if (isTextType(type) || (!oldValue && type == ftOraClob))
        return DataSet()->TrimStringValue(value.toString()).isEmpty();
    return false;
}

bool TOracleFieldInfo::OldValueIsEmpty() const { return valueIsEmpty(true); }
bool TOracleFieldInfo::ValueIsEmpty() const { return valueIsEmpty(false); }

bool TOracleFieldInfo::IsModified() const
{
    if (OracleType == SQLT_NTY) {
        for (const TOracleFieldInfo* child : Children)
            if (child->IsModified())
                return true;
        return false;
    }
    return Field && DataSet()->FieldModified(Field);
}

// An empty result means that the server supplies nothing for this entry. One child with a server
// expression is enough to build the whole constructor, the others giving their plain expressions,
// as in ADDR_T(S.nextval, null).
QString TOracleFieldInfo::ServerValueExpression() const
{
    QString result;
    if (OracleType == SQLT_NTY) {
        bool any = false;
        QStringList parts;
        for (const TOracleFieldInfo* child : Children) {
            const QString server = child->ServerValueExpression();
            any |= !server.isEmpty();
            parts << (server.isEmpty() ? child->ValueExpression(false) : server);
        }
        if (any)
            result = TypeName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (Field) {
        result = Field->DefaultExpression;
        // A default expression takes precedence over the sequence, which counts here only when the
        // insert statement itself is to draw the number.
        if (result.isEmpty() && DataSet()->SequenceField().IsServerField(Field->FieldName()))
            result = DataSet()->SequenceField().Sequence + QStringLiteral(".nextval");
    }
    if (result.isEmpty()) {
        const TSessionPreferences* prefs = preferencesOf(DataSet());
        // The argument must be false: with true, ValueExpression would call back here without end.
        if (prefs && ((prefs->NullLOBIsEmpty() && IsInternalLOBType(OracleType)) ||
                      (prefs->NullObjectIsEmpty() && OracleType == SQLT_NTY)))
            result = ValueExpression(false);
    }
    return result;
}

// The result is not empty even when nothing applies: it falls back to the word null, so it can go
// straight into a statement or a constructor's argument list.
QString TOracleFieldInfo::ValueExpression(bool withServerExpression) const
{
    QString result = withServerExpression ? ServerValueExpression() : QString();
    const TSessionPreferences* prefs = preferencesOf(DataSet());
    if (prefs && prefs->NullLOBIsEmpty() && IsInternalLOBType(OracleType) && result.isEmpty() &&
        !IsXMLType)
        result = OracleType == SQLT_CLOB ? QStringLiteral("empty_clob()") : QStringLiteral("empty_blob()");
    if (prefs && prefs->NullObjectIsEmpty() && OracleType == SQLT_NTY && result.isEmpty() && !IsXMLType) {
        QStringList parts;
        for (const TOracleFieldInfo* child : Children)
            parts << child->ValueExpression(false);
        result = TypeName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return result.isEmpty() ? QStringLiteral("null") : result;
}

// A column with the right name but another type gives -1, so its value is not read as something
// else. For an attribute the index is that of the whole object column, and ReadValue has to find
// the attribute in it again.
int TOracleFieldInfo::FindColumnIndex(TOracleQuery& query) const
{
    const int index = query.FieldIndex(ColumnName);
    if (index < 0)
        return -1;
    if (Kind == kColumn || Kind == kColumnWithoutField)
        return query.FieldType(index) == OracleType ? index : -1;
    if (Kind == kAttribute) {
        if (query.FieldType(index) != SQLT_NTY)
            return -1;
        TOracleObject* object = query.FieldAsObject(index);
        // Without an object there is no attribute whose type could be checked, so the result is -1
        // and ReadValue returns a default Variant.
        TObjectAttribute* attribute = object ? object->FindAttr(AttributeName) : nullptr;
        return attribute && attribute->DataType == OracleType ? index : -1;
    }
    return -1;
}

Variant TOracleFieldInfo::ReadValue(TOracleQuery& query) const
{
    // Every 8-bit text of this platform is UTF-8, so a wide value needs no
    // conversion for a field that is not wide.
    const int index = FindColumnIndex(query);
    if (index < 0)
        return Variant();
    if (Kind == kAttribute) {
        TOracleObject* object = query.FieldAsObject(index);
        TObjectAttribute* attribute = object ? object->FindAttr(AttributeName) : nullptr;
        return attribute ? attribute->GetValue() : Variant();
    }
    return query.Field(index);
}
