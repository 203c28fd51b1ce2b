#include "QBExecute.h"

#include "QueryBuilderForm.h"

#include <QPushButton>

bool ExecuteQueryBuilder(TQueryBuilder& builder, QWidget* owner, const TQBWindowLook& look)
{
    TQueryBuilderForm form(&builder, owner);
    form.ApplyLook(look);
    form.HelpBtn->setVisible(!builder.HelpFile.isEmpty());
    builder.SyncTables(0, 0);
    builder.FillOrderByGrid();
    builder.BuildRelations();
    form.SetWhereEditText(builder.Parts.Where);
    form.SetSQLText(builder.SQL);
    return RunQueryBuilderForm(form) == QDialog::Accepted;
}
