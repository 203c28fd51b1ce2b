#pragma once
// The prompt window of the substitution variables: one grid row per
// variable (Name and Value), check boxes, drop-down lists of values or
// descriptions, the history of typed values, and the checks of OK.
//
// The window is modal. Every run goes through one replaceable runner, as
// message boxes go through the message-box presenter: by default the window
// is shown with exec(); tests install a runner that works the window and
// answers; an unattended run (HIDE, QUIT, BATCH) shows nothing and presses
// OK at once, so the values come from the command line, the last run and
// the defaults, and a failed check is printed and ends the prompt.
//
// The grid keeps the text of every Value cell itself; the cell editors
// (check box, drop-down, history drop-down, plain text) show and edit that
// text. GUI thread only.

#include "SubstVars.h"
#include "ModalHook.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>

class QComboBox;
class QPushButton;
class QStatusBar;
class QWidget;
class TtsGrid;

class TSubstVarForm : public QDialog {
    Q_OBJECT
public:
    explicit TSubstVarForm(TSubstVars& vars, QWidget* parent = nullptr);
    ~TSubstVarForm() override;

    TtsGrid* Grid = nullptr;
    QWidget* BottomPanel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* ClearBtn = nullptr;
    QStatusBar* StatusBar = nullptr;

    // Fills every row from the variables: the value, or the evaluated
    // DEFAULT when there is none; may raise ESubstVarError (lists).
    void FillGrid();
    // The cell editors of every row, or of one row (0-based).
    void SetupEditors();
    void SetupEditor(int row);

    void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    void ClearBtnClick();
    // Stores the row's value into its variable and builds the lists of the
    // variables that depend on it again.
    void GridEndCellEdit(int row);
    void GridRowChanged(int row);
    // A drop-down list of the grid was closed (OK ignores clicks for 50 ms
    // after that, so that Enter on the list does not close the window).
    void GridComboRollUp();

    // The text of a row's Value cell ("Y" or "N" for a check box), and
    // setting it as an edit would (without storing it).
    QString CellText(int row) const;
    void SetCellText(int row, const QString& text);
    // The drop-down of a row; nullptr when the row has none.
    QComboBox* CellCombo(int row) const;
    // The value the row of the variable gives it.
    QString RowValue(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void applyCell(int row);
    void endEdit(int row);
    // The row that holds the value of the item (its name's first item).
    int rowOf(int index) const;
    // A check failure's message, with its row; empty when all values pass.
    QString check(int& row);

    TSubstVars& vars_;
    QStringList cells_;
    QElapsedTimer sinceRollUp_;
    bool filling_ = false;
    bool activated_ = false;
};

// Creates the window over the variables, fills it, sets up its editors and
// runs it through the runner; true on OK. List errors raise ESubstVarError.
bool RunSubstVarForm(TSubstVars& vars);

// A runner works the window and returns its modal result (plat::mrOk for OK).
extern plat::ModalHook<int(TSubstVarForm&)> SubstVarFormRunner;
using ScopedSubstVarFormRunner = plat::ScopedModalHook<SubstVarFormRunner>;
// Replaces the runner; an empty function restores the default.

