#include "DravikForm.h"

#include "OracleObjects.h"
#include "OracleQuery.h"

TDravikForm& DravikForm()
{
    static TDravikForm host;
    return host;
}

TGridColumnItem* TGridColumns::GetItem(int index) const
{
    if (index < 0 || size_t(index) >= items_.size())
        return nullptr;
    return items_[size_t(index)].get();
}

TGridColumnItem& TGridColumns::Add(const TGridColumnItem& item)
{
    auto copy = std::make_unique<TGridColumnItem>(item);
    copy->Children.clear();
    copy->Parent = nullptr;
    items_.push_back(std::move(copy));
    return *items_.back();
}

void TGridColumns::LinkAttributes()
{
    for (size_t i = 0; i < items_.size(); ++i) {
        TGridColumnItem& column = *items_[i];
        if (column.DataType != SQLT_NTY)
            continue;
        const QString prefix = column.DisplayName + QLatin1Char('.');
        for (size_t j = i + 1; j < items_.size(); ++j) {
            TGridColumnItem& attribute = *items_[j];
            if (!attribute.DisplayName.startsWith(prefix) || attribute.DisplayName.indexOf(QLatin1Char('.'), prefix.size()) >= 0)
                continue;
            column.Children.push_back(&attribute);
            attribute.Parent = &column;
        }
    }
}

std::vector<int> TGridColumns::ExportedItems() const
{
    std::vector<int> result;
    result.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        const TGridColumnItem& item = *items_[i];
        if (item.DataType == SQLT_NTY && !item.IsAttribute && !item.Children.empty())
            continue;
        result.push_back(int(i));
    }
    return result;
}

void TGridColumns::Describe(const TOracleQuery& query, const std::function<void(const QString&)>& onError)
{
    Clear();
    for (int i = 0; i < query.FieldCount(); ++i) {
        TGridColumnItem item;
        item.DisplayName = item.ColumnName = query.WideFieldName(i);
        item.DataType = query.FieldType(i);
        item.Size = query.FieldSize(i);
        item.Scale = query.FieldScale(i);
        item.Precision = query.FieldPrecision(i);
        item.TypeName = query.FieldTypeName(i);
        item.FieldIndex = i;
        item.AttributeIndex = -1;
        item.CharSetId = uint16_t(query.FieldCharsetId(i));
        TGridColumnItem& column = Add(item);
        // XMLType values have no attributes to list, and the client cannot make an
        // instance of the type only to describe it.
        if (item.DataType != SQLT_NTY || item.TypeName.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0)
            continue;
        std::vector<TGridColumnItem> attributes;
        try {
            // An object of the type only to read its description.
            TOracleObject type(query.Session(), item.TypeName);
            column.IsCollection = type.IsCollection();
            if (!column.IsCollection) {
                for (int k = 0; k < type.AttrCount(); ++k) {
                    const TObjectAttribute* a = type.GetAttr(k);
                    TGridColumnItem attribute;
                    attribute.ColumnName = item.ColumnName;
                    attribute.AttributeName = a->Name;
                    attribute.DisplayName = item.ColumnName + QLatin1Char('.') + a->Name;
                    attribute.IsAttribute = true;
                    attribute.DataType = a->DataType;
                    attribute.Size = a->DataSize;
                    attribute.Scale = a->Scale;
                    attribute.Precision = a->Precision;
                    attribute.TypeName = a->TypeName;
                    attribute.IsCollection = a->IsCollection;
                    attribute.FieldIndex = i;
                    attribute.AttributeIndex = k;
                    attribute.CharSetId = a->CharSetId;
                    attributes.push_back(attribute);
                }
            }
        } catch (const std::exception& e) {
            attributes.clear();
            if (onError)
                onError(QString::fromUtf8(e.what()));
        }
        for (const TGridColumnItem& attribute : attributes)
            Add(attribute);
    }
    LinkAttributes();
}

const TObjectAttribute* TGridColumns::RowAttribute(const TOracleQuery& query, const TGridColumnItem& item)
{
    TOracleObject* object = query.FieldAsObject(item.FieldIndex);
    if (const TObjectAttribute* a = object->FindAttr(item.AttributeName, false))
        return a;
    return object->GetAttr(item.AttributeIndex);
}
