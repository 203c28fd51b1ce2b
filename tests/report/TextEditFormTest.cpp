// The text editor windows and the password prompt, worked through their
// runners; questions are answered through the message-box presenter.

#include "TextEditUnit.h"

#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikForm.h"
#include "MessageBoxPresenter.h"
#include "ModalResult.h"
#include "PasswordUnit.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Action = std::function<void(TTextEditForm&)>;

struct EditorCase {
    const char* what;
    bool readOnly;
    bool onlyIfChanged;
    const char* typed; // appended to the text; nullptr for no edit
    int button;        // the result the window is closed with
    bool result;
    const char* textAfter;
};

} // namespace

TEST(TextEditorWindow, ResultsAndTextByButtonAndMode)
{
    const EditorCase cases[] = {
        {"OK after an edit", false, false, "x", plat::mrOk, true, "abcx"},
        {"OK unchanged", false, false, nullptr, plat::mrOk, true, "abc"},
        {"OK unchanged, only if changed", false, true, nullptr, plat::mrOk, false, "abc"},
        {"OK changed, only if changed", false, true, "y", plat::mrOk, true, "abcy"},
        {"Cancel unchanged", false, false, nullptr, plat::mrCancel, false, "abc"},
        {"read-only, only if changed", true, true, nullptr, plat::mrOk, false, "abc"},
        {"read-only, Escape", true, false, nullptr, plat::mrCancel, true, "abc"},
    };
    plat::ScopedMessageBoxPresenter yes([](const plat::MessageBoxRequest&) { return plat::mrYes; });
    for (const EditorCase& c : cases) {
        bool cancelVisible = true;
        ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
            cancelVisible = !form.CancelBtn->isHidden();
            EXPECT_EQ(form.Editor->isReadOnly(), c.readOnly) << c.what;
            EXPECT_EQ(form.LoadBtn->isEnabled(), !c.readOnly) << c.what;
            EXPECT_FALSE(form.Modified()) << c.what;
            if (c.typed) {
                form.Editor->append(QString::fromUtf8(c.typed));
                EXPECT_TRUE(form.Modified()) << c.what;
            }
            form.done(c.button);
            return form.result();
        });
        QString text = QStringLiteral("abc");
        EXPECT_EQ(ShowTextEditor(text, c.readOnly, c.onlyIfChanged), c.result) << c.what;
        EXPECT_EQ(text, QString::fromUtf8(c.textAfter)) << c.what;
        EXPECT_EQ(cancelVisible, !c.readOnly) << c.what;
    }
}

TEST(TextEditorWindow, EscapeInTheEditorClosesTheWindow)
{
    const struct {
        bool readOnly;
        bool result;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readOnly ? "read-only" : "editable");
        bool closed = false;
        ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
            form.show();
            form.Editor->setFocus();
            form.setResult(-1);
            QTest::keyClick(form.Editor, Qt::Key_Escape);
            closed = form.isHidden();
            return form.result();
        });
        QString text = QStringLiteral("<HTML>source</HTML>");
        EXPECT_EQ(ShowTextEditor(text, c.readOnly, false), c.result);
        EXPECT_TRUE(closed);
    }
}

TEST(TextEditorWindow, CancelAfterAnEditAsksAndNoKeepsTheWindow)
{
    QList<plat::MessageBoxRequest> asked;
    plat::ModalResult answer = plat::mrNo;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        asked << r;
        return answer;
    });
    ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
        form.Editor->append(QStringLiteral(" changed"));
        form.setResult(-1);
        form.done(plat::mrCancel);
        EXPECT_EQ(form.result(), -1) << "No closed the window";
        answer = plat::mrYes;
        form.done(plat::mrCancel);
        return form.result();
    });
    QString text = QStringLiteral("original");
    EXPECT_FALSE(ShowTextEditor(text, false, false));
    EXPECT_EQ(text, QStringLiteral("original"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text, QStringLiteral("Close Text Editor without saving changes?"));
    EXPECT_EQ(asked[0].defaultButton, plat::mrNo);
}

TEST(TextEditorWindow, SaveAddsTheFilterExtensionAndLoadReadsTheFile)
{
    qztest::TempDir dir;
    struct Case {
        const char* typed;
        int filter;
        const char* written;
    };
    const Case cases[] = {
        {"notes", 2, "notes.sql"}, {"notes.", 2, "notes."},    {"page", 3, "page.html"},
        {"plain", 5, "plain.txt"}, {"data.csv", 1, "data.csv"}, {"doc", 4, "doc.xml"},
    };
    for (const Case& c : cases) {
        qzdlg::FileDialogRunner.set([&](TFileDialog& d) {
            d.FileName = dir.file(QString::fromUtf8(c.typed));
            d.FilterIndex = c.filter;
            return true;
        });
        ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
            form.SaveBtnClick();
            return plat::mrOk;
        });
        QString text = QStringLiteral("select 1 from dual");
        ShowTextEditor(text, false, false);
        EXPECT_EQ(dir.read(QString::fromUtf8(c.written)), QByteArray("select 1 from dual")) << c.typed;
        EXPECT_EQ(TextFileDir(), dir.path() + u'/');
    }
    dir.write(QStringLiteral("in.sql"), "caf\xc3\xa9 text");
    qzdlg::FileDialogRunner.set([&](TFileDialog& d) {
        EXPECT_EQ(d.InitialDir, dir.path() + u'/');
        d.FileName = dir.file(QStringLiteral("in.sql"));
        return true;
    });
    ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
        form.LoadBtnClick();
        return plat::mrOk;
    });
    QString text;
    EXPECT_TRUE(ShowTextEditor(text, false, true));
    EXPECT_EQ(text, QStringLiteral("caf\u00e9 text"));
    qzdlg::FileDialogRunner.set({});
}

TEST(TextEditorWindow, WrapLinesCarriesToTheNextWindow)
{
    SetTextEditorWrapLines(false);
    QString text = QStringLiteral("x");
    {
        ScopedTextEditFormRunner runner([](TTextEditForm& form) {
            EXPECT_EQ(form.Editor->wrapMode(), QsciScintilla::WrapNone);
            form.WrapLinesItemClick();
            return plat::mrOk;
        });
        ShowTextEditor(text, true, false);
    }
    ScopedTextEditFormRunner runner([](TTextEditForm& form) {
        EXPECT_NE(form.Editor->wrapMode(), QsciScintilla::WrapNone);
        form.ExtraPopupMenuPopup();
        EXPECT_TRUE(form.WrapLinesItem->isChecked());
        return plat::mrOk;
    });
    ShowTextEditor(text, true, false);
    SetTextEditorWrapLines(false);
}

TEST(TextEditorWindow, UnattendedRunsNeverWaitAndKeepTheText)
{
    plat::setUnattended(true);
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(ShowTextEditor(text, false, false));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_TRUE(PasswordDialog(QStringLiteral("secret"), QStringLiteral("Report is locked")).isEmpty());
    plat::setUnattended(false);
}

TEST(PasswordPrompt, OkReturnsTheMaskedTextAndClosingReturnsNothing)
{
    struct Case {
        const char* what;
        const char* initial;
        const char* typed;
        bool ok;
        const char* result;
    };
    const Case cases[] = {
        {"OK at once keeps the initial text", "lock", nullptr, true, "lock"},
        {"OK after typing", "", "s3cret", true, "s3cret"},
        {"closed after typing", "", "s3cret", false, ""},
        {"closed with an initial text", "lock", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        ScopedPasswordFormRunner runner([&](TPasswordForm& form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Report is locked"));
            EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
            EXPECT_EQ(form.PasswordEdit->text(), QString::fromUtf8(c.initial));
            EXPECT_TRUE(form.OKButton->isDefault());
            if (c.typed)
                QTest::keyClicks(form.PasswordEdit, QString::fromUtf8(c.typed));
            if (c.ok)
                form.OKButton->click();
            else
                form.reject();
            return form.result();
        });
        EXPECT_EQ(PasswordDialog(QString::fromUtf8(c.initial), QStringLiteral("Report is locked")),
                  QString::fromUtf8(c.result))
            << c.what;
    }
}

TEST(TextEditorWindow, TheClosedHandlerRunsAfterTheWindowHasGoneWhateverItsResult)
{
    int calls = 0;
    bool windowLeft = false;
    SetTextEditorClosedHandler([&] {
        ++calls;
        for (QWidget* w : QApplication::allWidgets())
            windowLeft = windowLeft || qobject_cast<TTextEditForm*>(w);
    });
    plat::ScopedMessageBoxPresenter yes([](const plat::MessageBoxRequest&) { return plat::mrYes; });
    for (const int button : {int(plat::mrOk), int(plat::mrCancel)}) {
        ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
            form.done(button);
            return form.result();
        });
        QString text = QStringLiteral("abc");
        ShowTextEditor(text, false, false);
    }
    SetTextEditorClosedHandler(nullptr);
    QString text;
    ScopedTextEditFormRunner runner([](TTextEditForm& form) { return form.result(); });
    ShowTextEditor(text, true, false);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(windowLeft);
}

TEST(PasswordPrompt, TakesTheMainFont)
{
    const QFont saved = DravikForm().MainFont;
    DravikForm().MainFont = QFont(QStringLiteral("DejaVu Serif"), 13);
    QFont shown, edit;
    ScopedPasswordFormRunner runner([&](TPasswordForm& form) {
        shown = form.font();
        edit = form.PasswordEdit->font();
        return int(plat::mrCancel);
    });
    PasswordDialog(QString(), QStringLiteral("Report is locked"));
    DravikForm().MainFont = saved;
    EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(shown.pointSize(), 13);
    EXPECT_EQ(edit.pointSize(), 13);
}
