#include "MemExporter.h"

#include "OracleTypeCodes.h"

TMemExporter::TMemExporter() { Name = QStringLiteral("Memory"); }

bool TMemExporter::Prepare() { return true; }

QByteArray TMemExporter::KindOf(int32_t typeCode)
{
    switch (typeCode) {
    case SQLT_INT: return "i";
    case SQLT_FLT: return "n";
    // CHAR columns are text like VARCHAR2, so that they can be a
    // chart's category axis.
    case SQLT_STR:
    case QZ_TYPE_LONG_STRING:
    case SQLT_AFC:
    case SQLT_AVC: return "c";
    case SQLT_DAT:
    case SQLT_TIMESTAMP: return "d";
    default: return QByteArray();
    }
}

bool TMemExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    ColumnNames.clear();
    ColumnTypes.clear();
    for (int i = 0; i < Columns.Count(); ++i) {
        ColumnNames.push_back(Variant(Columns[i]));
        ColumnTypes.push_back(Variant::fromAnsi(KindOf(ColumnType(i))));
    }
    return true;
}

void TMemExporter::WriteRow()
{
    TMemDataItem item;
    item.Values.reserve(size_t(Values.Count()));
    for (int i = 0; i < Values.Count(); ++i)
        item.Values.push_back(Variant(Values[i]));
    Rows.push_back(std::move(item));
    TRowExporter::WriteRow();
}
