#pragma once
// TMRUList: the most recently opened or saved files, shown as the items of a
// popup menu and kept in the user's registry from one run to the next.
//
// Entry text: the file name, or "[" + prefix + "]" + file name. Each entry
// carries an integer tag chosen by the caller (0: none). In the registry
// the list is one key below HKEY_CURRENT_USER with the values "0", "1", ...
// (the texts, most recent first) and "t0", "t1", ... (the tags in decimal,
// written only for a tag other than 0), all REG_SZ.
//
// GUI thread only: the list changes the captions and visibility of menu
// items.

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
namespace plat {
class TRegistry;
}

using TNotifyEvent = std::function<void(QObject* sender)>;

// A popup menu with the class library's OnPopup event: it runs with the
// menu as sender just before the menu shows.
class TPopupMenu : public QMenu {
public:
    explicit TPopupMenu(QWidget* parent = nullptr);

    TNotifyEvent OnPopup;
};

class TMRUList {
public:
    // Adds maximum menu items to the menu (owned by it, Tag = index, hidden
    // until an entry fills them), each clicking into the menu's OnPopup
    // handler as it is now with the item as sender; then loads the list
    // from the key, unless the key path is empty.
    TMRUList(TPopupMenu* menu, const QString& keyPath, int maximum);
    // Saves the list to the key, unless the key path is empty or the list
    // is still the one last loaded or saved.
    ~TMRUList();
    TMRUList(const TMRUList&) = delete;
    TMRUList& operator=(const TMRUList&) = delete;

    // Puts the file at the top; an entry with the same text (letters a to z
    // compared without case) is taken out first; the oldest entries beyond
    // the maximum drop off.
    void Add(const QString& fileName, const QString& prefix, int tag);
    // The entry at the index, split into its prefix and file name. False for
    // a negative index or 999 (prefix and name empty, tag untouched) and for
    // an index beyond the list (tag -1).
    bool GetEntry(int index, QString& prefix, int& tag, QString& fileName) const;

    int Count() const { return int(entries_.size()); }
    int Maximum() const { return maximum_; }
    QString KeyPath() const { return key_; }

    // Empties the list and reads it from the key; a key that cannot be
    // opened leaves it empty.
    void Load();
    // Replaces the key by the list; false when the key could not be made
    // anew or a value could not be written.
    bool Save() const;

    // The caption of an entry text: the part of the prefix after its first
    // ":" and " - " before the file name; a prefix without ":" is not shown.
    static QString DisplayText(const QString& entryText);
    // Splits "[prefix]name" at the "]" that matches the leading "[" (pairs
    // inside the prefix are counted); false, with the whole text as name,
    // when the text has no such prefix.
    static bool SplitEntry(const QString& entryText, QString* prefix, QString* fileName);

private:
    struct Entry {
        QString text;
        int tag = 0;
        bool operator==(const Entry&) const = default;
    };

    void RefreshMenu();
    // Whether the open key holds the values Save would write for the list.
    bool inSavedForm(plat::TRegistry& reg) const;

    QList<Entry> entries_;
    // The list as the key held it when last loaded or saved, in the form
    // Save writes; nothing when the key is to be written anew.
    mutable std::optional<QList<Entry>> stored_;
    QPointer<TPopupMenu> menu_;
    int maximum_;
    QString key_;
    QList<QPointer<QAction>> items_;
};
