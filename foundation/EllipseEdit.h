#pragma once
// TEllipseEdit: a one-line edit with a small button at its right edge (by
// default three dots) that opens a chooser, such as the background-image
// field of the options page. The text is kept clear of the button: it
// scrolls before it reaches it.

#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>

#include <functional>

class TEllipseEdit;

// The button inside the edit: a flat button that shows one image of a glyph
// strip (the first; the second while disabled; the third while held down)
// and passes its mouse events on to the edit's handlers.
class TEllipsisButton : public QToolButton {
public:
    explicit TEllipsisButton(TEllipseEdit* edit);

    QPixmap Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TEllipseEdit* edit_;
    QPixmap glyph_;
    int numGlyphs_ = 1;
};

class TEllipseEdit : public QLineEdit {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TEllipseEdit(QWidget* parent = nullptr);

    // Initially the edit's height.
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int width);
    QString ButtonHint() const;
    void SetButtonHint(const QString& hint);
    QPixmap Glyph() const { return button_->Glyph(); }
    void SetGlyph(const QPixmap& glyph) { button_->SetGlyph(glyph); }
    int NumGlyphs() const { return button_->NumGlyphs(); }
    void SetNumGlyphs(int count) { button_->SetNumGlyphs(count); }
    // On: the height follows the font, as a one-line edit's does.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    TEllipsisButton* Button() const { return button_; }

    // The button's events; their sender is the button.
    TNotifyEvent OnEllipsisClick;
    TNotifyEvent OnEllipsisDblClick;
    TMouseEvent OnEllipsisMouseDown;
    TMouseMoveEvent OnEllipsisMouseMove;
    TMouseEvent OnEllipsisMouseUp;

    // The default glyph: 10 x 8, three black 2 x 2 dots on the fourth and
    // fifth rows, the rest clear.
    static QPixmap EllipsisBitmap();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutButton();
    void adjustHeight();

    TEllipsisButton* button_;
    int buttonWidth_ = 25;
    bool autoSize_ = true;
};
