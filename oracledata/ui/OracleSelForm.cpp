/*
 * Builds a small modal dialog with a list of names, a read-only option and OK and Cancel, and
 * wraps it in one function that returns the choice. The constructor makes and wires the widgets;
 * the function fills the list, centres the form, runs it and reads the widgets back after it
 * closes. The form lives on the stack, so the results must be copied out before the function
 * returns.
 */
#include "OracleSelForm.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TOracleSelectForm::TOracleSelectForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OracleSelectForm"));
    setProperty("formClass", QStringLiteral("TOracleSelectForm"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    CollListBox = new QListWidget(this);
    CollListBox->setObjectName(QStringLiteral("CollListBox"));
    // The signal comes only for an item, so a double click on the empty part of the list does not
    // close the dialog.
    connect(CollListBox, &QListWidget::itemDoubleClicked, this, [this] { CollListBoxDblClick(); });

    // One page whose tab is never shown: the frame groups the option.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->tabBar()->hide();
    // Made without a parent because addTab hands it to the tab widget, which then owns it.
    CollSheet = new QWidget;
    CollSheet->setObjectName(QStringLiteral("CollSheet"));
    PageControl->addTab(CollSheet, QString());
    CollReadOnlyCheck = new QCheckBox(QStringLiteral("Create ReadOnly DataSet"), CollSheet);
    CollReadOnlyCheck->setObjectName(QStringLiteral("CollReadOnlyCheck"));
    // The detail is read-only unless the user clears the box.
    CollReadOnlyCheck->setChecked(true);
    auto* sheetLayout = new QVBoxLayout(CollSheet);
    sheetLayout->addWidget(CollReadOnlyCheck);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    OKBtn = new QPushButton(QStringLiteral("OK"), BottomPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Enter then presses OK.
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Escape closes a dialog with the Cancel result already.
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), BottomPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout(BottomPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CollListBox, 1);
    layout->addWidget(PageControl);
    layout->addWidget(BottomPanel);
    // Gives the form its final size before it is shown, which the centring in
    // SelectMasterCollectionColumn relies on.
    setFixedSize(360, 300);
}

void TOracleSelectForm::CollListBoxDblClick() { accept(); }

bool SelectMasterCollectionColumn(const QStringList& columnNames, int& index, bool& readOnly)
{
    // Set before the dialog runs, so a cancelled choice leaves these values.
    index = -1;
    readOnly = false;
    TOracleSelectForm form;
    form.setWindowTitle(QStringLiteral("Select Master Collection Column for Detail Dataset"));
    form.PageControl->setCurrentWidget(form.CollSheet);
    form.CollListBox->addItems(columnNames);
    // An empty list has no current row: OK then still returns true, with index -1.
    if (!columnNames.isEmpty())
        form.CollListBox->setCurrentRow(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // An available area of 1920 x 1040 at the origin has its centre at 959, 519, which puts
        // the 360 x 300 form at 779, 369.
        form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    if (form.exec() != QDialog::Accepted)
        return false;
    index = form.CollListBox->currentRow();
    // A row can be current without being selected (after a deselecting click).
    if (index >= 0 && !form.CollListBox->item(index)->isSelected())
        index = -1;
    readOnly = form.CollReadOnlyCheck->isChecked();
    return true;
}
