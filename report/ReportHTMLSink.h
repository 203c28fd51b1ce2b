#pragma once
// The row sink that writes a run's result document: the header call starts
// a new document (the last run's file is deleted), each record is written
// as it comes, the end closes the document. The window shows the file when
// the run has ended.
//
// Its rows take the Rows path in a window, whose status line counts them
// as they are written. In an unattended run nobody watches the window, so
// the GUI thread need not take them: they take the Records path, the run
// thread writing each record into the document as it reads it, and no
// record waits for another thread.

#include "ReportHTML.h"
#include "ReportRun.h"
#include "SafeFile.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class THTMLDocumentSink : public TReportRowSink {
public:
    THTMLDocumentSink();
    ~THTMLDocumentSink() override;

    void Header(TReportRunner& run) override;
    void Row(TReportRunner& run) override;
    void End(TReportRunner& run, bool completed) override;
    TRowPath Path() const override;
    TReportRecordReader* RecordReader() override;

    // Whether the run thread writes the document itself; unset: in
    // unattended runs only.
    std::optional<bool> WritesOnRunThread;

    // The name of a new document; by default a numbered name in a private
    // folder of this sink (mode 0700), made fresh for every run.
    std::function<QString()> NewFileName;
    // The document of the last run; empty when it could not be created or
    // was discarded.
    QString FileName() const { return fileName_; }
    // Deletes the last run's document: a run that writes none (an UPDATE, a
    // failed statement) must not leave the one before it as its result.
    void Discard();
    // The rows the last document holds.
    int RowCount() const { return writer_ ? writer_->RowCount() : 0; }
    // The text the end of the document carries when the run failed: the
    // rows before the error are there, and the document says it is not the
    // whole result. Set by the runner before the end.
    QString ErrorNote;
    const TReportHTMLWriter* Writer() const { return writer_.get(); }

private:
    class RecordWriter;
    QString defaultFileName();

    std::unique_ptr<plat::OwnTempFolder> folder_;
    std::unique_ptr<TReportHTMLWriter> writer_;
    std::unique_ptr<RecordWriter> reader_; // goes before the writer it writes with
    QString fileName_;
    int counter_ = 0;
};
