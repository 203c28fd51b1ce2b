#pragma once
// The row sink of an export run: the run's columns and rows go to an
// exporter instead of the result document.
//
// Each exporter's rows take one path (TRowPath), by what it takes: the text
// exports (CSV, TSV, XML, SQL, the HTML table) whole rows of texts (Texts),
// the .xls workbook batches of values prepared on the run thread
// (Prepared), the .xlsx workbook and the rows of a chart typed values row
// by row (Rows).

#include "ReportRun.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TPreparedRows;
class TRowExporter;

class TExportRowSink : public TReportRowSink {
public:
    // previous is the sink the runner gets back at the end of the run.
    TExportRowSink(std::unique_ptr<TRowExporter> exporter, TReportRowSink* previous);
    ~TExportRowSink() override;

    void Header(TReportRunner& run) override;
    // The typed values of a row (Rows).
    void Row(TReportRunner& run) override;
    void End(TReportRunner& run, bool completed) override;
    // Set by Header.
    TRowPath Path() const override { return path_; }
    // Exporters that take every value as text get whole rows of texts.
    const std::vector<int>* TextItems() const override;
    int TextRows(TReportRunner& run, const QAnyStringView* texts, int rows) override;
    // Exporters that take their rows prepared get them prepared on the run
    // thread.
    std::unique_ptr<TReportRowBatch> RowBatch() override;
    int WriteRowBatch(TReportRunner& run, TReportRowBatch& batch) override;

    // The exporter until the end of the run has freed it.
    TRowExporter* Exporter() const { return exporter_.get(); }
    TReportRowSink* Previous() const { return previous_; }
    // The target file (kept after the exporter is gone).
    QString FileName() const { return fileName_; }
    // Set once End ran; Succeeded when the file was finished, Partial when
    // it holds less than the result (the format's limits; a box said so).
    bool Ended = false;
    bool Succeeded = false;
    bool Partial = false;
    // Whether End showed a box saying why the file was not written.
    bool Told = false;
    // Why the export failed (empty when it did not, or when the run itself
    // reported the error).
    QString FailureText;
    // Called at a completed end with the exporter before it is freed (the
    // chart window takes the rows of a memory exporter from here).
    std::function<void(TRowExporter&)> OnCompleted;

    // Gives the exporter up: closes it without finishing (nothing written
    // stays), for a run that never started.
    void Discard();

private:
    void fail(TReportRunner& run, const QString& text);
    // The status line counts the rows written, as a run's counts its rows:
    // after every fetch buffer, or every kRowsShown rows one at a time.
    void showRows(TReportRunner& run, int added);
    static constexpr int kRowsShown = 1000;
    int rows_ = 0;
    std::unique_ptr<TRowExporter> exporter_;
    TReportRowSink* previous_;
    QString fileName_;
    std::vector<int> items_;
    TRowPath path_ = TRowPath::Rows;
    // The first batch of a Prepared run, made by Header.
    std::unique_ptr<TPreparedRows> firstRows_;
    bool failed_ = false;
    // Rows stopped coming by the runner's StopFlag: the file is not whole,
    // even when the run thread had already fetched the last row.
    bool stopped_ = false;
};
