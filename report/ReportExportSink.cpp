#include "ReportExportSink.h"

#include "Ansi.h"
#include "DravikForm.h"
#include "Exception.h"
#include "OracleQuery.h"
#include "OracleTypes.h"
#include "ReportCommon.h"
#include "ReportRunner.h"
#include "RowExportUnit.h"

namespace {

// The values of the exported items, read on the run thread into the
// exporter's batch: the common kinds straight from the fetch buffer, any
// other as the Variant the typed rows give.
class TExportRowBatch final : public TReportRowBatch {
public:
    TExportRowBatch(const std::vector<int>& items, std::unique_ptr<TPreparedRows> rows)
        : items_(items), rows_(std::move(rows))
    {
    }

    void Read(TReportRunner& run) override
    {
        for (int item : items_) {
            if (TPlainCell cell; run.PlainColumnValue(item, cell)) {
                switch (cell.Kind) {
                case TFieldValueKind::None: rows_->AddUTF8Text(cell.Text, cell.Length); break;
                case TFieldValueKind::Integer: rows_->AddNumber(cell.Value, varInteger); break;
                case TFieldValueKind::Float: rows_->AddNumber(cell.Value, varDouble); break;
                case TFieldValueKind::Date: rows_->AddDate(cell.Value); break;
                }
            } else {
                rows_->AddValue(run.GetColumnValue(item));
            }
        }
        rows_->EndRow();
    }
    void Clear() override { rows_->Clear(); }
    std::unique_ptr<TReportRowBatch> Another() const override
    {
        return std::make_unique<TExportRowBatch>(items_, rows_->Another());
    }
    TPreparedRows& Rows() { return *rows_; }

private:
    const std::vector<int> items_;
    std::unique_ptr<TPreparedRows> rows_;
};

} // namespace

TExportRowSink::TExportRowSink(std::unique_ptr<TRowExporter> exporter, TReportRowSink* previous)
    : exporter_(std::move(exporter)), previous_(previous)
{
    if (exporter_)
        fileName_ = exporter_->FileName;
}

TExportRowSink::~TExportRowSink() { Discard(); }

void TExportRowSink::Discard()
{
    if (exporter_)
        exporter_->Abandon();
    exporter_.reset();
}

void TExportRowSink::fail(TReportRunner& run, const QString& text)
{
    // The rest of the rows would go nowhere: the fetch stops after this row.
    failed_ = true;
    path_ = TRowPath::Rows;
    FailureText = text;
    run.StopFlag = true;
}

void TExportRowSink::Header(TReportRunner& run)
{
    path_ = TRowPath::Rows;
    firstRows_.reset();
    if (!exporter_ || failed_)
        return;
    fileName_ = exporter_->FileName;
    const TGridColumns* columns = run.GridColumns();
    TOracleQuery* query = run.Query;
    try {
        if (query) {
            for (int i = 0; i < query->FieldCount(); ++i)
                if (query->FieldIsUTF8(i))
                    exporter_->SetEncoding(1);
            for (int i = 0; i < query->FieldCount(); ++i)
                if (query->FieldIsUTF16(i))
                    exporter_->SetEncoding(2);
        }
        items_ = columns ? columns->ExportedItems() : std::vector<int>();
        // Texts of object attributes are as wide as the columns': a file in the ANSI
        // code page would lose their characters.
        for (int pass = 1; pass <= 2; ++pass)
            for (int index : items_)
                if (const TGridColumnItem* item = columns->GetItem(index); item && item->IsAttribute
                    && (pass == 1 ? IsUTF8CharSet(item->CharSetId) : IsUTF16CharSet(item->CharSetId)))
                    exporter_->SetEncoding(pass);
        const TReport* report = run.Report;
        QStringList headings;
        for (int index : items_) {
            const TGridColumnItem* item = columns->GetItem(index);
            QString heading = item->DisplayName;
            // A column's field style goes by its unique name, as in the
            // document: the second of two ID columns is ID2.
            const QString styleName = item->IsAttribute || !query ? item->DisplayName
                                                                  : UniqueColumnName(query, item->FieldIndex);
            if (const TReportItemStyle* style = report ? report->FindStyle(styleName) : nullptr)
                if (!style->Description.isEmpty())
                    heading = style->Description;
            // The headings are written too: one the ANSI code page cannot
            // hold needs a Unicode file, whatever the values are.
            if (!plat::ansi::fits(heading))
                exporter_->SetEncoding(1);
            headings.append(heading);
        }
        for (size_t i = 0; i < items_.size(); ++i)
            exporter_->AddColumn(headings.at(qsizetype(i)), columns->GetItem(items_[i])->DataType, items_[i]);
        if (!exporter_->WriteHeader()) {
            fail(run, QString());
            return;
        }
    } catch (const Exception& e) {
        fail(run, e.message());
        return;
    }
    // The exporter's one path: texts for those that take every value as
    // text, else prepared batches for those that can take them, else typed
    // values row by row.
    if (!exporter_->TypedValues)
        path_ = TRowPath::Texts;
    else if ((firstRows_ = exporter_->NewPreparedRows()))
        path_ = TRowPath::Prepared;
}

void TExportRowSink::Row(TReportRunner& run)
{
    if (!exporter_ || failed_)
        return;
    try {
        for (int index : items_)
            exporter_->AddValue(run.GetColumnValue(index));
        exporter_->WriteRow();
    } catch (const Exception& e) {
        fail(run, e.message());
        return;
    }
    if ((rows_ + 1) % kRowsShown == 0)
        showRows(run, 1);
    else
        ++rows_;
}

void TExportRowSink::showRows(TReportRunner& run, int added)
{
    rows_ += added;
    if (added > 0 && exporter_ && !failed_)
        run.Status(QStringLiteral("S-EXPORTINGROWS"), QStringLiteral("Exporting... %1 rows written"),
                   {Variant(int32_t(rows_))});
}

const std::vector<int>* TExportRowSink::TextItems() const
{
    return path_ == TRowPath::Texts && exporter_ && !failed_ ? &items_ : nullptr;
}

int TExportRowSink::TextRows(TReportRunner& run, const QAnyStringView* texts, int rows)
{
    const int columns = int(items_.size());
    int taken = 0;
    for (; taken < rows && exporter_ && !failed_; ++taken) {
        if (run.StopFlag) {
            stopped_ = true;
            break;
        }
        try {
            exporter_->WriteCellRow(texts + qsizetype(taken) * columns, columns);
        } catch (const Exception& e) {
            fail(run, e.message());
        }
    }
    showRows(run, taken);
    return taken;
}

std::unique_ptr<TReportRowBatch> TExportRowSink::RowBatch()
{
    if (path_ != TRowPath::Prepared || !exporter_ || failed_ || !firstRows_)
        return nullptr;
    return std::make_unique<TExportRowBatch>(items_, std::move(firstRows_));
}

int TExportRowSink::WriteRowBatch(TReportRunner& run, TReportRowBatch& batch)
{
    if (!exporter_ || failed_)
        return 0;
    if (run.StopFlag) {
        stopped_ = true;
        return 0;
    }
    TPreparedRows& rows = static_cast<TExportRowBatch&>(batch).Rows();
    try {
        exporter_->WritePreparedRows(rows);
    } catch (const Exception& e) {
        fail(run, e.message());
        return 0;
    }
    showRows(run, rows.Rows);
    return rows.Rows;
}

void TExportRowSink::End(TReportRunner& run, bool completed)
{
    Ended = true;
    firstRows_.reset();
    run.SetRowSink(previous_);
    if (!exporter_)
        return;
    if (completed && !failed_ && !stopped_) {
        try {
            exporter_->Finish();
            Succeeded = exporter_->Completed();
            if (!Succeeded)
                FailureText = exporter_->FailureText();
        } catch (const Exception& e) {
            FailureText = e.message();
        }
        if (Succeeded && OnCompleted)
            OnCompleted(*exporter_);
        if (Succeeded && !exporter_->Warnings.isEmpty()) {
            // What the file leaves out, or that it could not be shown.
            Partial = exporter_->Partial;
            QString text = exporter_->Warnings.join(QStringLiteral("\r\n"));
            if (Partial)
                text = run.Text(QStringLiteral("M-EXPORTPARTIAL"),
                                QStringLiteral("%1 was written, but does not hold the whole result:"),
                                {Variant(exporter_->FileName.isEmpty() ? QStringLiteral("The workbook")
                                                                       : exporter_->FileName)})
                    + QStringLiteral("\r\n") + text;
            run.ErrorBox(text);
        }
    }
    if (!Succeeded) {
        // A file cut off by a break or an error would pass for the whole
        // result: what was written is dropped and any older file stays.
        exporter_->Abandon();
        if (!fileName_.isEmpty()) {
            QString text = run.Text(QStringLiteral("M-EXPORTINCOMPLETE"),
                                    QStringLiteral("The export to %1 did not complete; no file was written."),
                                    {Variant(fileName_)});
            if (!FailureText.isEmpty())
                text += QStringLiteral("\r\n(") + FailureText + QLatin1Char(')');
            run.ErrorBox(text);
            Told = true;
        } else if (!FailureText.isEmpty()) {
            // A workbook without a name of its own (one to open) names its
            // temporary file in the text.
            run.ErrorBox(FailureText);
            Told = true;
        }
    }
    exporter_.reset();
}
