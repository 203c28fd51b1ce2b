#pragma once
// TListButton: a tool button in two parts. The left part shows one image of
// a glyph strip and clicks like a button; the right part (RightWidth pixels)
// shows a small arrow and drops down a popup menu, the reopen list under the
// main window's Open button.
//
// Frames: none while the mouse is away and nothing is pressed; both parts
// raised while the mouse is over the button, and while pressed with the
// mouse away; the part pressed on sunken while the mouse is over it.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

class TListButton : public QWidget {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TListButton(QWidget* parent = nullptr);

    // A strip of NumGlyphs images of equal width side by side.
    QPixmap Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    // 1 to 4; other values are taken as the nearest of them.
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);
    // Width of the drop-down part at the right edge.
    int RightWidth() const { return rightWidth_; }
    void SetRightWidth(int width);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    TNotifyEvent OnLeftClick;
    TNotifyEvent OnRightClick;
    // Runs before the popup menu shows.
    TNotifyEvent OnPopup;

    bool IsHot() const { return hot_; }
    bool IsPressed() const { return pressed_; }
    bool IsPressedOnLeft() const { return pressedLeft_; }

    // Which image of the strip shows (0-based) for a number of images and a
    // state: 1 image that one; 2 the first enabled, the second disabled; 3
    // or 4 the third enabled and away, the first enabled and hot, the second
    // disabled.
    static int GlyphIndex(int numGlyphs, bool enabled, bool hot);
    // The arrow of the drop-down part: 9 x 6, a black downward triangle 7,
    // 5, 3 and 1 pixels wide on the second to fifth rows, the rest clear.
    static QPixmap ArrowBitmap();

    QSize sizeHint() const override { return QSize(42, 30); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect leftRect() const;
    QRect rightRect() const;
    bool mouseIsOver() const;
    void showPopup();

    QPixmap glyph_;
    int numGlyphs_ = 1;
    int rightWidth_ = 15;
    QPointer<QMenu> popupMenu_;
    bool hot_ = false;
    bool pressed_ = false;
    bool pressedLeft_ = false;
    // Set when the menu was closed by a click on the button itself, so
    // that this click does not open it again.
    bool swallowNextPress_ = false;
};
