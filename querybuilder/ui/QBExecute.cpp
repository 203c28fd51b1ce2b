/*
 * Runs one modal session of the builder window over a builder, and puts the builder's state back
 * when the user cancels. The entry state is copied first, then the named tables are added and the
 * window filled, and only after the window is gone is anything restored.
 */
#include "QBExecute.h"

#include "QBDiagram.h"
#include "QBMessageBoxes.h"
#include "QueryBuilderForm.h"

#include <QPushButton>

bool CanBuildQuery(const QString& statement)
{
    QString id;
    QString english;
    if (CheckBuildQuery(statement, &id, &english))
        return true;
    QBWarningMessage(id, english);
    return false;
}

bool ExecuteQueryBuilder(TQueryBuilder& builder, QWidget* owner, const TQBWindowLook& look,
                         const QStringList& tableNames)
{
    // What the user may throw away: the statement as the host gave it.
    TSQLParts entry;
    entry.CopyFrom(builder.Parts);
    const bool entryInto = builder.IntoEnabled;

    // The form lives in the inner block so that it is destroyed before Clear empties the builder
    // it refers to.
    bool ok = false;
    {
        TQueryBuilderForm form(&builder, owner);
        form.ApplyLook(look);
        form.HelpBtn->setVisible(!builder.HelpFile.isEmpty());
        for (const QString& name : tableNames) {
            // The alias is in/out, so each table starts with a fresh empty one.
            QString alias;
            form.Diagram->AddTableToQuery(alias, QString(), 0, 0, false, name);
        }
        builder.SyncTables(0, 0);
        builder.FillOrderByGrid();
        builder.BuildRelations();
        form.SetWhereEditText(builder.Parts.Where);
        form.SetSQLText(builder.SQL);
        ok = RunQueryBuilderForm(form) == QDialog::Accepted;
    }
    if (!ok) {
        // Cancel keeps nothing of the window's edits; the boxes go with the
        // lists they pointed into.
        const QString sql = builder.SQL;
        // Taken before Clear and put back after it.
        const QStringList variables = builder.Variables;
        builder.Clear();
        builder.Parts.CopyFrom(entry);
        builder.Parts.Modified = false;
        builder.SQL = sql;
        builder.Variables = variables;
        builder.IntoEnabled = entryInto;
        // Undo starts again from the restored parts, so it cannot lead back into cancelled edits.
        builder.Undo.Reset(builder.Parts);
    }
    return ok;
}
