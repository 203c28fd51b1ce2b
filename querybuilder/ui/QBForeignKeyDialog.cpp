/*
 * Finds the foreign keys between one table and the others of a query and turns the ones the user
 * checks into join conditions. SelectForeignKeyJoins drives it: LoadTables reads the tables and
 * lists the keys, each change of a check mark rebuilds the condition text, and the text is
 * returned on OK. The first name is the table being joined. Tables, aliases and names share one
 * index, and list rows share theirs with items_.
 */
#include "QBForeignKeyDialog.h"

#include "MessageBoxPresenter.h"
#include "QBDictionary.h"
#include "QBMessageBoxes.h"
#include "QBParts.h"

#include "OracleSession.h"
#include "Translations.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

// When set, this runs in place of the modal exec and its return value counts as the dialog's
// result.
plat::ModalHook<int(TQBKeyForm&)> KeyFormRunner;

namespace {

// A table the dictionary does not know (or cannot read) takes part without
// keys; keys of the others that point at it are still found.
std::unique_ptr<TQBTable> loadTable(const QString& name)
{
    std::unique_ptr<TQBObject> object;
    TOracleSession* session = QBDM().Session;
    QString error;
    try {
        if (session && session->Connected())
            object = FindDictionaryObject(name, &error);
    } catch (const std::exception&) {
        object.reset();
    }
    if (!error.isEmpty())
        QBPlainMessage(error);
    // Anything found that is not a table, such as a view, fails the cast and is replaced by the
    // empty table below.
    if (auto* table = dynamic_cast<TQBTable*>(object.get())) {
        // Ownership passes from object to loaded; without the release both would delete the same
        // table.
        object.release();
        std::unique_ptr<TQBTable> loaded(table);
        try {
            loaded->Load();
        } catch (const std::exception&) {
            // Constraints read before the failure may be incomplete, so none are kept. The table
            // itself stays, and keys of other tables can still match its owner and name.
            loaded->Constraints.Clear();
        }
        for (const QString& e : loaded->Errors)
            QBPlainMessage(e);
        return loaded;
    }
    auto empty = std::make_unique<TQBTable>();
    empty->ObjectType = QStringLiteral("TABLE");
    return empty;
}

} // namespace

TQBKeyForm::TQBKeyForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QBKeyForm"));
    setWindowTitle(QStringLiteral("Foreign Keys"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(377, 345);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setHandleWidth(6);
    ListBox = new QListWidget(splitter);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    Memo = new QPlainTextEdit(splitter);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    splitter->addWidget(ListBox);
    splitter->addWidget(Memo);
    // Of the 345 pixels in height, 42 go to the buttons, 6 to the handle and 120 to the text,
    // which leaves 177 for the list.
    splitter->setSizes({345 - 42 - 120 - 6, 120});
    layout->addWidget(splitter, 1);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    buttonPanel->setFixedHeight(42);
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->addStretch(1);
    OKBtn = new QPushButton(QStringLiteral("&OK"), buttonPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), buttonPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addWidget(buttonPanel);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    connect(ListBox, &QListWidget::itemChanged, this, [this] { ListBoxClick(); });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });

    if (LanguageFile)
        LanguageFile->TranslateForm(this);
}

TQBKeyForm::~TQBKeyForm() = default;

// A negative index counts as 0, and an index past the end gives an empty string.
QString TQBKeyForm::AliasAt(int index) const { return aliases_.value(index < 0 ? 0 : index); }

// Returns the number of joins offered; 0 means there is nothing to show. A name that cannot be
// loaded still takes its place in tables_, so the indexes stay in step with the aliases.
int TQBKeyForm::LoadTables(const QStringList& names, const QStringList& aliases)
{
    tables_.clear();
    items_.clear();
    ListBox->clear();
    aliases_ = aliases;
    for (const QString& name : names)
        tables_.push_back(loadTable(name));
    if (tables_.empty())
        return 0;

    // Setting the flags and check state of new items would otherwise raise itemChanged and rebuild
    // the text for every row while the list is being filled.
    QSignalBlocker block(ListBox);
    auto addItem = [&](TQBConstraint* constraint, int own, int other, const QString& text) {
        // The constraint pointer belongs to a table in tables_, so an item is valid only until the
        // tables are loaded again.
        items_.push_back({constraint, other, own});
        auto* item = new QListWidgetItem(text, ListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    };
    // "R" is Oracle's type for a referential constraint. Owner and name must both match exactly.
    // If the same table is listed twice, a key that points at its own table is offered in both
    // directions.
    auto references = [](const TQBConstraint* c, const TQBTable* target) {
        return c->ConstraintType == QLatin1String("R") && c->ROwner == target->Owner && c->RTableName == target->Name;
    };
    const TQBTable* first = tables_[0].get();
    // The keys of the table being joined that point at the others...
    for (int j = 1; j < int(tables_.size()); ++j)
        for (int k = 0; k < first->Constraints.Count(); ++k)
            if (TQBConstraint* c = first->Constraints[k]; references(c, tables_[size_t(j)].get()))
                addItem(c, 0, j, c->Name + QStringLiteral(" (") + AliasAt(0) + QStringLiteral(" -> ") + AliasAt(j) + u')');
    // ...then the keys of the others that point at it.
    for (int b = 1; b < int(tables_.size()); ++b) {
        const TQBTable* other = tables_[size_t(b)].get();
        for (int k = 0; k < other->Constraints.Count(); ++k)
            if (TQBConstraint* c = other->Constraints[k]; references(c, first))
                addItem(c, b, 0, c->Name + QStringLiteral(" (") + AliasAt(b) + QStringLiteral(" -> ") + AliasAt(0) + u')');
    }
    return int(items_.size());
}

// Rebuilds the whole text from the checked rows, in list order, and so replaces whatever was typed
// into it before.
void TQBKeyForm::ListBoxClick()
{
    QStringList lines;
    const bool andAfter = QBPreferences().AndPosition == 1;
    for (int i = 0; i < ListBox->count() && i < int(items_.size()); ++i) {
        if (ListBox->item(i)->checkState() != Qt::Checked)
            continue;
        const Item& item = items_[size_t(i)];
        const TQBConstraint* c = item.Constraint;
        // The shorter of the two column lists sets the limit, so neither is read past its end.
        const int count = std::min(c->Columns.Count(), c->RColumns.Count());
        for (int col = 0; col < count; ++col) {
            // The referenced side first.
            QString left = AliasAt(item.OtherTable);
            if (!left.isEmpty())
                left += u'.';
            left += QuoteDictionaryName(c->RColumns[col]->Name);
            QString right = AliasAt(item.OwnTable);
            if (!right.isEmpty())
                right += u'.';
            right += QuoteDictionaryName(c->Columns[col]->Name);
            QString condition = left + QStringLiteral(" = ") + right;
            // The first condition gets no "and". For a two-column key from e to d, AndPosition 1
            // gives "d.ID = e.DEPT_ID and" followed by "d.REGION = e.REGION"; other values put the
            // "and" at the start of the second line. The same joining applies between one key and
            // the next.
            if (!lines.isEmpty()) {
                if (andAfter)
                    lines.last() += ApplyKeywordCase(QStringLiteral(" and"));
                else
                    condition = ApplyKeywordCase(QStringLiteral("and ")) + condition;
            }
            lines << condition;
        }
    }
    Memo->setPlainText(lines.join(u'\n'));
}

void TQBKeyForm::ListBoxDblClick()
{
    // The double click toggles the item; the itemChanged that follows
    // rebuilds the text.
    QListWidgetItem* item = ListBox->currentItem();
    if (!item)
        return;
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// An empty result means that no names were given, no key was found or the dialog was not accepted.
QString SelectForeignKeyJoins(const QStringList& names, const QStringList& aliases, bool automatic, QWidget* parent)
{
    if (names.isEmpty())
        return QString();
    TQBKeyForm form(parent);
    if (parent)
        form.setFont(parent->font());
    // The empty default shows whether a translation exists; only then does the English text step
    // in.
    QString title = QBTranslateDef(QStringLiteral("WT-FOREIGN KEYS"), QString());
    if (title.isEmpty())
        title = QStringLiteral("Foreign key joins for %1");
    QString none = QBTranslateDef(QStringLiteral("S-NOFOREIGNKEYS"), QString());
    if (none.isEmpty())
        none = QStringLiteral("No foreign key found for %1");
    if (form.LoadTables(names, aliases) == 0) {
        // The automatic offer stays silent when there is no key, since the user did not ask for
        // one.
        if (!automatic)
            QBPlainMessage(QBFormatMessage(none, {Variant(names[0])}));
        return QString();
    }
    // Stays Rejected when the program runs unattended without a runner, so no dialog can block it.
    int result = QDialog::Rejected;
    form.setWindowTitle(QBFormatMessage(title, {Variant(form.AliasAt(0))}));
    if (KeyFormRunner)
        result = KeyFormRunner(form);
    else if (!plat::isUnattended())
        result = form.exec();
    if (result != QDialog::Accepted)
        return QString();
    // The text is read from the editable memo, so changes made by hand after the last check mark
    // are included.
    return form.Memo->toPlainText();
}

// An item without an alias is referred to by its own text, in the case ApplyItemCase gives it.
QString FromAlias(const TClauseItem& item) { return item.Alias.isEmpty() ? ApplyItemCase(item.Item) : item.Alias; }
