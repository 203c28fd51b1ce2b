#pragma once
// TQueryBuilder: the object through which a host composes one SELECT. It
// owns the clause lists (TSQLParts), the diagram's table boxes and joins,
// the object-browser filters and the undo history. The builder window sees
// the model through TQueryBuilderView and calls back into the builder for
// every change; without a view (tests, headless hosts) the builder works
// alone.

#include "QBDictionary.h"
#include "QBMessages.h"
#include "QBParts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TOracleSession;
class TQueryTable;

class TTableField {
public:
    QString Name; // a column, "-" (separator), "*" or "rowid"
    bool Checked = false;
    TQueryTable* Table = nullptr;
};

// The measures a table box is sized by; the window gives those of its grid
// font, tests give fixed ones.
struct TQBBoxMetrics {
    int RowHeight = 16;           // text height of "Hj" in the grid font
    int FrameWidth = 218;         // the box's design width
    int FrameOverhead = 24;       // frame height minus grid height
    int NameMargin = 48;          // frame width minus the room of the names
    int NarrowLimit = 151;        // names narrower than this size the box
    int MaxWidth = 198;           // the widest a new box gets
    std::function<int(const QString&)> TextWidth; // width of a name in the grid font
};

class TQueryTable {
public:
    std::vector<std::unique_ptr<TTableField>> Fields;
    TClauseItem* ClauseItem = nullptr; // not owned: the FROM item of the box
    // A copy of that item as SyncTables last matched it: the lists may be
    // replaced by copies (undo, parse, file), so boxes are matched again by
    // content, never through a pointer that may be gone.
    TClauseItem Source;
    std::unique_ptr<TQBTable> Definition;
    QString Caption;
    // Position and size in scene coordinates of the diagram.
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Found = false;

    TTableField* AddField(const QString& name);
    TTableField* GetField(int index) const { return Fields.at(size_t(index)).get(); }
    int FieldCount() const { return int(Fields.size()); }
    // The box's table or view from the dictionary; the errors of its reads
    // are added to errors.
    bool LoadDefinition(QStringList& errors);
};

class TFieldRelation {
public:
    TTableField* FromField = nullptr;
    TTableField* ToField = nullptr;
    int32_t Line = 0;
    QString ConditionText;
    QString Operator;
    // Where the condition stands in the WHERE text (characters).
    int Start = 0;
    int End = 0;
};

// One condition of a WHERE text, with its place in the text.
struct TWhereCondition {
    QString Text;
    int Line = 0;
    int Start = 0;
    int End = 0;
};
// The WHERE text cut at AND, OR, XOR, NOT and parentheses outside literals;
// "(+)" and control characters count as blanks.
std::vector<TWhereCondition> SplitConditions(const QString& text);
// Every "(+)" and "( + )" removed; control characters become blanks and
// every line gets one blank at its end.
QString NormaliseWhere(const QString& text);

class TBrowserFilter {
public:
    QString Name;
    QString WhereClause;
    QString OrderByClause;
    bool IsDefault = false;
};

// A row of the window's field grid and of its order-by grid.
struct TFieldGridRow {
    QString Field;
    QString Into;
};
struct TOrderByGridRow {
    QString Image; // "down" for ascending, "up" for descending, else empty
    QString Text;
};

// What the builder asks of its window.
class TQueryBuilderView {
public:
    virtual ~TQueryBuilderView() = default;
    virtual void FieldGridFilled(const std::vector<TFieldGridRow>& rows, bool distinct) = 0;
    virtual void OrderByGridFilled(const std::vector<TOrderByGridRow>& rows) = 0;
    virtual void RepaintDiagram() = 0;
    virtual QString WhereEditText() const = 0;
    virtual void SetWhereEditText(const QString& text) = 0;
    virtual void SetSQLText(const QString& text) = 0;
    virtual void FiltersChanged() = 0;
    virtual bool OKEnabled() const = 0;
};

class TQueryBuilder {
public:
    TQueryBuilder();
    ~TQueryBuilder();
    TQueryBuilder(const TQueryBuilder&) = delete;
    TQueryBuilder& operator=(const TQueryBuilder&) = delete;

    std::vector<std::unique_ptr<TQueryTable>> Tables;
    std::vector<std::unique_ptr<TFieldRelation>> Relations;
    int32_t StartColumn = 0;
    QString SQL;
    TSQLParts Parts;
    QStringList Variables;
    // "Software\" + the key SetRegistryKey was given: where the window
    // keeps its display settings. Empty until then.
    QString RegistryKey;
    QString HelpFile;
    QString HelpKeyword;
    QString PreferencesHelpKeyword;
    std::vector<TBrowserFilter> Filters;
    TQueryBuilderView* View = nullptr; // not owned
    // Where the builder's messages go; none shows nothing (not owned).
    TQBMessageSink* Messages = nullptr;
    TQBBoxMetrics Metrics;
    // The window's INTO check box: an INTO clause is written only when set.
    bool IntoEnabled = true;
    // Results of the last GetSQL: the text's length before and after INTO.
    int IntoStart = 0;
    int IntoEnd = 0;
    // Set by FindTable when a name matched more than one box.
    bool AmbiguousName = false;
    TQBUndoStack Undo;

    // ---- host interface
    void SetRegistryKey(const QString& key);
    void SetHelp(const QString& helpFile, const QString& keyword, const QString& preferencesKeyword);
    bool SetSession(TOracleSession* session);
    void ReleaseSession();
    void SetKeywordCase(int keywordCase);
    void ClearFilters();
    void AddFilter(const QString& name, const QString& whereClause, const QString& orderByClause, bool isDefault);
    bool SelectFilter(const QString& name);
    // The filter shown and applied: the first one marked default, or null.
    const TBrowserFilter* SelectedFilter() const;
    void SetVariables(const QString& text);
    void SetSQL(const QString& statement);
    QString GetSQL();
    bool CanClose();
    void Clear();
    bool LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);
    TQueryTable* GetTable(int index) const { return Tables.at(size_t(index)).get(); }
    int TableCount() const { return int(Tables.size()); }
    TFieldRelation* GetRelation(int index) const { return Relations.at(size_t(index)).get(); }
    int RelationCount() const { return int(Relations.size()); }

    // ---- the change bracket: the outermost EndChange records the state
    // for undo and regenerates the SQL page.
    void BeginChange();
    void EndChange();
    bool UndoChange();
    bool RedoChange();

    // ---- clause operations
    void RemoveDuplicates();
    bool AliasInUse(const QString& alias, const QString& tableName, bool showMessage, const TClauseItem* skip);
    // The qualifiers of a FROM item's old alias (or name) become the new one
    // in the select list, the WHERE text and the ORDER BY list: whole names,
    // ignoring case, never inside literals or comments.
    void RenameAlias(const TClauseItem* item, const QString& newAlias);

    // ---- diagram
    void SyncTables(int left, int top);
    void FillFieldGrid();
    void FillOrderByGrid();
    void BuildRelations();
    void RemoveTableConditions(TQueryTable* box);
    TQueryTable* AddTable(const QString& caption, int left, int top);
    TFieldRelation* AddRelation(TTableField* from, TTableField* to, const QString& op);
    TQueryTable* FindTable(const QString& qualifier, const QString& fieldName, bool skipAliased);
    TTableField* FindField(TQueryTable* box, const QString& name) const;
    void PlaceRightOfTables(int& left, int& top) const;
    void FindTablePosition(int& left, int& top, int width) const;

private:
    void removeTable(int index);
    // Boxes stop pointing at the FROM items before the lists are replaced.
    void detachTables();
    int textWidth(const QString& text) const;
    struct Join {
        TTableField* from = nullptr;
        TTableField* to = nullptr;
        QString op;
    };
    Join findJoin(const QString& condition);

    int changeLevel_ = 0;
};

// The refusals of statements the builder cannot represent: true when the
// statement can be built, else the message id and text of the refusal
// (CanBuildQuery of QBExecute.h shows them).
bool CheckBuildQuery(const QString& statement, QString* messageId, QString* message);

struct TSelectTexts {
    QString Fields, Into, From, Where, OrderBy;
};
TSelectTexts SplitSelect(const QString& statement);
QString MaskNestedText(const QString& text);
std::unique_ptr<TSQLParts> ParseSelect(const QString& statement);

struct TGeneratedSQL {
    QString Text;
    int IntoStart = 0;
    int IntoEnd = 0;
};
// The SELECT of the clause lists, laid out by the preferences.
TGeneratedSQL GenerateSQL(const TSQLParts& parts, const TQBPreferences& preferences, int startColumn,
                          bool intoEnabled);
