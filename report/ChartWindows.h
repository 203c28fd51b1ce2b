#pragma once
// The chart window lives in a library of its own (chart/): Qt Charts and the
// OpenGL libraries it brings would be loaded at every start, and only a chart
// needs them. The program loads the library when a chart is first asked for;
// a program that links the chart window in (the tests) has it from the start.
// GUI thread only.

class QString;
class QWidget;
class TMemExporter;

// The chart window's entries (GraphUnit.h says what each does).
struct TChartWindows {
    int (*ShowChart)(const TMemExporter& exporter, const QString& caption, const QString& title, int pointsPerPage,
                     bool invertX, bool useTemplate, bool showLegend, bool view3D, const QString& kind,
                     QWidget* parent);
    bool (*ShowChartWizard)(const TMemExporter& exporter, const QString& caption, const QString& title,
                            QWidget* parent);
};

// Called by the chart window's library as it is loaded or linked.
void RegisterChartWindows(const TChartWindows& windows);

// The chart window's entries, its library loaded from the program's folder
// on first use; nullptr, with the reason in error, when it cannot be.
const TChartWindows* ChartWindows(QString& error);
