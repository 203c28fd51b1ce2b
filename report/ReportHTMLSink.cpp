#include "ReportHTMLSink.h"

#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "HTMLViewFrame.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "VantrelMainUnit.h"

#include <QFile>

THTMLDocumentSink::THTMLDocumentSink() = default;

THTMLDocumentSink::~THTMLDocumentSink()
{
    writer_.reset();
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
}

QString THTMLDocumentSink::defaultFileName()
{
    if (!folder_)
        folder_ = std::make_unique<QTemporaryDir>();
    if (!folder_->isValid())
        return QString();
    counter_ = counter_ % 99999 + 1;
    return folder_->filePath(QStringLiteral("tmp%1.html").arg(counter_, 5, 10, QLatin1Char('0')));
}

void THTMLDocumentSink::Discard()
{
    // Only the file this sink made is deleted.
    writer_.reset();
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
    fileName_.clear();
}

void THTMLDocumentSink::Header(TReportForm& form)
{
    TReport* report = form.Report();
    if (!report || !form.Query)
        return;
    // The view says that the result is coming while the document is made.
    if (form.HTMLFrame) {
        try {
            form.HTMLFrame->SetTempFile(GetTempHTMLFileName(true));
            form.HTMLFrame->LoadText(TranslateMessageFmt(QStringLiteral("S-ONEMOMENT"), QStringLiteral("One moment..."), {}),
                                     true);
            form.HTMLFrame->repaint();
        } catch (const std::exception&) {
            // Without the page the run goes on all the same.
        }
    }
    Discard();
    fileName_ = NewFileName ? NewFileName() : defaultFileName();
    writer_ = std::make_unique<TReportHTMLWriter>(*report);
    if (fileName_.isEmpty() || !writer_->Open(fileName_))
        fileName_.clear();
    form.TempHTMLFileName = fileName_;
    TReportForm* window = &form;
    writer_->OnProgress = [window](int rows) {
        window->SetStatusText(QString(), TranslateMessage(QStringLiteral("S-EXECUTING"), QStringLiteral("Executing..."))
                                             + QStringLiteral(" (") + QString::number(rows) + QLatin1Char(')'));
    };

    TReportDocumentInfo info;
    info.Caption = form.windowTitle();
    try {
        info.ServerVersion = form.Session ? form.Session->GetServerVersion() : QString();
    } catch (const std::exception&) {
    }
    info.SQL = form.Query->SQLText();
    info.Charset = HTMLCharSetSet ? HTMLCharSet : QString();
    info.ReportFileName = form.ReportFileName;
    info.OSUser = GetWindowsUserName();
    info.DBUser = SessionUserName();
    info.Database = SessionDatabaseName();
    info.Variables = form.SubstVars();
    info.NumberLayoutStyle = Preferences().NumberLayoutStyle;
    writer_->WriteReportHeader(*form.Query, info);
}

void THTMLDocumentSink::Row(TReportForm& form)
{
    if (writer_ && form.Query)
        writer_->WriteReportRow(*form.Query);
}

void THTMLDocumentSink::End(TReportForm& form, bool completed)
{
    (void)form;
    (void)completed;
    if (!writer_ || !writer_->IsOpen())
        return;
    writer_->WriteDocumentEnd(ErrorNote);
    writer_->Close();
}
