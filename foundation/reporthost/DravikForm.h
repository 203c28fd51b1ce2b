#pragma once
// What the shared units (query builder, exporters, installer engine) reach
// of the report program without its main window: the host object with the
// main font, the settings component and the preferences they read, and the
// result columns of the last run.

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class TMRUList;
class TOpenDialog;
class TRegistry;
class TSaveDialog;

// The SQL editor preferences the report window and the builder read.
struct TEditorPreferences {
    QString FontName = QStringLiteral("Courier New");
    int32_t Charset = 1; // the default character set
    int32_t FontSize = 10;
    bool HighlightReserved = true;
    bool HighlightComments = true;
    bool HighlightStrings = true;
    bool HighlightNumbers = true;
    bool HighlightSymbols = true;
};

struct TGridFontPreference {
    QString Name = QStringLiteral("Microsoft Sans Serif");
    int32_t Size = 10;
};

class TDravikForm {
public:
    // The report program's settings component; set by the main window.
    TRegistry* Registry = nullptr;
    // The main window's report dialogs and recently-used list; set by it
    // and cleared when it closes.
    TOpenDialog* OpenDialog = nullptr;
    TSaveDialog* SaveDialog = nullptr;
    TMRUList* MRUList = nullptr;
    QFont MainFont;
    TEditorPreferences Editor;
    TGridFontPreference GridFont;
    // Colours of read-only grid cells and their lines (the main window's
    // preferences).
    QColor ReadOnlyCellColor = QColor(0xF0, 0xF0, 0xF0);
    QColor ReadOnlyLineColor = QColor(0xC0, 0xC0, 0xC0);
    QString HelpFile;
};

// The program's host object; exists for the life of the process.
TDravikForm& DravikForm();

// Gives a form the main font and translates its texts through the language
// file, when one is loaded. Part of the window library qz_reporthostui.
void ApplyMainFont(QWidget* form);

// One result column of the last run, or one attribute of an object column
// (placed right after its column).
struct TGridColumnItem {
    // The attribute items of an object column (items of the same list).
    std::vector<TGridColumnItem*> Children;
    // The column name, or column name + "." + attribute name.
    QString DisplayName;
    QString ColumnName;
    QString AttributeName;
    bool IsAttribute = false;
    // The Oracle type code (SQLT_FLT number, SQLT_LNG, SQLT_LBI, SQLT_NTY
    // object, SQLT_REF, SQLT_CLOB, SQLT_BLOB, SQLT_BFILE, SQLT_RSET cursor, ...).
    int32_t DataType = 0;
    QString TypeName;
    int32_t Size = 0;
    int32_t Scale = 0;
    int32_t Precision = 0;
    // The select-list column in the query; the attribute in its type (-1
    // for a column item).
    int32_t FieldIndex = 0;
    int32_t AttributeIndex = -1;
    bool IsCollection = false;
    TGridColumnItem* Parent = nullptr;
    // The character set id of the column or attribute (0 when it has none).
    uint16_t CharSetId = 0;
};

// What the exporters read of the current report's field style of a column:
// its heading and its function (above 1 asks for a SUM total of the column).
struct TExportColumnStyle {
    QString Description;
    int32_t Function = 0;
};
// The current report's field style of a column name, ignoring case; none
// when the report has none of that name.
using TFindColumnStyle = std::function<std::optional<TExportColumnStyle>(const QString& name)>;

class TOracleObject;
class TOracleQuery;

class TGridColumns {
public:
    TGridColumns() = default;
    TGridColumns(const TGridColumns&) = delete;
    TGridColumns& operator=(const TGridColumns&) = delete;

    int Count() const { return int(items_.size()); }
    // The item at an index (from 0), none outside the range.
    TGridColumnItem* GetItem(int index) const;
    // Appends a copy without its links; the links come from LinkAttributes.
    TGridColumnItem& Add(const TGridColumnItem& item);
    void Clear() { items_.clear(); }
    // Fills the list from an executed query: one item per column and, for an object
    // column whose type is not a collection, one per attribute of the type right
    // after it (nested objects' attributes too, named "ADDR.CITY"), then links them.
    // A type that cannot be described goes to onError and gets no attribute items.
    void Describe(const TOracleQuery& query, const std::function<void(const QString&)>& onError);
    // The current row's object of an attribute item's column and the attribute read
    // from it: by name, or by index when no attribute has that name.
    static const class TObjectAttribute* RowAttribute(const TOracleQuery& query, const TGridColumnItem& item);
    // Makes every later item whose name is an object item's name + "." + a
    // name without a further "." a child of that item.
    void LinkAttributes();
    // The items an export or chart receives, in order: an object column
    // whose attributes have items of their own is left out, its attribute
    // items come instead; every other item is exported.
    std::vector<int> ExportedItems() const;

private:
    // Items keep their addresses while the list grows: children and parents
    // point at them.
    std::vector<std::unique_ptr<TGridColumnItem>> items_;
};
