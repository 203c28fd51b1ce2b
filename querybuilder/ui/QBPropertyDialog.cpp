/*
 * Shows a list of named values in a two-column grid and copies the edited ones back when the
 * dialog is accepted. Callers build the list with AddProperty and pass it to EditProperties, which
 * fills a TPropForm, runs it and compares the result row by row. Row numbers tie grid and list
 * together, so neither may be reordered while the form is open. Whether anything changed is kept
 * apart from the return value and is read with PropertiesChanged.
 */
#include "QBPropertyDialog.h"

#include "MessageBoxPresenter.h"
#include "QBMessageBoxes.h"
#include "Translations.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

plat::ModalHook<int(TPropForm&)> PropFormRunner;

namespace {

// One flag shared by all calls, so it speaks only for the latest EditProperties.
bool& changedFlag()
{
    static bool changed = false;
    return changed;
}

} // namespace

// Appends to three parallel lists, which must stay equally long because a row is read from all of
// them at one index. The name is stored already translated, under a key such as GH-ALIAS for
// "Alias", so callers should recognise a property by its position and not by its text.
void AddProperty(TPropertyList& list, const QString& name, bool editable, const QString& value)
{
    list.Names << QBTranslateDef(QStringLiteral("GH-") + name.toUpper(), name);
    list.Editable << editable;
    list.Values << value;
}

TPropForm::TPropForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PropForm"));
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(248, 251);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setFixedHeight(25);
    Grid->verticalHeader()->setDefaultSectionSize(18);
    Grid->setColumnWidth(0, 84);
    // The value column is the last one and takes whatever width the 84 pixels of the name column
    // leave.
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Key presses sent to the grid reach eventFilter first, which lets Enter close the dialog.
    Grid->installEventFilter(this);
    layout->addWidget(Grid, 1);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    buttonPanel->setFixedHeight(44);
    auto* buttons = new QHBoxLayout(buttonPanel);
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("&OK"), buttonPanel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), buttonPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelBtn);
    layout->addWidget(buttonPanel);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Grid->setHorizontalHeaderLabels({QBTranslateDef(QStringLiteral("GH-PROPERTY"), QStringLiteral("Property")),
                                     QBTranslateDef(QStringLiteral("GH-VALUE"), QStringLiteral("Value"))});

    if (LanguageFile)
        LanguageFile->TranslateForm(this);
}

// Rebuilds both columns from the list; the grid owns the items and deletes those they replace.
// Reading with value() makes a missing entry an empty, read-only cell instead of an invalid
// access.
void TPropForm::SetProperties(const TPropertyList& list)
{
    Grid->setRowCount(list.Count());
    const QColor shade = palette().color(QPalette::Midlight);
    for (int row = 0; row < list.Count(); ++row) {
        auto* name = new QTableWidgetItem(list.Names.value(row));
        name->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(row, 0, name);
        auto* value = new QTableWidgetItem(list.Values.value(row));
        if (list.Editable.value(row)) {
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        } else {
            // Without the editable flag no edit trigger opens an editor here, and the shading
            // shows the user which rows are fixed.
            value->setFlags(Qt::ItemIsEnabled);
            value->setBackground(shade);
        }
        Grid->setItem(row, 1, value);
    }
    // The first editable value is where typing goes.
    for (int row = 0; row < list.Count(); ++row)
        if (list.Editable.value(row)) {
            Grid->setCurrentCell(row, 1);
            break;
        }
}

// Returns one text per row, read-only rows included, so that positions match the list given to
// SetProperties. A row without an item counts as empty text.
QStringList TPropForm::EditedValues() const
{
    QStringList values;
    for (int row = 0; row < Grid->rowCount(); ++row) {
        const QTableWidgetItem* item = Grid->item(row, 1);
        values << (item ? item->text() : QString());
    }
    return values;
}

bool TPropForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the grid means OK.
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            // Returning true consumes the key, so the grid does not handle it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPropForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitValueColumn();
}

void TPropForm::fitValueColumn() { Grid->horizontalHeader()->setStretchLastSection(true); }

// Returns true when the form was accepted, even if nothing was edited; PropertiesChanged tells the
// two cases apart. On any other result the list is left untouched.
bool EditProperties(TPropertyList& list, const QFont* font, const QString& captionPrefix, QWidget* parent)
{
    // Cleared before the form runs, so a cancelled run does not report the changes of an earlier
    // one.
    changedFlag() = false;
    TPropForm form(parent);
    const QString caption = QStringLiteral("Properties");
    form.setWindowTitle(QBTranslateDef(QStringLiteral("WT-") + caption.toUpper(), caption));
    if (!captionPrefix.isEmpty())
        form.setWindowTitle(captionPrefix + u' ' + form.windowTitle());
    if (font) {
        form.setFont(*font);
        form.Grid->horizontalHeader()->setFont(*font);
    }
    form.SetProperties(list);
    // Starts as rejected so that an unattended run without a runner counts as cancelled instead of
    // waiting for a user.
    int result = QDialog::Rejected;
    if (PropFormRunner)
        result = PropFormRunner(form);
    else if (!plat::isUnattended())
        result = form.exec();
    if (result != QDialog::Accepted)
        return false;
    const QStringList edited = form.EditedValues();
    // Only editable rows whose text differs are written back. If "A" becomes "B" in one row and
    // the others stay, that one entry is replaced and the flag is set. Both bounds are checked
    // because the two lists are indexed together.
    for (int i = 0; i < list.Count() && i < edited.size(); ++i) {
        if (list.Editable.value(i) && edited[i] != list.Values[i]) {
            list.Values[i] = edited[i];
            changedFlag() = true;
        }
    }
    return true;
}

bool PropertiesChanged() { return changedFlag(); }
