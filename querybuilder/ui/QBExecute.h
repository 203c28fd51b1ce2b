#pragma once
// Showing the builder window for a builder: what a host calls after it has
// configured the builder (settings key, help, session, filters, statement).

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;
class TQueryBuilder;

// The highlighting switches of the host's SQL editor that the builder's
// syntax style follows.
struct TQBSyntaxSwitches {
    bool Strings = true;
    bool Numbers = true;
    bool Comments = true;
    bool Symbols = true;
    bool ReservedWords = true;
};

// How the host wants the window to look.
struct TQBWindowLook {
    bool HasMainFont = false;
    QFont MainFont;   // the window's font
    bool HasEditorFont = false;
    QFont EditorFont; // name, character set and size for the WHERE and SQL editors
    QString Caption;  // empty keeps the window's own
    bool DisabledGlyphs = false; // tool buttons get faded images for their disabled state
    TQBSyntaxSwitches Highlight; // which syntax formats of the WHERE and SQL editors are coloured
};

// The host's check of the statement it is about to hand over: false, after
// the builder's warning box has said why, for a statement the builder
// cannot represent.
bool CanBuildQuery(const QString& statement);

// Shows the window modally, once per builder; true when it closed with OK.
// The tables named are added to the query first, in their order, without
// alias or owner, as the diagram's Add Table does. The host then takes the
// statement from the builder (GetSQL).
bool ExecuteQueryBuilder(TQueryBuilder& builder, QWidget* owner, const TQBWindowLook& look,
                         const QStringList& tableNames = {});
