#pragma once
// TFlickerFreePaintBox: a paint box that draws through an off-screen
// bitmap, so that a large drawing (the query builder's diagram) never shows
// half done. The background is not erased before painting; the OnPaint
// handler draws the whole picture on the bitmap, which is then copied to
// the control in one piece.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

class TFlickerFreePaintBox : public QWidget {
public:
    // Canvas: a painter on the off-screen bitmap, with the control's colour
    // as brush and its font.
    using TFFPaintEvent = std::function<void(QObject* sender, QPainter* canvas)>;

    explicit TFlickerFreePaintBox(QWidget* parent = nullptr);

    QColor Color() const;
    void SetColor(const QColor& color);

    TFFPaintEvent OnPaint;

    // The off-screen bitmap; null until the first paint.
    const QImage& Bitmap() const { return bitmap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool prepareBitmap();

    QImage bitmap_;
};
