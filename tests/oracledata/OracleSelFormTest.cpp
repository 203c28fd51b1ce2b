// The collection column dialog, answered the ways a user can close it.
#include "OracleSelForm.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds what one run of the dialog leaves behind: the return value, the two out parameters, and
// the window title, which can be read only while the dialog is open.
struct Answer {
    bool ok;
    int index;
    bool readOnly;
    QString title;
};

// Opens the dialog on the names and lets the action close it.
Answer choose(const QStringList& names, std::function<void(TOracleSelectForm&)> action)
{
    // The start values differ from what a cancelled dialog reports. Index -2 and read-only true
    // must become -1 and false, so a function that left its out parameters alone would fail the
    // cancel test.
    Answer a{false, -2, true, QString()};
    // Registered before the call below, because that call does not return until the dialog is
    // closed. The action must therefore close the form itself.
    qztest::whenModalShows([&](QWidget* w) {
        auto* form = dynamic_cast<TOracleSelectForm*>(w);
        ASSERT_NE(form, nullptr);
        a.title = form->windowTitle();
        action(*form);
    });
    a.ok = SelectMasterCollectionColumn(names, a.index, a.readOnly);
    return a;
}

const QStringList names{QStringLiteral("ITEMS"), QStringLiteral("NOTES"), QStringLiteral("TAGS")};

} // namespace

TEST(SelectCollectionColumn, OpensOnTheFirstNameWithReadOnlyChecked)
{
    // These locals start at the opposite of the expected values, so a callback that did not run
    // cannot pass the checks below.
    bool checked = false;
    int current = -1;
    bool tabShown = true;
    QString okText, cancelText;
    const Answer a = choose(names, [&](TOracleSelectForm& f) {
        checked = f.CollReadOnlyCheck->isChecked();
        current = f.CollListBox->currentRow();
        tabShown = f.PageControl->tabBar()->isVisible();
        okText = f.OKBtn->text();
        cancelText = f.CancelBtn->text();
        EXPECT_TRUE(f.OKBtn->isDefault());
        EXPECT_EQ(f.CollReadOnlyCheck->text(), QStringLiteral("Create ReadOnly DataSet"));
        EXPECT_EQ(f.PageControl->currentWidget(), f.CollSheet);
        // Return goes to the list and not to the OK button, so the dialog has to accept it while
        // the list has the focus.
        QTest::keyClick(f.CollListBox, Qt::Key_Return);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(tabShown);
    EXPECT_EQ(okText + QLatin1Char('/') + cancelText, QStringLiteral("OK/Cancel"));
    EXPECT_EQ(a.title, QStringLiteral("Select Master Collection Column for Detail Dataset"));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.index, 0);
    EXPECT_TRUE(a.readOnly);
}

TEST(SelectCollectionColumn, OkAndDoubleClickReturnTheChoice)
{
    Answer a = choose(names, [](TOracleSelectForm& f) {
        f.CollListBox->setCurrentRow(2);
        f.CollReadOnlyCheck->setChecked(false);
        QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.index, 2);
    EXPECT_FALSE(a.readOnly);

    a = choose(names, [](TOracleSelectForm& f) {
        QListWidget* list = f.CollListBox;
        const QRect r = list->visualItemRect(list->item(1));
        // Item views take mouse input on their viewport, and visualItemRect is in viewport
        // coordinates. The check box is left alone here, so read-only stays true.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    });
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.index, 1);
    EXPECT_TRUE(a.readOnly);
}

TEST(SelectCollectionColumn, CancelEscapeAndCloseReturnNothing)
{
    const std::function<void(TOracleSelectForm&)> closings[] = {
        [](TOracleSelectForm& f) { QTest::mouseClick(f.CancelBtn, Qt::LeftButton); },
        [](TOracleSelectForm& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TOracleSelectForm& f) { f.close(); },
    };
    for (const auto& close : closings) {
        const Answer a = choose(names, [&](TOracleSelectForm& f) {
            // Moves off the initial row, so the -1 below shows that a real choice was dropped.
            f.CollListBox->setCurrentRow(1);
            close(f);
        });
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.index, -1);
        EXPECT_FALSE(a.readOnly);
    }
}

TEST(SelectCollectionColumn, AnEmptyListStillAsks)
{
    bool shown = false;
    const Answer a = choose({}, [&](TOracleSelectForm& f) {
        shown = f.isVisible();
        QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    });
    // With no row to be current, OK still returns true but the index is -1. A caller must test the
    // index as well as the result.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.index, -1);
    EXPECT_TRUE(a.readOnly);
}
