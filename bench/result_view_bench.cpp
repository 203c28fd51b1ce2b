// How the result view meets a user after a long run: a result document of N
// rows by 5 columns (styled like a run's) is shown, and Ctrl+End is pressed
// at once, as a user who wants the last row does. Then the view is scrolled
// (pages down, the thumb dragged to ten places) and cleared. A 10 ms timer
// on the GUI thread watches the event loop meanwhile. Prints the time until
// the last row is in view, the longest stall of the window while loading and
// while scrolling, and the resident memory before, while shown and after
// the clear.
//
//   result_view_bench [rows...]        (default 100000 1000000)
//   result_view_bench --look rows prefix
//                                      (pictures prefix-first.png, -end.png
//                                      and -middle.png of the view, to look at)
//
// Run it under a display (xvfb-run) or with QT_QPA_PLATFORM=offscreen.

#include "BenchResultDocument.h"
#include "HTMLViewFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}


void sendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(to, &release);
}

// Whether the last row is in the view.
bool lastRowInView(THTMLViewFrame& frame, int rows)
{
    THTMLViewer* viewer = frame.FrameViewer;
    const QTextCursor found = viewer->document()->find(QStringLiteral("Name %1").arg(rows));
    return !found.isNull() && viewer->viewport()->rect().intersects(viewer->cursorRect(found));
}

void measure(int rows, const QString& folder)
{
    const QString file = folder + QStringLiteral("/result%1.html").arg(rows);
    benchdoc::writeDocument(file, rows);
    THTMLViewFrame frame;
    frame.resize(1000, 700);
    frame.show();
    frame.Init();
    QApplication::processEvents();
    const long before = residentMb();

    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start();
    frame.LoadFile(file);
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    lastTick = clock.elapsed();
    sendKey(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier);
    while (!lastRowInView(frame, rows) && clock.elapsed() < 600000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // A view that held the whole document reaches its end as it grows.
        if (!frame.IsWindowed())
            sendKey(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier);
    }
    const qint64 lastRowAt = clock.elapsed();
    const qint64 loadStall = longestGap;
    while (frame.IsLoading())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const long shown = residentMb();

    // Scrolling: pages down from the top, then the thumb at ten places.
    longestGap = 0;
    lastTick = clock.elapsed();
    sendKey(frame.FrameViewer, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 200; ++i) {
        sendKey(frame.FrameViewer, Qt::Key_PageDown);
        for (int pass = 0; pass < 3; ++pass)
            QApplication::processEvents();
    }
    QScrollBar* bar = frame.IsWindowed() ? frame.PositionBar : frame.FrameViewer->verticalScrollBar();
    for (int i = 1; i <= 10; ++i) {
        bar->setValue(int(qint64(bar->maximum()) * ((i * 7) % 10) / 10));
        for (int pass = 0; pass < 5; ++pass)
            QApplication::processEvents();
    }
    const qint64 scrollStall = std::max(longestGap, clock.elapsed() - lastTick);
    const long scrolled = residentMb();

    frame.LoadFile(QString());
    QApplication::processEvents();
    const long cleared = residentMb();
    std::printf("rows %7d: last row in view %6lld ms, longest stall loading %5lld ms, scrolling %5lld ms, "
                "held parts %d of %d, RSS before %ld MB, shown %ld MB, scrolled %ld MB, cleared %ld MB\n",
                rows, (long long)lastRowAt, (long long)loadStall, (long long)scrollStall, frame.HeldParts(),
                frame.PartCount(), before, shown, scrolled, cleared);
    std::fflush(stdout);
    QFile::remove(file);
}

} // namespace

// Pictures of the view to look at: the first screen, after Ctrl+End, and
// with the thumb in the middle.
int look(int rows, const QString& prefix)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("look.html"));
    benchdoc::writeDocument(file, rows);
    THTMLViewFrame frame;
    frame.resize(1000, 700);
    frame.show();
    frame.Init();
    frame.LoadFile(file);
    while (frame.IsLoading())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    frame.grab().save(prefix + QStringLiteral("-first.png"));
    sendKey(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    frame.grab().save(prefix + QStringLiteral("-end.png"));
    frame.PositionBar->setValue(frame.PositionBar->maximum() / 2);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    frame.grab().save(prefix + QStringLiteral("-middle.png"));
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--look")
        return look(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTemporaryDir dir;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {100000, 1000000};
    for (int rows : sizes)
        measure(rows, dir.path());
    return 0;
}
