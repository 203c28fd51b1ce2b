/*
 * Builds message boxes from parts that can be used separately. The msgbox functions turn flags,
 * button sets and measured sizes into plain values without touching a window. CreateMessageDialog
 * measures the text and captions, hands them to layout and puts the widgets of a TMessageForm at
 * the rectangles it gets back; the form then ends with the result of the pressed button, or with
 * its cancel result when dismissed. Captions and button widths are kept for the whole program, so
 * TranslateDialogButtons has to run before the boxes that should show translated buttons.
 */
#include "DialogBox.h"

#include "Ansi.h"
#include "DravikCommonMessages.h"
#include "Letters.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {

struct ButtonInfo {
    const char* name;
    const char* caption;
    int result;
};
// Indexed directly by TDialogButton, so the rows have to stay in the order of that enumeration.
// The name serves as object name and as part of the translation key, the last number as the
// dialog's result.
const ButtonInfo kButtons[DialogButtonCount] = {
    {"Yes", "&Yes", 6},       {"No", "&No", 7},           {"OK", "OK", 1},
    {"Cancel", "Cancel", 2},  {"Abort", "&Abort", 3},     {"Retry", "&Retry", 4},
    {"Ignore", "&Ignore", 5}, {"All", "&All", 8},         {"NoToAll", "N&o to All", 9},
    {"YesToAll", "Yes to &All", 10}, {"Help", "&Help", 99},
};

QString g_captions[DialogButtonCount];
// A width of 0 means not measured yet; CreateMessageDialog fills it in when a box first uses the
// button.
int g_widths[DialogButtonCount] = {};

QRect defaultWorkArea()
{
    // The main window's monitor: the first visible main window, else the
    // active window, else the primary screen.
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
            main = w;
            break;
        }
    if (!main)
        main = QApplication::activeWindow();
    // The available geometry leaves out areas such as a taskbar, unlike the full geometry in
    // defaultScreen. The fixed rectangle stands in when there is no screen at all.
    QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect defaultScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Fills the environment with functions, not values, so each call sees the screens, pointer and
// style of that moment, and a caller can replace single entries.
void installDefaults(TMessageBoxEnvironment& env)
{
    env.workArea = defaultWorkArea;
    env.screen = defaultScreen;
    env.pointer = [] { return QCursor::pos(); };
    env.beep = [](unsigned) { QApplication::beep(); };
    env.scrollBarWidth = [] { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); };
}

} // namespace

QString DialogButtonName(TDialogButton button) { return QString::fromLatin1(kButtons[button].name); }
QString DialogButtonDefaultCaption(TDialogButton button) { return QString::fromLatin1(kButtons[button].caption); }
int DialogButtonResult(TDialogButton button) { return kButtons[button].result; }

QString DialogButtonCaption(TDialogButton button)
{
    // A box shown before the program translated its buttons still gets
    // readable captions.
    return g_captions[button].isEmpty() ? DialogButtonDefaultCaption(button) : g_captions[button];
}

void TranslateDialogButtons()
{
    for (int i = 0; i < DialogButtonCount; ++i) {
        const auto b = TDialogButton(i);
        // The captions are 8-bit texts, as the language file gives them.
        g_captions[i] = plat::ansi::decode(plat::ansi::encode(
            TranslateMessage(QStringLiteral("S-BTN-") + DialogButtonName(b), DialogButtonDefaultCaption(b))));
        // The old width belongs to the old caption, so it has to be measured again.
        g_widths[i] = 0;
    }
}

// ---- pure rules -------------------------------------------------------------

namespace msgbox {

TDialogType typeFromFlags(unsigned flags)
{
    // Only the four icon bits are compared, so button and other flags in the same value do not
    // disturb the choice.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return mtError;
    case MB_ICONQUESTION: return mtConfirmation;
    case MB_ICONWARNING: return mtWarning;
    case MB_ICONINFORMATION: return mtInformation;
    default: return mtCustom;
    }
}

TDialogButtons buttonsFromStyle(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {mbOK, mbCancel};
    case MB_ABORTRETRYIGNORE: return {mbAbort, mbRetry, mbIgnore};
    case MB_YESNOCANCEL: return {mbYes, mbNo, mbCancel};
    case MB_YESNO: return {mbYes, mbNo};
    case MB_RETRYCANCEL: return {mbRetry, mbCancel};
    // A plain OK box and unknown button styles both end here, so the set is never empty.
    default: return {mbOK};
    }
}

unsigned soundFor(TDialogType type)
{
    switch (type) {
    case mtWarning: return MB_ICONINFORMATION;
    case mtError: return MB_ICONWARNING;
    case mtConfirmation: return MB_ICONQUESTION;
    default: return 0;
    }
}

// The order of the enumeration, not that of the caller's set, decides the order on screen. The
// same index then fits the measured widths, the rectangles from layout and the created buttons.
QList<TDialogButton> buttonList(TDialogButtons buttons)
{
    QList<TDialogButton> out;
    for (int i = 0; i < DialogButtonCount; ++i)
        if (buttons.contains(TDialogButton(i)))
            out.append(TDialogButton(i));
    return out;
}

int defaultButtonOf(TDialogButtons buttons)
{
    // The first one present wins: a box with Yes, No and Cancel defaults to Yes. Abort, Retry and
    // Ignore give Retry.
    for (TDialogButton b : {mbOK, mbYes, mbRetry})
        if (buttons.contains(b))
            return b;
    return -1;
}

int cancelButtonOf(TDialogButtons buttons)
{
    // Chooses what dismissing the box means. Yes and No without Cancel give No; Abort, Retry and
    // Ignore give -1, for which CreateMessageDialog falls back to 2.
    for (TDialogButton b : {mbCancel, mbNo, mbOK})
        if (buttons.contains(b))
            return b;
    return -1;
}

int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Working in double keeps the product from overflowing an int. Halves round away from zero: 50
    // * 7 / 4 is 87.5 and gives 88.
    return int(std::lround(double(a) * double(b) / double(c)));
}

Layout layout(const Metrics& m)
{
    Layout l;
    // Sizes are given in quarters of the average character width and eighths of the character
    // height, so the box grows with its font. A 7 by 15 font gives margins of 14 and 15 and a
    // button height of 26.
    const int w = m.averageWidth, h = m.averageHeight;
    l.horzMargin = mulDiv(8, w, 4);
    l.vertMargin = mulDiv(8, h, 8);
    l.horzSpacing = mulDiv(10, w, 4);
    l.vertSpacing = mulDiv(10, h, 8);
    const int minButtonWidth = mulDiv(50, w, 4);
    l.buttonHeight = mulDiv(14, h, 8);
    l.buttonSpacing = mulDiv(4, w, 4);
    l.buttonWidth = minButtonWidth;
    // All buttons share the width of the widest caption, with the minimum as lower limit.
    for (int bw : m.buttonWidths)
        l.buttonWidth = std::max(l.buttonWidth, bw);

    const int iconExtra = m.hasIcon ? l.horzSpacing + 32 : 0;
    const int blockWidth = m.text.width() + iconExtra;
    const int blockHeight = m.hasIcon ? std::max(m.text.height(), 32) : m.text.height();
    const int n = int(m.buttonWidths.size());
    const int rowWidth = n > 0 ? n * l.buttonWidth + (n - 1) * l.buttonSpacing : 0;
    // Text 200 by 30 with an icon in a 7 by 15 font makes a block of 250 by 32. Two buttons of 88
    // with a gap of 7 need 183, so the block decides and the client is 278 by 107.
    l.client = QSize(std::max(blockWidth, rowWidth) + 2 * l.horzMargin,
                     blockHeight + l.buttonHeight + l.vertSpacing + 2 * l.vertMargin);
    if (m.hasIcon)
        l.image = QRect(l.horzMargin, l.vertMargin, 32, 32);
    int left = l.horzMargin + iconExtra;
    if (m.rightToLeft)
        left = l.client.width() - left - m.text.width();
    l.message = QRect(left, l.vertMargin, m.text.width(), m.text.height());
    int x = (l.client.width() - rowWidth) / 2;
    // The row starts below the taller of icon and text. In the example above that is 32 + 15 + 19
    // = 66, which leaves the bottom margin of 15 under the buttons.
    const int top = blockHeight + l.vertMargin + l.vertSpacing;
    for (int i = 0; i < n; ++i) {
        l.buttons.append(QRect(x, top, l.buttonWidth, l.buttonHeight));
        x += l.buttonWidth + l.buttonSpacing;
    }
    return l;
}

QPoint centreIn(const QRect& wa, const QSize& size)
{
    return QPoint(wa.left() + wa.width() / 2 - size.width() / 2, wa.top() + wa.height() / 2 - size.height() / 2);
}

bool fitTall(QRect& form, const QRect& wa, int scrollBarWidth)
{
    // Acts only when fewer than 50 pixels of the area's height would remain. In an area 1040 high,
    // a form of 1000 becomes 890 and moves down 55, so its middle stays put, and it widens to make
    // room for the scroll bar.
    if (form.height() <= wa.height() - 50)
        return false;
    const int newHeight = wa.height() - 150;
    const int removed = form.height() - newHeight;
    form = QRect(form.left(), form.top() + removed / 2, form.width() + scrollBarWidth, newHeight);
    return true;
}

QPoint placeNearPointer(const QRect& form, const QRect& wa, const QPoint& pointer)
{
    const int x = pointer.x() - wa.left(), y = pointer.y() - wa.top();
    // The area is split into eighths. A pointer in the left three centres the form on the second
    // eighth line, one beyond the fifth on the sixth line; in between the form keeps its left
    // edge. With a width of 1600 and the pointer at 100, a form 300 wide goes to 250. A form that
    // would cross the edge is set 10 pixels inside it.
    const int f = wa.width() / 8, g = wa.height() / 8;
    int left = form.left(), top = form.top();
    if (x < 3 * f) {
        left = wa.left() + 2 * f - form.width() / 2;
        if (left < wa.left())
            left = wa.left() + 10;
    } else if (x > 5 * f) {
        left = wa.left() + 6 * f - form.width() / 2;
        if (left + form.width() > wa.left() + wa.width())
            left = wa.left() + wa.width() - form.width() - 10;
    }
    if (y < 3 * g) {
        top = wa.top() + 2 * g - form.height() / 2;
        if (top < wa.top())
            top = wa.top() + 10;
    } else if (y > 6 * g) {
        top = wa.top() + 6 * g - form.height() / 2;
        if (top + form.height() > wa.top() + wa.height())
            top = wa.top() + wa.height() - form.height() - 10;
    }
    return QPoint(left, top);
}

} // namespace msgbox

TMessageBoxEnvironment& MessageBoxEnvironment()
{
    // Created on the first call and shared from then on; the reference lets callers replace
    // functions in place.
    static TMessageBoxEnvironment env = [] {
        TMessageBoxEnvironment e;
        installDefaults(e);
        return e;
    }();
    return env;
}

void ResetMessageBoxEnvironment() { installDefaults(MessageBoxEnvironment()); }

// ---- TCopyPopup ---------------------------------------------------------------

TCopyPopup::TCopyPopup(const QString& message, QWidget* box) : QMenu(box), message_(message), box_(box)
{
    setObjectName(QStringLiteral("CopyPopup"));
    QAction* text = addAction(TranslateMessage(QStringLiteral("MN-MSGBOX-COPYTEXT"), QStringLiteral("Copy as text")));
    text->setObjectName(QStringLiteral("CopyText"));
    connect(text, &QAction::triggered, this, &TCopyPopup::copyText);
    QAction* bitmap = addAction(TranslateMessage(QStringLiteral("MN-MSGBOX-COPYBMP"), QStringLiteral("Copy as bitmap")));
    bitmap->setObjectName(QStringLiteral("CopyBitmap"));
    connect(bitmap, &QAction::triggered, this, &TCopyPopup::copyBitmap);
    QAction* print = addAction(TranslateMessage(QStringLiteral("MN-MSGBOX-PRINT"), QStringLiteral("Print")));
    print->setObjectName(QStringLiteral("Print"));
    connect(print, &QAction::triggered, this, [this] {
        // The platform's form printing: straight to the default printer.
        QPrinter printer(QPrinter::HighResolution);
        printTo(printer);
    });
}

void TCopyPopup::copyText() { QGuiApplication::clipboard()->setText(message_); }

// grab() renders the box itself, so windows lying over it do not appear in the picture.
void TCopyPopup::copyBitmap() { QGuiApplication::clipboard()->setImage(box_->grab().toImage()); }

bool TCopyPopup::printTo(QPrinter& printer)
{
    const QImage image = box_->grab().toImage();
    QPainter painter;
    // The image is checked first, so an empty one neither starts a print job nor reaches the
    // divisions below.
    if (image.isNull() || !painter.begin(&printer))
        return false;
    // The form's pixels at the screen's size on paper (96 dpi), scaled
    // down when the page is smaller.
    const QRect page = painter.viewport();
    // At 600 dpi the first factor is 6.25, making a 400 pixel box 2500 dots wide; on a page only
    // 2000 dots wide the factor drops to 5. One factor for both directions keeps the proportions.
    const double scale = std::min({printer.resolution() / 96.0, double(page.width()) / image.width(),
                                   double(page.height()) / image.height()});
    painter.drawImage(QRect(0, 0, int(image.width() * scale), int(image.height() * scale)), image);
    return painter.end();
}

// ---- TMessageForm -------------------------------------------------------------

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QApplication::font("QMessageBox"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The client keeps the size given by setClientSize and may therefore be taller than the
    // visible part.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("_client"));
    // The scroll area takes ownership of the client here, which is why it was created without a
    // parent.
    scroll_->setWidget(client_);
}

QSize TMessageForm::clientSize() const { return client_->size(); }

void TMessageForm::setClientSize(const QSize& size)
{
    client_->resize(size);
    // While scrolling is on, only the content grows and the window keeps its size. Otherwise
    // window, scroll area and client stay equal, so setScrolling has to be called before a size
    // that should not reach the window.
    const bool scrolling = scroll_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    if (!scrolling) {
        setFixedSize(size);
        scroll_->setGeometry(QRect(QPoint(0, 0), size));
    }
}

void TMessageForm::setScrolling(bool on)
{
    scroll_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMessageForm::setDefaultButtonIndex(int index)
{
    for (int i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setDefault(i == index);
        // An auto-default button would take over the default role when it gets the focus, so that
        // is switched off. An index outside the list leaves no default button.
        buttons_[i]->setAutoDefault(false);
    }
}

int TMessageForm::defaultResult() const
{
    for (QPushButton* b : buttons_)
        if (b->isDefault())
            return b->property("modalResult").toInt();
    // Without a default button the first one answers, and a form without buttons gives 0.
    return buttons_.isEmpty() ? 0 : buttons_.first()->property("modalResult").toInt();
}

void TMessageForm::addButton(QPushButton* button, int result)
{
    // The property lets defaultResult read the number back, while the click handler holds its own
    // copy. The order of the calls sets the index that setDefaultButtonIndex expects.
    button->setProperty("modalResult", result);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons_.append(button);
}

QCheckBox* TMessageForm::addCheckBox(const QString& caption)
{
    checkBox_ = new QCheckBox(caption, client_);
    checkBox_->setObjectName(QStringLiteral("DontShowAgain"));
    return checkBox_;
}

void TMessageForm::placeCheckBox(QCheckBox* box, int width)
{
    // The box lines up with the icon, or with the text when there is no icon, so one of them has
    // to be set first.
    QWidget* anchor = image() ? static_cast<QWidget*>(image()) : message();
    if (!anchor)
        return;
    const int left = anchor->x();
    const int height = box->sizeHint().height() + 2;
    QSize client = clientSize();
    box->setGeometry(left, client.height(), width, height);
    // The anchor's top margin is reused below the box: a client 107 high, a box of 19 and a margin
    // of 15 give 141. The box starts at the old bottom edge, so the buttons have to be placed
    // already.
    client.setHeight(client.height() + height + anchor->y());
    if (client.width() < width + 2 * left)
        client.setWidth(width + 2 * left);
    setClientSize(client);
}

void TMessageForm::setCopyPopup(TCopyPopup* popup)
{
    popup_ = popup;
    auto show = [this](QWidget* from, const QPoint& pos) { popup_->popup(from->mapToGlobal(pos)); };
    // Label and image are connected only if they exist by now, so this call belongs after
    // setMessageLabel and setImage.
    for (QWidget* w : {static_cast<QWidget*>(this), client_, static_cast<QWidget*>(message_), static_cast<QWidget*>(image_)}) {
        if (!w)
            continue;
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [show, w](const QPoint& pos) { show(w, pos); });
    }
}

// QDialog sends Escape and the window's close button here, so both end with the cancel result
// instead of the usual 0.
void TMessageForm::reject() { done(cancelResult_); }

void TMessageForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    for (QPushButton* b : buttons_)
        if (b->isDefault())
            b->setFocus();
}

TMessageForm* CreateMessageDialog(const QString& message, TDialogType type, TDialogButtons buttons)
{
    try {
        QCoreApplication::processEvents();
    } catch (...) {
        // Events posted before the box are no reason not to show it.
    }
    // The form has no parent, so the caller has to delete it.
    auto* form = new TMessageForm;
    form->setLayoutDirection(QApplication::layoutDirection());
    const QFontMetrics fm(form->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

    msgbox::Metrics m;
    m.averageWidth = fm.horizontalAdvance(letters) / 52;
    m.averageHeight = fm.height();
    m.hasIcon = type != mtCustom;
    m.rightToLeft = QApplication::layoutDirection() == Qt::RightToLeft;
    const QList<TDialogButton> list = msgbox::buttonList(buttons);
    for (TDialogButton b : list) {
        // Measured without the mnemonic mark and kept for later boxes, with 16 pixels added around
        // the caption.
        if (g_widths[b] == 0)
            g_widths[b] = fm.horizontalAdvance(plat::withoutMnemonics(DialogButtonCaption(b))) + 16;
        m.buttonWidths.append(g_widths[b]);
    }
    const int halfScreen = MessageBoxEnvironment().screen().width() / 2;
    // The text wraps at half the screen's width; the height of 0 is only a start, since
    // boundingRect reports the height the text really needs.
    m.text = fm.boundingRect(QRect(0, 0, halfScreen, 0), Qt::TextWordWrap | Qt::TextExpandTabs, message).size();
    const msgbox::Layout l = msgbox::layout(m);

    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
    // The captions, like the icons below, are indexed by the type's value, so both lists follow
    // that enumeration. mtCustom has no entry and has to be kept out.
    form->setWindowTitle(type == mtCustom ? QGuiApplication::applicationDisplayName() : QString::fromLatin1(captions[type]));
    form->setClientSize(l.client);
    const QRect screen = MessageBoxEnvironment().screen();
    form->move(msgbox::centreIn(screen, l.client));

    QWidget* client = form->client();
    if (m.hasIcon) {
        static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                       QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
        auto* image = new QLabel(client);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(QApplication::style()->standardIcon(icons[type]).pixmap(32, 32));
        image->setGeometry(l.image);
        form->setImage(image);
    }
    auto* label = new QLabel(client);
    label->setObjectName(QStringLiteral("Message"));
    label->setWordWrap(true);
    // The size was measured as plain text, so the label has to show it the same way; markup in a
    // message appears literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(message);
    label->setGeometry(l.message);
    form->setMessageLabel(label);

    const int defaultButton = msgbox::defaultButtonOf(buttons);
    const int cancelButton = msgbox::cancelButtonOf(buttons);
    form->setCancelResult(cancelButton >= 0 ? DialogButtonResult(TDialogButton(cancelButton)) : 2);
    for (int i = 0; i < list.size(); ++i) {
        auto* button = new QPushButton(DialogButtonCaption(list[i]), client);
        button->setObjectName(DialogButtonName(list[i]));
        button->setGeometry(l.buttons[i]);
        button->setAutoDefault(false);
        // When defaultButtonOf found nothing, -1 matches no button and the box has no default.
        button->setDefault(list[i] == defaultButton);
        form->addButton(button, DialogButtonResult(list[i]));
    }
    return form;
}
