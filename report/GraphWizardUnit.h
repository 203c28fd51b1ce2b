#pragma once
// The chart wizard: three pages without tabs (the X field, the Y fields,
// the kind and options) with Previous, Next, Finish and Cancel. The wizard
// only collects answers; ShowChartWizard (GraphUnit.h) runs it and draws the
// chart. GUI thread only.

#include "GraphModel.h"
#include "ModalHook.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

class TGraphWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TGraphWizardForm(QWidget* parent = nullptr);
    ~TGraphWizardForm() override;

    QStackedWidget* PageControl = nullptr;
    QListWidget* XListBox = nullptr;
    QListWidget* FieldListBox = nullptr;
    // In the order of the kinds (bar, line, area, pie, point, horizontal
    // bar, horizontal line, horizontal area).
    QList<QToolButton*> KindButtons;
    QLineEdit* TitleEdit = nullptr;
    QCheckBox* View3DCheck = nullptr;
    QCheckBox* LegendCheck = nullptr;
    QCheckBox* TemplateCheck = nullptr;
    QCheckBox* InvertXCheck = nullptr;
    QSpinBox* PointsEdit = nullptr;
    QWidget* BottomPanel = nullptr;
    QPushButton* PrevBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* FinishBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Fills the lists: every column name (with its index as the entry's
    // data), the X name selected and the Y fields checked.
    void SetFields(const QStringList& names, const QString& xName, const TGraphFields& checked);

    void NextBtnClick();
    void PrevBtnClick();
    // Checks the entry alone.
    void FieldListBoxDblClick(int row);

    // The answers.
    QString SelectedXName() const;
    TGraphFields CheckedFields() const;
    QString KindText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void updateButtons();
};

extern plat::ModalHook<int(TGraphWizardForm&)> GraphWizardRunner;
using ScopedGraphWizardRunner = plat::ScopedModalHook<GraphWizardRunner>;
// Runs the wizard modally through the runner; its modal result.
int RunGraphWizard(TGraphWizardForm& form);
