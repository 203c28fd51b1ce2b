/*
 * Lays out, draws and runs a colour chooser whose state is mainly a few cell numbers: hovered_,
 * selected_ and chosenComb_. UpdateLayout reads the button's texts and settings and fixes the
 * rectangles that hit testing and painting share, so it has to run before either. Events turn
 * points and keys into cell numbers through HitCell, HitComb and NextHover, and a finished choice
 * goes back to the button through choose. The comb's colours depend on intensity_, so buildComb
 * runs again after a change of layout or intensity.
 */
#include "ColorPopup.h"

#include "ColorPickerButton.h"
#include "Letters.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {

struct NamedColor {
    const char* name;
    int r, g, b;
};

// The index is the grid cell number, eight to a row, so moving an entry moves its cell. CellName
// shows these names as hints, so their spelling reaches the user.
const NamedColor kStandard[TColorPopup::StandardCount] = {
    {"Black", 0, 0, 0},           {"Brown", 153, 51, 0},          {"Olive Green", 51, 51, 0},
    {"Dark Green", 0, 51, 0},     {"Dark Teal", 0, 51, 102},      {"Dark blue", 0, 0, 128},
    {"Indigo", 51, 51, 153},      {"Gray-80%", 51, 51, 51},       {"Dark Red", 128, 0, 0},
    {"Orange", 255, 102, 0},      {"Dark Yellow", 128, 128, 0},   {"Green", 0, 128, 0},
    {"Teal", 0, 128, 128},        {"Blue", 0, 0, 255},            {"Blue-Gray", 102, 102, 153},
    {"Gray-50%", 128, 128, 128},  {"Red", 255, 0, 0},             {"Light Orange", 255, 153, 0},
    {"Lime", 153, 204, 0},        {"Sea Green", 51, 153, 102},    {"Aqua", 51, 204, 204},
    {"Light Blue", 51, 102, 255}, {"Violet", 128, 0, 128},        {"Grey-40%", 150, 150, 150},
    {"Pink", 255, 0, 255},        {"Gold", 255, 204, 0},          {"Yellow", 255, 255, 0},
    {"Bright Green", 0, 255, 0},  {"Turquoise", 0, 255, 255},     {"Sky Blue", 0, 204, 255},
    {"Plum", 153, 51, 102},       {"Gray-25%", 192, 192, 192},    {"Rose", 255, 153, 204},
    {"Tan", 255, 204, 153},       {"Light Yellow", 255, 255, 153}, {"Light Green", 204, 255, 204},
    {"Light Turquoise", 204, 255, 255}, {"Pale Blue", 153, 204, 255}, {"Lavender", 204, 153, 255},
    {"White", 255, 255, 255},
};

// Position n belongs to system colour n, because CellColor puts the same index into the low bits
// of clSystemColor. Cell 55 is therefore index 15, "button face".
const char* const kSystemNames[TColorPopup::SystemCount] = {
    "scroll bar", "background", "active caption", "inactive caption", "menu",
    "window", "window frame", "menu text", "window text", "caption text",
    "active border", "inactive border", "application workspace", "highlight", "highlight text",
    "button face", "button shadow", "gray text", "button text", "inactive caption text",
    "button highlight", "3D dark shadow", "3D light", "info text", "info background",
};

constexpr double kCos30 = 0.86602540378443864676;

// Red sits in the lowest byte, so orange (255, 102, 0) becomes 0x0066FF. Each channel has to be 0
// to 255 already; a larger one would spill into its neighbour.
TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// The accelerator letter of a caption ("&Default" gives 'D'), or 0.
QChar accelerator(const QString& text)
{
    // Stopping one short of the end keeps text[i + 1] in range, and a single "&" at the very end
    // marks nothing.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // A doubled ampersand stands for a literal one, so both characters are skipped: "R&&D
            // &More" gives 'M'.
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return text[i + 1].toUpper();
        }
    }
    return QChar();
}

void drawEdge(QPainter& p, const QRect& r, bool sunken, const QPalette& pal)
{
    qDrawShadePanel(&p, r, pal, sunken, 1);
}

} // namespace

// ---------------------------------------------------------------- TColorPopup

TColorPopup::TColorPopup(TColorPickerButton* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), owner_(owner)
{
    setObjectName(QStringLiteral("ColorPopup"));
    // Without tracking, move events would arrive only while a button is held, and the hover could
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A click outside closes the popup and goes no further, as when the
    // button holds the mouse while the popup is open.
    setAttribute(Qt::WA_NoMouseReplay);
    // This calls back into the owner, so its texts and settings have to be readable by the time it
    // constructs the popup.
    UpdateLayout();
}

TColor TColorPopup::CellColor(int cell)
{
    if (cell >= 0 && cell < StandardCount)
        return rgb(kStandard[cell].r, kStandard[cell].g, kStandard[cell].b);
    if (cell >= StandardCount && cell < StandardCount + SystemCount)
        return clSystemColor | (cell - StandardCount);
    // The negative numbers NoCell, CustomCell and DefaultCell end up here too, as they have no
    // fixed colour.
    return clNone;
}

QString TColorPopup::CellName(int cell)
{
    if (cell >= 0 && cell < StandardCount)
        return QString::fromLatin1(kStandard[cell].name);
    if (cell >= StandardCount && cell < StandardCount + SystemCount)
        return QStringLiteral("system color: ") + QString::fromLatin1(kSystemNames[cell - StandardCount]);
    return QString();
}

int TColorPopup::GridCount() const { return systemShown_ ? StandardCount + SystemCount : StandardCount; }

// Works from top to bottom: default cell, standard grid, system grid, custom cell, comb area. The
// parts that are switched off take no room. The comb rectangles are worked out even while the comb
// is folded away, so showComb only has to resize the window.
void TColorPopup::UpdateLayout()
{
    const int e = edge();
    spacing_ = owner_->PopupSpacing();
    systemShown_ = owner_->ShowSystemColors();
    const QString defaultText = plat::withoutMnemonics(owner_->DefaultText());
    const QString customText = plat::withoutMnemonics(owner_->CustomText());

    int textWidth = 0;
    int textHeight = 0;
    // One height serves both text cells. The mnemonic marks were stripped above because a marked
    // letter is drawn without its ampersand, which would otherwise be measured too.
    if (!defaultText.isEmpty() || !customText.isEmpty()) {
        const QFontMetrics fm(QApplication::font());
        textWidth = std::max(fm.horizontalAdvance(defaultText), fm.horizontalAdvance(customText)) + 2 * e;
        textHeight = fm.height() + 4 * e + 2;
    }

    width_ = 2 * e + Columns * CellSize + 2 * spacing_;
    int height = 5 * CellSize + 4 * e;
    // 8 * 18 * 7 / 16 gives a radius of 63, and 63 / 6 + 0.5 gives a cell size of 11. Multiplying
    // first means the integer division loses nothing here.
    radius_ = Columns * CellSize * 7 / 16;
    combCellSize_ = int(std::lround(radius_ / 6.0 + 0.5));

    int top = 2 * e;
    defaultRect_ = QRect();
    if (!defaultText.isEmpty()) {
        width_ = std::max(width_, textWidth + 2 * spacing_ + 2 * e);
        defaultRect_ = QRect(e + spacing_, top, width_ - 2 * spacing_ - 2 * e, textHeight);
        top += textHeight;
        height += textHeight;
    }
    gridTop_ = top;
    int gridBottom = gridTop_ + 5 * CellSize;
    // The 25 system cells fill three rows and leave one cell over, hence four rows. The gap of 3 *
    // e above them has to match the one in CellRect and HitCell.
    if (systemShown_) {
        height += 4 * CellSize + 2 * e;
        gridBottom += 3 * e + 4 * CellSize;
    }
    customRect_ = QRect();
    // Here height is that of the folded window and below is where the comb area starts. A custom
    // cell whose last pixel row is 121 gives a height of 126 and a comb area starting at 124.
    int below = height;
    if (!customText.isEmpty()) {
        customRect_ = QRect(e + spacing_, gridBottom + e, width_ - 2 * spacing_ - 2 * e, textHeight);
        height = customRect_.bottom() + 1 + 2 * e;
        below = customRect_.bottom() + 1 + e;
    }
    baseHeight_ = height;

    const int c = combCellSize_;
    combRect_ = QRect(e + spacing_, below, 2 * radius_, 2 * radius_);
    // Leaves room for the small cells, which overlap at half-cell steps, and the large cell at
    // each end. With a cell size of 11 the strip is 81 + 66 = 147 pixels wide.
    const int greyRight = combRect_.left() + int(std::lround(kCos30 * 17 * c / 2.0)) + 6 * c;
    // The strip starts four pixel rows inside the comb area, so a point can lie in both
    // rectangles; mousePressEvent sorts that out. A QRect made from two points includes both,
    // which is why the right edge is greyRight - 1.
    greyRect_ = QRect(QPoint(combRect_.left(), combRect_.bottom() + 1 - 4),
                      QPoint(greyRight - 1, combRect_.bottom() + 2 * c));
    sliderRect_ = QRect(combRect_.right() + 1 + e, combRect_.top() + c, 20, 2 * radius_ - 2 * c);
    // The slider can reach further right than the grid. With a spacing of 0 the grid needs 148
    // pixels, while comb and slider need 152.
    width_ = std::max(width_, sliderRect_.right() + 1 + e);

    buildComb();
    // When the custom text has been removed, the comb and a selection of the custom cell have to
    // go with it, or the window would keep room for a comb that cannot be reached.
    if (customRect_.isNull()) {
        combShown_ = false;
        if (selected_ == CustomCell)
            selected_ = NoCell;
    }
    // Likewise a selected system cell, say 50, is dropped once the grid has shrunk to 40 cells.
    if (selected_ >= GridCount() || (selected_ == DefaultCell && defaultRect_.isNull()))
        selected_ = NoCell;
    // PopupSize reads combShown_, width_ and baseHeight_, so the resize has to wait until all
    // three are settled.
    resize(PopupSize());
    update();
}

QSize TColorPopup::PopupSize() const
{
    if (combShown_)
        return QSize(width_, greyRect_.bottom() + 1 + 2 * edge());
    return QSize(width_, baseHeight_);
}

QRect TColorPopup::CellRect(int cell) const
{
    if (cell == DefaultCell)
        return defaultRect_;
    if (cell == CustomCell)
        return customRect_;
    if (cell < 0 || cell >= GridCount())
        return QRect();
    const int left = (cell % Columns) * CellSize + edge() + spacing_;
    int top = (cell / Columns) * CellSize + gridTop_;
    // Cells from 40 on sit below the gap between the grids. Cell 42 is row 5, column 2, so its top
    // is gridTop_ + 90 + 6.
    if (cell >= StandardCount)
        top += 3 * edge();
    return QRect(left, top, CellSize, CellSize);
}

QRect TColorPopup::CustomPreviewRect() const
{
    if (customRect_.isNull())
        return QRect();
    // Taking 3 pixels off each side of an 18 pixel cell leaves a 12 pixel square at the right end
    // of the custom cell.
    const int inset = edge() + 1;
    QRect r(customRect_.right() + 1 - CellSize, customRect_.center().y() - CellSize / 2 + 1, CellSize, CellSize);
    return r.adjusted(inset, inset, -inset, -inset);
}

int TColorPopup::HitCell(const QPoint& p) const
{
    if (!defaultRect_.isNull() && defaultRect_.contains(p))
        return DefaultCell;
    if (!customRect_.isNull() && customRect_.contains(p))
        return CustomCell;
    // Negative offsets have to be turned away before dividing: integer division truncates toward
    // zero, so -5 / 18 would count as column 0.
    const int x = p.x() - edge() - spacing_;
    if (x < 0 || x >= Columns * CellSize)
        return NoCell;
    int row;
    const int y = p.y() - gridTop_;
    if (y >= 0 && y < 5 * CellSize) {
        row = y / CellSize;
    } else if (systemShown_ && y >= 5 * CellSize + 3 * edge() && y < 9 * CellSize + 3 * edge()) {
        // Undoes the offset that CellRect adds. A y of 100 below gridTop_ gives 5 + (100 - 90 - 6)
        // / 18, which is row 5, while 90 to 95 fall into the gap and hit nothing.
        row = 5 + (y - 5 * CellSize - 3 * edge()) / CellSize;
    } else {
        return NoCell;
    }
    const int cell = row * Columns + x / CellSize;
    // The last system row holds only cell 64, so the seven places to its right compute 65 to 71
    // and count as empty.
    return cell < GridCount() ? cell : NoCell;
}

void TColorPopup::buildComb()
{
    // The centre runs from black at intensity 0 to white at 1. Each cell is blended from it toward
    // the corner colours, so the outermost ring, where f is 1, keeps its colours at any intensity.
    const double centre = 255.0 * intensity_;
    struct Corner {
        double angle;
        double r, g, b;
    };
    // Bottom first, then counter-clockwise with y pointing down.
    const Corner corners[6] = {
        {90, 255, 0, 255}, {30, 255, 0, 0},  {-30, 255, 255, 0},
        {-90, 0, 255, 0},  {-150, 0, 255, 255}, {-210, 0, 0, 255},
    };
    // With a radius of 63 the corner cells lie about 54.6 pixels from the centre, which puts the
    // six rings about 9.1 pixels apart.
    const double dist = kCos30 * radius_;
    auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };

    // The cells are always rebuilt in the same order, so chosenComb_ still names the same place
    // afterwards and only the colour there may change.
    comb_.clear();
    comb_.push_back({QPoint(radius_, radius_), rgb(channel(centre), channel(centre), channel(centre))});
    constexpr int levels = 7;
    for (int i = 0; i < 6; ++i) {
        const Corner& a = corners[i];
        const Corner& b = corners[(i + 1) % 6];
        const double ax = std::cos(a.angle * M_PI / 180) * dist, ay = std::sin(a.angle * M_PI / 180) * dist;
        const double bx = std::cos(b.angle * M_PI / 180) * dist, by = std::sin(b.angle * M_PI / 180) * dist;
        for (int j = 1; j < levels; ++j) {
            const double f = double(j) / (levels - 1);
            const double x1 = ax * f, y1 = ay * f, x2 = bx * f, y2 = by * f;
            const double r1 = centre + (a.r - centre) * f, g1 = centre + (a.g - centre) * f, b1 = centre + (a.b - centre) * f;
            const double r2 = centre + (b.r - centre) * f, g2 = centre + (b.g - centre) * f, b2 = centre + (b.b - centre) * f;
            // Stops short of corner b, because the next sector starts with that cell. Ring j thus
            // adds j cells per sector, and 1 + 6 * (1 + 2 + 3 + 4 + 5 + 6) gives the 127 of
            // CombCount.
            for (int k = 0; k < j; ++k) {
                const double t = double(k) / j;
                const QPoint pt(int(std::lround(x1 + (x2 - x1) * t)) + radius_, int(std::lround(y1 + (y2 - y1) * t)) + radius_);
                comb_.push_back({pt, rgb(channel(r1 + (r2 - r1) * t), channel(g1 + (g2 - g1) * t), channel(b1 + (b2 - b1) * t))});
            }
        }
    }

    const int c = combCellSize_;
    const int a = int(std::lround(c * kCos30 / 2));
    grey_.clear();
    grey_.push_back({QPoint(c, c), clWhite});
    // The 15 small greys zigzag between two rows, falling from 225 at j = 1 to 15 at j = 15. For a
    // cell size of 11 the steps are 5 pixels wide and the rows lie at y 6 and 14.
    for (int j = 1; j < GreyCount - 1; ++j) {
        int y = (c / 4) * 3;
        if (j % 2 == 0)
            y += int(std::lround((0.5 + 1) * c / 2));
        const int level = (16 - j) * 15;
        grey_.push_back({QPoint(a * (j - 1) + 3 * c, y), rgb(level, level, level)});
    }
    grey_.push_back({QPoint(16 * a + 3 * c + c, c), clBlack});
}

QPoint TColorPopup::CombPoint(int combCell) const
{
    // Numbers start at 1 on both sides of zero so that 0 can mean no cell; hence the shift by one
    // when indexing.
    if (combCell > 0 && combCell <= int(comb_.size()))
        return comb_[combCell - 1].point + combRect_.topLeft();
    if (combCell < 0 && -combCell <= int(grey_.size()))
        return grey_[-combCell - 1].point + greyRect_.topLeft();
    return QPoint();
}

TColor TColorPopup::CombColor(int combCell) const
{
    if (combCell > 0 && combCell <= int(comb_.size()))
        return comb_[combCell - 1].color;
    if (combCell < 0 && -combCell <= int(grey_.size()))
        return grey_[-combCell - 1].color;
    return clNone;
}

int TColorPopup::HitComb(const QPoint& p) const
{
    if (!combShown_)
        return 0;
    // Cells are tested as circles, not as the hexagons that are drawn. At a size of 11 the circles
    // have a radius of 5.5 with centres about 9.1 apart, so neighbours overlap slightly and the
    // lower number wins.
    const double half = combCellSize_ / 2.0;
    auto within = [&](const QPoint& centre, double radius) {
        const QPoint d = p - centre;
        return double(d.x()) * d.x() + double(d.y()) * d.y() <= radius * radius;
    };
    for (int k = 0; k < int(comb_.size()); ++k)
        if (within(comb_[k].point + combRect_.topLeft(), half))
            return k + 1;
    for (int j = 0; j < int(grey_.size()); ++j) {
        // The white and black end cells are drawn at twice the radius of the others, and the hit
        // area has to follow.
        const bool large = j == 0 || j == GreyCount - 1;
        if (within(grey_[j].point + greyRect_.topLeft(), large ? combCellSize_ : half))
            return -(j + 1);
    }
    return 0;
}

void TColorPopup::SetHovered(int cell)
{
    // Mouse moves arrive in quick succession, so a repaint is requested only when the cell really
    // changes.
    if (hovered_ != cell) {
        hovered_ = cell;
        update();
    }
}

void TColorPopup::SetSelected(int cell)
{
    if (cell == CustomCell && customRect_.isNull())
        cell = NoCell;
    selected_ = cell;
    // The comb is open exactly while the custom cell is selected, so selecting another cell folds
    // it away and shrinks the window.
    showComb(cell == CustomCell);
    update();
}

void TColorPopup::SetChosenComb(int combCell)
{
    chosenComb_ = combCell;
    update();
}

void TColorPopup::SetIntensity(double intensity)
{
    // A drag may run past either end of the slider; clamping holds it at 0 or 1. chosenComb_ is
    // kept, so the preview takes on the new colour of the same cell.
    intensity_ = std::clamp(intensity, 0.0, 1.0);
    buildComb();
    update();
}

void TColorPopup::showComb(bool on)
{
    on = on && !customRect_.isNull();
    if (combShown_ == on)
        return;
    combShown_ = on;
    resize(PopupSize());
}

void TColorPopup::SelectColor(TColor color)
{
    // Cleared first, because the searches below run only while it is 0 and an old choice must not
    // survive into a new colour.
    chosenComb_ = 0;
    hovered_ = NoCell;
    int cell = NoCell;
    if (color == clNone) {
        cell = NoCell;
    } else if (color == clDefault) {
        cell = defaultRect_.isNull() ? NoCell : DefaultCell;
    } else if (systemShown_ && (color & TColor(0xFF000000u)) == clSystemColor && (color & 0xFFFFFF) < SystemCount) {
        // A system colour goes to its own cell even when an earlier cell currently shows the same
        // value. With the system cells hidden it is compared by value below instead.
        cell = StandardCount + (color & 0xFFFFFF);
    } else {
        const TColor value = ColorToRGB(color);
        for (int i = 0; i < GridCount() && cell == NoCell; ++i)
            if (ColorToRGB(CellColor(i)) == value)
                cell = i;
        // The comb is tried only when no grid cell matches, greys before colours. A grey of 225
        // that is not in the grid gives chosenComb_ -2. Comb colours are matched as they stand at
        // the current intensity.
        if (cell == NoCell && !customRect_.isNull()) {
            for (int j = 0; j < int(grey_.size()) && chosenComb_ == 0; ++j)
                if (grey_[j].color == value)
                    chosenComb_ = -(j + 1);
            for (int k = 0; k < int(comb_.size()) && chosenComb_ == 0; ++k)
                if (comb_[k].color == value)
                    chosenComb_ = k + 1;
            if (chosenComb_ != 0)
                cell = CustomCell;
        }
    }
    SetSelected(cell);
}

int TColorPopup::NextHover(int key) const
{
    const int count = GridCount();
    const int last = count - 1;
    const bool hasCustom = !customRect_.isNull();
    const bool hasDefault = !defaultRect_.isNull();
    const int h = hovered_;
    // The keys walk a ring: grid, custom cell, default cell, then the grid again, with absent
    // cells left out. When nothing is hovered, Right and Down start at cell 0, Left and Up at the
    // last cell.
    switch (key) {
    case Qt::Key_Right:
        if (h >= 0 && h < last)
            return h + 1;
        if (h == last)
            return hasCustom ? CustomCell : hasDefault ? DefaultCell : 0;
        if (h == CustomCell)
            return hasDefault ? DefaultCell : 0;
        return 0;
    case Qt::Key_Left:
        if (h > 0)
            return h - 1;
        if (h == 0)
            return hasDefault ? DefaultCell : hasCustom ? CustomCell : last;
        if (h == DefaultCell)
            return hasCustom ? CustomCell : last;
        return last;
    case Qt::Key_Up:
        if (h >= Columns)
            return h - Columns;
        if (h >= 0)
            return hasDefault ? DefaultCell : hasCustom ? CustomCell : last;
        if (h == DefaultCell)
            return hasCustom ? CustomCell : last;
        return last;
    case Qt::Key_Down:
        // Down leaves the grid when no cell lies directly below. With 65 cells, 56 leads to 64,
        // but 57 goes on to the custom cell, or past it if there is none.
        if (h >= 0 && h + Columns < count)
            return h + Columns;
        if (h >= 0)
            return hasCustom ? CustomCell : hasDefault ? DefaultCell : 0;
        if (h == CustomCell)
            return hasDefault ? DefaultCell : 0;
        return 0;
    default:
        return h;
    }
}

QString TColorPopup::HintAt(const QPoint& p) const
{
    QString hint;
    const int cell = HitCell(p);
    if (cell >= 0)
        return CellName(cell);
    if (cell == DefaultCell || cell == CustomCell) {
        // The handler fills in hint by reference; if it leaves it empty, the button's own tooltip
        // is used.
        if (owner_->OnHint)
            owner_->OnHint(owner_, cell, hint);
        return hint.isEmpty() ? owner_->toolTip() : hint;
    }
    if (combShown_ && sliderRect_.contains(p))
        return QStringLiteral("Intensity: %1%").arg(int(std::lround(intensity_ * 100)));
    if (const int k = HitComb(p)) {
        const TColor c = CombColor(k);
        return QStringLiteral("red: %1, green: %2, blue: %3").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
    }
    if (owner_->OnHint)
        owner_->OnHint(owner_, NoCell, hint);
    return hint;
}

void TColorPopup::choose(int cell) { owner_->popupChose(cell); }

void TColorPopup::track(const QPoint& p)
{
    switch (tracking_) {
    case Tracking::Comb:
    case Tracking::Grey: {
        const int k = HitComb(p);
        // A drag stays in the area where it began: from the comb only positive numbers count, from
        // the strip only negative ones. Between cells the last choice stands.
        if ((tracking_ == Tracking::Comb && k > 0) || (tracking_ == Tracking::Grey && k < 0))
            SetChosenComb(k);
        break;
    }
    case Tracking::Slider: {
        const double h = sliderRect_.height();
        // The top of the slider is full intensity. On a height of 104, a point 26 pixels down
        // gives 0.75.
        SetIntensity(1.0 - (p.y() - sliderRect_.top()) / h);
        break;
    }
    case Tracking::None:
        break;
    }
}

void TColorPopup::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    tracking_ = Tracking::None;
    // Decides which area owns the drag until release. In the rows where comb and strip overlap,
    // the cell under the pointer settles it. A press on an empty corner of the comb still starts a
    // drag, which picks a cell once the pointer reaches one.
    if (combShown_) {
        if (sliderRect_.contains(p))
            tracking_ = Tracking::Slider;
        else if (combRect_.contains(p) && HitComb(p) > 0)
            tracking_ = Tracking::Comb;
        else if (greyRect_.contains(p) || combRect_.contains(p))
            tracking_ = HitComb(p) < 0 ? Tracking::Grey : combRect_.contains(p) ? Tracking::Comb : Tracking::Grey;
    }
    track(p);
}

void TColorPopup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (tracking_ != Tracking::None) {
        track(p);
        return;
    }
    SetHovered(HitCell(p));
}

void TColorPopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const Tracking was = tracking_;
    tracking_ = Tracking::None;
    // Releasing confirms the chosen cell wherever the pointer is by then, even outside the comb.
    // The slider only adjusts the colours, so letting go of it chooses nothing.
    if (was == Tracking::Comb || was == Tracking::Grey) {
        if (chosenComb_ != 0)
            choose(CustomCell);
        return;
    }
    if (was == Tracking::Slider)
        return;
    const int cell = HitCell(p);
    // A click on the custom cell opens the comb and is not yet a choice; that follows from the
    // comb or the strip.
    if (cell == CustomCell) {
        SetSelected(CustomCell);
    } else if (cell >= 0 || cell == DefaultCell) {
        choose(cell);
    }
}

void TColorPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::AltModifier) {
        const QString text = event->text().toUpper();
        QChar letter = text.isEmpty() ? QChar() : text[0];
        // The event may carry no text while Alt is held. Qt's codes for A to Z equal the capital
        // letters, so the key can stand in for it.
        if (letter.isNull() && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            letter = QChar(event->key());
        if (!letter.isNull()) {
            if (!defaultRect_.isNull() && accelerator(owner_->DefaultText()) == letter) {
                choose(DefaultCell);
                return;
            }
            if (!customRect_.isNull() && accelerator(owner_->CustomText()) == letter) {
                SetSelected(CustomCell);
                return;
            }
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Passes on whatever is hovered, including NoCell when no arrow key or mouse move has set
        // a cell.
        choose(hovered_);
        return;
    case Qt::Key_Escape:
        owner_->SetDroppedDown(false);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        SetHovered(NextHover(event->key()));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TColorPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A popup hidden in the middle of a drag may get no release event, and the next opening must
    // not start out tracking.
    tracking_ = Tracking::None;
    owner_->popupHidden();
}

bool TColorPopup::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!owner_->ShowHint()) {
            QToolTip::hideText();
            return true;
        }
        const QString hint = HintAt(help->pos());
        // Colour values and the intensity stay up for five seconds; -1 leaves the time to Qt.
        const bool lasting = (combShown_ && sliderRect_.contains(help->pos())) || HitComb(help->pos()) != 0;
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this, QRect(), lasting ? 5000 : -1);
        return true;
    }
    return QWidget::event(event);
}

void TColorPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    const int e = edge();
    p.fillRect(rect(), pal.color(QPalette::Button));
    qDrawShadePanel(&p, rect(), pal, false, 1);

    auto cellBackground = [&](int cell, const QRect& r) {
        // Selection wins over hover for the edge, which is then sunken, but a selected cell gets
        // the highlight fill only while it is not hovered.
        const bool selected = cell == selected_;
        const bool hovered = cell == hovered_;
        p.fillRect(r, selected && !hovered ? TColorToQColor(clBtnHighlight) : pal.color(QPalette::Button));
        if (selected)
            drawEdge(p, r, true, pal);
        else if (hovered)
            drawEdge(p, r, false, pal);
    };

    for (int cell = 0; cell < GridCount(); ++cell) {
        const QRect r = CellRect(cell);
        cellBackground(cell, r);
        const QRect inner = r.adjusted(e + 1, e + 1, -(e + 1), -(e + 1));
        p.fillRect(inner, TColorToQColor(CellColor(cell)));
        p.setPen(TColorToQColor(clBtnShadow));
        // With a one pixel pen, drawRect paints one pixel beyond the given width and height, so
        // the rectangle is shrunk to keep the frame inside the fill.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
    if (systemShown_) {
        // Falls inside the gap of 3 * e that the layout leaves between the two grids.
        const int y = gridTop_ + 5 * CellSize + e;
        qDrawShadeLine(&p, e + spacing_, y, width_ - spacing_ - e, y, pal, true, 1, 0);
    }
    p.setPen(pal.color(QPalette::ButtonText));
    if (!defaultRect_.isNull()) {
        cellBackground(DefaultCell, defaultRect_);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(defaultRect_, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, owner_->DefaultText());
    }
    if (!customRect_.isNull()) {
        const int y = customRect_.top() - e / 2 - 1;
        qDrawShadeLine(&p, e + spacing_, y, width_ - spacing_ - e, y, pal, true, 1, 0);
        cellBackground(CustomCell, customRect_);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(customRect_, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, owner_->CustomText());
        const QRect preview = CustomPreviewRect();
        // Without a chosen comb cell the preview is just an empty frame.
        if (chosenComb_ != 0)
            p.fillRect(preview, TColorToQColor(CombColor(chosenComb_)));
        p.setPen(TColorToQColor(clBtnShadow));
        p.drawRect(preview.adjusted(0, 0, -1, -1));
    }
    if (!combShown_)
        return;

    auto hexagon = [](const QPoint& centre, double radius) {
        QPolygon poly;
        for (int i = 0; i < 6; ++i) {
            // Starting at 30 degrees puts corners at the top and bottom and upright sides at left
            // and right, so cells in a row meet along their sides.
            const double a = (30 + 60 * i) * M_PI / 180;
            poly << QPoint(centre.x() + int(std::lround(std::cos(a) * radius)), centre.y() + int(std::lround(std::sin(a) * radius)));
        }
        return poly;
    };
    p.setPen(Qt::NoPen);
    for (int k = 1; k <= int(comb_.size()); ++k) {
        p.setBrush(TColorToQColor(CombColor(k)));
        p.drawPolygon(hexagon(CombPoint(k), combCellSize_ / 2.0));
    }
    for (int j = 0; j < int(grey_.size()); ++j) {
        const bool large = j == 0 || j == GreyCount - 1;
        p.setBrush(TColorToQColor(grey_[j].color));
        p.drawPolygon(hexagon(CombPoint(-(j + 1)), large ? combCellSize_ : combCellSize_ / 2.0));
    }
    p.setBrush(Qt::NoBrush);

    const int h = sliderRect_.height();
    for (int y = 0; y < h; ++y) {
        // Runs from 255 at the top to nearly black at the bottom, matching the direction in which
        // track reads the slider.
        const int level = int(std::lround((h - y) * 255.0 / h));
        p.setPen(QColor(level, level, level));
        p.drawLine(sliderRect_.left(), sliderRect_.top() + y, sliderRect_.left() + 9, sliderRect_.top() + y);
    }
    // The inverse of the formula in track: an intensity of 0.25 on a height of 104 puts the arrow
    // 78 pixels down.
    const int ty = sliderRect_.top() + int(std::lround((1 - intensity_) * h));
    const int tx = sliderRect_.left() + 11;
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(tx, ty), QPoint(tx + 6, ty - 4), QPoint(tx + 6, ty + 4)}));
    p.setBrush(Qt::NoBrush);

    p.setPen(Qt::red);
    p.drawRect(combRect_.adjusted(0, 0, -1, -1));
    p.drawRect(greyRect_.adjusted(0, 0, -1, -1));
    p.drawRect(sliderRect_.adjusted(0, 0, -1, -1));

    if (chosenComb_ != 0) {
        const bool large = chosenComb_ == -1 || chosenComb_ == -GreyCount;
        // XOR with white inverts the pixels underneath, so the outline takes its colour from the
        // cell it marks. It is drawn last, over the finished cells.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 2));
        p.drawPolygon(hexagon(CombPoint(chosenComb_), large ? combCellSize_ : combCellSize_ / 2.0));
    }
}
