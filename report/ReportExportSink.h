#pragma once
// The row sink of an export run: the run's columns and rows go to an
// exporter instead of the result document.

#include "ReportRun.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TRowExporter;

class TExportRowSink : public TReportRowSink {
public:
    // previous is the sink the window gets back at the end of the run.
    TExportRowSink(std::unique_ptr<TRowExporter> exporter, TReportRowSink* previous);
    ~TExportRowSink() override;

    void Header(TReportForm& form) override;
    void Row(TReportForm& form) override;
    void End(TReportForm& form, bool completed) override;
    // Exporters that take every value as text get whole rows of texts.
    const std::vector<int>* TextItems() const override;
    int TextRows(TReportForm& form, const QAnyStringView* texts, int rows) override;
    // Exporters that take their rows prepared get them prepared on the run
    // thread.
    std::unique_ptr<TReportRowBatch> RowBatch() override;
    int WriteRowBatch(TReportForm& form, TReportRowBatch& batch) override;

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
    void fail(TReportForm& form, const QString& text);
    // The status line counts the rows written, as a run's counts its rows:
    // after every fetch buffer, or every kRowsShown rows one at a time.
    void showRows(TReportForm& form, int added);
    static constexpr int kRowsShown = 1000;
    int rows_ = 0;
    std::unique_ptr<TRowExporter> exporter_;
    TReportRowSink* previous_;
    QString fileName_;
    std::vector<int> items_;
    std::vector<QString> texts_;
    std::vector<QStringView> views_;
    bool failed_ = false;
    // Rows stopped coming by the window's StopFlag: the file is not whole,
    // even when the run thread had already fetched the last row.
    bool stopped_ = false;
};
