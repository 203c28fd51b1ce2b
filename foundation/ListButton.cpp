/*
 * Draws the two-part button and tracks the mouse in a few flags that the event handlers share. A
 * press records which part it hit, moves keep hot_ in step with the pointer, and a release over
 * the button calls that part's click handler. A left press on the arrow part with a menu set goes
 * to showPopup instead, which blocks until the menu closes and then ends the press itself.
 * paintEvent works from these flags alone, so handlers that change hot_ or pressed_ also ask for a
 * repaint.
 */
#include "ListButton.h"

#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A one-pixel 3-D frame in the button highlight and shadow colours.
void drawFrame(QPainter& p, const QRect& r, bool raised, const QPalette& pal)
{
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor topLeft = raised ? light : dark;
    const QColor bottomRight = raised ? dark : light;
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, these lines take the two corners they share with the first pair, top right and
    // bottom left.
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

TListButton::TListButton(QWidget* parent) : QWidget(parent)
{
    resize(42, 30);
    // Without tracking, move events would come only while a mouse button is held, and hot_ could
    // not be corrected in between.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void TListButton::SetGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    update();
}

void TListButton::SetNumGlyphs(int count)
{
    // At least 1, because paintEvent divides the strip's width by it.
    numGlyphs_ = std::clamp(count, 1, 4);
    update();
}

void TListButton::SetRightWidth(int width)
{
    rightWidth_ = std::max(width, 0);
    update();
}

int TListButton::GlyphIndex(int numGlyphs, bool enabled, bool hot)
{
    if (numGlyphs <= 1)
        return 0;
    if (!enabled)
        return 1;
    if (numGlyphs == 2)
        return 0;
    return hot ? 0 : 2;
}

QPixmap TListButton::ArrowBitmap()
{
    QImage img(9, 6, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Rows 2 to 5 (from 1): 7, 5, 3 and 1 pixels, centred in 9.
    for (int row = 1; row <= 4; ++row) {
        // Row 1 is 7 pixels wide from x = 1; row 4 is 1 pixel wide at x = 4.
        const int width = 9 - 2 * row;
        const int left = (9 - width) / 2;
        for (int x = left; x < left + width; ++x)
            img.setPixel(x, row, qRgb(0, 0, 0));
    }
    return QPixmap::fromImage(img);
}

QRect TListButton::leftRect() const
{
    return QRect(0, 0, std::max(width() - rightWidth_, 0), height());
}

QRect TListButton::rightRect() const
{
    // At the default sizes, 42 and 15, the left part covers x 0 to 26 and this one starts at 27.
    // If the button is only 10 wide, this part takes all 10 and the left part is empty.
    const int w = std::min(rightWidth_, width());
    return QRect(width() - w, 0, w, height());
}

bool TListButton::mouseIsOver() const
{
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void TListButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // On a panel the button takes the panel's colour, elsewhere the button
    // face.
    const QWidget* parent = parentWidget();
    const QColor back = parent && qobject_cast<const QFrame*>(parent) ? parent->palette().color(parent->backgroundRole())
                                                                      : palette().color(QPalette::Button);
    p.fillRect(rect(), back);

    const QRect left = leftRect();
    const QRect right = rightRect();
    // Both need hot_: dragging off the button raises the part again while the press itself goes
    // on, and dragging back sinks it.
    const bool downLeft = pressed_ && pressedLeft_ && hot_;
    const bool downRight = pressed_ && !pressedLeft_ && hot_;

    if (!glyph_.isNull() && numGlyphs_ > 0) {
        const int index = GlyphIndex(numGlyphs_, isEnabled(), hot_);
        const int w = glyph_.width() / numGlyphs_;
        // A 64-pixel strip of 4 images gives w = 16; the source then starts at 0, 16 or 32, as
        // GlyphIndex never picks the fourth.
        const QRect source(index * w, 0, w, glyph_.height());
        QPoint at(left.x() + (left.width() - w) / 2, left.y() + (left.height() - glyph_.height()) / 2);
        if (downLeft)
            at += QPoint(1, 1);
        p.drawPixmap(at, glyph_, source);
    }
    const QPixmap arrow = ArrowBitmap();
    p.drawPixmap(right.x() + (right.width() - arrow.width()) / 2, right.y() + (right.height() - arrow.height()) / 2, arrow);

    if (hot_ || pressed_) {
        const QPalette pal = palette();
        if (left.width() > 0)
            drawFrame(p, left.adjusted(0, 0, -1, -1), !downLeft, pal);
        if (right.width() > 0)
            drawFrame(p, right.adjusted(0, 0, -1, -1), !downRight, pal);
    }
}

void TListButton::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    const bool onLeft = !rightRect().contains(event->position().toPoint());
    // Without a menu, or once the menu has been deleted and the QPointer is null, the arrow part
    // works as a plain button and ends in OnRightClick.
    const bool dropsDown = event->button() == Qt::LeftButton && !onLeft && popupMenu_;
    if (dropsDown && swallowNextPress_) {
        // The click that closed the menu comes to the button again; it
        // neither opens the menu anew nor counts as a click.
        swallowNextPress_ = false;
        return;
    }
    // A press is always over the button, whatever enter events were missed.
    hot_ = true;
    // Any mouse button sets this; the release handler sorts out those other than the left.
    pressed_ = true;
    pressedLeft_ = onLeft;
    update();
    if (dropsDown)
        showPopup();
}

void TListButton::showPopup()
{
    if (OnPopup)
        OnPopup(this);
    // exec() runs an event loop of its own, in which the button may be deleted; after that no
    // member may be touched.
    QPointer<TListButton> self(this);
    // popupMenu_ is read after OnPopup, so a menu set by that handler is the one shown.
    if (QMenu* menu = popupMenu_)
        menu->exec(mapToGlobal(QPoint(-1, height())));
    if (!self)
        return;
    // The menu took the release, so the press ends here.
    pressed_ = false;
    // The pointer may have moved while the menu took the mouse events, so its real position is
    // asked for.
    hot_ = mouseIsOver();
    swallowNextPress_ = hot_;
    update();
}

void TListButton::mouseMoveEvent(QMouseEvent* event)
{
    // While the mouse is held the button keeps the events, so it follows
    // whether the pointer is still over it.
    const bool over = rect().contains(event->position().toPoint());
    if (over != hot_) {
        hot_ = over;
        update();
    }
}

void TListButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release after a swallowed press ends here, so it does not count as a click.
    if (!pressed_)
        return;
    // Cleared before the handlers run, so one that opens a dialog does not leave the button
    // looking pressed.
    pressed_ = false;
    update();
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (!rect().contains(event->position().toPoint()))
        return;
    // The part pressed decides, not the part released on: pressing left and letting go over the
    // arrow still calls OnLeftClick.
    if (pressedLeft_) {
        if (OnLeftClick)
            OnLeftClick(this);
    } else if (OnRightClick) {
        OnRightClick(this);
    }
}

void TListButton::enterEvent(QEnterEvent*)
{
    if (!isEnabled())
        return;
    hot_ = true;
    update();
}

void TListButton::leaveEvent(QEvent*)
{
    hot_ = false;
    update();
}

void TListButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // enterEvent ignores a disabled button, so the highlight is dropped here as well.
        hot_ = false;
        update();
    }
    QWidget::changeEvent(event);
}
