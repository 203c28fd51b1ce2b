#pragma once
// TColorPickerButton: a button that holds a colour and drops down a window
// of colour cells to pick another one from: 40 named colours, optionally the
// 25 system colours, a "default" cell and a "custom" cell that opens a
// hexagonal colour comb with a grey strip and an intensity slider. A right
// click shows a small menu to open the colour dialog, copy or paste.

#include "BlendColors.h"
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

class TColorPickerButton;

enum TIndicatorBorder { ibNone, ibFlat, ibSunken, ibRaised };

// The drop-down window of colour cells. It belongs to its button and is only
// shown while the button is dropped down.
class TColorPopup : public QWidget {
public:
    static constexpr int CellSize = 18;
    static constexpr int Columns = 8;
    static constexpr int StandardCount = 40;
    static constexpr int SystemCount = 25;
    // Cell numbers besides the grid cells 0 to 64.
    static constexpr int NoCell = -1;
    static constexpr int CustomCell = -2;
    static constexpr int DefaultCell = -3;
    static constexpr int CombCount = 127;
    static constexpr int GreyCount = 17;

    explicit TColorPopup(TColorPickerButton* owner);

    // The colour and the hint name of grid cell 0 to 64; a system cell gives
    // the system colour constant, not its current value.
    static TColor CellColor(int cell);
    static QString CellName(int cell);

    // Lays the cells out again for the owner's texts and system colour
    // setting; called before every opening.
    void UpdateLayout();
    int GridCount() const;
    // Window-relative rectangles; an empty one for a cell that is not there.
    QRect CellRect(int cell) const;
    QRect CustomPreviewRect() const;
    QRect CombRect() const { return combRect_; }
    QRect GreyRect() const { return greyRect_; }
    QRect SliderRect() const { return sliderRect_; }
    bool CombShown() const { return combShown_; }
    // The size the window takes in its current state.
    QSize PopupSize() const;

    // The grid, custom or default cell under a point, or NoCell.
    int HitCell(const QPoint& p) const;
    // The comb cell under a point: 0 none, k > 0 colour comb cell k - 1,
    // k < 0 grey strip cell -k - 1.
    int HitComb(const QPoint& p) const;
    // Window-relative centre and colour of a comb cell numbered as above.
    QPoint CombPoint(int combCell) const;
    TColor CombColor(int combCell) const;

    int Hovered() const { return hovered_; }
    void SetHovered(int cell);
    int Selected() const { return selected_; }
    void SetSelected(int cell);
    int ChosenComb() const { return chosenComb_; }
    void SetChosenComb(int combCell);
    double Intensity() const { return intensity_; }
    void SetIntensity(double intensity);

    // Selects the cell that shows a colour, as on opening.
    void SelectColor(TColor color);
    // The hover after an arrow key.
    int NextHover(int key) const;
    // The hint of the cell or area under a point (empty when none).
    QString HintAt(const QPoint& p) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct CombCellData {
        QPoint point; // relative to the comb or strip area
        TColor color;
    };
    enum class Tracking { None, Comb, Grey, Slider };

    void buildComb();
    void showComb(bool on);
    void choose(int cell);
    void track(const QPoint& p);
    int edge() const { return 2; }

    TColorPickerButton* owner_;
    int spacing_ = 8;
    QRect defaultRect_, customRect_, combRect_, greyRect_, sliderRect_;
    int gridTop_ = 0;
    int baseHeight_ = 0;
    int width_ = 0;
    bool systemShown_ = false;
    bool combShown_ = false;
    int hovered_ = NoCell;
    int selected_ = NoCell;
    int chosenComb_ = 0;
    double intensity_ = 1.0;
    int radius_ = 63;
    int combCellSize_ = 11;
    std::vector<CombCellData> comb_;
    std::vector<CombCellData> grey_;
    Tracking tracking_ = Tracking::None;
};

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
