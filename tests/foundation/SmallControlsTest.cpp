// The small controls: the list button, the colour blend, the ellipsis edit,
// the control status bar and the flicker-free paint box.

#include "BlendColors.h"
#include "CStatusBar.h"
#include "EllipseEdit.h"
#include "FFPBox.h"
#include "ListButton.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Writes all eight digits, so a failed comparison shows the top byte as well as the three
// channels.
std::string hex(TColor c) { return QStringLiteral("%1").arg(uint32_t(c), 8, 16, QLatin1Char('0')).toStdString(); }

} // namespace

TEST(BlendColors, MovesEachChannelTowardTheSecondColour)
{
    // Each channel becomes c1 + (c2 - c1) * factor, rounded with halves going to the even number,
    // then held within 0 to 255. For 0xC8 toward white at 0.45 that is 200 + 55 * 0.45 = 224.75,
    // so 225 or 0xE1. At factor 2.0, 0x80 toward 0xFF gives 128 + 254 = 382, held at 255; at -1.0,
    // 0x80 away from 0 gives 256, held at 255 too.
    const struct {
        TColor c1, c2;
        double factor;
        TColor expected;
    } cases[] = {
        {0x000000, 0xFFFFFF, 0.5, 0x808080},   // 127.5 rounds to the even 128
        {0x000000, 0x030503, 0.5, 0x020202},   // 1.5 and 2.5 both give 2
        {0xFFFFFF, clBlack, 0.2, 0xCCCCCC},    // toward black
        {0xC8C8C8, clWhite, 0.45, 0xE1E1E1},   // 24.75 rounds up
        {0x102030, 0x302010, 0.0, 0x102030},
        {0x102030, 0x302010, 1.0, 0x302010},
        {0x02102030, 0x302010, 1.0, 0x02302010}, // C1's top byte stays
        {0x000080, 0x0000FF, 2.0, 0x0000FF},   // beyond C2, each channel stays in its byte
        {0x800000, 0x000000, -1.0, 0xFF0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(BlendColors(c.c1, c.c2, c.factor)), hex(c.expected)) << hex(c.c1) << " " << hex(c.c2) << " " << c.factor;
}

TEST(BlendColors, SystemColoursAreResolvedFirst)
{
    // Taken from the running palette, so the expected values hold under whatever style the tests
    // run with.
    const TColor face = ColorToRGB(clBtnFace);
    const TColor window = ColorToRGB(clWindow);
    EXPECT_EQ(hex(face), hex(QColorToTColor(QApplication::palette().color(QPalette::Button))));
    EXPECT_EQ(hex(window), hex(QColorToTColor(QApplication::palette().color(QPalette::Base))));
    EXPECT_EQ(hex(BlendColors(clBtnFace, clWhite, 0.0)), hex(face));
    // An ordinary first colour passes its top byte on to the result. A system colour in that
    // place, as in the next check, is replaced by its resolved value first, so its marking does
    // not come through.
    EXPECT_EQ(hex(BlendColors(0x05000000 | clBlack, clWindow, 1.0)), hex(0x05000000 | window));
    EXPECT_EQ(hex(BlendColors(clBtnFace, clWindow, 1.0)), hex(window));
    // An index the system does not know is black, not an error.
    EXPECT_EQ(ColorToRGB(clSystemColor | 0x7F), 0);
    // A factor that is not a number gives the first colour back as passed in, still the system
    // constant and not the resolved face colour.
    EXPECT_EQ(BlendColors(clBtnFace, clWhite, std::nan("")), clBtnFace);
}

namespace {

// A list button on a shown panel, with a palette whose frame colours are
// told apart easily and a strip of solid images.
class ListButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(200, 100);
        QPalette pp = panel.palette();
        // Differs from both frame colours set below, so a corner pixel tells no frame, raised and
        // sunken apart.
        pp.setColor(QPalette::Window, QColor(0x20, 0x40, 0x60));
        panel.setPalette(pp);
        QPalette bp = button->palette();
        bp.setColor(QPalette::Light, Qt::white);
        bp.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
        button->setPalette(bp);
        // Leaves panel around the button on all sides, so points just outside it still lie on the
        // panel.
        button->move(10, 10);
        button->OnLeftClick = [this](QObject*) { events << QStringLiteral("left"); };
        button->OnRightClick = [this](QObject*) { events << QStringLiteral("right"); };
        button->OnPopup = [this](QObject*) { events << QStringLiteral("popup"); };
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    // Sets 12 by 12 squares side by side, one for each colour, in the layout that SetNumGlyphs
    // divides up: three colours make a pixmap of 36 by 12.
    static QPixmap strip(const QList<QColor>& colours)
    {
        QPixmap p(12 * int(colours.size()), 12);
        QPainter painter(&p);
        for (int i = 0; i < colours.size(); ++i)
            painter.fillRect(12 * i, 0, 12, 12, colours[i]);
        return p;
    }
    QImage paint() { return button->grab().toImage(); }
    void hover()
    {
        // Sent by hand, so that being hot does not depend on where the real pointer is.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &e);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(button, &e);
    }

    QFrame panel;
    // Belongs to the panel, which deletes it. The panel has to be declared first, because this
    // initialiser passes its address.
    TListButton* button = new TListButton(&panel);
    QStringList events;
    // The button is 42 wide with a right part of 15, so the parts meet at x 27: x 10 is on the
    // left, x 35 on the arrow.
    const QPoint leftPart{10, 15};
    const QPoint arrow{35, 15};
};

} // namespace

TEST_F(ListButtonTest, StartsWithTheSizeAndWidthsItIsPlacedWith)
{
    EXPECT_EQ(button->size(), QSize(42, 30));
    EXPECT_EQ(button->RightWidth(), 15);
    EXPECT_EQ(button->NumGlyphs(), 1);
}

TEST_F(ListButtonTest, ImageChoiceByCountAndState)
{
    // A single image serves every state. From two on, a disabled button takes index 1. From three
    // on, index 0 is for the hot button and index 2 for the one at rest; with two, index 0 does
    // for both. No state here picks the fourth image.
    const struct {
        int count;
        bool enabled, hot;
        int index;
    } cases[] = {
        {1, true, false, 0}, {1, false, false, 0}, {2, true, false, 0}, {2, true, true, 0}, {2, false, false, 1},
        {3, true, false, 2}, {3, true, true, 0},   {3, false, false, 1}, {4, true, false, 2}, {4, true, true, 0},
        {4, false, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TListButton::GlyphIndex(c.count, c.enabled, c.hot), c.index) << c.count << c.enabled << c.hot;

    // Painted: with three images and the mouse away the third shows, over
    // the button the first, disabled the second.
    button->SetGlyph(strip({Qt::red, Qt::green, Qt::blue}));
    // Until this is set the count is 1 and the whole strip is one image.
    button->SetNumGlyphs(3);
    // The middle of the left part, x 13, where the image is drawn; the right part belongs to the
    // arrow.
    const QPoint centre((42 - 15) / 2, 15);
    EXPECT_EQ(paint().pixelColor(centre), QColor(Qt::blue));
    hover();
    ASSERT_TRUE(button->IsHot());
    EXPECT_EQ(paint().pixelColor(centre), QColor(Qt::red));
    // Disabling ends the hot state by itself, with no leave event sent.
    button->setEnabled(false);
    EXPECT_FALSE(button->IsHot());
    EXPECT_EQ(paint().pixelColor(centre), QColor(Qt::green));
}

TEST_F(ListButtonTest, TheArrowIsASmallBlackTriangle)
{
    const QImage a = TListButton::ArrowBitmap().toImage();
    ASSERT_EQ(a.size(), QSize(9, 6));
    const char* rows[] = {".........", ".XXXXXXX.", "..XXXXX..", "...XXX...", "....X....", "........."};
    for (int y = 0; y < 6; ++y) {
        QString row;
        for (int x = 0; x < 9; ++x)
            row += qAlpha(a.pixel(x, y)) == 0 ? QLatin1Char('.') : (a.pixel(x, y) & 0xFFFFFF) == 0 ? QLatin1Char('X') : QLatin1Char('?');
        EXPECT_EQ(row, QLatin1String(rows[y])) << y;
    }
    // Painted centred in the right part (x 27 to 41, arrow from x 30,
    // y 12): its widest row and its tip.
    const QImage img = paint();
    // Row 1 of the bitmap is black from column 1 to 7, so x 31 to 37 at y 13. The tip is column 4
    // of row 4, so x 34 at y 16. The neighbouring pixels checked with it prove that the edge ends
    // there.
    EXPECT_EQ(img.pixelColor(31, 13), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(37, 13), QColor(Qt::black));
    EXPECT_NE(img.pixelColor(38, 13), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(34, 16), QColor(Qt::black));
    EXPECT_NE(img.pixelColor(33, 16), QColor(Qt::black));
}

TEST_F(ListButtonTest, FramesFollowTheMouseAndThePress)
{
    const QColor light = Qt::white, dark(0x80, 0x80, 0x80), back(0x20, 0x40, 0x60);
    // Top-left pixel of each part: no frame, raised (light) or sunken (dark).
    auto frames = [&] {
        const QImage img = paint();
        // x 27 is the first column of the right part, so the second pixel is that part's own
        // corner.
        return std::pair(img.pixelColor(0, 0), img.pixelColor(42 - 15, 0));
    };
    // Gives a known start, whatever the real pointer did when the panel was shown.
    leave();
    EXPECT_EQ(frames(), std::pair(back, back)) << "away, on the panel's colour";
    hover();
    EXPECT_EQ(frames(), std::pair(light, light)) << "hot";
    QTest::mousePress(button, Qt::LeftButton, {}, leftPart);
    // Only the part pressed on sinks; the other one stays raised.
    EXPECT_EQ(frames(), std::pair(dark, light)) << "pressed on the left";
    // Dragging off raises the pressed part again, but the frames stay as long as the button is
    // held. They go only after the release and the leave event.
    QTest::mouseMove(button, QPoint(-20, -20));
    EXPECT_EQ(frames(), std::pair(light, light)) << "pressed, mouse away";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    leave();
    EXPECT_EQ(frames(), std::pair(back, back));
    hover();
    QTest::mousePress(button, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(frames(), std::pair(light, dark)) << "pressed on the arrow";
    QTest::mouseRelease(button, Qt::LeftButton, {}, arrow);

    // Off a panel the button face shows.
    QWidget plain;
    TListButton loose(&plain);
    // The pixel lies in the left part, inside any frame and away from the arrow, and no image is
    // set. With a plain widget as parent the button uses its own face colour, not that of its
    // parent.
    EXPECT_EQ(loose.grab().toImage().pixelColor(20, 3), loose.palette().color(QPalette::Button));
}

TEST_F(ListButtonTest, ClicksWithoutAMenu)
{
    const struct {
        QPoint press, release;
        const char* fired;
    } cases[] = {
        {{10, 15}, {12, 20}, "left"},
        {{35, 15}, {30, 5}, "right"},
        {{10, 15}, {35, 15}, "left"}, // the part pressed on decides
        {{10, 15}, {60, 15}, ""},     // released away from the button
        {{35, 15}, {35, -3}, ""},
    };
    // The release is sent to the button even when its point lies outside, as it is for a widget
    // that holds the mouse. A click therefore counts only if the release point is inside, and the
    // handler called is that of the part pressed on: 10 to 35 still fires "left".
    for (const auto& c : cases) {
        events.clear();
        QTest::mousePress(button, Qt::LeftButton, {}, c.press);
        EXPECT_TRUE(button->IsPressed());
        EXPECT_EQ(button->IsPressedOnLeft(), c.press.x() < 27);
        QTest::mouseRelease(button, Qt::LeftButton, {}, c.release);
        EXPECT_FALSE(button->IsPressed());
        EXPECT_EQ(events.join(QLatin1Char(',')), QLatin1String(c.fired)) << c.press.x() << "," << c.release.x();
    }
    events.clear();
    // Only the left mouse button works the control; the right one fires neither handler.
    QTest::mouseClick(button, Qt::RightButton, {}, leftPart);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ListButtonTest, TheArrowDropsTheMenuDownAndTheClosingClickIsSwallowed)
{
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    button->SetPopupMenu(&menu);
    QPoint shownAt;
    // Closes the menu with the pointer at a point of the button.
    auto closeWithPointerAt = [&](QPoint where) {
        // The press does not return while the menu is open, so the timer, started beforehand, does
        // its work from inside that wait. `where` is captured by value because the parameter no
        // longer exists by then.
        QTimer::singleShot(0, &menu, [&, where] {
            shownAt = menu.pos();
            // The pointer must be in place before the menu closes: its position at that moment
            // decides whether the button stays hot and whether the next click is swallowed.
            QCursor::setPos(button->mapToGlobal(where));
            menu.close();
        });
    };

    closeWithPointerAt(arrow);
    QTest::mousePress(button, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(events, QStringList{"popup"});
    // The menu opens directly below the button, which is 30 high, and one pixel to the left of its
    // edge.
    EXPECT_EQ(shownAt, button->mapToGlobal(QPoint(-1, 30)));
    // The pointer was left over the arrow, so the button stays hot. It is no longer pressed
    // although no release was sent: closing the menu ends the press.
    EXPECT_TRUE(button->IsHot());
    EXPECT_FALSE(button->IsPressed());
    // The click that closed the menu reaches the button: nothing happens.
    // (Should the menu open all the same, the guard closes it again.)
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &menu, &QMenu::close);
    guard.start(0);
    QTest::mouseClick(button, Qt::LeftButton, {}, arrow);
    guard.stop();
    EXPECT_EQ(events, QStringList{"popup"});
    // The next one opens it again; closed with the pointer elsewhere, the
    // following press opens it at once.
    closeWithPointerAt(QPoint(100, 100));
    QTest::mousePress(button, Qt::LeftButton, {}, arrow);
    EXPECT_FALSE(button->IsHot());
    closeWithPointerAt(QPoint(100, 100));
    QTest::mousePress(button, Qt::LeftButton, {}, arrow);
    // One popup from the first press and one from each of the last two. The swallowed click added
    // none.
    EXPECT_EQ(events, (QStringList{"popup", "popup", "popup"}));
    // The left part still clicks.
    QTest::mouseClick(button, Qt::LeftButton, {}, leftPart);
    EXPECT_EQ(events.last(), QStringLiteral("left"));
}

namespace {

// Where the caret is drawn (the middle of the rectangle the edit reports
// around it); the edit works out its scrolling when it paints.
int caretX(QWidget* edit)
{
    edit->grab();
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

} // namespace

TEST(EllipseEdit, TheTextScrollsBeforeItReachesTheButton)
{
    QWidget form;
    auto* edit = new TEllipseEdit(&form);
    EXPECT_EQ(edit->size(), QSize(150, 25));
    EXPECT_EQ(edit->ButtonWidth(), 25);
    EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    edit->setFocus();
    // Far more text than 150 pixels can hold, with the caret at its end, so the edit has to
    // scroll.
    QTest::keyClicks(edit, QString(80, QLatin1Char('W')));
    const QRect button = edit->Button()->geometry();
    // The button sits inside the frame at the right: with a width of 150 the last column is 149,
    // less the frame width of the style in use.
    EXPECT_EQ(button.right(), edit->width() - 1 - edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit));
    EXPECT_EQ(button.width(), 25);
    EXPECT_LT(caretX(edit), button.left());
    // A wider button moves the text's end with it.
    edit->SetButtonWidth(60);
    EXPECT_EQ(edit->Button()->width(), 60);
    EXPECT_LT(caretX(edit), edit->Button()->geometry().left());
    // The Enter key inserts nothing: the text stays one line.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->text().contains(QLatin1Char('\n')));
}

TEST(EllipseEdit, TheButtonHasTheDotsAndPassesItsEventsOn)
{
    const QImage dots = TEllipseEdit::EllipsisBitmap().toImage();
    ASSERT_EQ(dots.size(), QSize(10, 8));
    QStringList rows;
    for (int y = 0; y < 8; ++y) {
        QString row;
        // Only the transparency is read, so this checks the shape and not the colour: three dots
        // of 2 by 2 with one column between them.
        for (int x = 0; x < 10; ++x)
            row += qAlpha(dots.pixel(x, y)) ? QLatin1Char('X') : QLatin1Char('.');
        rows << row;
    }
    EXPECT_EQ(rows, (QStringList{"..........", "..........", "..........", ".XX.XX.XX.", ".XX.XX.XX.", "..........",
                                 "..........", ".........."}));

    TEllipseEdit edit;
    edit.SetButtonHint(QStringLiteral("Select file"));
    EXPECT_EQ(edit.Button()->toolTip(), QStringLiteral("Select file"));
    EXPECT_EQ(edit.Button()->cursor().shape(), Qt::ArrowCursor);
    QStringList seen;
    // The sender handed on is the inner button, not the edit, so a handler cannot take it for the
    // edit itself.
    edit.OnEllipsisClick = [&](QObject* s) { seen << (s == edit.Button() ? QStringLiteral("click") : QStringLiteral("?")); };
    edit.OnEllipsisMouseDown = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        seen << QStringLiteral("down %1 %2,%3").arg(int(b)).arg(x).arg(y);
    };
    edit.OnEllipsisMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers m, int x, int y) {
        // The modifiers are compared as a whole: 1 means that Shift and nothing else was held.
        seen << QStringLiteral("up %1 %2,%3").arg(m == Qt::ShiftModifier).arg(x).arg(y);
    };
    edit.OnEllipsisDblClick = [&](QObject*) { seen << QStringLiteral("double"); };
    QTest::mousePress(edit.Button(), Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 5));
    QTest::mouseRelease(edit.Button(), Qt::LeftButton, Qt::ShiftModifier, QPoint(4, 5));
    // The double click sends presses and releases of its own as well, so only the first three
    // events are compared exactly and "double" is merely looked for.
    QTest::mouseDClick(edit.Button(), Qt::LeftButton, {}, QPoint(4, 5));
    ASSERT_GE(seen.size(), 3);
    // The order is part of the check: the mouse-up handler runs before the click handler.
    EXPECT_EQ(seen.mid(0, 3), (QStringList{"down 1 4,5", "up 1 4,5", "click"}));
    EXPECT_TRUE(seen.contains(QStringLiteral("double")));
    // Disabling the edit has to reach the button too, or it could still be clicked.
    edit.setEnabled(false);
    EXPECT_FALSE(edit.Button()->isEnabled());
}

TEST(EllipseEdit, TheHeightFollowsTheFont)
{
    TEllipseEdit edit;
    QFont big = edit.font();
    // A size in pixels does not depend on the screen's resolution, so the height can be worked
    // out.
    big.setPixelSize(30);
    edit.setFont(big);
    // The font's line height plus 8 pixels; the width stays at its starting value.
    EXPECT_EQ(edit.height(), QFontMetrics(big).height() + 8);
    EXPECT_EQ(edit.width(), 150);
    const int height = edit.height();
    // With this off a change of font leaves the height alone: the smaller font would otherwise
    // shrink the edit.
    edit.SetAutoSize(false);
    big.setPixelSize(10);
    edit.setFont(big);
    EXPECT_EQ(edit.height(), height);
}

TEST(FlickerFreePaintBox, DrawsOnlyThroughItsHandler)
{
    TFlickerFreePaintBox box;
    box.resize(40, 30);
    box.SetColor(QColor(0x10, 0x20, 0x30));
    QImage target(40, 30, QImage::Format_RGB32);
    // A colour that neither the box nor its handler uses, so any drawing shows up.
    const QColor untouched(0xAA, 0xBB, 0xCC);
    target.fill(untouched);
    // Without a handler nothing is drawn, not even the background.
    box.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(target.pixelColor(20, 15), untouched);

    QStringList calls;
    box.OnPaint = [&](QObject* sender, QPainter* canvas) {
        // The device size shows what the painter works on: a bitmap exactly as large as the box.
        calls << QStringLiteral("%1 %2x%3").arg(sender == &box).arg(canvas->device()->width()).arg(canvas->device()->height());
        // The painter comes with its brush already set to the box's colour.
        EXPECT_EQ(canvas->brush().color(), QColor(0x10, 0x20, 0x30));
        canvas->fillRect(0, 0, 10, 10, Qt::red);
    };
    box.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    // The handler filled only the 10 by 10 corner in red; the rest of the bitmap shows the colour
    // it was filled with before the handler ran.
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(20, 15), QColor(0x10, 0x20, 0x30));
    // Resized, the bitmap follows and starts in the colour again.
    box.resize(60, 50);
    // This handler draws nothing, so the box's colour at 5,5 proves that the red from the earlier
    // paint is gone, and the one at 55,45 that the added area is filled.
    box.OnPaint = [&](QObject*, QPainter* canvas) { calls << QStringLiteral("%1x%2").arg(canvas->device()->width()).arg(canvas->device()->height()); };
    QImage bigger(60, 50, QImage::Format_RGB32);
    bigger.fill(untouched);
    box.render(&bigger, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(bigger.pixelColor(5, 5), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(bigger.pixelColor(55, 45), QColor(0x10, 0x20, 0x30));
    // One call for each render with a handler set; neither the first render nor the resize made
    // one.
    EXPECT_EQ(calls, (QStringList{"1 40x30", "60x50"}));
}

// The bar must take a frame as an ordinary child and keep it: the frame's parent is still the bar
// after it is placed, and the label inside finds the window by way of frame and bar.
TEST(ControlStatusBar, HostsAFrameOfControls)
{
    // Owns the bar and, through it, the frame and the label, so nothing is deleted by hand.
    QWidget window;
    auto* bar = new TControlStatusBar(&window);
    auto* frame = new QFrame(bar);
    auto* label = new QLabel(QStringLiteral("ready"), frame);
    frame->setGeometry(2, 2, 100, 18);
    EXPECT_EQ(frame->parentWidget(), bar);
    EXPECT_EQ(label->window(), &window);
}
