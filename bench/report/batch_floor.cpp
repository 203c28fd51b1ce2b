// The floor of a batch run of the report program: the least a Qt Widgets
// program does that shows a main window with an editor and an HTML view,
// reads the rows of a query from an SQLite file and writes them as CSV, then
// quits. bench/report/batch_start.sh times the report program against it.
//
// usage: batch_floor DATABASE_FILE SQL OUT_CSV

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Every column of every row as a quoted CSV field, with a heading line.
bool writeCsv(const char* database, const char* sql, const char* target)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "batch_floor: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "batch_floor: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return false;
    }
    QFile out(QString::fromLocal8Bit(target));
    if (!out.open(QIODevice::WriteOnly)) {
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return false;
    }
    const auto field = [](QByteArray& line, const char* text, int column) {
        if (column > 0)
            line += ',';
        line += '"';
        line += QByteArray(text ? text : "").replace('"', "\"\"");
        line += '"';
    };
    const int columns = sqlite3_column_count(statement);
    QByteArray line;
    for (int c = 0; c < columns; ++c)
        field(line, sqlite3_column_name(statement, c), c);
    line += "\r\n";
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            field(line, reinterpret_cast<const char*>(sqlite3_column_text(statement, c)), c);
        line += "\r\n";
    }
    out.write(line);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATABASE_FILE SQL OUT_CSV\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QMainWindow window;
    auto* splitter = new QSplitter(Qt::Vertical, &window);
    auto* editor = new QPlainTextEdit(splitter);
    editor->setPlainText(QString::fromUtf8(argv[2]));
    auto* view = new QTextBrowser(splitter);
    window.setCentralWidget(splitter);
    window.resize(800, 600);
    window.show();
    int rc = 1;
    // The rows are read once the window is up, as a batch run reads them
    // from its start-up message.
    QTimer::singleShot(0, &window, [&] {
        window.repaint();
        rc = writeCsv(argv[1], argv[2], argv[3]) ? 0 : 1;
        view->setHtml(QStringLiteral("<p>Done</p>"));
        QApplication::quit();
    });
    QApplication::exec();
    return rc;
}
