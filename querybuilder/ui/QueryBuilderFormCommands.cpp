// The builder window's commands: the change bracket and undo, New, Load and
// Save of query files, Parse, and the preferences.

#include "QueryBuilderForm.h"

#include "QBEditors.h"
#include "QBMessageBoxes.h"
#include "QBPreferencesDialog.h"

#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "EasyRegistry.h"
#include "OracleErrors.h"
#include "OracleQuery.h"

#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Pairs of description and pattern split by "|", shared by the Load and Save dialogs.
const QString kQueryFileFilter = QStringLiteral("QueryBuilder files (*.q)|*.q|All files (*.*)|*.*");

// The folder of a file, with its trailing separator.
QString folderOf(const QString& fileName)
{
    return AddBackslash(QFileInfo(fileName).absolutePath());
}

} // namespace

// ---- change bracket and undo

void TQueryBuilderForm::BeginChange()
{
    if (builder_)
        builder_->BeginChange();
}

// Closes the bracket before anything is read back, so the undo count, the buttons and the SQL text
// show the state the builder is left in. A BeginChange needs its EndChange even when the work
// between them added nothing.
void TQueryBuilderForm::EndChange()
{
    if (!builder_)
        return;
    builder_->EndChange();
    UpdateUndoControls();
    SetSQLText(builder_->GetSQL());
}

void TQueryBuilderForm::UpdateUndoControls()
{
    if (!builder_)
        return;
    Label1->setText(QString::number(builder_->Undo.Count()));
    UndoBtn->setEnabled(builder_->Undo.CanUndo());
    RedoBtn->setEnabled(builder_->Undo.CanRedo());
}

void TQueryBuilderForm::UndoBtnClick()
{
    // The views are refreshed only when a step was really undone; the count and the buttons are
    // set either way.
    if (builder_ && builder_->UndoChange())
        RefreshItemClick();
    UpdateUndoControls();
}

void TQueryBuilderForm::RedoBtnClick()
{
    if (builder_ && builder_->RedoChange())
        RefreshItemClick();
    UpdateUndoControls();
}

// ---- query files

void TQueryBuilderForm::ClearQueryItemClick()
{
    // CanClose can refuse, and at this point nothing has been touched yet.
    if (!builder_ || !builder_->CanClose())
        return;
    // After the clear, the boxes, both grids and the relations are brought in line with the empty
    // query; the SQL text is taken last.
    builder_->Clear();
    builder_->SyncTables(0, 0);
    builder_->FillFieldGrid();
    builder_->FillOrderByGrid();
    builder_->BuildRelations();
    SetSQLText(builder_->GetSQL());
    UpdateUndoControls();
}

void TQueryBuilderForm::SaveBtnClick()
{
    if (!builder_)
        return;
    // A cell edit still open is ended first, before the query is written out.
    FieldGrid->EndEdit();
    OrderByGrid->EndEdit();
    TSaveDialog dialog(this);
    dialog.Filter = kQueryFileFilter;
    dialog.InitialDir = QBDefaultFolder();
    dialog.Options = ofHideReadOnly | ofPathMustExist;
    if (!ExecuteSaveDialog(dialog))
        return;
    QString fileName = dialog.FileName;
    AddDefaultExt(fileName, QStringLiteral(".q"));
    // The folder is remembered only after a successful save, so a failed one leaves the preference
    // as it was.
    if (builder_->SaveToFile(fileName))
        QBPreferences().DefaultPath = folderOf(fileName);
}

void TQueryBuilderForm::LoadBtnClick()
{
    if (!builder_ || !builder_->CanClose())
        return;
    TOpenDialog dialog(this);
    dialog.Filter = kQueryFileFilter;
    dialog.InitialDir = QBDefaultFolder();
    dialog.Options = ofHideReadOnly | ofPathMustExist;
    if (!ExecuteOpenDialog(dialog))
        return;
    QString fileName = dialog.FileName;
    AddDefaultExt(fileName, QStringLiteral(".q"));
    // Cancelling the dialog has returned above with the query intact; from here on it is gone,
    // whether or not the file loads.
    builder_->Clear();
    builder_->SyncTables(0, 0);
    const bool loaded = builder_->LoadFromFile(fileName);
    // Runs for a failed load too, since Clear has already changed the builder.
    RefreshItemClick();
    SetSQLText(builder_->GetSQL());
    UpdateUndoControls();
    if (loaded)
        QBPreferences().DefaultPath = folderOf(fileName);
}

// ---- parse

void TQueryBuilderForm::ParseBtnClick()
{
    if (!builder_)
        return;
    FieldGrid->EndEdit();
    OrderByGrid->EndEdit();
    SetSQLText(builder_->GetSQL());
    // The server never sees the INTO clause: it names variables of the
    // program the statement is written for.
    QString text = SQLEdit->text();
    // IntoStart and IntoEnd are 1-based and inclusive: 10 and 14 blank the indexes 9 to 13. With
    // both at 0 the loop does not run, and an end past the text is cut to its size. Characters are
    // overwritten, not removed, and line breaks stay, so the place of an error still fits the text
    // in the editor.
    for (int i = std::max(1, builder_->IntoStart); i <= std::min<int>(builder_->IntoEnd, int(text.size())); ++i)
        if (text.at(i - 1) > u' ')
            text[i - 1] = u' ';
    TOracleQuery query;
    query.SetWideSQL(text);
    query.SetSession(QBDM().Session);
    try {
        query.Describe();
        QBPlainMessage(QBTranslate(QStringLiteral("M-NOERRORS"), QStringLiteral("No errors detected")));
    } catch (const EOracleError& e) {
        if (PageControl->currentWidget() != SQLSheet)
            PageControl->setCurrentWidget(SQLSheet);
        const int line = std::max(0, query.ErrorLine() - 1);
        const int index = std::max(0, query.ErrorPosition() - 1);
        SQLEdit->setCursorPosition(line, index);
        QBPlainMessage(e.message());
        SQLEdit->setFocus();
    } catch (const Exception& e) {
        // Without a session (or with a lost one) the query's own error.
        QBPlainMessage(e.message());
    }
}

// ---- preferences

void TQueryBuilderForm::PreferenceBtnClick()
{
    TQBPrefForm dialog(this);
    dialog.setFont(font());
    if (builder_)
        dialog.SetPrefHelp(builder_->HelpFile, builder_->PreferencesHelpKeyword);
    // Read before SavePreferences overwrites it, so that the page layout is rebuilt only when this
    // setting changed.
    const bool partsOnPage = QBPreferences().PartsOnPage;
    dialog.LoadPreferences(QBPreferences());
    if (RunQBPrefForm(dialog) != QDialog::Accepted)
        return;
    dialog.SavePreferences(QBPreferences());
    // Without a registry key the new preferences are not written there and just stay in memory.
    if (builder_ && !builder_->RegistryKey.isEmpty())
        WriteQBPreferences(builder_->RegistryKey, QBPreferences());
    if (builder_)
        SetSQLText(builder_->GetSQL());
    if (QBPreferences().PartsOnPage != partsOnPage)
        QBPreferences().PartsOnPage ? ShowSinglePage() : ShowSeparatePages();
}
