#pragma once
// TColorPickerButton: a button that holds a colour and drops down a window
// of colour cells to pick another one from: 40 named colours, optionally the
// 25 system colours, a "default" cell and a "custom" cell that opens a
// hexagonal colour comb with a grey strip and an intensity slider. A right
// click shows a small menu to open the colour dialog, copy or paste.

#include "BlendColors.h"
#include "ColorPopup.h"
#include "ModalHook.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

enum TIndicatorBorder { ibNone, ibFlat, ibSunken, ibRaised };

// The right-click menu of the button.
class TColorPickerPopup : public QMenu {
public:
    explicit TColorPickerPopup(TColorPickerButton* owner);

    QAction* SelectItem;
    QAction* CopyItem;
    QAction* PasteItem;

    // Whether a clipboard text can be pasted as a colour: 1 to 9 characters
    // that read as an integer ("$" for hexadecimal accepted).
    static std::optional<TColor> ParseColorText(const QString& text);
};

class TColorPickerButton : public QWidget {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TDropChangingEvent = std::function<void(QObject* sender, bool& allowed)>;
    using THintEvent = std::function<void(QObject* sender, int cell, QString& hint)>;

    explicit TColorPickerButton(QWidget* parent = nullptr);
    ~TColorPickerButton() override;

    TColor SelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor color);
    QString DefaultText() const { return defaultText_; }
    void SetDefaultText(const QString& text);
    QString CustomText() const { return customText_; }
    void SetCustomText(const QString& text);
    bool ShowSystemColors() const { return showSystemColors_; }
    void SetShowSystemColors(bool on);
    bool ShowDropDown() const { return showDropDown_; }
    void SetShowDropDown(bool on);
    int DropDownWidth() const { return dropDownWidth_; }
    void SetDropDownWidth(int width);
    TColor DropDownArrowColor() const { return arrowColor_; }
    void SetDropDownArrowColor(TColor color);
    TIndicatorBorder IndicatorBorder() const { return indicatorBorder_; }
    void SetIndicatorBorder(TIndicatorBorder border);
    int PopupSpacing() const { return popupSpacing_; }
    void SetPopupSpacing(int spacing);
    bool Flat() const { return flat_; }
    void SetFlat(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // An optional strip of NumGlyphs images (up, disabled, down, exclusive)
    // shown at the left with the indicator beside it.
    QPixmap Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);
    // A linked action gives the button its caption, hint, enabled and
    // visible state now and whenever it changes, and its image as the
    // glyph while the glyph is empty; a click without an OnClick handler
    // triggers it. A destroyed action unlinks itself; nullptr unlinks.
    QAction* Action() const { return action_; }
    void SetAction(QAction* action);
    // Radio-group behaviour: with a GroupIndex a click keeps the button
    // down and lets the others of the same group on the same parent up.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index) { groupIndex_ = index; }
    bool Down() const { return down_; }
    void SetDown(bool down);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool on) { allowAllUp_ = on; }
    TNotifyEvent OnDblClick;
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on) { showHint_ = on; }

    bool DroppedDown() const { return droppedDown_; }
    void SetDroppedDown(bool on);

    TColorPopup* Popup() const { return popup_; }
    TColorPickerPopup* PickerPopup() const { return pickerPopup_; }

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDefaultSelect;
    TDropChangingEvent OnDropChanging;
    TNotifyEvent OnDropChanged;
    THintEvent OnHint;
    // Asks the user for a colour starting from the given one; nothing when
    // cancelled. Without a function the colour dialog asks; tests put theirs.
    plat::ModalHook<std::optional<TColor>(TColor initial)> AskColor;

    // The drop-down part at the right edge (empty without one).
    QRect DropDownRect() const;
    // The rectangle filled with the colour.
    QRect IndicatorRect() const;
    // Prepares and shows the right-click menu at a global position.
    void ShowPickerPopup(const QPoint& globalPos);
    // The menu's commands.
    void SelectFromDialog();
    void CopyColor();
    void PasteColor();

    QSize sizeHint() const override { return QSize(45, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TColorPopup;
    // The popup closed with a cell chosen (NoCell for the default event).
    void popupChose(int cell);
    // The popup was hidden without going through SetDroppedDown.
    void popupHidden();
    QRect glyphRect() const;
    void actionChanged();

    TColor selectionColor_ = clBlack;
    QString defaultText_;
    QString customText_;
    bool showSystemColors_ = false;
    bool showDropDown_ = true;
    int dropDownWidth_ = 15;
    TColor arrowColor_ = clBlack;
    TIndicatorBorder indicatorBorder_ = ibFlat;
    int popupSpacing_ = 8;
    bool flat_ = false;
    bool transparent_ = true;
    QString caption_;
    bool showHint_ = false;
    QPixmap glyph_;
    int numGlyphs_ = 1;
    QPointer<QAction> action_;
    QMetaObject::Connection actionConnection_;
    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    bool droppedDown_ = false;
    bool pressed_ = false;
    bool hot_ = false;
    bool closing_ = false;
    TColorPopup* popup_;
    TColorPickerPopup* pickerPopup_;
};
