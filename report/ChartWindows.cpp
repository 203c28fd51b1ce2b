#include "ChartWindows.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <optional>

#include <dlfcn.h>

namespace {

std::optional<TChartWindows>& registered()
{
    static std::optional<TChartWindows> windows;
    return windows;
}

} // namespace

void RegisterChartWindows(const TChartWindows& windows)
{
    registered() = windows;
}

const TChartWindows* ChartWindows(QString& error)
{
    if (!registered()) {
        const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/libqzreportchart.so");
        dlerror();
        // The library takes the program's own units (the windows' base,
        // the settings, the messages) from the program itself, and stays
        // mapped: its windows' classes are registered with the toolkit.
        if (!dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
            const char* why = dlerror();
            error = why ? QString::fromLocal8Bit(why) : file;
            return nullptr;
        }
        if (!registered()) {
            error = file + QStringLiteral(": not a chart window library");
            return nullptr;
        }
    }
    return &*registered();
}
