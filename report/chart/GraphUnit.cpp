#include "GraphUnit.h"

#include "ChartWindows.h"
#include "DravikCommonFiles.h"
#include "DravikCommonGraphics.h"
#include "DravikCommonMessages.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "GraphWizardUnit.h"
#include "MemExporter.h"
#include "MessageBoxPresenter.h"
#include "ModalResult.h"
#include "SafeFile.h"
#include "VantrelMainUnit.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>

plat::ModalHook<int(TGraphForm&)> GraphFormRunner;

namespace {

const QString kPlacementSection = QStringLiteral("Graph Window");
const QString kTemplateFolder = QStringLiteral("GraphTemplates");

TGraphForm*& currentForm()
{
    static TGraphForm* form = nullptr;
    return form;
}

// The chart's own colour, a button face, shaded as the background runs
// from top to bottom.
TColor chartColor() { return ColorToRGB(clBtnFace); }

// Equal labels would fall onto one category of the axis; a zero-width
// space per repeat keeps them apart without showing.
QStringList distinctLabels(const QStringList& labels)
{
    QStringList out;
    QHash<QString, int> seen;
    for (QString label : labels) {
        if (label.isEmpty())
            label = QStringLiteral(" ");
        const int repeats = seen[label]++;
        out << label + QString(repeats, QChar(0x200B));
    }
    return out;
}

// The chart library reads every text it draws as markup. Titles, names
// and labels come from the rows and the report: they are shown as written,
// and a tag in them never makes the library load anything.
QString plainText(const QString& text) { return text.toHtmlEscaped(); }

// The same kind drawn in the chart's direction.
TGraphKind inDirection(TGraphKind kind, bool horizontal)
{
    switch (kind) {
    case TGraphKind::Bar:
    case TGraphKind::HorizBar: return horizontal ? TGraphKind::HorizBar : TGraphKind::Bar;
    case TGraphKind::Line:
    case TGraphKind::HorizLine: return horizontal ? TGraphKind::HorizLine : TGraphKind::Line;
    case TGraphKind::Area:
    case TGraphKind::HorizArea: return horizontal ? TGraphKind::HorizArea : TGraphKind::Area;
    default: return kind;
    }
}

QBrush shadedBrush(const QColor& color, bool vertical)
{
    QLinearGradient g(0, 0, vertical ? 0 : 1, vertical ? 1 : 0);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, color.lighter(140));
    g.setColorAt(0.5, color);
    g.setColorAt(1, color.darker(150));
    return QBrush(g);
}

// Slices of one pie need colours that stand apart; the chart theme gives
// shades of one colour.
QColor sliceColor(int index)
{
    static const QRgb colors[] = {0x209fdf, 0x99ca53, 0xf6a625, 0x6d5fd5, 0xbf593e, 0x38ad6b,
                                  0xd85c99, 0x5b8a9b, 0xe0d21f, 0x8c564b, 0x1f77b4, 0x7f7f7f};
    return QColor(colors[size_t(index) % std::size(colors)]);
}

void reportError(QWidget* parent, const QString& text)
{
    plat::MessageBoxRequest request;
    request.title = parent->windowTitle();
    request.text = text;
    request.kind = plat::MessageKind::Error;
    plat::showMessageBox(request);
}

int defaultRun(TGraphForm& form)
{
    if (plat::isUnattended())
        return plat::mrCancel;
    return form.exec();
}

} // namespace

// ---- the settings dialog ----------------------------------------------------

TGraphEditForm::TGraphEditForm(const TGraphLook& look, QWidget* parent) : QDialog(parent), look_(look)
{
    setObjectName(QStringLiteral("GraphEditForm"));
    setWindowTitle(QStringLiteral("Edit Graph"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    TitleEdit = new QLineEdit(look.Title, this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    form->addRow(QStringLiteral("&Title"), TitleEdit);
    layout->addLayout(form);
    auto check = [&](const char* name, const char* text, bool on) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        layout->addWidget(c);
        return c;
    };
    LegendCheck = check("LegendCheck", "Show &legend", look.Legend);
    View3DCheck = check("View3DCheck", "&3D", look.View3D);
    InvertXCheck = check("InvertXCheck", "Invert X axis", look.InvertX);
    LabelsCheck = check("LabelsCheck", "Turn bottom axis labels", look.LabelsAngle != 0);
    auto* series = new QGridLayout;
    series->addWidget(new QLabel(QStringLiteral("Series"), this), 0, 0);
    series->addWidget(new QLabel(QStringLiteral("Kind"), this), 0, 1);
    series->addWidget(new QLabel(QStringLiteral("Colour"), this), 0, 2);
    series->addWidget(new QLabel(QStringLiteral("Marks"), this), 0, 3);
    static const char* const kinds[] = {"Bar",   "Line",           "Area",            "Pie",
                                        "Point", "Horizontal bar", "Horizontal line", "Horizontal area"};
    for (size_t i = 0; i < look_.Series.size(); ++i) {
        const TGraphSeriesLook& s = look_.Series[i];
        const int row = int(i) + 1;
        auto* title = new QLineEdit(s.Title, this);
        auto* kind = new QComboBox(this);
        for (const char* k : kinds)
            kind->addItem(QString::fromLatin1(k));
        kind->setCurrentIndex(int(s.Kind));
        auto* color = new QPushButton(this);
        color->setObjectName(QStringLiteral("ColorBtn%1").arg(row));
        auto paint = [color](const QColor& c) {
            color->setText(c.isValid() ? c.name() : QStringLiteral("Automatic"));
        };
        paint(s.Color);
        connect(color, &QPushButton::clicked, this, [this, i, paint] {
            const QColor chosen = QColorDialog::getColor(look_.Series[i].Color, this);
            if (chosen.isValid()) {
                look_.Series[i].Color = chosen;
                paint(chosen);
            }
        });
        auto* marks = new QCheckBox(this);
        marks->setChecked(s.Marks);
        series->addWidget(title, row, 0);
        series->addWidget(kind, row, 1);
        series->addWidget(color, row, 2);
        series->addWidget(marks, row, 3);
        SeriesTitleEdits << title;
        SeriesKindCombos << kind;
        SeriesMarksChecks << marks;
    }
    layout->addLayout(series);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    ApplyMainFont(this);
}

TGraphLook TGraphEditForm::EditedLook() const
{
    TGraphLook look = look_;
    look.Title = TitleEdit->text();
    look.Legend = LegendCheck->isChecked();
    look.View3D = View3DCheck->isChecked();
    look.InvertX = InvertXCheck->isChecked();
    look.LabelsAngle = LabelsCheck->isChecked() ? 90 : 0;
    for (int i = 0; i < SeriesTitleEdits.size() && size_t(i) < look.Series.size(); ++i) {
        look.Series[size_t(i)].Title = SeriesTitleEdits[i]->text();
        look.Series[size_t(i)].Kind = TGraphKind(SeriesKindCombos[i]->currentIndex());
        look.Series[size_t(i)].Marks = SeriesMarksChecks[i]->isChecked();
    }
    return look;
}

// ---- the chart window -------------------------------------------------------

TGraphForm::TGraphForm(QWidget* parent) : TChildForm(parent)
{
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(QStringLiteral("Graph"));
    // A window of its own that the user may move and size like the main
    // window, not a dialog fixed to it.
    setWindowFlags(Qt::Window);
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* tools = new QHBoxLayout(TopPanel);
    tools->setContentsMargins(4, 2, 4, 2);
    tools->setSpacing(0);
    auto tool = [&](const char* name, const char* hint, QStyle::StandardPixmap icon, bool checkable) {
        auto* b = new QToolButton(TopPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setCheckable(checkable);
        tools->addWidget(b);
        return b;
    };
    EditBtn = tool("EditBtn", "Configure", QStyle::SP_FileDialogDetailedView, false);
    View3DBtn = tool("View3DBtn", "3D", QStyle::SP_TitleBarShadeButton, true);
    LegendBtn = tool("LegendBtn", "Legend", QStyle::SP_FileDialogListView, true);
    PrintBtn = tool("PrintBtn", "Print", QStyle::SP_FileIcon, false);
    CopyBtn = tool("CopyBtn", "Copy", QStyle::SP_DialogApplyButton, false);
    tools->addSpacing(8);
    SaveTemplateBtn = tool("SaveTemplateBtn", "Save as template", QStyle::SP_DialogSaveButton, false);
    tools->addStretch(1);
    layout->addWidget(TopPanel);

    NavigatorPanel = new QWidget(this);
    NavigatorPanel->setObjectName(QStringLiteral("NavigatorPanel"));
    auto* nav = new QHBoxLayout(NavigatorPanel);
    nav->setContentsMargins(4, 2, 4, 2);
    auto navButton = [&](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(NavigatorPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        nav->addWidget(b);
        return b;
    };
    FirstPageBtn = navButton("FirstPageBtn", "First page", QStyle::SP_MediaSkipBackward);
    PriorPageBtn = navButton("PriorPageBtn", "Previous page", QStyle::SP_MediaSeekBackward);
    NextPageBtn = navButton("NextPageBtn", "Next page", QStyle::SP_MediaSeekForward);
    LastPageBtn = navButton("LastPageBtn", "Last page", QStyle::SP_MediaSkipForward);
    PageLabel = new QLabel(NavigatorPanel);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    nav->addSpacing(8);
    nav->addWidget(PageLabel);
    nav->addSpacing(16);
    PagesCheck = new QCheckBox(QStringLiteral("Pages"), NavigatorPanel);
    PagesCheck->setObjectName(QStringLiteral("PagesCheck"));
    nav->addWidget(PagesCheck);
    nav->addStretch(1);
    NavigatorPanel->hide();
    layout->addWidget(NavigatorPanel);

    Chart = new QChart;
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->legend()->setAlignment(Qt::AlignRight);
    // The page-number text stands in the chart's lower right corner while
    // the chart pages.
    pageText_ = new QGraphicsSimpleTextItem(Chart);
    pageText_->setZValue(10);
    pageText_->hide();
    legendFontSize_ = Chart->legend()->font().pointSizeF();
    connect(Chart, &QChart::plotAreaChanged, this, [this] {
        placePageText();
        fitLegend();
    });
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ChartView, 1);

    ChartPopupMenu = new QMenu(this);
    ChartPopupMenu->setObjectName(QStringLiteral("ChartPopupMenu"));
    ConfigureMenuItem = ChartPopupMenu->addAction(QStringLiteral("Configure"));
    ThreeDMenuItem = ChartPopupMenu->addAction(QStringLiteral("3D"));
    ThreeDMenuItem->setCheckable(true);
    LegendMenuItem = ChartPopupMenu->addAction(QStringLiteral("Legend"));
    LegendMenuItem->setCheckable(true);
    ChartPopupMenu->addSeparator();
    CopyMenuItem = ChartPopupMenu->addAction(QStringLiteral("Copy"));
    PrintMenuItem = ChartPopupMenu->addAction(QStringLiteral("Print"));

    connect(EditBtn, &QToolButton::clicked, this, &TGraphForm::ConfigureMenuItemClick);
    connect(View3DBtn, &QToolButton::clicked, this, &TGraphForm::ThreeDMenuItemClick);
    connect(LegendBtn, &QToolButton::clicked, this, &TGraphForm::LegendMenuItemClick);
    connect(PrintBtn, &QToolButton::clicked, this, &TGraphForm::PrintMenuItemClick);
    connect(CopyBtn, &QToolButton::clicked, this, &TGraphForm::CopyMenuItemClick);
    connect(SaveTemplateBtn, &QToolButton::clicked, this, &TGraphForm::SaveTemplateBtnClick);
    connect(ConfigureMenuItem, &QAction::triggered, this, &TGraphForm::ConfigureMenuItemClick);
    connect(ThreeDMenuItem, &QAction::triggered, this, &TGraphForm::ThreeDMenuItemClick);
    connect(LegendMenuItem, &QAction::triggered, this, &TGraphForm::LegendMenuItemClick);
    connect(CopyMenuItem, &QAction::triggered, this, &TGraphForm::CopyMenuItemClick);
    connect(PrintMenuItem, &QAction::triggered, this, &TGraphForm::PrintMenuItemClick);
    connect(PagesCheck, &QCheckBox::clicked, this, &TGraphForm::PagesCheckClick);
    connect(FirstPageBtn, &QToolButton::clicked, this, [this] { ShowPage(0); });
    connect(PriorPageBtn, &QToolButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(NextPageBtn, &QToolButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(LastPageBtn, &QToolButton::clicked, this, [this] { ShowPage(PageCount() - 1); });
    connect(ChartView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ChartPopupMenuPopup();
        ChartPopupMenu->popup(ChartView->mapToGlobal(pos));
    });
    FormCreate();
}

TGraphForm::~TGraphForm()
{
    if (currentForm() == this)
        currentForm() = nullptr;
}

void TGraphForm::FormCreate()
{
    ApplyMainFont(this);
    if (TRegistry* settings = DravikForm().Registry) {
        const QString saved = settings->Section();
        try {
            settings->SetSection(kPlacementSection);
            settings->RestoreFormPlacement(this, false);
        } catch (const Exception&) {
            // A damaged placement leaves the window where it was made.
        }
        settings->SetSection(saved);
    }
    MakeDisabledGlyphs(TopPanel);
    MakeDisabledGlyphs(NavigatorPanel);
    SaveTemplateBtn->setEnabled(false);
    // Square, as high as the other tool buttons.
    const int side = EditBtn->sizeHint().height();
    SaveTemplateBtn->setFixedSize(side, side);
}

void TGraphForm::FormClose()
{
    if (placementSaved_)
        return;
    placementSaved_ = true;
    if (TRegistry* settings = DravikForm().Registry) {
        const QString saved = settings->Section();
        try {
            settings->SetSection(kPlacementSection);
            settings->SaveFormPlacement(this);
        } catch (const Exception&) {
            // The chart is closing either way.
        }
        settings->SetSection(saved);
    }
}

void TGraphForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    TChildForm::closeEvent(event);
}

void TGraphForm::done(int result)
{
    FormClose();
    TChildForm::done(result);
}

void TGraphForm::FillChart(const TMemExporter& exporter, TGraphKind kind, bool useTemplate)
{
    const QStringList names = MemColumnNames(exporter);
    const QStringList kinds = MemColumnKinds(exporter);
    int xColumn = GraphXColumn() >= 0 ? GraphXColumn() : DefaultXColumn(kinds);
    GraphXColumn() = -1;
    if (xColumn >= names.size())
        xColumn = -1;
    TGraphFields fields;
    if (GraphYFields()) {
        fields = *GraphYFields();
        GraphYFields().reset();
    } else {
        fields = DefaultYFields(names, kinds);
    }

    qsizetype longest = 0;
    for (const QString& name : names)
        longest = std::max(longest, name.size());
    Look.LabelsAngle = xColumn >= 0 && longest > 3 ? 90 : 0;
    Look.GradientStart = TColorToQColor(BlendColors(chartColor(), clBlack, 0.2));
    Look.GradientEnd = TColorToQColor(BlendColors(chartColor(), clWhite, 0.3));

    const QString xName = xColumn >= 0 ? GraphColumnName(names[xColumn], xColumn) : QString();
    templateName_ = GraphTemplateName(xName, fields);
    TemplateFileName = GraphTemplatePath(templateName_);
    std::optional<TGraphLook> loaded;
    if (useTemplate && !TemplateFileName.isEmpty()) {
        QFile file(TemplateFileName);
        if (file.open(QIODevice::ReadOnly))
            loaded = ReadGraphTemplate(file.read(1 << 20));
        // An unreadable template leaves the chart as the data makes it.
    }
    if (loaded) {
        const std::vector<TGraphSeriesLook> seriesLooks = loaded->Series;
        Look = *loaded;
        Look.Series.clear();
        loaded->Series = seriesLooks;
    }
    Series = GraphSeriesOf(exporter, xColumn, fields, kind, loaded ? &*loaded : nullptr);
    for (const TGraphSeriesData& s : Series)
        Look.Series.push_back(s.Look);
    SaveTemplateBtn->setEnabled(!templateName_.isEmpty());
    Rebuild();
}

void TGraphForm::SetPointsPerPage(int points)
{
    givenPointsPerPage_ = std::max(0, points);
    pointsPerPage_ = givenPointsPerPage_;
    page_ = 0;
    NavigatorPanel->setVisible(pointsPerPage_ > 0);
    PagesCheck->setChecked(pointsPerPage_ > 0);
    PagesCheck->setProperty("tag", pointsPerPage_);
    Rebuild();
}

int TGraphForm::PageCount() const
{
    const int points = Series.empty() ? 0 : int(Series.front().Values.size());
    if (pointsPerPage_ <= 0 || points == 0)
        return 1;
    return (points + pointsPerPage_ - 1) / pointsPerPage_;
}

void TGraphForm::ShowPage(int page)
{
    page_ = std::clamp(page, 0, PageCount() - 1);
    Rebuild();
}

QString TGraphForm::PageText() const
{
    return TranslateMessage(QStringLiteral("M-GRAPHPAGE"), QStringLiteral("Page %1 of %2"))
        .arg(page_ + 1)
        .arg(PageCount());
}

void TGraphForm::placePageText()
{
    const QRectF area = Chart->plotArea();
    const QRectF text = pageText_->boundingRect();
    pageText_->setPos(area.right() - text.width(), Chart->size().height() - text.height() - 6);
}

qreal LegendContentHeight(QLegend* legend)
{
    // The entries' texts, laid out one below the other, are the legend's
    // content: the bottom of the lowest one is the height it needs.
    if (QGraphicsLayout* layout = legend->layout())
        layout->activate();
    qreal bottom = 0;
    QList<QGraphicsItem*> items = legend->childItems();
    while (!items.isEmpty()) {
        QGraphicsItem* item = items.takeFirst();
        items << item->childItems();
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            bottom = std::max(bottom, text->mapToItem(legend, text->boundingRect().bottomLeft()).y());
    }
    return bottom;
}

void TGraphForm::fitLegend()
{
    // The legend stands beside the chart in one column, and the chart
    // library cuts off what does not fit (a pie of many slices): the font
    // shrinks until the column fits, down to a size that can still be read.
    QLegend* legend = Chart->legend();
    if (fittingLegend_ || !legend->isVisible() || legendFontSize_ <= 0)
        return;
    fittingLegend_ = true;
    QFont font = legend->font();
    font.setPointSizeF(legendFontSize_);
    legend->setFont(font);
    const qreal room = legend->geometry().height();
    while (font.pointSizeF() > 6 && LegendContentHeight(legend) > room) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        legend->setFont(font);
    }
    fittingLegend_ = false;
}

void TGraphForm::updateNavigator()
{
    PageLabel->setText(PageText());
    pageText_->setText(PageText());
    pageText_->setVisible(pointsPerPage_ > 0);
    placePageText();
    FirstPageBtn->setEnabled(page_ > 0);
    PriorPageBtn->setEnabled(page_ > 0);
    NextPageBtn->setEnabled(page_ < PageCount() - 1);
    LastPageBtn->setEnabled(page_ < PageCount() - 1);
    View3DBtn->setChecked(Look.View3D);
    LegendBtn->setChecked(Look.Legend);
}

void TGraphForm::PagesCheckClick()
{
    if (givenPointsPerPage_ <= 0)
        return;
    pointsPerPage_ = PagesCheck->isChecked() ? givenPointsPerPage_ : 0;
    page_ = 0;
    Rebuild();
}

void TGraphForm::Rebuild()
{
    Chart->removeAllSeries();
    for (QAbstractAxis* axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
    Chart->setTitle(plainText(Look.Title));
    QFont titleFont = Chart->titleFont();
    titleFont.setPointSize(std::max(titleFont.pointSize(), 12));
    titleFont.setBold(true);
    Chart->setTitleFont(titleFont);
    Chart->legend()->setVisible(Look.Legend);
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Look.GradientStart.isValid() ? Look.GradientStart : QColor(Qt::lightGray));
    background.setColorAt(1, Look.GradientEnd.isValid() ? Look.GradientEnd : QColor(Qt::white));
    Chart->setBackgroundBrush(background);
    Chart->setDropShadowEnabled(Look.View3D);
    Chart->setPlotAreaBackgroundVisible(false);
    updateNavigator();
    if (Series.empty())
        return;

    const int points = int(Series.front().Values.size());
    const int first = pointsPerPage_ > 0 ? page_ * pointsPerPage_ : 0;
    const int last = pointsPerPage_ > 0 ? std::min(points, first + pointsPerPage_) : points;
    bool horizontal = false;
    for (const TGraphSeriesData& s : Series)
        if (s.Look.Kind != TGraphKind::Pie) {
            horizontal = IsHorizontalKind(s.Look.Kind);
            break;
        }
    // The points of the page in drawing order. A category axis cannot run
    // backwards in the chart library, so an inverted X axis of categories
    // draws the points in reverse instead.
    std::vector<int> order;
    for (int p = first; p < last; ++p)
        order.push_back(p);
    const bool reverseCategories = Look.InvertX && !horizontal;
    if (reverseCategories)
        std::reverse(order.begin(), order.end());
    QStringList pageLabels;
    for (int p : order)
        pageLabels << Series.front().Labels.value(p);
    QStringList labels = distinctLabels(pageLabels);
    for (QString& label : labels)
        label = plainText(label);

    QAbstractBarSeries* bars = nullptr;
    std::vector<QAbstractSeries*> onAxes;
    std::vector<QPieSeries*> pies;
    double low = 0;
    double high = 0;
    for (size_t i = 0; i < Series.size(); ++i) {
        const TGraphSeriesData& data = Series[i];
        const TGraphKind kind = inDirection(data.Look.Kind, horizontal);
        auto valueAt = [&](int p) { return size_t(p) < data.Values.size() ? data.Values[size_t(p)] : 0.0; };
        auto labelAt = [&](int p) { return data.Labels.value(p); };
        if (kind == TGraphKind::Pie) {
            auto* pie = new QPieSeries;
            pie->setName(plainText(data.Look.Title));
            for (int p : order) {
                // A slice cannot be negative; its size is what it shows.
                QPieSlice* slice = pie->append(plainText(labelAt(p)), std::fabs(valueAt(p)));
                // Without the legend the slices name themselves: nothing
                // else would tell which slice is which.
                slice->setLabelVisible(data.Look.Marks || !Look.Legend);
                slice->setColor(sliceColor(pie->count() - 1));
                slice->setBorderColor(Qt::white);
            }
            pies.push_back(pie);
            continue;
        }
        for (int p : order) {
            low = std::min(low, valueAt(p));
            high = std::max(high, valueAt(p));
        }
        if (kind == TGraphKind::Bar || kind == TGraphKind::HorizBar) {
            if (!bars) {
                bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                  : static_cast<QAbstractBarSeries*>(new QBarSeries);
                onAxes.push_back(bars);
            }
            auto* set = new QBarSet(plainText(data.Look.Title));
            for (int p : order)
                set->append(valueAt(p));
            if (data.Look.Color.isValid())
                set->setColor(data.Look.Color);
            bars->append(set);
            if (data.Look.Marks)
                bars->setLabelsVisible(true);
            continue;
        }
        auto point = [&](int at) {
            const double v = valueAt(order[size_t(at)]);
            return horizontal ? QPointF(v, at) : QPointF(at, v);
        };
        QXYSeries* xy = nullptr;
        if (kind == TGraphKind::Point) {
            auto* scatter = new QScatterSeries;
            scatter->setMarkerSize(9);
            xy = scatter;
        } else {
            xy = new QLineSeries;
        }
        for (int at = 0; at < int(order.size()); ++at)
            xy->append(point(at));
        xy->setName(plainText(data.Look.Title));
        xy->setPointLabelsVisible(data.Look.Marks);
        xy->setPointLabelsFormat(horizontal ? QStringLiteral("@xPoint") : QStringLiteral("@yPoint"));
        if (kind == TGraphKind::Area || kind == TGraphKind::HorizArea) {
            auto* lower = new QLineSeries;
            for (int at = 0; at < int(order.size()); ++at)
                lower->append(horizontal ? QPointF(0, at) : QPointF(at, 0));
            auto* area = new QAreaSeries(static_cast<QLineSeries*>(xy), lower);
            // The area draws its edges but does not own them.
            xy->setParent(area);
            lower->setParent(area);
            area->setName(plainText(data.Look.Title));
            area->setPointLabelsVisible(data.Look.Marks);
            if (data.Look.Color.isValid())
                area->setColor(data.Look.Color);
            onAxes.push_back(area);
        } else {
            if (data.Look.Color.isValid())
                xy->setColor(data.Look.Color);
            onAxes.push_back(xy);
        }
    }

    for (QAbstractSeries* s : onAxes)
        Chart->addSeries(s);
    for (size_t i = 0; i < pies.size(); ++i) {
        // Pies of several fields stand side by side.
        const double share = 1.0 / double(pies.size());
        pies[i]->setHorizontalPosition(share * (double(i) + 0.5));
        pies[i]->setPieSize(std::min(0.7, 0.95 * share));
        Chart->addSeries(pies[i]);
    }

    if (!onAxes.empty()) {
        auto* categories = new QBarCategoryAxis;
        // With many points a category's slot is narrower than its label:
        // the labels keep their texts, and those that would overlap the one
        // before are left out, where the chart library would cut every one
        // of them down to "...".
        categories->setTruncateLabels(false);
        categories->append(labels);
        auto* values = new QValueAxis;
        if (high == low)
            high = low + 1;
        values->setRange(low, high);
        values->applyNiceNumbers();
        values->setLabelFormat(QStringLiteral("%.10g"));
        Chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        Chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        for (QAbstractSeries* s : onAxes) {
            s->attachAxis(categories);
            s->attachAxis(values);
        }
        if (!labels.isEmpty())
            categories->setRange(labels.first(), labels.last());
        QAbstractAxis* bottom = horizontal ? static_cast<QAbstractAxis*>(values) : categories;
        if (horizontal)
            bottom->setReverse(Look.InvertX);
        // The turn makes room for long labels of the X column; the numbers
        // of a value axis at the bottom (horizontal kinds) read level.
        bottom->setLabelsAngle(Look.LabelsAngle && !horizontal ? -90 : 0);
    }

    if (Look.View3D) {
        // No depth in the chart library: shading stands in for it.
        if (bars)
            for (QBarSet* set : bars->barSets())
                set->setBrush(shadedBrush(set->color(), horizontal));
        for (QAbstractSeries* s : onAxes)
            if (auto* area = qobject_cast<QAreaSeries*>(s))
                area->setBrush(shadedBrush(area->color(), !horizontal));
        for (QPieSeries* pie : pies)
            for (QPieSlice* slice : pie->slices()) {
                QRadialGradient g(0.5, 0.5, 0.7);
                g.setCoordinateMode(QGradient::ObjectBoundingMode);
                g.setColorAt(0, slice->color().lighter(115));
                g.setColorAt(1, slice->color().darker(125));
                slice->setBrush(g);
            }
    }
    fitLegend();
}

void TGraphForm::SaveTemplateBtnClick()
{
    if (templateName_.isEmpty())
        return;
    try {
        TemplateFileName = GetUserFilePath(kTemplateFolder, templateName_ + QStringLiteral(".graph"), true);
    } catch (const Exception& e) {
        reportError(this, e.message());
        return;
    }
    QDir().mkpath(QFileInfo(TemplateFileName).absolutePath());
    QString error;
    if (!plat::tryWriteFileAtomically(TemplateFileName, WriteGraphTemplate(Look), &error))
        reportError(this, error);
}

void TGraphForm::ChartPopupMenuPopup()
{
    ThreeDMenuItem->setChecked(Look.View3D);
    LegendMenuItem->setChecked(Look.Legend);
}

void TGraphForm::ThreeDMenuItemClick()
{
    Look.View3D = !Look.View3D;
    Rebuild();
}

void TGraphForm::LegendMenuItemClick()
{
    Look.Legend = !Look.Legend;
    Rebuild();
}

void TGraphForm::CopyMenuItemClick() { QApplication::clipboard()->setImage(RenderImage()); }

void TGraphForm::PrintMenuItemClick()
{
    if (plat::isUnattended())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        reportError(this, QStringLiteral("The printer could not be opened"));
        return;
    }
    // Margins in percent of the page: 15 left and right, 18 top and bottom.
    const QRect page = painter.viewport();
    const QRect target(page.left() + page.width() * 15 / 100, page.top() + page.height() * 18 / 100,
                       page.width() * 70 / 100, page.height() * 64 / 100);
    ChartView->render(&painter, target);
    painter.end();
}

void TGraphForm::ConfigureMenuItemClick()
{
    if (plat::isUnattended())
        return;
    TGraphEditForm editor(Look, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    ApplyEditedLook(editor.EditedLook());
}

void TGraphForm::ApplyEditedLook(const TGraphLook& look)
{
    Look = look;
    for (size_t i = 0; i < Series.size() && i < Look.Series.size(); ++i)
        Series[i].Look = Look.Series[i];
    Rebuild();
}

QImage TGraphForm::RenderImage(const QSize& size) const
{
    if (size.isValid())
        ChartView->resize(size);
    QImage image(ChartView->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    Chart->resize(ChartView->size());
    Chart->layout()->activate();
    QCoreApplication::sendPostedEvents();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ChartView->scene()->render(&painter, QRectF(QPointF(0, 0), ChartView->size()),
                               QRectF(QPointF(0, 0), ChartView->size()));
    painter.end();
    return image;
}

// ---- entries ----------------------------------------------------------------

int& GraphXColumn()
{
    static int column = -1;
    return column;
}

std::optional<TGraphFields>& GraphYFields()
{
    static std::optional<TGraphFields> fields;
    return fields;
}

TGraphForm* CurrentGraphForm() { return currentForm(); }

QString GraphCaption(const QString& caption)
{
    QString text = TranslateMessage(QStringLiteral("WT-GRAPH"), QStringLiteral("Graph"));
    if (caption.isEmpty())
        return text;
    const qsizetype at = caption.indexOf(QStringLiteral(" - "));
    return at >= 0 ? text + caption.mid(at) : text + QStringLiteral(" - ") + caption;
}

int ShowChart(const TMemExporter& exporter, const QString& caption, const QString& title, int pointsPerPage,
              bool invertX, bool useTemplate, bool showLegend, bool view3D, const QString& kind, QWidget* parent)
{
    TGraphForm form(parent);
    currentForm() = &form;
    form.Look.Title = title.trimmed().isEmpty() ? QString() : title;
    form.Look.Legend = showLegend;
    form.Look.View3D = view3D;
    form.Look.InvertX = invertX;
    form.setWindowTitle(GraphCaption(caption));
    form.FillChart(exporter, GraphKindOf(kind), useTemplate);
    form.SetPointsPerPage(pointsPerPage);
    if (GraphFormRunner)
        GraphFormRunner(form);
    else
        defaultRun(form);
    form.FormClose();
    currentForm() = nullptr;
    return 1;
}

bool ShowChartWizard(const TMemExporter& exporter, const QString& caption, const QString& title, QWidget* parent)
{
    const QStringList columnNames = MemColumnNames(exporter);
    const QStringList kinds = MemColumnKinds(exporter);
    QStringList names;
    for (int i = 0; i < columnNames.size(); ++i)
        names << GraphColumnName(columnNames[i], i);
    const int defaultX = DefaultXColumn(kinds);
    const QString defaultXName = defaultX >= 0 ? names[defaultX] : QString();

    TGraphWizardForm wizard;
    wizard.TitleEdit->setText(title);
    wizard.SetFields(names, defaultXName, DefaultYFields(columnNames, kinds));
    if (RunGraphWizard(wizard) != plat::mrOk)
        return false;

    const QString xName = wizard.SelectedXName().isEmpty() ? defaultXName : wizard.SelectedXName();
    GraphXColumn() = xName.isEmpty() ? -1 : int(names.indexOf(xName));
    GraphYFields() = wizard.CheckedFields();
    ShowChart(exporter, caption, wizard.TitleEdit->text(), wizard.PointsEdit->value(), wizard.InvertXCheck->isChecked(),
              wizard.TemplateCheck->isChecked(), wizard.LegendCheck->isChecked(), wizard.View3DCheck->isChecked(),
              wizard.KindText(), parent);
    return true;
}

namespace {

// The program reaches the chart window through its table, whether the
// window is linked in or its library loaded.
const bool chartWindowsRegistered = (RegisterChartWindows({&ShowChart, &ShowChartWizard}), true);

} // namespace
