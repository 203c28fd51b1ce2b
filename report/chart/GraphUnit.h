#pragma once
// The chart window: a result in memory drawn as a chart, with its toolbar,
// the page navigator, a context menu, a small settings dialog in place of a
// full chart editor, and chart templates that keep the look of a chart for
// the same fields (GraphModel.h).
//
// Qt Charts draws flat charts only: "3D" gives shaded bars, areas and
// slices with a drop shadow instead of depth.
//
// Every modal run goes through one replaceable runner: by default exec();
// tests install a runner that works the window; an unattended run shows
// nothing. GUI thread only.

#include "GraphModel.h"
#include "TextEditUnit.h"
#include "ModalHook.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QImage;
class QLabel;
class QMenu;
class QToolButton;
class TMemExporter;

class QChart;
class QChartView;

// The chart's settings: title, legend, 3D, the inverted X axis, the turned
// labels, and each series' title, kind, colour and marks.
class TGraphEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TGraphEditForm(const TGraphLook& look, QWidget* parent = nullptr);

    QLineEdit* TitleEdit = nullptr;
    QCheckBox* LegendCheck = nullptr;
    QCheckBox* View3DCheck = nullptr;
    QCheckBox* InvertXCheck = nullptr;
    QCheckBox* LabelsCheck = nullptr;
    QList<QLineEdit*> SeriesTitleEdits;
    QList<QComboBox*> SeriesKindCombos;
    QList<QCheckBox*> SeriesMarksChecks;

    // The look as the controls now give it.
    TGraphLook EditedLook() const;

private:
    TGraphLook look_;
};

class TGraphForm : public TChildForm {
    Q_OBJECT
public:
    explicit TGraphForm(QWidget* parent = nullptr);
    ~TGraphForm() override;

    QWidget* TopPanel = nullptr;
    QToolButton* EditBtn = nullptr;
    QToolButton* View3DBtn = nullptr;
    QToolButton* LegendBtn = nullptr;
    QToolButton* CopyBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* SaveTemplateBtn = nullptr;
    QWidget* NavigatorPanel = nullptr;
    QToolButton* FirstPageBtn = nullptr;
    QToolButton* PriorPageBtn = nullptr;
    QToolButton* NextPageBtn = nullptr;
    QToolButton* LastPageBtn = nullptr;
    QLabel* PageLabel = nullptr;
    QCheckBox* PagesCheck = nullptr;
    QChartView* ChartView = nullptr;
    QChart* Chart = nullptr;
    QMenu* ChartPopupMenu = nullptr;
    QAction* ConfigureMenuItem = nullptr;
    QAction* ThreeDMenuItem = nullptr;
    QAction* LegendMenuItem = nullptr;
    QAction* CopyMenuItem = nullptr;
    QAction* PrintMenuItem = nullptr;

    // The template file of the charted fields; empty when they give no
    // name.
    QString TemplateFileName;
    // The look drawn, with one entry per series after a fill.
    TGraphLook Look;
    std::vector<TGraphSeriesData> Series;

    // Fills the chart from the rows: the X column and Y fields chosen in
    // the wizard (then forgotten), else the defaults; with useTemplate the
    // look of an existing template of those fields.
    void FillChart(const TMemExporter& exporter, TGraphKind kind, bool useTemplate);
    // Draws the series and look again (after a change of either).
    void Rebuild();

    // Paging: 0 shows all points; the page counts from 0.
    void SetPointsPerPage(int points);
    int PointsPerPage() const { return pointsPerPage_; }
    int Page() const { return page_; }
    int PageCount() const;
    void ShowPage(int page);
    // "Page %d of %d" of the shown page.
    QString PageText() const;

    void SaveTemplateBtnClick();
    void ChartPopupMenuPopup();
    void ThreeDMenuItemClick();
    void LegendMenuItemClick();
    void CopyMenuItemClick();
    void PrintMenuItemClick();
    void ConfigureMenuItemClick();
    void PagesCheckClick();
    // Draws the chart with the look the settings dialog gave.
    void ApplyEditedLook(const TGraphLook& look);

    // The chart as an image of the view's size (or the given one).
    QImage RenderImage(const QSize& size = QSize()) const;

    // Saves the placement (once per window).
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void placePageText();
    // Makes the legend's font small enough for every entry to show.
    void fitLegend();
    qreal legendFontSize_ = 0;
    bool fittingLegend_ = false;
    class QGraphicsSimpleTextItem* pageText_ = nullptr;
    void updateNavigator();
    QString templateName_;
    int givenPointsPerPage_ = 0;
    int pointsPerPage_ = 0;
    int page_ = 0;
    bool placementSaved_ = false;
};

// The height the legend's entries take, in the legend's coordinates.
qreal LegendContentHeight(class QLegend* legend);

// The choices the wizard leaves for the next chart: the X column (-1 for
// none) and the Y fields (none: the defaults). The chart takes both and
// resets them.
int& GraphXColumn();
std::optional<TGraphFields>& GraphYFields();

// The chart window currently shown; none outside ShowChart.
TGraphForm* CurrentGraphForm();

// Builds the chart window (owned by the parent) and shows it modally;
// returns 1.
int ShowChart(const TMemExporter& exporter, const QString& caption, const QString& title, int pointsPerPage,
              bool invertX, bool useTemplate, bool showLegend, bool view3D, const QString& kind,
              QWidget* parent = nullptr);

// Runs the wizard, and on Finish the chart with its answers; false on
// Cancel.
bool ShowChartWizard(const TMemExporter& exporter, const QString& caption, const QString& title,
                     QWidget* parent = nullptr);

// The caption of a chart window: "Graph" translated, then the part of the
// given caption from its " - " on, else " - " and the whole caption.
QString GraphCaption(const QString& caption);

extern plat::ModalHook<int(TGraphForm&)> GraphFormRunner;
using ScopedGraphFormRunner = plat::ScopedModalHook<GraphFormRunner>;
