#pragma once
// TColorPopup: the drop-down window of a colour picker button. It lays out
// 40 named colours, optionally the 25 system colours, a "default" cell and a
// "custom" cell that opens a hexagonal colour comb with a grey strip and an
// intensity slider; it answers the mouse and the arrow keys and tells its
// button which cell was chosen.

#include "BlendColors.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class TColorPickerButton;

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
