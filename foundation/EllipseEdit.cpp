/*
 * Implements the edit and its child button, which are tied together by the button's pointer back
 * to the edit. The button looks up the edit's handlers at each event, so they may be set or
 * replaced later, and unset ones are skipped. A resize or a new button width leads to
 * layoutButton, which sets the button's place and the text margin from one width. A font change or
 * SetAutoSize leads to adjustHeight, whose resize comes back to layoutButton through resizeEvent.
 */
#include "EllipseEdit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

TEllipsisButton::TEllipsisButton(TEllipseEdit* edit) : QToolButton(edit), edit_(edit)
{
    // A click on the button leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    // The edit's I-beam would be wrong over a button.
    setCursor(Qt::ArrowCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        if (edit_->OnEllipsisClick)
            edit_->OnEllipsisClick(this);
    });
}

void TEllipsisButton::SetGlyph(const QPixmap& glyph)
{
    glyph_ = glyph;
    update();
}

void TEllipsisButton::SetNumGlyphs(int count)
{
    // At least 1, because paintEvent divides by it.
    numGlyphs_ = std::clamp(count, 1, 4);
    update();
}

void TEllipsisButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // With text and icon cleared, the style draws only the button itself; the glyph is drawn by
    // hand below.
    opt.text.clear();
    opt.icon = QIcon();
    style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
    if (glyph_.isNull())
        return;
    int index = 0;
    // Disabled wins over held down, and a strip too short for a state falls back to image 0. A
    // fourth image is never chosen.
    if (!isEnabled() && numGlyphs_ >= 2)
        index = 1;
    else if (isDown() && numGlyphs_ >= 3)
        index = 2;
    // A 48-pixel strip of 3 images gives w = 16, so the held-down image starts at 32.
    const int w = glyph_.width() / numGlyphs_;
    QPoint at((width() - w) / 2, (height() - glyph_.height()) / 2);
    if (isDown())
        at += QPoint(1, 1);
    p.drawPixmap(at, glyph_, QRect(index * w, 0, w, glyph_.height()));
}

void TEllipsisButton::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so isDown() is already up to date when the handler runs.
    QToolButton::mousePressEvent(event);
    if (edit_->OnEllipsisMouseDown) {
        const QPoint at = event->position().toPoint();
        edit_->OnEllipsisMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
    }
}

void TEllipsisButton::mouseMoveEvent(QMouseEvent* event)
{
    QToolButton::mouseMoveEvent(event);
    if (edit_->OnEllipsisMouseMove) {
        const QPoint at = event->position().toPoint();
        edit_->OnEllipsisMouseMove(this, event->modifiers(), at.x(), at.y());
    }
}

void TEllipsisButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The handler hears of the release before the click it makes.
    if (edit_->OnEllipsisMouseUp) {
        const QPoint at = event->position().toPoint();
        edit_->OnEllipsisMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
    }
    QToolButton::mouseReleaseEvent(event);
}

void TEllipsisButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's default handling calls mousePressEvent, so OnEllipsisMouseDown hears of the second
    // press before OnEllipsisDblClick runs.
    QToolButton::mouseDoubleClickEvent(event);
    if (edit_->OnEllipsisDblClick)
        edit_->OnEllipsisDblClick(this);
}

TEllipseEdit::TEllipseEdit(QWidget* parent) : QLineEdit(parent), button_(new TEllipsisButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    resize(150, 25);
    buttonWidth_ = height();
    button_->SetGlyph(EllipsisBitmap());
    // A hidden widget gets its resize event only when it is shown, so the first layout is made
    // here.
    layoutButton();
}

QPixmap TEllipseEdit::EllipsisBitmap()
{
    QImage img(10, 8, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 3; y <= 4; ++y)
        for (int x : {1, 2, 4, 5, 7, 8})
            img.setPixel(x, y, qRgb(0, 0, 0));
    return QPixmap::fromImage(img);
}

void TEllipseEdit::SetButtonWidth(int width)
{
    buttonWidth_ = std::max(width, 0);
    layoutButton();
}

QString TEllipseEdit::ButtonHint() const
{
    return button_->toolTip();
}

void TEllipseEdit::SetButtonHint(const QString& hint)
{
    button_->setToolTip(hint);
}

void TEllipseEdit::SetAutoSize(bool on)
{
    autoSize_ = on;
    adjustHeight();
}

void TEllipseEdit::layoutButton()
{
    // The button sits inside the frame at the right edge, and the text
    // area ends where the button begins.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // With a frame of 2 and a button width of 25, an edit 150 wide puts the button at x = 123; one
    // only 20 wide cuts it to 16.
    const int w = std::min(buttonWidth_, std::max(width() - 2 * frame, 0));
    button_->setGeometry(width() - frame - w, frame, w, std::max(height() - 2 * frame, 0));
    setTextMargins(0, 0, w, 0);
}

void TEllipseEdit::adjustHeight()
{
    if (autoSize_)
        resize(width(), fontMetrics().height() + 8);
}

void TEllipseEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    layoutButton();
}

void TEllipseEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        adjustHeight();
}
