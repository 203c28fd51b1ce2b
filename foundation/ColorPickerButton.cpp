/*
 * Paints a button that holds a colour and runs its drop-down window, right-click menu and colour
 * dialog. A choice from any of them goes through SetSelectionColor, which fires OnChange when the
 * colour differs. The mouse handlers keep the pressed, hot and down flags that paintEvent draws
 * from. SetDroppedDown opens and closes the popup, popupHidden takes note of a close from outside,
 * and droppedDown_ together with closing_ tells the two apart.
 */
#include "ColorPickerButton.h"

#include <QClipboard>
#include <QColorDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// Custom colours of the colour dialog, kept for the life of the process.
QList<QColor>& dialogCustomColors()
{
    static QList<QColor> colors;
    return colors;
}

std::optional<TColor> askWithDialog(QWidget* parent, TColor initial)
{
    QColorDialog dialog(TColorToQColor(initial), parent);
    const QList<QColor>& kept = dialogCustomColors();
    for (int i = 0; i < kept.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, kept[i]);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QList<QColor> now;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        now.append(QColorDialog::customColor(i));
    // The custom slots are read back even after a cancel, so colours the user put there are
    // offered the next time; only the choice itself depends on accepted.
    dialogCustomColors() = now;
    if (!accepted)
        return std::nullopt;
    return QColorToTColor(dialog.selectedColor());
}

} // namespace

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
    // Nine characters are just enough for "$" and eight hexadecimal digits, the form CopyColor
    // writes. A decimal of that length, at most 999999999, fits in 32 bits.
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
        // Eight digits can set the top bit, and the cast reads them as two's complement:
        // "$FFFFFFFF" becomes -1, so a negative colour survives copy and paste.
        value = int32_t(u);
    } else {
        // isDigit also accepts digits of other scripts, which the test against '9' keeps out. An
        // empty body, as from a lone sign, passes the loop and fails in toLongLong.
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
    // Setters such as SetDefaultText call popup_ with no null test, so it has to exist from here
    // on.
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
    // Picking the colour already held is no change and fires nothing. The field is set before
    // OnChange runs, so a handler sees the new colour and can set the same one again without a
    // loop.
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
    // Hiding the part overwrites its width with -1, so hiding and showing it again gives 15
    // whatever it was before; a width of 0 or more set in between is kept.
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
    // Only an empty glyph is filled, so a picture set by SetGlyph stays, and so does the one taken
    // from the icon at an earlier change.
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
    // glyphRect divides by this count, so it must not reach 0.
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
        // The others are let up through the field and not through SetDown, and no event is fired
        // for them. Only direct children of the same parent count, so equal group numbers under
        // different parents do not affect each other.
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
    // Qt sends the second press of a quick pair as a double click, so passing it on makes rapid
    // clicks count. When OnDblClick takes it, pressed_ stays false and the release that follows
    // does nothing.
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
    // The handler can refuse opening and closing alike, so a caller that depends on the result
    // must look at droppedDown_ afterwards, as popupChose does.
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
        // bottom() is the last row inside the area, hence the + 1. On a screen 1080 high, a popup
        // of 200 under a button spanning 878 to 900 would reach 1100, so it goes above, at 678.
        if (pos.y() + size.height() > area.bottom() + 1)
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner max keeps the upper bound from falling below the lower one when the popup is
        // wider than the screen, which std::clamp requires.
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        popup_->move(pos);
        droppedDown_ = true;
        popup_->show();
        popup_->setFocus();
    } else {
        // Both flags change before hide, so a popupHidden call made during it returns at once and
        // OnDropChanged fires a single time, below.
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
    // The comb choice is taken before closing, so it does not depend on what hiding does to the
    // popup.
    const int combCell = popup_->ChosenComb();
    SetDroppedDown(false);
    // OnDropChanging may have refused the close; then the choice is dropped as well.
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
        // At 45 by 22 with a drop-down part 15 wide, face ends at x 29 and the indicator is 26 by
        // 18 from (2, 2). A glyph 16 wide covers x 4 to 19 and moves the left edge to 24.
        QRect r = face.adjusted(2, 2, -2, -2);
        if (!glyph_.isNull())
            r.setLeft(glyphRect().right() + 1 + 4);
        return r;
    }
    const QFontMetrics fm(font());
    const int textTop = (height() - fm.height() - 6) / 2;
    // The 6 pixel bar sits under the caption but never closer than 2 pixels to the bottom edge: at
    // height 22 and a font height of 17, the top moves from 17 to 14. paintEvent repeats the
    // textTop sum, so the two must change together.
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
        const QColor arrow = isEnabled() ? TColorToQColor(arrowColor_) : TColorToQColor(clBtnShadow);
        const int x0 = drop.left() + (drop.width() - 6) / 2;
        const int y0 = (height() - 3) / 2 + (droppedDown_ ? 1 : 0);
        p.setPen(arrow);
        for (int row = 0; row < 3; ++row)
            p.drawLine(x0 + row, y0 + row, x0 + 5 - row, y0 + row);
    }
    if (!caption_.isEmpty()) {
        const QFontMetrics fm(font());
        const int textTop = (height() - fm.height() - 6) / 2;
        p.setPen(isEnabled() ? pal.color(QPalette::ButtonText) : TColorToQColor(clGrayText));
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
    p.fillRect(ind, TColorToQColor(selectionColor_));
    switch (indicatorBorder_) {
    case ibNone:
        break;
    case ibFlat:
        p.setPen(TColorToQColor(clBtnShadow));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen draws a rectangle one wider and one higher than asked, so the size is
        // cut by 1 to stay on the indicator's edge.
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
    // Without allowAllUp_ a click on a button that is down leaves it down; with it, the click lets
    // the button up. This comes before OnClick, so the handler sees the new state.
    if (groupIndex_ != 0)
        SetDown(!down_ || !allowAllUp_);
    // Just one of the three acts: a handler goes before the action, and the popup opens from the
    // face only when there is neither and no drop-down part to click.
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
    // Paste is enabled by the same parser PasteColor uses; that one parses again, since the
    // clipboard can change while the menu is open.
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
    // The unsigned cast and the zero padding give exactly eight digits: 255 is copied as
    // "$000000FF".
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
