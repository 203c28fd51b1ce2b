// The recently-used list: its entries, its menu items and its registry key.

#include "MRU.h"

#include "Component.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

using plat::Registry;
using plat::RegistryKey;
using plat::RegStatus;

namespace {

// The helpers below and the lists under test share this one path, so what one side writes is what
// the other side reads.
const QString kKey = QStringLiteral("Software\\Quorvex\\Vantrel\\MRU");

// Gives each test a registry directory and a menu of its own. The helpers read and write the key
// directly, not through the list, so a mistake in the list's own loading or saving cannot hide
// itself.
class MRUList : public ::testing::Test {
protected:
    // The members, env among them, are constructed before SetUp runs, so the cache is dropped when
    // the variable already names this test's directory.
    void SetUp() override { Registry::dropCache(); }
    void TearDown() override { Registry::dropCache(); }

    // Writes REG_SZ values into a fresh key.
    void seed(const QList<std::pair<const char*, const char*>>& values)
    {
        // If the key exists already, its other values stay: a second call replaces only the names
        // it is given. A failed ASSERT ends this helper, not the test that called it.
        RegistryKey k;
        ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, k), RegStatus::Ok);
        for (const auto& [name, text] : values)
            ASSERT_EQ(k.setValue(QLatin1String(name), REG_SZ, Registry::encodeString(QString::fromUtf8(text))), RegStatus::Ok);
    }
    // The key's values as name=text, in the order they were written.
    QStringList stored()
    {
        plat::TRegistry r;
        QStringList out;
        // The marker keeps a key that is absent apart from a key without values, which gives an
        // empty list.
        if (!r.OpenKeyReadOnly(kKey))
            return {QStringLiteral("<no key>")};
        for (const QString& name : r.GetValueNames())
            out << name + QLatin1Char('=') + r.ReadString(name);
        return out;
    }
    QStringList visibleCaptions() const
    {
        QStringList out;
        for (QAction* a : menu.actions())
            if (a->isVisible())
                out << a->text();
        return out;
    }
    // Formats an entry as prefix|name|tag. The two-string arg fills its places in one step, so a
    // percent sign in the prefix is not taken for the place of the name.
    QString entry(const TMRUList& list, int i)
    {
        QString prefix, name;
        int tag = 0;
        if (!list.GetEntry(i, prefix, tag, name))
            return QStringLiteral("<none>");
        return QStringLiteral("%1|%2|%3").arg(prefix, name).arg(tag);
    }

    qztest::TempDir dir;
    // Must stay below dir, whose path it needs when it is constructed.
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    // As a member of the fixture it outlives the lists that the test bodies create on it.
    TPopupMenu menu;
};

} // namespace

TEST_F(MRUList, AddingAKnownFileInOtherCaseMovesItUpWithTheNewSpellingAndTag)
{
    TMRUList list(&menu, QString(), 10);
    list.Add(QStringLiteral("/r/a.rep"), QString(), 0);
    list.Add(QStringLiteral("/r/b.rep"), QString(), 0);
    // Matches the first file after folding, so the count stays 2. The entry moves from position 1
    // to 0 and takes the new spelling, and its tag changes from 0 to 4.
    list.Add(QStringLiteral("/R/A.REP"), QString(), 4);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(entry(list, 0), QStringLiteral("|/R/A.REP|4"));
    EXPECT_EQ(entry(list, 1), QStringLiteral("|/r/b.rep|0"));
    // Only a to z fold: other letters in other case are other files.
    list.Add(QStringLiteral("/r/\u00e4.rep"), QString(), 0);
    list.Add(QStringLiteral("/r/\u00c4.rep"), QString(), 0);
    EXPECT_EQ(list.Count(), 4);
    // The same name with and without prefix are two entries.
    list.Add(QStringLiteral("/r/b.rep"), QStringLiteral("db"), 0);
    EXPECT_EQ(list.Count(), 5);
}

TEST_F(MRUList, TheOldestEntryDropsOffAFullList)
{
    TMRUList list(&menu, QString(), 10);
    // Eleven names go into ten places: f11 ends at index 0, f2 at index 9, and f1 is pushed out.
    for (int i = 1; i <= 11; ++i)
        list.Add(QStringLiteral("f%1").arg(i), QString(), 0);
    ASSERT_EQ(list.Count(), 10);
    EXPECT_EQ(entry(list, 0), QStringLiteral("|f11|0"));
    EXPECT_EQ(entry(list, 9), QStringLiteral("|f2|0"));
    EXPECT_EQ(visibleCaptions().size(), 10);
    // Hidden items would count here too, so no item is made beyond the maximum.
    EXPECT_EQ(menu.actions().size(), 10);
}

TEST_F(MRUList, GapsCloseUpOnLoadAndTheKeyIsWrittenAnew)
{
    // Entries 0, 2 and 5 close up to 0, 1 and 2. A missing tag loads as 0, as for a.rep, while a
    // tag that is no number, "seven", loads as -1. With a maximum of 10 the last usable name is 9.
    seed({{"0", "a.rep"}, {"2", "[x]b.rep"}, {"t2", "7"}, {"5", "c.rep"}, {"t5", "seven"},
          {"10", "beyond the maximum"}, {"Other", "dropped with the key"}});
    {
        // The block ends the list's life before the key is read again. Nothing is added to it, so
        // closing the gaps alone is enough to have the key rewritten.
        TMRUList list(&menu, kKey, 10);
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(entry(list, 0), QStringLiteral("|a.rep|0"));
        EXPECT_EQ(entry(list, 1), QStringLiteral("x|b.rep|7"));
        EXPECT_EQ(entry(list, 2), QStringLiteral("|c.rep|-1"));
        EXPECT_EQ(visibleCaptions(), (QStringList{"a.rep", "b.rep", "c.rep"}));
    }
    // Tags move with their entries, t2 to t1 and t5 to t2. A tag of 0 is not written, so there is
    // no t0, but -1 is. The value "Other" is gone because the old key is not merely updated.
    EXPECT_EQ(stored(), (QStringList{"0=a.rep", "1=[x]b.rep", "t1=7", "2=c.rep", "t2=-1"}));
}

TEST_F(MRUList, AListLeftAsItWasLoadedIsNotWrittenAgain)
{
    seed({{"0", "a.rep"}, {"1", "[x]b.rep"}, {"t1", "7"}});
    {
        TMRUList list(&menu, kKey, 10);
        ASSERT_EQ(list.Count(), 2);
        // Another copy of the program saves its list meanwhile: closing
        // this one without a change keeps what the other one wrote.
        seed({{"0", "other.rep"}});
    }
    // Had the unchanged list been written on closing, value 0 would be a.rep again.
    EXPECT_EQ(stored(), (QStringList{"0=other.rep", "1=[x]b.rep", "t1=7"}));
    {
        TMRUList list(&menu, kKey, 10);
        list.Add(QStringLiteral("c.rep"), QString(), 0);
    }
    // The add shifts both loaded entries down by one, and the tag 7 goes along from t1 to t2.
    EXPECT_EQ(stored(), (QStringList{"0=c.rep", "1=other.rep", "2=[x]b.rep", "t2=7"}));
}

TEST_F(MRUList, AListIsKeptFromOneRunToTheNext)
{
    {
        TMRUList list(&menu, kKey, 10);
        EXPECT_EQ(list.Count(), 0); // no key yet
        list.Add(QStringLiteral("/home/u/Ber\u0161a.rep"), QString(), 0);
        list.Add(QStringLiteral("\\Reports\\x.rep"), QStringLiteral("vorn:Sales"), -3);
    }
    // The file added last is entry 0. Its prefix is stored in square brackets before the name.
    EXPECT_EQ(stored(), (QStringList{"0=[vorn:Sales]\\Reports\\x.rep", "t0=-3", QStringLiteral("1=/home/u/Ber\u0161a.rep")}));
    TPopupMenu second;
    // Uses a menu of its own, so the entries can only come from the key.
    TMRUList again(&second, kKey, 10);
    EXPECT_EQ(entry(again, 0), QStringLiteral("vorn:Sales|\\Reports\\x.rep|-3"));
    // A name outside the 8-bit code page comes back whole, not with "?".
    EXPECT_EQ(entry(again, 1), QStringLiteral("|/home/u/Ber\u0161a.rep|0"));
}

TEST_F(MRUList, AnEmptyKeyPathNeitherLoadsNorSaves)
{
    seed({{"0", "old.rep"}});
    {
        TMRUList list(&menu, QString(), 10);
        EXPECT_EQ(list.Count(), 0);
        list.Add(QStringLiteral("new.rep"), QString(), 0);
    }
    // Neither side leaked: new.rep was not written and old.rep was not removed.
    EXPECT_EQ(stored(), QStringList{"0=old.rep"});
}

TEST_F(MRUList, ValuesOfAnotherTypeDoNotStopTheLoad)
{
    RegistryKey k;
    ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, k), RegStatus::Ok);
    // A number where a file name belongs is passed over, so b.rep closes up to index 0. Its tag,
    // also stored as a number and not as text, loads as -1.
    ASSERT_EQ(k.setValue(QStringLiteral("0"), REG_DWORD, Registry::encodeDword(5)), RegStatus::Ok);
    ASSERT_EQ(k.setValue(QStringLiteral("1"), REG_SZ, Registry::encodeString(QStringLiteral("b.rep"))), RegStatus::Ok);
    ASSERT_EQ(k.setValue(QStringLiteral("t1"), REG_DWORD, Registry::encodeDword(5)), RegStatus::Ok);
    TMRUList list(&menu, kKey, 10);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(entry(list, 0), QStringLiteral("|b.rep|-1"));
}

TEST_F(MRUList, CaptionsShowThePartOfThePrefixAfterItsColon)
{
    // The bracket that ends a prefix is the one matching the first. In "[a[b]c:x]f" the depth runs
    // 1, 2, 1, 0, so the prefix ends at the second closing bracket. In "[unclosed[x]f" it never
    // returns to 0, and the whole text is the name. A caption starts after the first colon of the
    // prefix; a prefix without a colon is not shown.
    const struct {
        const char *text, *caption, *prefix, *name;
    } cases[] = {
        {"[vorn:Sales]\\r\\a.rep", "Sales - \\r\\a.rep", "vorn:Sales", "\\r\\a.rep"},
        {"[a:b:c]f", "b:c - f", "a:b:c", "f"},
        {"[nocolon]f", "f", "nocolon", "f"},
        {"[a[b]c:x]f", "x - f", "a[b]c:x", "f"},
        {"[]f", "f", "", "f"},
        {"[unclosed[x]f", "[unclosed[x]f", "", "[unclosed[x]f"},
        {"plain:name", "plain:name", "", "plain:name"},
        {"x[p:q]f", "x[p:q]f", "", "x[p:q]f"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TMRUList::DisplayText(text), QString::fromUtf8(c.caption)) << c.text;
        QString prefix, name;
        TMRUList::SplitEntry(text, &prefix, &name);
        EXPECT_EQ(prefix, QString::fromUtf8(c.prefix)) << c.text;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
    }
}

TEST_F(MRUList, GetEntryOutsideTheList)
{
    TMRUList list(&menu, QString(), 10);
    list.Add(QStringLiteral("a.rep"), QStringLiteral("p"), 2);
    QString prefix = QStringLiteral("stale"), name = QStringLiteral("stale");
    int tag = 42;
    // An index beyond the maximum or below 0 leaves the tag alone, while index 1, within the
    // maximum but unused, sets it to -1. The strings are emptied either way.
    EXPECT_FALSE(list.GetEntry(999, prefix, tag, name));
    EXPECT_EQ(tag, 42);
    EXPECT_TRUE(prefix.isEmpty() && name.isEmpty());
    EXPECT_FALSE(list.GetEntry(-1, prefix, tag, name));
    EXPECT_EQ(tag, 42);
    EXPECT_FALSE(list.GetEntry(1, prefix, tag, name));
    EXPECT_EQ(tag, -1);
    EXPECT_TRUE(prefix.isEmpty() && name.isEmpty());
    EXPECT_TRUE(list.GetEntry(0, prefix, tag, name));
    EXPECT_EQ(QStringLiteral("%1|%2|%3").arg(prefix, name).arg(tag), QStringLiteral("p|a.rep|2"));
}

TEST_F(MRUList, MenuItemsAndThePopupShareOneHandler)
{
    // No entry has index -1, so when the menu itself is the sender the lookup fails and the
    // handler notes "-".
    plat::setTag(&menu, -1);
    QStringList seen;
    TMRUList* listPtr = nullptr;
    menu.OnPopup = [&](QObject* sender) {
        QString prefix, name;
        int tag = 0;
        const bool found = listPtr->GetEntry(plat::tagOf(sender), prefix, tag, name);
        seen << (sender == &menu ? QStringLiteral("popup:") : QStringLiteral("item:")) + (found ? name : QStringLiteral("-"));
    };
    TMRUList list(&menu, QString(), 3);
    // The handler is set before the list exists and reaches it through this pointer, which must be
    // filled before anything is triggered.
    listPtr = &list;
    list.Add(QStringLiteral("a.rep"), QString(), 0);
    list.Add(QStringLiteral("b.rep"), QString(), 0);
    const QList<QAction*> items = menu.actions();
    // One item for each possible entry, here 3, though only two files were added. The spare one is
    // hidden and carries its index as tag already.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(plat::tagOf(items[2]), 2);
    EXPECT_FALSE(items[2]->isVisible());
    // The second item is a.rep, because b.rep was added after it and took the first place.
    items[1]->trigger();
    emit menu.aboutToShow();
    EXPECT_EQ(seen, (QStringList{"item:a.rep", "popup:-"}));
}
