#include "ColorPickerButton.h"

#include "Letters.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {

struct NamedColor {
    const char* name;
    int r, g, b;
};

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

const char* const kSystemNames[TColorPopup::SystemCount] = {
    "scroll bar", "background", "active caption", "inactive caption", "menu",
    "window", "window frame", "menu text", "window text", "caption text",
    "active border", "inactive border", "application workspace", "highlight", "highlight text",
    "button face", "button shadow", "gray text", "button text", "inactive caption text",
    "button highlight", "3D dark shadow", "3D light", "info text", "info background",
};

constexpr double kCos30 = 0.86602540378443864676;

TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

QColor qcolor(TColor c) { return TColorToQColor(ColorToRGB(c)); }

// The accelerator letter of a caption ("&Default" gives 'D'), or 0.
QChar accelerator(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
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

// Custom colours of the colour dialog, kept for the life of the process.
QList<QColor>& dialogCustomColors()
{
    static QList<QColor> colors;
    return colors;
}

std::optional<TColor> askWithDialog(QWidget* parent, TColor initial)
{
    QColorDialog dialog(qcolor(initial), parent);
    const QList<QColor>& kept = dialogCustomColors();
    for (int i = 0; i < kept.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, kept[i]);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QList<QColor> now;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        now.append(QColorDialog::customColor(i));
    dialogCustomColors() = now;
    if (!accepted)
        return std::nullopt;
    return QColorToTColor(dialog.selectedColor());
}

} // namespace

// ---------------------------------------------------------------- TColorPopup

TColorPopup::TColorPopup(TColorPickerButton* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), owner_(owner)
{
    setObjectName(QStringLiteral("ColorPopup"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A click outside closes the popup and goes no further, as when the
    // button holds the mouse while the popup is open.
    setAttribute(Qt::WA_NoMouseReplay);
    UpdateLayout();
}

TColor TColorPopup::CellColor(int cell)
{
    if (cell >= 0 && cell < StandardCount)
        return rgb(kStandard[cell].r, kStandard[cell].g, kStandard[cell].b);
    if (cell >= StandardCount && cell < StandardCount + SystemCount)
        return clSystemColor | (cell - StandardCount);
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

void TColorPopup::UpdateLayout()
{
    const int e = edge();
    spacing_ = owner_->PopupSpacing();
    systemShown_ = owner_->ShowSystemColors();
    const QString defaultText = plat::withoutMnemonics(owner_->DefaultText());
    const QString customText = plat::withoutMnemonics(owner_->CustomText());

    int textWidth = 0;
    int textHeight = 0;
    if (!defaultText.isEmpty() || !customText.isEmpty()) {
        const QFontMetrics fm(QApplication::font());
        textWidth = std::max(fm.horizontalAdvance(defaultText), fm.horizontalAdvance(customText)) + 2 * e;
        textHeight = fm.height() + 4 * e + 2;
    }

    width_ = 2 * e + Columns * CellSize + 2 * spacing_;
    int height = 5 * CellSize + 4 * e;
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
    if (systemShown_) {
        height += 4 * CellSize + 2 * e;
        gridBottom += 3 * e + 4 * CellSize;
    }
    customRect_ = QRect();
    int below = height;
    if (!customText.isEmpty()) {
        customRect_ = QRect(e + spacing_, gridBottom + e, width_ - 2 * spacing_ - 2 * e, textHeight);
        height = customRect_.bottom() + 1 + 2 * e;
        below = customRect_.bottom() + 1 + e;
    }
    baseHeight_ = height;

    const int c = combCellSize_;
    combRect_ = QRect(e + spacing_, below, 2 * radius_, 2 * radius_);
    const int greyRight = combRect_.left() + int(std::lround(kCos30 * 17 * c / 2.0)) + 6 * c;
    greyRect_ = QRect(QPoint(combRect_.left(), combRect_.bottom() + 1 - 4),
                      QPoint(greyRight - 1, combRect_.bottom() + 2 * c));
    sliderRect_ = QRect(combRect_.right() + 1 + e, combRect_.top() + c, 20, 2 * radius_ - 2 * c);
    width_ = std::max(width_, sliderRect_.right() + 1 + e);

    buildComb();
    if (customRect_.isNull()) {
        combShown_ = false;
        if (selected_ == CustomCell)
            selected_ = NoCell;
    }
    if (selected_ >= GridCount() || (selected_ == DefaultCell && defaultRect_.isNull()))
        selected_ = NoCell;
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
    if (cell >= StandardCount)
        top += 3 * edge();
    return QRect(left, top, CellSize, CellSize);
}

QRect TColorPopup::CustomPreviewRect() const
{
    if (customRect_.isNull())
        return QRect();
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
    const int x = p.x() - edge() - spacing_;
    if (x < 0 || x >= Columns * CellSize)
        return NoCell;
    int row;
    const int y = p.y() - gridTop_;
    if (y >= 0 && y < 5 * CellSize) {
        row = y / CellSize;
    } else if (systemShown_ && y >= 5 * CellSize + 3 * edge() && y < 9 * CellSize + 3 * edge()) {
        row = 5 + (y - 5 * CellSize - 3 * edge()) / CellSize;
    } else {
        return NoCell;
    }
    const int cell = row * Columns + x / CellSize;
    return cell < GridCount() ? cell : NoCell;
}

void TColorPopup::buildComb()
{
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
    const double dist = kCos30 * radius_;
    auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };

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
    const double half = combCellSize_ / 2.0;
    auto within = [&](const QPoint& centre, double radius) {
        const QPoint d = p - centre;
        return double(d.x()) * d.x() + double(d.y()) * d.y() <= radius * radius;
    };
    for (int k = 0; k < int(comb_.size()); ++k)
        if (within(comb_[k].point + combRect_.topLeft(), half))
            return k + 1;
    for (int j = 0; j < int(grey_.size()); ++j) {
        const bool large = j == 0 || j == GreyCount - 1;
        if (within(grey_[j].point + greyRect_.topLeft(), large ? combCellSize_ : half))
            return -(j + 1);
    }
    return 0;
}

void TColorPopup::SetHovered(int cell)
{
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
    chosenComb_ = 0;
    hovered_ = NoCell;
    int cell = NoCell;
    if (color == clNone) {
        cell = NoCell;
    } else if (color == clDefault) {
        cell = defaultRect_.isNull() ? NoCell : DefaultCell;
    } else if (systemShown_ && (color & TColor(0xFF000000u)) == clSystemColor && (color & 0xFFFFFF) < SystemCount) {
        cell = StandardCount + (color & 0xFFFFFF);
    } else {
        const TColor value = ColorToRGB(color);
        for (int i = 0; i < GridCount() && cell == NoCell; ++i)
            if (ColorToRGB(CellColor(i)) == value)
                cell = i;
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
        if ((tracking_ == Tracking::Comb && k > 0) || (tracking_ == Tracking::Grey && k < 0))
            SetChosenComb(k);
        break;
    }
    case Tracking::Slider: {
        const double h = sliderRect_.height();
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
    if (was == Tracking::Comb || was == Tracking::Grey) {
        if (chosenComb_ != 0)
            choose(CustomCell);
        return;
    }
    if (was == Tracking::Slider)
        return;
    const int cell = HitCell(p);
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
        const bool selected = cell == selected_;
        const bool hovered = cell == hovered_;
        p.fillRect(r, selected && !hovered ? qcolor(clBtnHighlight) : pal.color(QPalette::Button));
        if (selected)
            drawEdge(p, r, true, pal);
        else if (hovered)
            drawEdge(p, r, false, pal);
    };

    for (int cell = 0; cell < GridCount(); ++cell) {
        const QRect r = CellRect(cell);
        cellBackground(cell, r);
        const QRect inner = r.adjusted(e + 1, e + 1, -(e + 1), -(e + 1));
        p.fillRect(inner, qcolor(CellColor(cell)));
        p.setPen(qcolor(clBtnShadow));
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }
    if (systemShown_) {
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
        if (chosenComb_ != 0)
            p.fillRect(preview, qcolor(CombColor(chosenComb_)));
        p.setPen(qcolor(clBtnShadow));
        p.drawRect(preview.adjusted(0, 0, -1, -1));
    }
    if (!combShown_)
        return;

    auto hexagon = [](const QPoint& centre, double radius) {
        QPolygon poly;
        for (int i = 0; i < 6; ++i) {
            const double a = (30 + 60 * i) * M_PI / 180;
            poly << QPoint(centre.x() + int(std::lround(std::cos(a) * radius)), centre.y() + int(std::lround(std::sin(a) * radius)));
        }
        return poly;
    };
    p.setPen(Qt::NoPen);
    for (int k = 1; k <= int(comb_.size()); ++k) {
        p.setBrush(qcolor(CombColor(k)));
        p.drawPolygon(hexagon(CombPoint(k), combCellSize_ / 2.0));
    }
    for (int j = 0; j < int(grey_.size()); ++j) {
        const bool large = j == 0 || j == GreyCount - 1;
        p.setBrush(qcolor(grey_[j].color));
        p.drawPolygon(hexagon(CombPoint(-(j + 1)), large ? combCellSize_ : combCellSize_ / 2.0));
    }
    p.setBrush(Qt::NoBrush);

    const int h = sliderRect_.height();
    for (int y = 0; y < h; ++y) {
        const int level = int(std::lround((h - y) * 255.0 / h));
        p.setPen(QColor(level, level, level));
        p.drawLine(sliderRect_.left(), sliderRect_.top() + y, sliderRect_.left() + 9, sliderRect_.top() + y);
    }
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
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 2));
        p.drawPolygon(hexagon(CombPoint(chosenComb_), large ? combCellSize_ : combCellSize_ / 2.0));
    }
}

// ---------------------------------------------------------- TColorPickerPopup

TColorPickerPopup::TColorPickerPopup(TColorPickerButton* owner) : QMenu(owner)
{
    setObjectName(QStringLiteral("ColorPickerPopup"));
    SelectItem = addAction(QStringLiteral("Select"), owner, [owner] { owner->SelectFromDialog(); });
    SelectItem->setObjectName(QStringLiteral("SelectItem"));
    CopyItem = addAction(QStringLiteral("Copy"), owner, [owner] { owner->CopyColor(); });
    CopyItem->setObjectName(QStringLiteral("CopyItem"));
    PasteItem = addAction(QStringLiteral("Paste"), owner, [owner] { owner->PasteColor(); });
    PasteItem->setObjectName(QStringLiteral("PasteItem"));
}

std::optional<TColor> TColorPickerPopup::ParseColorText(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    QString body = text;
    bool negative = false;
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
        negative = body.startsWith(QLatin1Char('-'));
        body = body.mid(1);
    }
    bool ok = false;
    int64_t value = 0;
    if (body.startsWith(QLatin1Char('$')) || body.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = body.mid(body.startsWith(QLatin1Char('$')) ? 1 : 2);
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        const uint32_t u = digits.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        value = int32_t(u);
    } else {
        for (QChar ch : body)
            if (!ch.isDigit() || ch.unicode() > '9')
                return std::nullopt;
        value = body.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return TColor(value);
}

// --------------------------------------------------------- TColorPickerButton

TColorPickerButton::TColorPickerButton(QWidget* parent) : QWidget(parent)
{
    resize(45, 22);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    popup_ = new TColorPopup(this);
    pickerPopup_ = new TColorPickerPopup(this);
}

TColorPickerButton::~TColorPickerButton()
{
    // The popup is a child and would otherwise be hidden after this part
    // of the button is gone, calling back into it.
    closing_ = true;
    droppedDown_ = false;
    delete popup_;
}

void TColorPickerButton::SetSelectionColor(TColor color)
{
    if (color == selectionColor_)
        return;
    selectionColor_ = color;
    update();
    if (droppedDown_)
        popup_->SelectColor(color);
    if (OnChange)
        OnChange(this);
}

void TColorPickerButton::SetDefaultText(const QString& text)
{
    defaultText_ = text;
    popup_->UpdateLayout();
}

void TColorPickerButton::SetCustomText(const QString& text)
{
    customText_ = text;
    popup_->UpdateLayout();
}

void TColorPickerButton::SetShowSystemColors(bool on)
{
    showSystemColors_ = on;
    popup_->UpdateLayout();
}

void TColorPickerButton::SetShowDropDown(bool on)
{
    showDropDown_ = on;
    if (!on)
        dropDownWidth_ = -1;
    else if (dropDownWidth_ < 0)
        dropDownWidth_ = 15;
    update();
}

void TColorPickerButton::SetDropDownWidth(int width)
{
    dropDownWidth_ = width;
    update();
}

void TColorPickerButton::SetDropDownArrowColor(TColor color)
{
    arrowColor_ = color;
    update();
}

void TColorPickerButton::SetIndicatorBorder(TIndicatorBorder border)
{
    indicatorBorder_ = border;
    update();
}

void TColorPickerButton::SetPopupSpacing(int spacing)
{
    popupSpacing_ = std::max(spacing, 0);
    popup_->UpdateLayout();
}

void TColorPickerButton::SetFlat(bool on)
{
    flat_ = on;
    update();
}

void TColorPickerButton::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

void TColorPickerButton::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TColorPickerButton::SetGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    update();
}

void TColorPickerButton::SetAction(QAction* action)
{
    if (action == action_)
        return;
    disconnect(actionConnection_);
    action_ = action;
    if (!action)
        return;
    actionConnection_ = connect(action, &QAction::changed, this, [this] { actionChanged(); });
    actionChanged();
}

void TColorPickerButton::actionChanged()
{
    if (!action_)
        return;
    caption_ = action_->text();
    setToolTip(action_->toolTip());
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
    if (glyph_.isNull() && !action_->icon().isNull()) {
        // The image at the size of an image list's, the size a glyph has.
        const QList<QSize> sizes = action_->icon().availableSizes();
        const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.first();
        glyph_ = action_->icon().pixmap(size);
        numGlyphs_ = 1;
    }
    update();
}

void TColorPickerButton::SetNumGlyphs(int count)
{
    numGlyphs_ = std::clamp(count, 1, 4);
    update();
}

void TColorPickerButton::SetDown(bool down)
{
    if (groupIndex_ == 0)
        down = false;
    if (down == down_)
        return;
    down_ = down;
    if (down && parentWidget()) {
        for (TColorPickerButton* other : parentWidget()->findChildren<TColorPickerButton*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->groupIndex_ == groupIndex_ && other->down_) {
                other->down_ = false;
                other->update();
            }
    }
    update();
}

void TColorPickerButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && down_ && OnDblClick && !DropDownRect().contains(event->position().toPoint()))
        OnDblClick(this);
    else
        mousePressEvent(event);
}

void TColorPickerButton::SetDroppedDown(bool on)
{
    if (on == droppedDown_)
        return;
    bool allowed = true;
    if (OnDropChanging)
        OnDropChanging(this, allowed);
    if (!allowed)
        return;
    if (on) {
        popup_->UpdateLayout();
        popup_->SelectColor(selectionColor_);
        const QSize size = popup_->PopupSize();
        const QPoint below = mapToGlobal(QPoint(-1, height()));
        QPoint pos = below;
        const QScreen* scr = screen();
        const QRect area = scr ? scr->geometry() : QRect(QPoint(0, 0), QSize(1 << 15, 1 << 15));
        if (pos.y() + size.height() > area.bottom() + 1)
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        popup_->move(pos);
        droppedDown_ = true;
        popup_->show();
        popup_->setFocus();
    } else {
        droppedDown_ = false;
        closing_ = true;
        popup_->hide();
        closing_ = false;
    }
    update();
    if (OnDropChanged)
        OnDropChanged(this);
}

void TColorPickerButton::popupHidden()
{
    // Hidden from outside: a click beside the popup or the application
    // losing the focus closes it without a choice.
    if (closing_ || !droppedDown_)
        return;
    droppedDown_ = false;
    update();
    if (OnDropChanged)
        OnDropChanged(this);
}

void TColorPickerButton::popupChose(int cell)
{
    const int combCell = popup_->ChosenComb();
    SetDroppedDown(false);
    if (droppedDown_)
        return;
    if (cell >= 0) {
        SetSelectionColor(TColorPopup::CellColor(cell));
    } else if (cell == TColorPopup::CustomCell) {
        if (combCell != 0)
            SetSelectionColor(popup_->CombColor(combCell));
    } else if (OnDefaultSelect) {
        OnDefaultSelect(this);
    }
}

QRect TColorPickerButton::DropDownRect() const
{
    if (!showDropDown_ || dropDownWidth_ <= 0)
        return QRect();
    return QRect(width() - dropDownWidth_, 0, dropDownWidth_, height());
}

QRect TColorPickerButton::glyphRect() const
{
    if (glyph_.isNull())
        return QRect();
    const int w = glyph_.width() / numGlyphs_;
    const int h = glyph_.height();
    return QRect(4, (height() - h) / 2, w, h);
}

QRect TColorPickerButton::IndicatorRect() const
{
    QRect face = rect();
    const QRect drop = DropDownRect();
    if (!drop.isNull())
        face.setRight(drop.left() - 1);
    if (caption_.isEmpty()) {
        QRect r = face.adjusted(2, 2, -2, -2);
        if (!glyph_.isNull())
            r.setLeft(glyphRect().right() + 1 + 4);
        return r;
    }
    const QFontMetrics fm(font());
    const int textTop = (height() - fm.height() - 6) / 2;
    const int barTop = std::min(textTop + fm.height(), height() - 2 - 6);
    return QRect(face.left() + 4, barTop, std::max(0, face.width() - 8), 6);
}

void TColorPickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    const QRect drop = DropDownRect();
    QRect face = rect();
    if (!drop.isNull())
        face.setRight(drop.left() - 1);
    if (!transparent_)
        p.fillRect(rect(), pal.color(QPalette::Button));
    const bool framed = !flat_ || hot_ || pressed_ || droppedDown_ || down_;
    if (framed) {
        qDrawShadePanel(&p, face, pal, pressed_ || down_, 1);
        if (!drop.isNull())
            qDrawShadePanel(&p, drop, pal, droppedDown_, 1);
    }
    if (!drop.isNull()) {
        if (!framed)
            qDrawShadeLine(&p, drop.left(), 2, drop.left(), height() - 3, pal, true, 1, 0);
        const QColor arrow = isEnabled() ? qcolor(arrowColor_) : qcolor(clBtnShadow);
        const int x0 = drop.left() + (drop.width() - 6) / 2;
        const int y0 = (height() - 3) / 2 + (droppedDown_ ? 1 : 0);
        p.setPen(arrow);
        for (int row = 0; row < 3; ++row)
            p.drawLine(x0 + row, y0 + row, x0 + 5 - row, y0 + row);
    }
    if (!caption_.isEmpty()) {
        const QFontMetrics fm(font());
        const int textTop = (height() - fm.height() - 6) / 2;
        p.setPen(isEnabled() ? pal.color(QPalette::ButtonText) : qcolor(clGrayText));
        p.drawText(QRect(face.left(), textTop, face.width(), fm.height()), Qt::AlignCenter | Qt::TextShowMnemonic, caption_);
    }
    if (!glyph_.isNull()) {
        // Up, disabled, down and exclusive images, the first standing in
        // for any the strip does not have.
        int index = 0;
        if (!isEnabled())
            index = 1;
        else if (pressed_)
            index = 2;
        else if (down_)
            index = 3;
        if (index >= numGlyphs_)
            index = 0;
        const QRect g = glyphRect();
        p.drawPixmap(g.topLeft() + (pressed_ || down_ ? QPoint(1, 1) : QPoint()), glyph_, QRect(index * g.width(), 0, g.width(), g.height()));
    }
    const QRect ind = IndicatorRect();
    p.fillRect(ind, qcolor(selectionColor_));
    switch (indicatorBorder_) {
    case ibNone:
        break;
    case ibFlat:
        p.setPen(qcolor(clBtnShadow));
        p.setBrush(Qt::NoBrush);
        p.drawRect(ind.adjusted(0, 0, -1, -1));
        break;
    case ibSunken:
    case ibRaised:
        qDrawShadePanel(&p, ind, pal, indicatorBorder_ == ibSunken, 1);
        break;
    }
}

void TColorPickerButton::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        ShowPickerPopup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (DropDownRect().contains(pos)) {
        SetDroppedDown(!droppedDown_);
        return;
    }
    pressed_ = true;
    update();
}

void TColorPickerButton::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void TColorPickerButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    update();
    if (!rect().contains(event->position().toPoint()))
        return;
    if (groupIndex_ != 0)
        SetDown(!down_ || !allowAllUp_);
    if (OnClick)
        OnClick(this);
    else if (action_)
        action_->trigger();
    else if (DropDownRect().isNull())
        SetDroppedDown(true);
}

void TColorPickerButton::enterEvent(QEnterEvent* event)
{
    hot_ = true;
    update();
    QWidget::enterEvent(event);
}

void TColorPickerButton::leaveEvent(QEvent* event)
{
    hot_ = false;
    update();
    QWidget::leaveEvent(event);
}

void TColorPickerButton::ShowPickerPopup(const QPoint& globalPos)
{
    const QClipboard* clip = QGuiApplication::clipboard();
    pickerPopup_->PasteItem->setEnabled(clip && TColorPickerPopup::ParseColorText(clip->text()).has_value());
    pickerPopup_->popup(globalPos);
}

void TColorPickerButton::SelectFromDialog()
{
    if (const std::optional<TColor> color = AskColor ? AskColor(selectionColor_) : askWithDialog(this, selectionColor_))
        SetSelectionColor(*color);
}

void TColorPickerButton::CopyColor()
{
    if (QClipboard* clip = QGuiApplication::clipboard())
        clip->setText(QStringLiteral("$") + QStringLiteral("%1").arg(uint32_t(selectionColor_), 8, 16, QLatin1Char('0')).toUpper());
}

void TColorPickerButton::PasteColor()
{
    const QClipboard* clip = QGuiApplication::clipboard();
    if (!clip)
        return;
    if (const std::optional<TColor> color = TColorPickerPopup::ParseColorText(clip->text()))
        SetSelectionColor(*color);
}
