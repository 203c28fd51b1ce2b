// The colour picker button: its popup's layout, hit testing and colour comb,
// the cell chosen on opening, keyboard and mouse choices, and the right-click
// menu's copy, paste and colour dialog.

#include "ColorPickerButton.h"

#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a button on a shown panel through Qt events and direct calls, then reads the outcome back
// from the button, its popup and its right-click menu. The fixture's handlers append words to one
// shared list, so the order of callbacks can be compared as well as their number. Two numberings
// run through the tests. Popup cells are 0 to 39 standard, 40 to 64 system, -2 custom, -3 default
// and -1 none, while comb cells are 1 to 127, greys -1 to -17 and 0 none. Colours keep red in the
// low byte, so 255, 102, 0 packs to 0x0066FF.
TColor rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// Gives each test a fresh panel, button and event list. The button starts without default and
// custom texts, so a test that needs those two cells calls withTexts first.
class ColorPickerTest : public ::testing::Test {
protected:
    // Waits for the panel to be exposed before a test sends mouse events or grabs pixels. If that
    // times out, the fatal failure makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override
    {
        panel.resize(300, 200);
        button->move(20, 20);
        button->OnChange = [this](QObject*) { events << QStringLiteral("change"); };
        button->OnDefaultSelect = [this](QObject*) { events << QStringLiteral("default"); };
        // Reads the state inside the callback, so "open" and "closed" also show that DroppedDown
        // has already switched when OnDropChanged fires.
        button->OnDropChanged = [this](QObject*) { events << QString::fromLatin1(button->DroppedDown() ? "open" : "closed"); };
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // Closes a popup that a test left open while the event list still exists. Members die in
    // reverse order, so events goes before the panel and its button; a handler called that late
    // would append to a destroyed list.
    void TearDown() override { button->SetDroppedDown(false); }

    // The default and custom cells take part in layout, hit testing and key movement once their
    // texts are set. The ampersands also give the Alt+D and Alt+C shortcuts that
    // KeysChooseAndClose presses.
    void withTexts()
    {
        button->SetDefaultText(QStringLiteral("&Default color"));
        button->SetCustomText(QStringLiteral("&Custom colors"));
    }
    TColorPopup* popup() const { return button->Popup(); }
    // The result is in popup coordinates, as the mouse helpers expect. A cell that is not shown
    // has a null rectangle, so its centre would not be a usable click point.
    QPoint centre(int cell) const { return popup()->CellRect(cell).center(); }

    QFrame panel;
    // Owned by the panel as its Qt parent and deleted with it, so no test deletes this pointer.
    // The panel must stay declared before it, since this initialiser takes its address.
    TColorPickerButton* button = new TColorPickerButton(&panel);
    QStringList events;
};

} // namespace

TEST_F(ColorPickerTest, StartsWithItsInitialValues)
{
    EXPECT_EQ(button->size(), QSize(45, 22));
    EXPECT_EQ(button->SelectionColor(), clBlack);
    EXPECT_EQ(button->DropDownWidth(), 15);
    EXPECT_EQ(button->PopupSpacing(), 8);
    EXPECT_EQ(button->IndicatorBorder(), ibFlat);
    EXPECT_TRUE(button->ShowDropDown());
    EXPECT_TRUE(button->Transparent());
    button->SetShowDropDown(false);
    // Switching the drop-down part off changes what the getter reports: -1 instead of the 15
    // above, together with a null rectangle.
    EXPECT_EQ(button->DropDownWidth(), -1);
    EXPECT_TRUE(button->DropDownRect().isNull());
    // A negative spacing is stored as 0 and not refused, so the earlier 8 does not survive.
    button->SetPopupSpacing(-3);
    EXPECT_EQ(button->PopupSpacing(), 0);
}

TEST_F(ColorPickerTest, OnChangeFiresOnlyForANewColour)
{
    // Black is already the initial colour, so setting it again counts as no change.
    button->SetSelectionColor(clBlack);
    EXPECT_TRUE(events.isEmpty());
    button->SetSelectionColor(rgb(255, 0, 0));
    // The repeated red must add nothing: two calls, one entry in the list.
    button->SetSelectionColor(rgb(255, 0, 0));
    EXPECT_EQ(events, QStringList{QStringLiteral("change")});
}

TEST_F(ColorPickerTest, CellsAndNames)
{
    EXPECT_EQ(TColorPopup::CellName(0), QStringLiteral("Black"));
    // The same packed value is expected here as from a click; the hint test further down names
    // this cell Orange.
    EXPECT_EQ(TColorPopup::CellColor(9), rgb(255, 102, 0));
    EXPECT_EQ(TColorPopup::CellName(23), QStringLiteral("Grey-40%"));
    EXPECT_EQ(TColorPopup::CellColor(39), clWhite);
    // The system colours follow the 40 standard cells directly, so this is the first of 25 and
    // cell 64 the last.
    EXPECT_EQ(TColorPopup::CellColor(40), clScrollBar);
    EXPECT_EQ(TColorPopup::CellColor(64), clInfoBk);
    EXPECT_EQ(TColorPopup::CellName(64), QStringLiteral("system color: info background"));
    EXPECT_EQ(TColorPopup::CellName(61), QStringLiteral("system color: 3D dark shadow"));
}

TEST_F(ColorPickerTest, GridLayoutAndHitTesting)
{
    button->SetShowSystemColors(true);
    // Edge 2 and spacing 8: the grid starts at x 10, y 4; the system rows 6
    // pixels below the standard ones.
    EXPECT_EQ(popup()->CellRect(0), QRect(10, 4, 18, 18));
    // Eight cells make a row, so cell 9 is column 1 of row 1: x is 10 + 18 = 28 and y is 4 + 18 =
    // 22.
    EXPECT_EQ(popup()->CellRect(9), QRect(28, 22, 18, 18));
    // Five standard rows end at 4 + 5 * 18 = 94, and the gap of 6 puts the first system row at
    // 100.
    EXPECT_EQ(popup()->CellRect(40), QRect(10, 100, 18, 18));
    // Cell 64 is the 25th system cell, alone in the fourth system row: 100 + 3 * 18 = 154.
    EXPECT_EQ(popup()->CellRect(64), QRect(10, 154, 18, 18));
    // The width is 10 + 8 * 18 + 10 = 164. The height of 174 leaves two pixel rows under cell 64,
    // whose last row is y 171.
    EXPECT_EQ(popup()->PopupSize(), QSize(164, 98 + 76));
    // The points sit on cell borders to catch errors of one pixel. Cell 0 covers x 10 to 27, so 27
    // still hits it and 28 belongs to cell 1; (153, 93) is the last pixel of cell 39, and 154 is
    // already in the right-hand spacing.
    const struct {
        QPoint p;
        int cell;
    } cases[] = {
        {{10, 4}, 0},   {{27, 21}, 0},   {{28, 4}, 1},   {{153, 93}, 39},
        {{9, 10}, -1},  {{154, 10}, -1}, {{20, 3}, -1},  // spacing and above the first row
        {{20, 96}, -1}, {{20, 99}, -1},  // the gap before the system rows
        {{20, 100}, 40}, {{20, 171}, 64}, {{30, 160}, -1}, // beyond the last system cell
    };
    for (const auto& c : cases)
        EXPECT_EQ(popup()->HitCell(c.p), c.cell) << c.p.x() << "," << c.p.y();

    // Hiding the system rows has to remove them from hit testing and layout alike: the point that
    // gave cell 40 now gives -1.
    button->SetShowSystemColors(false);
    EXPECT_EQ(popup()->HitCell(QPoint(20, 100)), -1);
    EXPECT_TRUE(popup()->CellRect(40).isNull());
}

TEST_F(ColorPickerTest, DefaultAndCustomCellsFrameTheGrid)
{
    withTexts();
    const QRect def = popup()->CellRect(TColorPopup::DefaultCell);
    const QRect custom = popup()->CellRect(TColorPopup::CustomCell);
    EXPECT_EQ(def.left(), 10);
    EXPECT_EQ(def.top(), 4);
    // QRect's bottom is the last pixel inside the rectangle, so + 1 means that the grid follows
    // the default cell without a gap.
    EXPECT_EQ(popup()->CellRect(0).top(), def.bottom() + 1);
    EXPECT_GT(custom.top(), popup()->CellRect(39).bottom());
    EXPECT_EQ(custom.width(), def.width());
    EXPECT_EQ(popup()->HitCell(def.center()), TColorPopup::DefaultCell);
    EXPECT_EQ(popup()->HitCell(custom.center()), TColorPopup::CustomCell);
    EXPECT_TRUE(custom.contains(popup()->CustomPreviewRect()));
    EXPECT_EQ(popup()->CustomPreviewRect().size(), QSize(12, 12));
    // The comb lies below the custom cell, and the window grows for it only
    // while the custom cell is selected.
    EXPECT_GT(popup()->CombRect().top(), custom.bottom());
    EXPECT_EQ(popup()->CombRect().size(), QSize(126, 126));
    // Must be read before the custom cell is selected, because the selection itself makes the
    // popup taller.
    const int closedHeight = popup()->PopupSize().height();
    popup()->SetSelected(TColorPopup::CustomCell);
    // The + 1 turns the inclusive bottom of the greys into a height, and the 4 matches the space
    // left above the first row.
    EXPECT_EQ(popup()->PopupSize().height(), popup()->GreyRect().bottom() + 1 + 4);
    EXPECT_GT(popup()->PopupSize().height(), closedHeight);
}

TEST_F(ColorPickerTest, TheCombHasItsCornerColoursAndGreys)
{
    withTexts();
    popup()->SetSelected(TColorPopup::CustomCell);
    const QPoint origin = popup()->CombRect().topLeft();
    EXPECT_EQ(popup()->CombColor(1), clWhite);
    // The centre cell lies in the middle of the 126 by 126 comb, at 63 from both edges.
    EXPECT_EQ(popup()->CombPoint(1), origin + QPoint(63, 63));
    // Outer ring of each sector: 1 + sector x 21 + 15, the corner itself.
    const struct {
        // Sectors run anticlockwise on screen from the bottom one, since y grows downwards. Each
        // holds 1 + 2 + 3 + 4 + 5 + 6 = 21 cells, so six sectors and the centre make 127.
        int sector;
        TColor colour;
        QPoint offset;
    } corners[] = {
        {0, rgb(255, 0, 255), {63, 118}}, // bottom, magenta
        {1, rgb(255, 0, 0), {110, 90}},
        {2, rgb(255, 255, 0), {110, 36}},
        {3, rgb(0, 255, 0), {63, 8}},
        {4, rgb(0, 255, 255), {16, 36}},
        {5, rgb(0, 0, 255), {16, 90}},
    };
    for (const auto& c : corners) {
        // Skips the centre, the earlier sectors and the 15 cells of the five inner rings; the last
        // + 1 is there because cells count from 1. Sector 0 gives 17 and sector 1 gives 38, the
        // red corner that the mouse test drags to.
        const int cell = 1 + c.sector * 21 + 15 + 1;
        EXPECT_EQ(popup()->CombColor(cell), c.colour) << c.sector;
        EXPECT_EQ(popup()->CombPoint(cell), origin + c.offset) << c.sector;
        // The probe is moved 2 pixels off the centre, so the hit test has to accept points around
        // a cell's centre, not just the centre itself.
        EXPECT_EQ(popup()->HitComb(popup()->CombPoint(cell) + QPoint(2, 2)), cell);
    }
    EXPECT_NE(popup()->CombColor(127), clNone); // the last cell exists
    // Past the last cell the answer is clNone, which the check above relies on to show that 127
    // exists.
    EXPECT_EQ(popup()->CombColor(128), clNone);
    // Greys: white and black at the ends, then 225 down to 15.
    EXPECT_EQ(popup()->CombColor(-1), clWhite);
    // Each further grey is 15 darker: -2 gives 225, -3 gives 210, and -16 gives 225 - 14 * 15 =
    // 15.
    EXPECT_EQ(popup()->CombColor(-2), rgb(225, 225, 225));
    EXPECT_EQ(popup()->CombColor(-16), rgb(15, 15, 15));
    EXPECT_EQ(popup()->CombColor(-17), clBlack);
    EXPECT_EQ(popup()->CombPoint(-1), popup()->GreyRect().topLeft() + QPoint(11, 11));
    EXPECT_EQ(popup()->HitComb(popup()->CombPoint(-17) + QPoint(9, 0)), -17); // large cell
    // A small grey is hit 5 pixels to the side of its centre but missed 6 pixels below it. The
    // black end cell above is still hit at 9 pixels, and a miss returns 0, which is no comb cell.
    EXPECT_EQ(popup()->HitComb(popup()->CombPoint(-5) + QPoint(5, 0)), -5);
    EXPECT_EQ(popup()->HitComb(popup()->CombPoint(-5) + QPoint(0, 6)), 0);

    popup()->SetIntensity(0.5);
    // White at half intensity is 255 * 0.5 = 127.5, rounded up to 128.
    EXPECT_EQ(popup()->CombColor(1), rgb(128, 128, 128));
    EXPECT_EQ(popup()->CombColor(17), rgb(255, 0, 255)); // corners keep full strength
    // An intensity above 1 is cut to 1.0.
    popup()->SetIntensity(2);
    EXPECT_EQ(popup()->Intensity(), 1.0);
}

TEST_F(ColorPickerTest, OpeningSelectsTheCellOfTheColour)
{
    withTexts();
    const struct {
        bool system;
        bool custom;
        TColor colour;
        int cell;
        // The comb cell expected besides the popup cell; 0 means none. Magenta is also comb cell
        // 17, yet its row expects 0 because standard cell 24 wins. Grey 225 is in no standard
        // cell, so it selects the custom cell and comb cell -2, or nothing when the custom text is
        // empty.
        int comb;
    } cases[] = {
        {true, true, clNone, -1, 0},
        {true, true, clDefault, -3, 0},
        {true, true, clBtnFace, 55, 0},
        {false, true, clBtnFace, -1, 0},   // not shown: matched by value, which no cell has
        {true, true, rgb(255, 0, 0), 16, 0},
        {true, true, rgb(192, 192, 192), 31, 0},
        {true, true, rgb(225, 225, 225), -2, -2},
        {true, true, rgb(255, 0, 255), 24, 0}, // a standard cell comes before the comb
        {true, true, rgb(0x12, 0x34, 0x56), -1, 0},
        {true, false, rgb(225, 225, 225), -1, 0}, // no custom cell, no comb
    };
    // Gives clBtnFace a resolved colour that no cell has. With the platform's own button colour,
    // the row without system cells could match a grey cell by chance. It is also one step of blue
    // away from the unmatched colour in the table.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Button, QColor(0x12, 0x34, 0x57));
    QApplication::setPalette(pal);
    for (const auto& c : cases) {
        button->SetShowSystemColors(c.system);
        button->SetCustomText(c.custom ? QStringLiteral("&Custom colors") : QString());
        // Settings and colour come before opening, because the selected cell is worked out when
        // the popup opens.
        button->SetSelectionColor(c.colour);
        button->SetDroppedDown(true);
        EXPECT_EQ(popup()->Selected(), c.cell) << std::hex << c.colour;
        EXPECT_EQ(popup()->ChosenComb(), c.comb) << std::hex << c.colour;
        EXPECT_EQ(popup()->CombShown(), c.cell == TColorPopup::CustomCell);
        button->SetDroppedDown(false);
    }
    // The palette belongs to the whole application, so it has to go back before other tests run.
    // The loop uses EXPECT and not ASSERT, so a mismatch cannot skip this line.
    QApplication::setPalette(QPalette());
}

TEST_F(ColorPickerTest, ArrowKeysWalkTheCells)
{
    const int def = TColorPopup::DefaultCell, cust = TColorPopup::CustomCell;
    // Left and right walk a ring: default, 0 to 39, custom, and round again. Up and down move by 8
    // and lose the column at the extra cells: up from 3 goes to the default cell, but down from
    // there lands on 0, and up from custom lands on 39. Without texts the ring closes between 39
    // and 0.
    const struct {
        bool texts;
        int from;
        int key;
        int to;
    } cases[] = {
        {true, 0, Qt::Key_Right, 1},     {true, 39, Qt::Key_Right, cust}, {true, cust, Qt::Key_Right, def},
        {true, def, Qt::Key_Right, 0},   {true, 0, Qt::Key_Left, def},    {true, def, Qt::Key_Left, cust},
        {true, cust, Qt::Key_Left, 39},  {true, 3, Qt::Key_Up, def},      {true, 11, Qt::Key_Up, 3},
        {true, def, Qt::Key_Up, cust},   {true, cust, Qt::Key_Up, 39},    {true, 3, Qt::Key_Down, 11},
        {true, 35, Qt::Key_Down, cust},  {true, cust, Qt::Key_Down, def}, {true, def, Qt::Key_Down, 0},
        {false, 39, Qt::Key_Right, 0},   {false, 0, Qt::Key_Left, 39},    {false, 3, Qt::Key_Up, 39},
        {false, 35, Qt::Key_Down, 0},
    };
    for (const auto& c : cases) {
        button->SetDefaultText(c.texts ? QStringLiteral("Default") : QString());
        button->SetCustomText(c.texts ? QStringLiteral("Custom") : QString());
        // NextHover starts from the hovered cell, so it is set afresh for each row and rows do not
        // depend on each other.
        popup()->SetHovered(c.from);
        EXPECT_EQ(popup()->NextHover(c.key), c.to) << c.from << " key " << c.key;
    }
}

TEST_F(ColorPickerTest, KeysChooseAndClose)
{
    withTexts();
    button->SetDroppedDown(true);
    EXPECT_TRUE(popup()->isVisible());
    QTest::keyClick(popup(), Qt::Key_Right); // hover cell 0
    QTest::keyClick(popup(), Qt::Key_Down);  // cell 8
    QTest::keyClick(popup(), Qt::Key_Return);
    EXPECT_FALSE(button->DroppedDown());
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(button->SelectionColor(), rgb(128, 0, 0));
    // The popup closes before the colour is applied, so a handler of OnChange already finds the
    // button closed.
    EXPECT_EQ(events, (QStringList{"open", "closed", "change"}));

    events.clear();
    button->SetDroppedDown(true);
    // Escape closes without choosing, so neither "change" nor "default" may follow.
    QTest::keyClick(popup(), Qt::Key_Escape);
    EXPECT_EQ(events, (QStringList{"open", "closed"}));

    events.clear();
    button->SetDroppedDown(true);
    QTest::keyClick(popup(), Qt::Key_Space); // nothing hovered
    EXPECT_EQ(events, (QStringList{"open", "closed", "default"}));

    events.clear();
    button->SetDroppedDown(true);
    // Alt+C opens the comb and keeps the popup up, while Alt+D chooses the default and closes it.
    // That is why the list below holds a single "open" for both keys.
    QTest::keyClick(popup(), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(popup()->Selected(), TColorPopup::CustomCell);
    EXPECT_TRUE(popup()->CombShown());
    QTest::keyClick(popup(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(events, (QStringList{"open", "closed", "default"}));
}

TEST_F(ColorPickerTest, MouseChoosesCellsAndCombColours)
{
    withTexts();
    button->SetDroppedDown(true);
    QTest::mouseMove(popup(), centre(13));
    EXPECT_EQ(popup()->Hovered(), 13);
    QTest::mouseClick(popup(), Qt::LeftButton, {}, centre(13));
    EXPECT_EQ(button->SelectionColor(), rgb(0, 0, 255));
    EXPECT_FALSE(button->DroppedDown());

    button->SetDroppedDown(true);
    // Unlike the click on cell 13, this one chooses no colour: it selects the custom cell, and the
    // open window grows to make room for the comb.
    QTest::mouseClick(popup(), Qt::LeftButton, {}, centre(TColorPopup::CustomCell));
    EXPECT_TRUE(button->DroppedDown());
    ASSERT_TRUE(popup()->CombShown());
    EXPECT_EQ(popup()->height(), popup()->PopupSize().height());
    // Dragging from one comb cell to another picks the last one.
    QTest::mousePress(popup(), Qt::LeftButton, {}, popup()->CombPoint(1));
    EXPECT_EQ(popup()->ChosenComb(), 1);
    QTest::mouseMove(popup(), popup()->CombPoint(38)); // the red corner
    QTest::mouseRelease(popup(), Qt::LeftButton, {}, popup()->CombPoint(38));
    EXPECT_FALSE(button->DroppedDown());
    EXPECT_EQ(button->SelectionColor(), popup()->CombColor(38));
    EXPECT_EQ(button->SelectionColor(), rgb(255, 0, 0));

    // The slider only changes the comb.
    button->SetSelectionColor(rgb(225, 225, 225));
    button->SetDroppedDown(true);
    ASSERT_TRUE(popup()->CombShown());
    const QRect slider = popup()->SliderRect();
    QTest::mouseClick(popup(), Qt::LeftButton, {}, QPoint(slider.left() + 5, slider.top() + slider.height() / 2));
    EXPECT_TRUE(button->DroppedDown());
    // The tolerance allows for the slider's whole pixels. The hint check then uses the intensity
    // actually reached, so it does not depend on exactly 50%.
    EXPECT_NEAR(popup()->Intensity(), 0.5, 0.02);
    EXPECT_EQ(popup()->HintAt(QPoint(slider.left() + 5, slider.top() + 1)),
              QStringLiteral("Intensity: %1%").arg(int(std::lround(popup()->Intensity() * 100))));
    EXPECT_EQ(popup()->HintAt(popup()->CombPoint(-2)), QStringLiteral("red: 225, green: 225, blue: 225"));
    EXPECT_EQ(popup()->HintAt(centre(9)), QStringLiteral("Orange"));
    popup()->SetIntensity(1);
}

TEST_F(ColorPickerTest, HintsComeFromTheHandlerOrTheButton)
{
    withTexts();
    button->setToolTip(QStringLiteral("Background"));
    // Without a handler, the default cell's hint is the button's own tool tip.
    EXPECT_EQ(popup()->HintAt(centre(TColorPopup::DefaultCell)), QStringLiteral("Background"));
    button->OnHint = [](QObject*, int cell, QString& hint) { hint = QStringLiteral("cell %1").arg(cell); };
    EXPECT_EQ(popup()->HintAt(centre(TColorPopup::CustomCell)), QStringLiteral("cell -2"));
    // The handler is asked even where no cell lies, with -1 as the cell number.
    EXPECT_EQ(popup()->HintAt(QPoint(1, 1)), QStringLiteral("cell -1"));
}

TEST_F(ColorPickerTest, DropChangingCanRefuse)
{
    bool allow = false;
    // Captures the flag by reference, so the test can change the answer between calls without a
    // new handler.
    button->OnDropChanging = [&](QObject*, bool& allowed) { allowed = allow; };
    button->SetDroppedDown(true);
    EXPECT_FALSE(button->DroppedDown());
    allow = true;
    button->SetDroppedDown(true);
    allow = false;
    // The veto covers closing too: a refused Escape leaves the popup open and usable for the click
    // that follows.
    QTest::keyClick(popup(), Qt::Key_Escape);
    EXPECT_TRUE(button->DroppedDown());
    allow = true;
    QTest::mouseClick(popup(), Qt::LeftButton, {}, centre(16));
    EXPECT_FALSE(button->DroppedDown());
    EXPECT_EQ(button->SelectionColor(), rgb(255, 0, 0));
}

TEST_F(ColorPickerTest, ButtonClicksOpenThePopup)
{
    // The drop-down part is the last 15 of 45 pixels, x 30 to 44, so 40 is inside it and the later
    // click at 10 is not.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 10)); // the drop-down part
    EXPECT_TRUE(button->DroppedDown());
    button->SetDroppedDown(false);
    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->DroppedDown());
    // Without a handler and without a drop-down part a click opens it.
    button->OnClick = nullptr;
    button->SetShowDropDown(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(button->DroppedDown());
}

TEST_F(ColorPickerTest, ALinkedActionGivesItsImageCaptionStateAndClick)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    QAction action(QIcon(red), QStringLiteral("&Background"));
    action.setToolTip(QStringLiteral("Report background"));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });

    // An empty glyph takes the action's image; a glyph of its own stays.
    button->SetAction(&action);
    EXPECT_EQ(button->Action(), &action);
    EXPECT_EQ(button->Glyph().toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(button->Caption(), QStringLiteral("&Background"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Report background"));
    // A local child of the panel. It is destroyed before the panel and then leaves the panel's
    // child list, so it is not deleted twice; declared after the action, it also goes first.
    TColorPickerButton own(&panel);
    own.SetGlyph(blue);
    own.SetAction(&action);
    EXPECT_EQ(own.Glyph().toImage().pixelColor(8, 8), QColor(Qt::blue));

    // Changes of the action follow; a click without a handler runs it.
    action.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    action.setEnabled(true);
    action.setText(QStringLiteral("Colour"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Colour"));
    // By the rule in ButtonClicksOpenThePopup a click would now open the popup. The linked action
    // is run instead.
    button->SetShowDropDown(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(button->DroppedDown());
    int clicks = 0;
    // The button's own handler goes before the action: clicks rises while triggered stays at 1.
    button->OnClick = [&](QObject*) { ++clicks; };
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(triggered, 1);

    // A destroyed action leaves no link behind.
    {
        // The inner scope destroys the action while it is still linked, and the button must then
        // report no action.
        QAction gone(QStringLiteral("Gone"));
        own.SetAction(&gone);
    }
    EXPECT_EQ(own.Action(), nullptr);
    // Unlinking keeps the values already taken over, so the caption stays "Colour" and later
    // changes of the action are not followed.
    button->SetAction(nullptr);
    action.setText(QStringLiteral("Unlinked"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Colour"));
}

TEST_F(ColorPickerTest, PaintsTheIndicatorAndTheArrow)
{
    button->SetSelectionColor(rgb(0, 200, 0));
    button->SetIndicatorBorder(ibNone);
    QImage img = button->grab().toImage();
    const QRect ind = button->IndicatorRect();
    // The width is 45 - 15 for the drop-down part, less 2 on both sides, giving 26; the height is
    // 22 - 4 = 18.
    EXPECT_EQ(ind, QRect(2, 2, 26, 18));
    EXPECT_EQ(img.pixelColor(ind.center()), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(ind.topLeft()), QColor(0, 200, 0));
    // The arrow: 6, 4 and 2 pixels wide, centred in the drop-down part.
    button->SetDropDownArrowColor(rgb(255, 0, 0));
    img = button->grab().toImage();
    // Integer division gives x0 = 34 and y0 = 9. The arrow covers x 34 to 39 on row 9 and x 36 to
    // 37 on row 11, so (36, 11) is red and (34, 11) is not.
    const int x0 = 30 + (15 - 6) / 2, y0 = (22 - 3) / 2;
    EXPECT_EQ(img.pixelColor(x0, y0), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(x0 + 5, y0), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(x0 + 2, y0 + 2), QColor(255, 0, 0));
    EXPECT_NE(img.pixelColor(x0, y0 + 2), QColor(255, 0, 0));
    // With a caption the colour is a bar of 6 pixels under it.
    button->resize(80, 30);
    button->SetCaption(QStringLiteral("Colour"));
    EXPECT_EQ(button->IndicatorRect().height(), 6);
    EXPECT_LE(button->IndicatorRect().bottom(), 30 - 3);
}

TEST_F(ColorPickerTest, GroupedButtonsStayDownOneAtATime)
{
    auto* other = new TColorPickerButton(&panel);
    other->move(100, 20);
    // A child created after its parent was shown stays hidden until it is shown itself.
    other->show();
    button->SetGroupIndex(1);
    other->SetGroupIndex(1);
    button->OnClick = [](QObject*) {};
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button->Down());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button->Down()); // not all up without AllowAllUp
    // Both buttons have index 1, so pressing one in code releases the other, just as a click
    // would.
    other->SetDown(true);
    EXPECT_FALSE(button->Down());
    other->SetAllowAllUp(true);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(other->Down());
    int doubles = 0;
    button->OnDblClick = [&](QObject*) { ++doubles; };
    button->SetGroupIndex(0); // never down without a group
    // OnDblClick is tied to the down state: without a group the count stays 0, and once the button
    // is grouped and down it rises to 1.
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(doubles, 0);
    button->SetGroupIndex(1);
    button->SetDown(true);
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(doubles, 1);
}

TEST_F(ColorPickerTest, TheIndicatorLeavesRoomForTheGlyph)
{
    QPixmap strip(20, 10);
    strip.fill(Qt::blue);
    button->SetGlyph(strip);
    button->SetNumGlyphs(2);
    // Two glyphs in a strip of 20 make one glyph 10 wide. With 4 pixels before and after it, the
    // indicator starts at 18.
    EXPECT_EQ(button->IndicatorRect().left(), 4 + 10 + 4);
    button->SetIndicatorBorder(ibNone);
    const QImage img = button->grab().toImage();
    EXPECT_EQ(img.pixelColor(8, 11), QColor(Qt::blue));
}

// Stands outside the fixture because the fixture's TearDown still uses its button, which this test
// deletes while the popup is open.
TEST(ColorPickerLifetime, AButtonDestroyedWhileDroppedDownFiresNothing)
{
    QWidget panel;
    auto* button = new TColorPickerButton(&panel);
    int calls = 0;
    button->OnDropChanged = [&](QObject*) { ++calls; };
    panel.show();
    button->SetDroppedDown(true);
    EXPECT_EQ(calls, 1);
    delete button;
    EXPECT_EQ(calls, 1);
}

TEST(ColorPickerPopupText, ReadsIntegersOfUpToNineCharacters)
{
    const struct {
        const char* text;
        std::optional<TColor> colour;
    } cases[] = {
        {"$00FF00", 0x00FF00},
        {"255", 255},
        {"-16777211", clWindow},
        {"$FF000005", clWindow},
        {"0x10", 16},
        {"123456789", 123456789},
        {"1234567890", std::nullopt}, // ten characters
        {"", std::nullopt},
        {"$", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"red", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorPickerPopup::ParseColorText(QString::fromLatin1(c.text)), c.colour) << c.text;
}

TEST_F(ColorPickerTest, RightClickMenuCopiesPastesAndAsks)
{
    QClipboard* clip = QGuiApplication::clipboard();
    TColorPickerPopup* menu = button->PickerPopup();
    EXPECT_EQ(menu->SelectItem->text(), QStringLiteral("Select"));

    clip->setText(QStringLiteral("$00FF00"));
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->PasteItem->isEnabled());
    menu->PasteItem->trigger();
    menu->hide();
    EXPECT_EQ(button->SelectionColor(), rgb(0, 255, 0));

    clip->setText(QStringLiteral("1234567890"));
    // The menu is shown again because the paste item is enabled or disabled from the clipboard's
    // content at that moment.
    button->ShowPickerPopup(button->mapToGlobal(QPoint(5, 5)));
    EXPECT_FALSE(menu->PasteItem->isEnabled());
    menu->hide();
    button->PasteColor(); // ignored
    EXPECT_EQ(button->SelectionColor(), rgb(0, 255, 0));

    button->SetSelectionColor(clBtnFace);
    menu->CopyItem->trigger();
    // A system colour is copied as its own code and not as the colour it stands for on screen, so
    // pasting it would keep the reference. Red below shows the byte order: it fills the last two
    // digits.
    EXPECT_EQ(clip->text(), QStringLiteral("$FF00000F"));
    button->SetSelectionColor(rgb(255, 0, 0));
    menu->CopyItem->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("$000000FF"));

    TColor asked = -1;
    std::optional<TColor> answer = rgb(1, 2, 3);
    // Takes the place of the colour dialog. It returns the test's variable, so the later reset
    // makes the next call act as a cancelled dialog, which must leave the colour alone.
    button->AskColor = [&](TColor initial) { asked = initial; return answer; };
    menu->SelectItem->trigger();
    EXPECT_EQ(asked, rgb(255, 0, 0));
    EXPECT_EQ(button->SelectionColor(), rgb(1, 2, 3));
    answer.reset();
    menu->SelectItem->trigger();
    EXPECT_EQ(button->SelectionColor(), rgb(1, 2, 3));
}
