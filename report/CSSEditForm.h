#pragma once
// The style editor: a list of rules, the rule's name, and a grid of its
// properties (twelve fixed rows with drop-down choices, further rows for any
// other declaration).

#include "CSSLibrary.h"

#include <QDialog>
#include <QStringList>

class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolButton;

class TCSSEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TCSSEditForm(QWidget* parent = nullptr);

    // Works on this sheet (the caller's copy).
    void SetSheet(TCSSLibrary* sheet, bool selectMode);
    // Selects the rule at a list position (-1 for none) and shows it.
    void SelectRule(int index);
    TCSSItem* SelectedRule() const;
    bool IsReadOnly(const TCSSItem* rule) const;

    // The choices of a fixed row (0 to 11) as the drop-down offers them.
    QStringList RowChoices(int row);
    // The colour list and the font list, built once per window.
    const QStringList& ColorList();
    const QStringList& FontList();

    QListWidget* ListBox;
    QLineEdit* NameEdit;
    QToolButton* AddBtn;
    QToolButton* DeleteBtn;
    QToolButton* CopyBtn;
    QToolButton* PasteBtn;
    QFrame* Bevel;
    QTableWidget* Grid;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* HelpBtn;

    void ListBoxClick();
    void NameEditChange();
    void AddBtnClick();
    void DeleteBtnClick();
    void CopyBtnClick();
    void PasteBtnClick();
    // Rebuilds the selected rule's lines from the grid.
    void GridCellEdit();
    // Sets a grid value as the user would and stores the rule.
    void SetGridValue(int row, const QString& name, const QString& value);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void ClearGrid();
    void ShowRule(TCSSItem* rule);
    void UpdateControls();
    void FitLastColumn();

    TCSSLibrary* sheet_ = nullptr;
    bool selectMode_ = false;
    bool showing_ = false;
    bool activated_ = false;
    QStringList colorList_;
    QStringList fontList_;
};
