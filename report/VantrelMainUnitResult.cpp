// The commands on the result of the last run: copying the document,
// saving it as HTML or PDF, clearing the view; and the report menu's items.

#include "VantrelMainUnit.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "HTMLViewFrame.h"
#include "ReportCommon.h"
#include "SafeFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace {

// The character set the document names in its META tag; empty when none.
QByteArray DocumentCharset(const QByteArray& bytes)
{
    static const QRegularExpression meta(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = meta.match(QString::fromLatin1(bytes.left(4096)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

void TReportForm::ExtraPopupMenuPopup()
{
    ReportClearItem->setEnabled(!Running);
    ReportLoadItem->setEnabled(!Running);
}

void TReportForm::ReportLoadItemClick()
{
    OpenBtnLeftClick();
}

void TReportForm::HTMLClearResultsItemClick()
{
    if (HTMLFrame) {
        HTMLFrame->LoadText(QString(), true);
        HTMLFrame->repaint();
    }
    HasResults = false;
    UpdateToolbar();
}

void TReportForm::CopyBtnClick()
{
    const QString fileName = TempHTMLFileName;
    try {
        QFile file(fileName);
        if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
            throw EFileError(file.errorString());
        const QByteArray bytes = file.readAll();
        // The document says how it is encoded; without a word of it, a
        // valid UTF-8 text is taken as such and anything else as ANSI.
        QString text;
        QStringDecoder decoder(DocumentCharset(bytes).constData());
        if (decoder.isValid()) {
            text = decoder.decode(bytes);
        } else {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            text = utf8.decode(bytes);
            if (utf8.hasError())
                text = plat::ansi::decode(bytes);
        }
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        auto* data = new QMimeData;
        data->setHtml(text);
        data->setText(text);
        QApplication::clipboard()->setMimeData(data);
    } catch (const std::exception&) {
        QApplication::beep();
        ErrorMessageW(QString(), QStringLiteral("Could not load\r\n%1"), {Variant(fileName)});
    }
}

namespace {

// The save dialogs of the result: the folder last used for the kind, the
// report's name (or its title) as the file name.
QString AskResultFileName(TReportForm& form, const char* dirValue, const QString& filter, const QString& ext)
{
    const QString current = QDir::currentPath();
    TRegistry* registry = DravikForm().Registry ? DravikForm().Registry : form.Registry;
    registry->SetSection(QStringLiteral("Report Window"));
    QString initialDir;
    try {
        initialDir = registry->ReadValue(QString::fromLatin1(dirValue), QString()).toString();
    } catch (const Exception&) {
        // no remembered folder: the dialog starts in the current one
    }
    TSaveDialog dialog;
    dialog.Filter = filter;
    dialog.InitialDir = initialDir;
    dialog.Options = ofNoChangeDir | ofPathMustExist | ofOverwritePrompt;
    dialog.FileName = form.ReportName();
    QString chosen;
    if (ExecuteSaveDialog(dialog)) {
        chosen = dialog.FileName;
        AddDefaultExt(chosen, ext);
        try {
            registry->SetSection(QStringLiteral("Report Window"));
            registry->WriteValue(QString::fromLatin1(dirValue), QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
        } catch (const Exception&) {
            // the folder is only remembered for the next dialog; settings that cannot be written lose it
        }
    }
    QDir::setCurrent(current);
    return chosen;
}

} // namespace

void TReportForm::SaveBtnClick()
{
    const QString name = AskResultFileName(*this, "Dir", QStringLiteral("HTML Files (*.html)|*.html;*.htm|All files (*.*)|*.*"),
                                           QStringLiteral(".html"));
    if (name.isEmpty())
        return;
    // Written beside the target and renamed, so a failed copy leaves the
    // old file and says so.
    QFile source(TempHTMLFileName);
    plat::SafeFile target(name);
    // The message says which side failed and why.
    QString why;
    if (TempHTMLFileName.isEmpty())
        why = QStringLiteral("There is no result to save.");
    else if (!source.open(QIODevice::ReadOnly))
        why = TempHTMLFileName + QStringLiteral(": ") + source.errorString();
    else if (const QByteArray bytes = source.readAll();
             !target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
        why = target.errorString();
    if (!why.isEmpty())
        ErrorMessageW(QString(), QStringLiteral("Could not save %1\r\n%2"), {Variant(name), Variant(why)});
}

void TReportForm::SavePDFBtnClick()
{
    const QString name = AskResultFileName(*this, "PDFDir", QStringLiteral("PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*"),
                                           QStringLiteral(".pdf"));
    if (name.isEmpty())
        return;
    try {
        withOutputProgress(QStringLiteral("S-WRITINGPDF"), "Writing PDF... %d pages",
                           [&] { HTMLFrame->SaveAsPDF(name, TempHTMLFileName); });
    } catch (const std::exception& e) {
        ErrorMessageW(QString(), QString::fromUtf8(e.what()));
    }
}

void TReportForm::withOutputProgress(const QString& textId, const char* text, const std::function<void()>& output)
{
    if (MakingOutput)
        return;
    // A short output is over before the box would show.
    constexpr int kShowAfterMs = 400;
    // Events are handled between pages at least this often; the box's text
    // changes no more often than that either.
    constexpr int kAnswerMs = 40;
    QProgressDialog box(this);
    box.setObjectName(QStringLiteral("OutputProgress"));
    box.setWindowTitle(windowTitle());
    box.setWindowModality(Qt::WindowModal);
    box.setRange(0, 0);
    box.setMinimumDuration(std::numeric_limits<int>::max());
    box.setCancelButtonText(TranslateMessage(QStringLiteral("M-CANCEL"), QStringLiteral("Cancel")));
    box.hide();
    const QString format = TranslateMessage(textId, QString::fromUtf8(text));
    QElapsedTimer clock;
    clock.start();
    // The first page is answered at once.
    qint64 answered = -kAnswerMs;
    HTMLFrame->OnOutputProgress = [&](int pages) {
        const qint64 now = clock.elapsed();
        if (now - answered < kAnswerMs)
            return !box.wasCanceled();
        answered = now;
        box.setLabelText(QString(format).replace(QLatin1String("%d"), QString::number(pages)));
        if (now >= kShowAfterMs && !box.isVisible() && !box.wasCanceled())
            box.show();
        QCoreApplication::processEvents();
        return !box.wasCanceled();
    };
    MakingOutput = true;
    setBusyCursor(true);
    try {
        output();
    } catch (...) {
        HTMLFrame->OnOutputProgress = {};
        MakingOutput = false;
        setBusyCursor(false);
        throw;
    }
    HTMLFrame->OnOutputProgress = {};
    MakingOutput = false;
    setBusyCursor(false);
    if (HTMLFrame->OutputCancelled())
        SetStatusText(QStringLiteral("S-OUTPUTSTOPPED"), QStringLiteral("Stopped: nothing was printed or saved"));
}
