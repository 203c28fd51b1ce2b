// Closing the main window: the close question (a run still going, unsaved
// changes), what the window hands back to the host object when it closes,
// and what it frees when it goes, runs given up at an Abort among them.

#include "VantrelMainUnit.h"

#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "DravikCommonGrid.h"
#include "DravikCommonMessages.h"
#include "DravikForm.h"
#include "Exception.h"
#include "MRU.h"
#include "ModalResult.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "PreferenceSets.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "ReportRunner.h"
#include "SubstVars.h"
#include "TextEditUnit.h"
#include "VornManager.h"

#include <QCloseEvent>
#include <QFile>
#include <QItemSelectionModel>

void TReportForm::endGridEdit()
{
    // Moving the current cell away commits and closes an open cell editor,
    // as leaving the cell would.
    if (!StyleGrid.built())
        return;
    const QModelIndex current = StyleGrid->currentIndex();
    if (!current.isValid())
        return;
    StyleGrid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    StyleGrid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

bool TReportForm::FormCloseQuery()
{
    // Its progress box stops the output; the window waits for that.
    if (MakingOutput)
        return false;
    endGridEdit();
    if (Running) {
        const int answer = ErrorMessage(QStringLiteral("M-CANTCLOSE6"),
                                        "Report Window cannot be closed, Query is still executing", {}, QByteArray(),
                                        {mbOK, mbAbort});
        if (answer != plat::mrAbort)
            return false;
    }
    // The question is modal: a run that ended while it was open has been
    // handled already and leaves nothing to abort.
    if (Running) {
        DebugLog("Aborting thread");
        // The statement is broken off rather than its thread killed: a
        // killed thread may hold the client's locks for good.
        try {
            Session->BreakExecution();
        } catch (const Exception&) {
            // a run that cannot be broken off is still waited for below, only so long
        }
        // The broken run ends with an error and parks; it is waited for
        // only so long, serving its synchronised calls meanwhile. A parked
        // run left the session as the break left it, ready for the next
        // run; a run that does not come back keeps its session and query,
        // and the window takes new ones.
        StopFlag = true;
        const bool parked = !RunThread() || RunThread()->WaitUntilParked(AbortWaitMs);
        Running = false;
        run_->GiveUp();
        StopFlag = false;
        Exporting = false;
        releaseExport();
        if (!parked) {
            DebugLog("The aborted run did not end");
            giveUpRun();
            SetStatusText(QStringLiteral("M-SESSIONGIVENUP"),
                          QStringLiteral("The aborted report still holds its session; the next run logs on anew"));
        } else {
            SetStatusText(QStringLiteral("M-RUNABORTED"), QStringLiteral("The report was aborted"));
        }
        UpdateLEDs();
        setBusyCursor(false);
        UpdateToolbar();
    }
    if (ReadOnlyMode)
        Modified = false;
    if (Modified) {
        const QString name = ReportFileName.isEmpty() ? windowTitle() : ReportFileName;
        const int answer = ConfirmYesNoCancel(QStringLiteral("M-SAVECHANGES"), QStringLiteral("Save changes to %1?"),
                                              {Variant(name)});
        if (answer == plat::mrCancel)
            return false;
        if (answer == plat::mrYes) {
            SaveReport();
            return !Modified;
        }
    }
    return true;
}

void TReportForm::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    if (!IsSwitchSet(QStringLiteral("HIDE")))
        SaveWindowPlacement();
    // Frees the list, which writes it back (not in a hidden run: its key is
    // empty). The host object lives on with the process, so it forgets what
    // the window owns.
    TDravikForm& host = DravikForm();
    if (host.MRUList == mru_.get())
        host.MRUList = nullptr;
    mru_.reset();
    run_->DropGridColumns();
    if (host.Registry == Registry) {
        host.Registry = nullptr;
        host.OpenDialog = nullptr;
        host.SaveDialog = nullptr;
        SetTextEditorSettings(nullptr);
        SetTextEditorClosedHandler(nullptr);
    }
}

void TReportForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TReportForm::FormDestroy()
{
    // A parked run thread ends when told to; one still inside a client call
    // after an Abort is left to itself with what it uses.
    if (TSQLThread* thread = RunThread()) {
        thread->Terminate();
        if (thread->WaitUntilParked(AbortWaitMs) || thread->Finished())
            run_->TakeRunThread().reset();
        else
            abandonRunThread();
    }
    // Runs given up at an Abort go with their query and session once they
    // have come back; one that still has not is left to itself.
    for (TAbandonedRun& run : abandonedRuns_) {
        if (run.Thread->WaitUntilParked(AbortWaitMs) || run.Thread->Finished()) {
            run.Thread.reset();
            delete run.Query;
            delete run.Session;
        } else {
            (void)run.Thread.release();
        }
    }
    abandonedRuns_.clear();
    if (!TempHTMLFileName.isEmpty())
        QFile::remove(TempHTMLFileName);
    report_.reset();
    substVars_.reset();
    if (SubstVarHost() == substVarHost_.get())
        SetSubstVarHost(nullptr);
    substVarHost_.reset();
    if (GlobalSession() == Session)
        GlobalSession() = nullptr;
    if (VornMainSession() == Session) {
        FreeVornManager();
        VornMainSession() = nullptr;
    }
    FreePreferenceSets();
}
