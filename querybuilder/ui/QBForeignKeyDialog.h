#pragma once
// TQBKeyForm: the joins that the dictionary's foreign keys give between one
// table and the other tables of the query. The matching keys are listed
// with check boxes; the join conditions of the ticked ones show in an
// editable text, which is what the caller appends to the WHERE clause.
//
// Every modal run goes through one replaceable runner (as message boxes go
// through the message-box presenter); an unattended run answers Cancel.

#include "ModalHook.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TClauseItem;
class TQBConstraint;
class TQBTable;

class TQBKeyForm : public QDialog {
    Q_OBJECT
public:
    explicit TQBKeyForm(QWidget* parent = nullptr);
    ~TQBKeyForm() override;

    QListWidget* ListBox = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Loads the tables (item 0 the table being joined) and lists the keys
    // between table 0 and the others; the number of items.
    int LoadTables(const QStringList& names, const QStringList& aliases);
    // The join conditions of the ticked items, one a line.
    void ListBoxClick();
    void ListBoxDblClick();
    QString AliasAt(int index) const;

private:
    struct Item {
        TQBConstraint* Constraint = nullptr;
        int OtherTable = 0;
        int OwnTable = 0;
    };
    int tableIndexOf(const TQBTable* table) const;

    std::vector<std::unique_ptr<TQBTable>> tables_;
    QStringList aliases_;
    std::vector<Item> items_;
};

// The join text the user confirmed; empty when there is none or on Cancel.
// names: item 0 the table being joined, then the query's other tables, each
// as its FROM text without alias; aliases parallel. In automatic mode no
// message tells that no key was found.
QString SelectForeignKeyJoins(const QStringList& names, const QStringList& aliases, bool automatic,
                              QWidget* parent = nullptr);

// A FROM item's alias, or its name (in the builder's case) when it has none.
QString FromAlias(const TClauseItem& item);

extern plat::ModalHook<int(TQBKeyForm&)> KeyFormRunner;
using ScopedKeyFormRunner = plat::ScopedModalHook<KeyFormRunner>;

