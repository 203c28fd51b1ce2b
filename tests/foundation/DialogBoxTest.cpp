// The message dialog: its rules as pure functions, and boxes answered
// through the message-box presenter.
#include "DialogBox.h"
#include "DravikCommonMessages.h"
#include "Translations.h"

#include "MessageBoxPresenter.h"
#include "Judges.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// A fixed screen, pointer and sound sink for every box of a test.
class MessageBoxTest : public ::testing::Test {
protected:
    // Replaces the global hooks and clears state that would carry over between tests. The lambdas
    // read the fixture's members at call time, so a test can change workArea or pointer between
    // two boxes.
    void SetUp() override
    {
        auto& env = MessageBoxEnvironment();
        env.workArea = [this] { return workArea; };
        env.screen = [] { return QRect(0, 0, 1000, 800); };
        env.pointer = [this] { return pointer; };
        env.beep = [this](unsigned s) { sounds.append(s); };
        env.scrollBarWidth = [] { return 15; };
        RememberedAnswers().Clear();
        SilentMode = false;
        // TearDown frees the language file without refreshing the button captions, so they are
        // rebuilt here, before the test adds messages of its own.
        TranslateDialogButtons();
    }
    // The hooks capture this fixture, so they must be reset before it is destroyed; a box shown
    // later would otherwise read a dead object.
    void TearDown() override
    {
        ResetMessageBoxEnvironment();
        RememberedAnswers().Clear();
        FreeLanguageFile();
    }

    QRect workArea{0, 0, 1000, 760};
    // The exact middle of the work area, which keeps boxes centred unless a test moves the
    // pointer.
    QPoint pointer{500, 380};
    QList<unsigned> sounds;
};

// A presenter that records each request with the dialog's state and
// answers from a script; Tick ticks the check box before answering.
struct Answer {
    // The dialog's result code. In these tests 1 is OK, 2 Cancel, 6 Yes, 7 No and 99 Help.
    int result;
    bool tick = false;
};
// What a box looked like when it was presented. The values are copied while the dialog exists, so
// tests can check them after the call has returned; they should not go back through the dialog
// pointer in the request.
struct Seen {
    plat::MessageBoxRequest request;
    QStringList buttonNames;
    QStringList captions;
    QString defaultName;
    bool hasCheckBox = false;
    QString checkCaption;
    QRect geometry;
    bool scrolling = false;
};

// Answers boxes from a list as long as the object lives. The guard is declared last, so it is
// built after the lists its callback uses and destroyed before them. A second Script in the same
// scope takes over until it ends, which some tests use.
class Script {
public:
    explicit Script(std::initializer_list<Answer> answers)
        : answers_(answers),
          guard_([this](const plat::MessageBoxRequest& r) { return answer(r); })
    {
    }
    QList<Seen> seen;

private:
    // Called once for each box presented. It reads the state first, then ticks the check box, so
    // the record shows the box as the user would first see it.
    plat::ModalResult answer(const plat::MessageBoxRequest& r)
    {
        Seen s;
        s.request = r;
        auto* form = qobject_cast<TMessageForm*>(r.dialog);
        // Does not stop on a wrong dialog type: the failure is recorded and the box still gets an
        // answer, so the caller can finish.
        EXPECT_NE(form, nullptr);
        if (form) {
            for (QPushButton* b : form->buttons()) {
                s.buttonNames << b->objectName();
                s.captions << b->text();
                if (b->isDefault())
                    s.defaultName = b->objectName();
            }
            if (QCheckBox* box = form->checkBox()) {
                s.hasCheckBox = true;
                s.checkCaption = box->text();
            }
            s.geometry = QRect(form->pos(), form->size());
            s.scrolling = form->findChild<QScrollArea*>()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
        }
        // Once the script has run out, the default button is answered, so an extra box shows up as
        // a wrong count in seen and not as a test that hangs.
        const Answer a = answers_.isEmpty() ? Answer{int(r.defaultButton)} : answers_.takeFirst();
        // The tick has to be set before this function returns, because the caller looks at the
        // check box after it has the answer.
        if (a.tick && form && form->checkBox())
            form->checkBox()->setChecked(true);
        seen.append(s);
        return plat::ModalResult(a.result);
    }
    QList<Answer> answers_;
    plat::ScopedMessageBoxPresenter guard_;
};

// Adds a message item to the program's language file.
void addMessage(const char* id, const char* english, const char* translated)
{
    // Repeated calls add to the same language file, so a test can define several messages. Button
    // captions do not follow by themselves; they need TranslateDialogButtons afterwards.
    TTranslateItem* item = CreateLanguageFile()->Add();
    item->FormKey = "Messages";
    item->Name = id;
    item->Kind = "Message";
    item->Caption = english;
    item->TranslatedCaption = translated;
}

} // namespace

TEST(MessageRules, FlagsGiveTypeButtonsAndSound)
{
    // The rows are tested together with button and default-button flags, so the type must come
    // from the icon bits alone. An icon value that is not known, such as 0x50, gives the custom
    // type.
    const std::pair<unsigned, TDialogType> types[] = {{MB_ICONERROR, mtError}, {MB_ICONQUESTION, mtConfirmation},
                                                      {MB_ICONWARNING, mtWarning}, {MB_ICONINFORMATION, mtInformation},
                                                      {0, mtCustom}, {0x50, mtCustom}};
    for (const auto& [flags, type] : types)
        EXPECT_EQ(msgbox::typeFromFlags(flags | MB_YESNO | MB_DEFBUTTON2), type) << flags;

    // The icon flag must not disturb the style either, and the unknown style 7 falls back to a
    // single OK.
    const std::pair<unsigned, TDialogButtons> styles[] = {
        {MB_OK, {mbOK}}, {MB_OKCANCEL, {mbOK, mbCancel}}, {MB_ABORTRETRYIGNORE, {mbAbort, mbRetry, mbIgnore}},
        {MB_YESNOCANCEL, {mbYes, mbNo, mbCancel}}, {MB_YESNO, {mbYes, mbNo}}, {MB_RETRYCANCEL, {mbRetry, mbCancel}},
        {7, {mbOK}}};
    for (const auto& [flags, buttons] : styles)
        EXPECT_EQ(msgbox::buttonsFromStyle(flags | MB_ICONERROR), buttons) << flags;

    // A warning sounds the information sound, an error the warning sound.
    EXPECT_EQ(msgbox::soundFor(mtWarning), 0x40u);
    EXPECT_EQ(msgbox::soundFor(mtError), 0x30u);
    EXPECT_EQ(msgbox::soundFor(mtConfirmation), 0x20u);
    // Zero means that no sound is played, as the silent information box in the scrolling test
    // shows.
    EXPECT_EQ(msgbox::soundFor(mtInformation), 0u);
    EXPECT_EQ(msgbox::soundFor(mtCustom), 0u);

    struct Row {
        TDialogButtons buttons;
        int def, cancel;
    };
    // The default is OK if present, then Yes, then Retry. The cancel button is Cancel, then No,
    // then OK. A set with none of these gives -1, so Abort, Retry and Ignore have a default but
    // nothing for Escape.
    const Row rows[] = {{{mbYes, mbNo, mbOK, mbCancel}, mbOK, mbCancel}, {{mbYes, mbNo}, mbYes, mbNo},
                        {{mbAbort, mbRetry, mbIgnore}, mbRetry, -1}, {{mbOK, mbHelp}, mbOK, mbOK},
                        {{mbAll}, -1, -1}};
    for (const Row& r : rows) {
        EXPECT_EQ(msgbox::defaultButtonOf(r.buttons), r.def) << r.buttons.bits();
        EXPECT_EQ(msgbox::cancelButtonOf(r.buttons), r.cancel) << r.buttons.bits();
    }
}

TEST(MessageRules, LayoutInDialogUnits)
{
    // Takes plain numbers in place of a real font, so the expected pixels do not depend on the
    // machine. Dialog units are quarters of the average width across and eighths of the average
    // height down.
    msgbox::Metrics m;
    m.averageWidth = 6;
    m.averageHeight = 13;
    m.text = QSize(200, 39);
    m.hasIcon = true;
    m.buttonWidths = {40, 90};
    const msgbox::Layout l = msgbox::layout(m);
    EXPECT_EQ(l.horzMargin, 12);   // 8 * 6 / 4
    EXPECT_EQ(l.vertMargin, 13);   // 8 * 13 / 8
    EXPECT_EQ(l.horzSpacing, 15);  // 10 * 6 / 4
    EXPECT_EQ(l.vertSpacing, 16);  // 10 * 13 / 8 = 16.25
    EXPECT_EQ(l.buttonHeight, 23); // 14 * 13 / 8 = 22.75
    EXPECT_EQ(l.buttonSpacing, 6);
    EXPECT_EQ(l.buttonWidth, 90);  // the widest, at least 50 * 6 / 4 = 75
    // block: 200 + 15 + 32 = 247 wide, 39 high; buttons 2 * 90 + 6 = 186
    EXPECT_EQ(l.client, QSize(247 + 24, 39 + 23 + 16 + 26));
    EXPECT_EQ(l.image, QRect(12, 13, 32, 32));
    EXPECT_EQ(l.message, QRect(12 + 15 + 32, 13, 200, 39));
    // Fatal, because the next lines index into the list.
    ASSERT_EQ(l.buttons.size(), 2);
    // The row is centred in the client: (271 - 186) / 2 = 42 from the left and 68 from the top.
    // The second button follows after 90 + 6 = 96.
    EXPECT_EQ(l.buttons[0], QRect((271 - 186) / 2, 39 + 13 + 16, 90, 23));
    EXPECT_EQ(l.buttons[1].left(), l.buttons[0].left() + 96);

    m.hasIcon = false;
    m.text = QSize(20, 10);
    m.buttonWidths = {10};
    const msgbox::Layout small = msgbox::layout(m);
    // The caption needs just 10 pixels, but the minimum of 50 * 6 / 4 = 75 holds.
    EXPECT_EQ(small.buttonWidth, 75);
    EXPECT_EQ(small.client.width(), 75 + 24); // the button row is wider than the text
    EXPECT_TRUE(small.image.isNull());
    m.rightToLeft = true;
    // Mirrored, the message is set against the right margin: 99 - 12 - 20 = 67.
    EXPECT_EQ(msgbox::layout(m).message.left(), 99 - 12 - 20);
}

TEST(MessageRules, PlacementNearThePointer)
{
    const QRect wa(100, 50, 800, 640); // eighths: 100 across, 80 down
    const QSize size(200, 100);
    const QPoint centred = msgbox::centreIn(wa, size);
    EXPECT_EQ(centred, QPoint(100 + 400 - 100, 50 + 320 - 50));
    struct Row {
        QPoint pointer;
        QPoint topLeft;
    };
    // Being in a band is a strict test: 299 across moves the box, 300 does not. The bands are not
    // symmetric on both axes: across they end at 300 and begin again at 500, down at 240 and 480.
    // The second row moves the box's centre to 200, 160 inside the area, so its top left is (200,
    // 160) on screen.
    const Row rows[] = {
        {{500, 370}, centred},                          // middle: stays centred
        {{100 + 299, 50 + 239}, {100 + 200 - 100, 50 + 160 - 50}}, // left and top bands: centre at 2/8
        {{100 + 501, 50 + 481}, {100 + 600 - 100, 50 + 480 - 50}}, // right and bottom bands: 6/8
        {{100 + 300, 50 + 240}, centred},               // the band edges themselves stay
        {{100 + 500, 50 + 480}, centred},
    };
    for (const Row& r : rows)
        EXPECT_EQ(msgbox::placeNearPointer(QRect(centred, size), wa, r.pointer), r.topLeft) << r.pointer.x() << "," << r.pointer.y();
    // A wide box is kept 10 pixels inside the work area.
    const QRect wide(msgbox::centreIn(wa, QSize(500, 100)), QSize(500, 100));
    // The left band asks for a centre at 300, so a box 500 wide would start at 50, outside the
    // area. It is held at 100 + 10 = 110. On the right it would start at 450 and is held at 390.
    EXPECT_EQ(msgbox::placeNearPointer(wide, wa, {110, 370}).x(), 110);
    EXPECT_EQ(msgbox::placeNearPointer(wide, wa, {890, 370}).x(), 100 + 800 - 500 - 10);
    const QRect tall(msgbox::centreIn(wa, QSize(100, 500)), QSize(100, 500));
    // The same limit applies vertically: a centre at 210 would put the top at -40, so it becomes
    // 60. In the lower band 280 becomes 180.
    EXPECT_EQ(msgbox::placeNearPointer(tall, wa, {500, 60}).y(), 60);
    EXPECT_EQ(msgbox::placeNearPointer(tall, wa, {500, 680}).y(), 50 + 640 - 500 - 10);

    // Taller than the work area less 50: scroll bar and 150 lower.
    QRect form(10, 20, 300, 600);
    // 650 less 50 is exactly the form's 600, which still fits, and the form stays as it was. One
    // pixel less and the next call changes it in place.
    EXPECT_FALSE(msgbox::fitTall(form, QRect(0, 0, 800, 650), 15));
    EXPECT_TRUE(msgbox::fitTall(form, QRect(0, 0, 800, 649), 15));
    // The height becomes 649 - 150 = 499, the width grows by the scroll bar's 15, and y moves down
    // by half the lost height, 101 / 2 = 50.
    EXPECT_EQ(form, QRect(10, 20 + (600 - 499) / 2, 315, 499));
}

TEST_F(MessageBoxTest, ButtonsDefaultAndCancelReachThePresenter)
{
    // The one answer is 7, No, which is also the result that ConfirmYesNoCancel must hand back.
    Script script({{7}});
    addMessage("S-BTN-No", "&No", "&Nein");
    // The captions are refreshed after the message was added; without this call the box would
    // still say "&No". Yes and Cancel have no entry and keep their English text.
    TranslateDialogButtons();
    const int result = ConfirmYesNoCancel(QString(), QStringLiteral("Save changes to %1?"), {Variant("x.rep")}, QByteArray(), 2);
    EXPECT_EQ(result, 7);
    ASSERT_EQ(script.seen.size(), 1);
    const Seen& s = script.seen[0];
    EXPECT_EQ(s.request.text, QStringLiteral("Save changes to x.rep?"));
    EXPECT_EQ(s.request.title, QStringLiteral("Confirm"));
    EXPECT_EQ(s.request.kind, plat::MessageKind::Confirmation);
    EXPECT_EQ(s.request.buttons, (QList<plat::ModalResult>{plat::mrYes, plat::mrNo, plat::mrCancel}));
    EXPECT_EQ(s.buttonNames, (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
    EXPECT_EQ(s.captions, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&Nein"), QStringLiteral("Cancel")}));
    EXPECT_EQ(s.defaultName, QStringLiteral("No")); // MB_DEFBUTTON2
    EXPECT_EQ(s.request.defaultButton, plat::mrNo);
    EXPECT_EQ(s.request.cancelButton, plat::mrCancel);
    EXPECT_FALSE(s.hasCheckBox);
    EXPECT_EQ(sounds, (QList<unsigned>{0x20}));
    // Centred in the work area (the pointer is in the middle band).
    EXPECT_EQ(s.geometry.topLeft(), msgbox::centreIn(workArea, s.geometry.size()));
}

TEST_F(MessageBoxTest, RememberedAnswersReturnWithoutABox)
{
    // Three answers for four calls with this script, because the second call is answered from
    // memory and must not use one up.
    Script script({{6, true}, {7, false}, {6, true}});
    EXPECT_TRUE(Confirm(QString(), QStringLiteral("Delete?"), {}, "K"));
    ASSERT_EQ(script.seen.size(), 1);
    EXPECT_TRUE(script.seen[0].hasCheckBox);
    EXPECT_EQ(script.seen[0].checkCaption, DontShowAgainCaption);
    EXPECT_TRUE(LastDontShowAgain);
    EXPECT_EQ(RememberedAnswers().Values("K"), "6");
    const int before = int(sounds.size());
    EXPECT_TRUE(Confirm(QString(), QStringLiteral("Delete?"), {}, "k")); // keys ignore case
    EXPECT_EQ(script.seen.size(), 1);                                     // nothing shown
    EXPECT_EQ(int(sounds.size()), before);                               // and no sound

    // Answered without the tick: shown again next time, nothing kept.
    RememberedAnswers().SetValues("K", "not a number");
    EXPECT_FALSE(Confirm(QString(), QStringLiteral("Delete?"), {}, "K"));
    EXPECT_EQ(script.seen.size(), 2);
    EXPECT_EQ(RememberedAnswers().IndexOfName("K"), -1);

    // "*" shows the box but keeps nothing; "*SFA" has its own caption.
    EXPECT_TRUE(Confirm(QString(), QStringLiteral("Close all?"), {}, "*"));
    EXPECT_EQ(RememberedAnswers().Count(), 0);
    // Takes over from the first script for the remaining box, since its guard is the newer one.
    Script sfa({{6}});
    Confirm(QString(), QStringLiteral("Close?"), {}, "*SFA");
    EXPECT_EQ(sfa.seen[0].checkCaption, QStringLiteral("&Do the same for all windows"));
}

TEST_F(MessageBoxTest, ErrorBoxesAndTheHelpButton)
{
    {
        // With Yes, No and Help there is no OK, so Help brings the box back until another button
        // is chosen. Two Help answers and a Yes therefore make three boxes.
        Script script({{99}, {99}, {6}});
        // The argument's bytes are valid UTF-8 and are decoded as such, although the Variant was
        // built from an ANSI string.
        EXPECT_EQ(ErrorMessage(QStringLiteral("M-X"), "Failed: %1", {Variant::fromAnsi("caf\xC3\xA9")}, QByteArray(),
                               {mbYes, mbNo, mbHelp}),
                  6);
        ASSERT_EQ(script.seen.size(), 3); // Help shows the box again
        EXPECT_EQ(script.seen[0].request.text, QString::fromUtf8("Failed: café"));
        EXPECT_EQ(script.seen[0].request.title, QStringLiteral("Error"));
        EXPECT_EQ(script.seen[0].request.kind, plat::MessageKind::Error);
    }
    {
        Script script({{99}});
        // With OK among the buttons, Help is handed to the caller at once and the box is not
        // repeated.
        EXPECT_EQ(ErrorMessage(QString(), "Oops", {}, QByteArray(), {mbOK, mbHelp}), 99);
        EXPECT_EQ(script.seen.size(), 1);
    }
    {
        // Help with the box ticked keeps nothing (a kept Help would come
        // back at once, and the error box would ask again for ever); the
        // real answer after it is kept.
        Script script({{99, true}, {7, true}});
        EXPECT_EQ(ErrorMessage(QString(), "Oops", {}, "E", {mbYes, mbNo, mbHelp}), 7);
        EXPECT_EQ(script.seen.size(), 2);
        EXPECT_EQ(RememberedAnswers().Values("E"), "7");
        EXPECT_EQ(ErrorMessage(QString(), "Oops", {}, "E", {mbYes, mbNo, mbHelp}), 7);
        EXPECT_EQ(script.seen.size(), 2);

        // Even a Help put there by hand ends the error box at once.
        RememberedAnswers().SetValues("E", "99");
        EXPECT_EQ(ErrorMessage(QString(), "Oops", {}, "E", {mbYes, mbNo, mbHelp}), 99);
        EXPECT_EQ(script.seen.size(), 2);

        Script withOk({{99, true}});
        EXPECT_EQ(ErrorMessage(QString(), "Oops", {}, "F", {mbOK, mbHelp}), 99);
        // The tick was set and Help was the final result, but Help is still not kept.
        EXPECT_EQ(RememberedAnswers().IndexOfName("F"), -1);
    }
    EXPECT_EQ(sounds.first(), 0x30u);
    {
        // Silent mode: nothing shown, the text kept, the default answered.
        Script script{};
        // A global switch, put back directly after the call so that later checks run in the normal
        // mode. SetUp clears it too.
        SilentMode = true;
        // Without a button list the default answer is OK, 1.
        EXPECT_EQ(ErrorMessage(QString(), "Batch failure", {}), 1);
        SilentMode = false;
        EXPECT_TRUE(script.seen.isEmpty());
        EXPECT_EQ(LastErrorText, QStringLiteral("Batch failure"));

        // A box whose default is Help answers Help once and ends.
        SilentMode = true;
        EXPECT_EQ(ErrorMessage(QString(), "Batch failure", {}, QByteArray(), {mbHelp}), 99);
        SilentMode = false;
        EXPECT_TRUE(script.seen.isEmpty());
    }
}

TEST_F(MessageBoxTest, TallMessagesScrollAndBoxesMoveTowardsThePointer)
{
    Script script({{1}, {1}});
    // Seen by the next box through the fixture's hook. Forty lines are far taller than the 250
    // pixels at which scrolling begins here.
    workArea = QRect(0, 0, 1000, 300);
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("line %1\n").arg(i);
    MessageBoxDlg(longText, QStringLiteral("Info"), MB_ICONINFORMATION);
    ASSERT_EQ(script.seen.size(), 1);
    EXPECT_TRUE(script.seen[0].scrolling);
    // The box is cut to the work area less 150, which gives 150 here.
    EXPECT_EQ(script.seen[0].geometry.height(), 300 - 150);
    EXPECT_TRUE(sounds.isEmpty()); // information boxes are silent

    workArea = QRect(0, 0, 1000, 760);
    // 10 is left of three eighths of the width, 375, so the box's centre moves to a quarter, 250.
    // A short text keeps the box narrow enough for the 10 pixel limit not to matter.
    pointer = QPoint(10, 380); // left band
    MessageBoxDlg(QStringLiteral("Short"), QStringLiteral("Info"), MB_ICONWARNING);
    const QRect g = script.seen[1].geometry;
    EXPECT_EQ(g.left() + g.width() / 2, 250); // its centre at a quarter of the width
    EXPECT_EQ(sounds, (QList<unsigned>{0x40}));
}

TEST_F(MessageBoxTest, TheDialogItself)
{
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("Hello"), mtWarning, {mbYes, mbNo, mbHelp}));
    ASSERT_NE(form->image(), nullptr);
    EXPECT_EQ(form->image()->objectName(), QStringLiteral("Image"));
    EXPECT_EQ(form->message()->objectName(), QStringLiteral("Message"));
    EXPECT_EQ(form->message()->text(), QStringLiteral("Hello"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(form->defaultResult(), 6); // no OK: Yes
    EXPECT_EQ(form->cancelResult(), 7);  // no Cancel: No
    // Escape answers the cancel button, a click its own result.
    QObject::connect(form.get(), &QDialog::finished, [](int r) { EXPECT_EQ(r, 7); });
    form->reject();
    EXPECT_EQ(form->result(), 7);
    std::unique_ptr<TMessageForm> custom(CreateMessageDialog(QStringLiteral("x"), mtCustom, {mbOK}));
    // The custom type has no icon, so the image is null and callers have to check for that.
    EXPECT_EQ(custom->image(), nullptr);
}

TEST_F(MessageBoxTest, CopyAndPrintMenu)
{
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("Copy me"), mtInformation, {mbOK}));
    // The form is the menu's parent and deletes it, so the raw pointer is not freed here.
    auto* popup = new TCopyPopup(QStringLiteral("Copy me"), form.get());
    form->setCopyPopup(popup);
    QStringList names;
    for (QAction* a : popup->actions())
        names << a->objectName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("CopyText"), QStringLiteral("CopyBitmap"), QStringLiteral("Print")}));
    EXPECT_EQ(popup->actions()[0]->text(), QStringLiteral("Copy as text"));
    // Triggers the actions directly, so the menu never has to be shown.
    popup->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Copy me"));
    popup->actions()[1]->trigger();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

    qztest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file(QStringLiteral("box.pdf")));
    // Takes a printer that is already set up for a PDF file, so no print dialog is needed.
    ASSERT_TRUE(popup->printTo(printer));
    EXPECT_TRUE(dir.read(QStringLiteral("box.pdf")).startsWith("%PDF"));
    // The deeper check needs an outside program. Where it is not installed, the test ends here and
    // passes on the checks already made.
    if (!qztest::haveJudge("pdfinfo"))
        return;
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("box.pdf"))});
    ASSERT_TRUE(p.waitForFinished(qztest::kHangLimitMs));
    EXPECT_EQ(p.exitCode(), 0);
    // The word boundary keeps a count such as 10 from matching, so exactly one page is required.
    EXPECT_TRUE(QString::fromLatin1(p.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
}

// Runs without the fixture, so it has to free the language file itself. It does so before the end
// and uses that to check the fallback as well.
TEST(MessageTexts, LookupsAndFormats)
{
    addMessage("M-ONE", "One %1", "Eins %1");
    addMessage("S-NEW", "New", "Neu");
    struct Row {
        const char* id;
        const char* english;
        QList<Variant> args;
        QString result;
    };
    // A placeholder without its argument becomes a question mark, but with no arguments at all the
    // text is left alone. In the fourth row %1 is replaced by "%2" first, giving "%2 %2 %2", and
    // the second pass turns each of them into y.
    const Row rows[] = {
        {"M-ONE", "One %1", {Variant(int32_t(5))}, QStringLiteral("Eins 5")},
        {"", "a %1 b %2", {Variant("x")}, QStringLiteral("a x b ?")},
        {"", "keep %1", {}, QStringLiteral("keep %1")},
        {"", "%1 %1 %2", {Variant("%2"), Variant("y")}, QStringLiteral("y y y")}, // later passes see earlier values
        {"", "%1", {Variant::fromAnsi("\xE9t\xE9")}, QString::fromUtf8("été")},     // not UTF-8: ANSI
        {"M-MISSING", "English", {Variant(true)}, QStringLiteral("English")},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TranslateMessageFmt(QLatin1String(r.id), QLatin1String(r.english), r.args), r.result) << r.english;
    // For an unknown id the given English text is used, and if that is empty, the id itself. A
    // known id wins over the given text, and its %1 stays unfilled, since this call takes no
    // arguments.
    EXPECT_EQ(TranslateText("M-UNKNOWN", ""), "M-UNKNOWN");
    EXPECT_EQ(TranslateText("M-UNKNOWN", "Default"), "Default");
    EXPECT_EQ(TranslateText("M-ONE", "x"), "Eins %1");
    EXPECT_EQ(NewItemText("Report"), "Neu Report");
    EXPECT_EQ(UTF8OrAnsiToWide("\xC3\xA4"), QString::fromUtf8("ä"));
    // A lone 0xE4 is not valid UTF-8, so it is read as ANSI; the two-byte form above gives the
    // same letter.
    EXPECT_EQ(UTF8OrAnsiToWide("\xE4"), QString::fromUtf8("ä"));
    FreeLanguageFile();
    // With the file gone, the same id gives the English text again.
    EXPECT_EQ(TranslateMessage(QStringLiteral("M-ONE"), QStringLiteral("One")), QStringLiteral("One"));
    EXPECT_EQ(NewItemText(), "New");
}

TEST_F(MessageBoxTest, TheRealModalLoopEndsWithTheButtonsResult)
{
    // No test presenter: the default one runs the dialog itself. A timer
    // answers it like a user would, clicking a button or pressing Escape.
    struct Step {
        // Escape is expected to give 2, the Cancel button's code, because this box has a Cancel
        // button.
        const char* action; // a button name, or "" for Escape
        int result;
    };
    const Step steps[] = {{"No", 7}, {"", 2}, {"Yes", 6}};
    for (const Step& step : steps) {
        QString seenTitle;
        // Building the box processes pending events, so the answer waits
        // until the box is the modal widget.
        const auto answer = qztest::answerModal<TMessageForm>([&](TMessageForm& box) {
            seenTitle = box.windowTitle();
            if (*step.action)
                box.findChild<QPushButton*>(QLatin1String(step.action))->click();
            else
                box.reject();
        });
        EXPECT_EQ(ConfirmYesNoCancel(QString(), QStringLiteral("Go on?")), step.result) << step.action;
        EXPECT_EQ(seenTitle, QStringLiteral("Confirm"));
        // The box must be gone as the modal widget before the next step, or the next answer could
        // go to the old one.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
