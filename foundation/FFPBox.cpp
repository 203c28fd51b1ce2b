#include "FFPBox.h"

#include <QPainter>

TFlickerFreePaintBox::TFlickerFreePaintBox(QWidget* parent) : QWidget(parent)
{
    // Every pixel comes from the bitmap, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

QColor TFlickerFreePaintBox::Color() const
{
    return palette().color(QPalette::Window);
}

void TFlickerFreePaintBox::SetColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    update();
}

bool TFlickerFreePaintBox::prepareBitmap()
{
    const QSize size = this->size();
    if (bitmap_.size() != size) {
        // Out of memory for a full-colour bitmap, a 16-bit one may still
        // fit; without either the control is not painted at all.
        bitmap_ = QImage(size, QImage::Format_RGB32);
        if (bitmap_.isNull() && !size.isEmpty())
            bitmap_ = QImage(size, QImage::Format_RGB16);
    }
    if (bitmap_.isNull())
        return false;
    // A new bitmap's pixels are undefined; both a reused and a new one
    // start in the control's colour.
    bitmap_.fill(Color());
    return true;
}

void TFlickerFreePaintBox::paintEvent(QPaintEvent*)
{
    if (!prepareBitmap() || !OnPaint)
        return;
    {
        QPainter canvas(&bitmap_);
        canvas.setBrush(Color());
        canvas.setFont(font());
        OnPaint(this, &canvas);
    }
    QPainter p(this);
    p.drawImage(0, 0, bitmap_);
}
