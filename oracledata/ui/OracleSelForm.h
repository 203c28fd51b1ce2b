#pragma once
// The dialog in which the programmer picks, among a master table's
// collection columns, the one whose elements a detail data set shows, and
// whether that data set is to be read-only.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

class TOracleSelectForm : public QDialog {
public:
    explicit TOracleSelectForm(QWidget* parent = nullptr);

    QListWidget* CollListBox;
    QTabWidget* PageControl;
    QWidget* CollSheet;
    QCheckBox* CollReadOnlyCheck;
    QWidget* BottomPanel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // A double click on a name chooses it, as OK does.
    void CollListBoxDblClick();
};

// Shows the dialog with the names, the first one selected. True when the
// user confirmed with OK (or a double click): index is then the selected
// position (-1 when none is) and readOnly the check box's state. Otherwise
// false, with index -1 and readOnly false.
bool SelectMasterCollectionColumn(const QStringList& columnNames, int& index, bool& readOnly);
