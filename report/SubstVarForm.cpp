#include "SubstVarForm.h"

#include "DravikCommonGrid.h"
#include "DravikCommonMessages.h"
#include "MessageBoxPresenter.h"
#include "ModalResult.h"
#include "Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

plat::ModalHook<int(TSubstVarForm&)> SubstVarFormRunner;

namespace {

constexpr int kNameCol = 0;
constexpr int kValueCol = 1;
constexpr int kRollUpGuardMs = 50;
const QString kReady = QStringLiteral("Enter the variable values and press OK");

// A drop-down that tells the window when its list closes.
class TGridCombo : public QComboBox {
public:
    TGridCombo(TSubstVarForm* form, QWidget* parent) : QComboBox(parent), form_(form) {}
    void hidePopup() override
    {
        QComboBox::hidePopup();
        form_->GridComboRollUp();
    }

private:
    TSubstVarForm* form_;
};

int defaultRun(TSubstVarForm& form)
{
    if (!plat::isUnattended())
        return form.exec();
    // Nobody can answer: the values as they stand are taken as with OK.
    form.OKBtnClick();
    if (form.result() == plat::mrOk)
        return plat::mrOk;
    plat::MessageBoxRequest request;
    request.title = form.windowTitle();
    request.text = form.StatusBar->currentMessage();
    request.kind = plat::MessageKind::Error;
    plat::showMessageBox(request);
    return plat::mrCancel;
}

} // namespace

TSubstVarForm::TSubstVarForm(TSubstVars& vars, QWidget* parent) : QDialog(parent), vars_(vars)
{
    setObjectName(QStringLiteral("SubstVarForm"));
    setWindowTitle(QStringLiteral("Variables"));
    resize(482, 263);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Grid = new TtsGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetCols(2);
    Grid->SetHeading(1, QStringLiteral("Name"));
    Grid->SetHeading(2, QStringLiteral("Value"));
    Grid->SetColWidth(1, 124);
    Grid->SetColWidth(2, 171);
    Grid->Col(2)->ControlType = ctDefault;
    Grid->SetRowBarOn(false);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    layout->addWidget(Grid, 1);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* buttons = new QHBoxLayout(BottomPanel);
    buttons->setContentsMargins(8, 6, 8, 6);
    OKBtn = new QPushButton(QStringLiteral("OK"), BottomPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), BottomPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    ClearBtn = new QPushButton(QStringLiteral("Clear"), BottomPanel);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    // Anchored right: the layout keeps it 8 pixels from the panel's edge.
    buttons->addWidget(ClearBtn);
    layout->addWidget(BottomPanel);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->showMessage(kReady);
    layout->addWidget(StatusBar);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || !item || item->column() != kValueCol)
            return;
        const int row = item->row();
        if (row < 0 || row >= cells_.size())
            return;
        if (item->flags() & Qt::ItemIsUserCheckable)
            cells_[row] = item->checkState() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
        else
            cells_[row] = item->text();
        endEdit(row);
    });
    connect(Grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (row != previous)
                    GridRowChanged(row);
            });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        // The last column follows the others; resizing it itself would
        // come back here.
        if (section != Grid->Cols() - 1)
            FitLastGridColumn(Grid);
    });
    Grid->installEventFilter(this);
    // A cell's editor leaves the keys it does not use to the viewport.
    Grid->viewport()->installEventFilter(this);

    FormCreate();
}

TSubstVarForm::~TSubstVarForm() = default;

void TSubstVarForm::FormCreate()
{
    if (TSubstVarHost* host = SubstVarHost())
        host->PrepareForm(this);
    if (LanguageFile)
        LanguageFile->TranslateForm(this);
    TranslateGridHeadings(Grid, QStringLiteral("GH-"), true);
    FitGridRowHeight(Grid);
}

int TSubstVarForm::rowOf(int index) const
{
    const int first = vars_.IndexOfName(vars_.Item(index)->Name);
    return first >= 0 ? first : index;
}

void TSubstVarForm::FillGrid()
{
    const int count = vars_.Count();
    filling_ = true;
    Grid->setRowCount(count);
    while (cells_.size() < count)
        cells_.append(QString());
    while (cells_.size() > count)
        cells_.removeLast();
    filling_ = false;
    for (int i = 0; i < count; ++i) {
        TSubstVar* item = vars_.Item(i);
        filling_ = true;
        auto* name = new QTableWidgetItem(item->Name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Grid->setItem(i, kNameCol, name);
        if (!Grid->item(i, kValueCol))
            Grid->setItem(i, kValueCol, new QTableWidgetItem());
        filling_ = false;

        QString text = item->Value.isEmpty() ? item->EvaluatedDefault() : item->Value;
        if (item->HasCheckBox()) {
            const QStringList& values = item->ValueList();
            text = (!values.isEmpty() && SameSubstVarName(text, values.first())) ? QStringLiteral("Y")
                                                                               : QStringLiteral("N");
        } else if (item->HasList() && item->Descriptive) {
            const QStringList& values = item->ValueList();
            const QStringList& descriptions = item->DescriptionList();
            for (int v = 0; v < values.size() && v < descriptions.size(); ++v)
                if (SameSubstVarName(values.at(v), text)) {
                    text = descriptions.at(v);
                    break;
                }
        }
        if (text != cells_.at(i)) {
            cells_[i] = text;
            applyCell(i);
            endEdit(i);
        }
        Grid->setRowHidden(i, !item->IsFirst() || item->Hidden);
        filling_ = true;
        if (QTableWidgetItem* cell = Grid->item(i, kValueCol)) {
            Qt::ItemFlags flags = cell->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (item->ReadOnly || item->HasCheckBox() || CellCombo(i))
                flags &= ~Qt::ItemIsEditable;
            else
                flags |= Qt::ItemIsEditable;
            cell->setFlags(flags);
        }
        filling_ = false;
    }
    GridRowChanged(Grid->currentRow());
}

void TSubstVarForm::SetupEditors()
{
    for (int row = 0; row < vars_.Count(); ++row)
        SetupEditor(row);
}

void TSubstVarForm::SetupEditor(int row)
{
    TSubstVar* item = vars_.Item(row);
    filling_ = true;
    Grid->removeCellWidget(row, kValueCol);
    QTableWidgetItem* cell = Grid->item(row, kValueCol);
    if (!cell) {
        cell = new QTableWidgetItem();
        Grid->setItem(row, kValueCol, cell);
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    QStringList entries;
    bool combo = false;
    bool pickOnly = false;
    bool keepCase = false;
    if (item->HasCheckBox()) {
        flags |= Qt::ItemIsUserCheckable;
        if (item->ReadOnly)
            flags &= ~Qt::ItemIsEnabled;
        cell->setFlags(flags);
        cell->setText(QString());
        cell->setCheckState(cells_.value(row) == QLatin1String("Y") ? Qt::Checked : Qt::Unchecked);
    } else if (item->HasList()) {
        entries = item->Descriptive ? item->DescriptionList() : item->ValueList();
        combo = true;
        pickOnly = item->Restricted;
    } else if (item->IsFirst()) {
        entries = vars_.History(item->Name);
        combo = !entries.isEmpty();
        keepCase = true;
    }
    if (!item->HasCheckBox()) {
        cell->setData(Qt::CheckStateRole, QVariant());
        if (!combo && !item->ReadOnly)
            flags |= Qt::ItemIsEditable;
        cell->setFlags(flags);
        cell->setText(combo ? QString() : cells_.value(row));
    }
    if (combo) {
        auto* box = new TGridCombo(this, Grid);
        box->setObjectName(QStringLiteral("GridCombo%1").arg(row));
        box->setFrame(false);
        box->setEditable(!pickOnly);
        box->addItems(entries);
        box->setEnabled(!item->ReadOnly);
        if (box->isEditable()) {
            box->setInsertPolicy(QComboBox::NoInsert);
            auto* completer = new QCompleter(entries, box);
            // The completion must not change the case of what is typed.
            completer->setCaseSensitivity(keepCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::InlineCompletion);
            box->setCompleter(completer);
            box->setEditText(cells_.value(row));
            box->lineEdit()->installEventFilter(this);
            connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, row, box] {
                if (cells_.value(row) != box->currentText()) {
                    cells_[row] = box->currentText();
                    endEdit(row);
                }
            });
        } else {
            box->setCurrentIndex(box->findText(cells_.value(row)));
        }
        connect(box, &QComboBox::activated, this, [this, row, box](int) {
            cells_[row] = box->currentText();
            endEdit(row);
        });
        box->installEventFilter(this);
        Grid->setCellWidget(row, kValueCol, box);
    }
    filling_ = false;
}

void TSubstVarForm::applyCell(int row)
{
    filling_ = true;
    if (QComboBox* box = CellCombo(row)) {
        if (box->isEditable())
            box->setEditText(cells_.at(row));
        else
            box->setCurrentIndex(box->findText(cells_.at(row)));
    } else if (QTableWidgetItem* cell = Grid->item(row, kValueCol)) {
        if (cell->flags() & Qt::ItemIsUserCheckable)
            cell->setCheckState(cells_.at(row) == QLatin1String("Y") ? Qt::Checked : Qt::Unchecked);
        else
            cell->setText(cells_.at(row));
    }
    filling_ = false;
}

QString TSubstVarForm::CellText(int row) const { return cells_.value(row); }

void TSubstVarForm::SetCellText(int row, const QString& text)
{
    if (row < 0 || row >= cells_.size())
        return;
    cells_[row] = text;
    applyCell(row);
    endEdit(row);
}

QComboBox* TSubstVarForm::CellCombo(int row) const
{
    return qobject_cast<QComboBox*>(Grid->cellWidget(row, kValueCol));
}

QString TSubstVarForm::RowValue(int index)
{
    TSubstVar* item = vars_.Item(index);
    QString text = cells_.value(rowOf(index));
    if (item->HasCheckBox()) {
        const QStringList& values = item->ValueList();
        if (values.size() == 2)
            text = text == QLatin1String("Y") ? values.at(0) : values.at(1);
    } else if (item->HasList() && item->Descriptive) {
        const QStringList& values = item->ValueList();
        const QStringList& descriptions = item->DescriptionList();
        for (int d = 0; d < descriptions.size() && d < values.size(); ++d)
            if (SameSubstVarName(descriptions.at(d), text)) {
                text = values.at(d);
                break;
            }
    }
    if (item->UpperCase)
        text = text.toUpper();
    return text;
}

void TSubstVarForm::endEdit(int row)
{
    try {
        GridEndCellEdit(row);
    } catch (const Exception& e) {
        // A dependent list that fails ends the prompt as a failure.
        if (!isVisible())
            throw;
        ErrorMessageW(QString(), e.Message);
        done(plat::mrCancel);
    }
}

void TSubstVarForm::GridEndCellEdit(int row)
{
    if (row < 0 || row >= vars_.Count())
        return;
    TSubstVar* item = vars_.Item(row);
    item->Value = RowValue(row);
    for (TSubstVar* dependent : item->Dependents) {
        dependent->DropLists();
        for (int i = 0; i < vars_.Count(); ++i)
            if (vars_.Item(i) == dependent)
                SetupEditor(i);
    }
}

void TSubstVarForm::GridRowChanged(int row)
{
    const QString hint = (row >= 0 && row < vars_.Count()) ? vars_.Item(row)->Hint : QString();
    StatusBar->showMessage(hint.isEmpty() && row < 0 ? kReady : hint);
}

void TSubstVarForm::GridComboRollUp() { sinceRollUp_.start(); }

void TSubstVarForm::FormActivate()
{
    Grid->setFocus();
    for (int row = 0; row < Grid->rowCount(); ++row)
        if (!Grid->isRowHidden(row)) {
            Grid->setCurrentCell(row, kValueCol);
            break;
        }
}

QString TSubstVarForm::check(int& row)
{
    for (int i = 0; i < vars_.Count(); ++i) {
        TSubstVar* item = vars_.Item(i);
        const QString value = RowValue(i);
        row = rowOf(i);
        if (item->Required && value.isEmpty())
            return TranslateMessageFmt(QStringLiteral("M-SUBVARREQUIRED"), QStringLiteral("%1 is required"),
                                       {Variant(item->Name)});
        // Dates are checked here as well, so that a value the run would
        // refuse is mended while the window is still open.
        if (const QString e = item->TypeError(value); !e.isEmpty())
            return e;
    }
    return QString();
}

void TSubstVarForm::OKBtnClick()
{
    if (sinceRollUp_.isValid() && sinceRollUp_.elapsed() < kRollUpGuardMs)
        return;
    int row = -1;
    const QString error = check(row);
    if (!error.isEmpty()) {
        Grid->setCurrentCell(row, kValueCol);
        Grid->setFocus();
        StatusBar->showMessage(error);
        QApplication::beep();
        return;
    }
    for (int i = 0; i < vars_.Count(); ++i)
        vars_.Item(i)->Value = RowValue(i);
    done(plat::mrOk);
}

void TSubstVarForm::CancelBtnClick() { done(plat::mrCancel); }

void TSubstVarForm::ClearBtnClick()
{
    for (int i = 0; i < vars_.Count(); ++i)
        vars_.Item(i)->Value.clear();
    FillGrid();
    Grid->setFocus();
}

bool TSubstVarForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return in a cell's editor: the typed text counts before OK
            // looks at it (the view would take it only after this key), and
            // with a row below to fill the next row's value is current, so
            // that a prompt of several variables is not closed half filled.
            int edited = -1;
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
                for (int row = 0; row < vars_.Count(); ++row)
                    if (QComboBox* box = CellCombo(row); box && box->lineEdit() == edit) {
                        edited = row;
                        if (cells_.value(row) != box->currentText()) {
                            cells_[row] = box->currentText();
                            endEdit(row);
                        }
                    }
            } else if (watched == Grid->viewport()) {
                const int row = Grid->currentRow();
                for (QLineEdit* edit : Grid->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
                    if (edit->isVisible() && row >= 0 && row < cells_.size()) {
                        edited = row;
                        if (cells_.value(row) != edit->text()) {
                            cells_[row] = edit->text();
                            endEdit(row);
                        }
                    }
            }
            int next = edited + 1;
            while (edited >= 0 && next < Grid->rowCount()
                   && (Grid->isRowHidden(next) || !Grid->item(next, kValueCol)
                       || !(Grid->item(next, kValueCol)->flags() & Qt::ItemIsEditable)))
                ++next;
            if (edited >= 0 && next < Grid->rowCount()) {
                // After the view has closed the editor it was given.
                QTimer::singleShot(0, this, [this, next] {
                    if (next < Grid->rowCount())
                        Grid->setCurrentCell(next, kValueCol);
                });
                return true;
            }
            OKBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSubstVarForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TSubstVarForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FitLastGridColumn(Grid);
}

bool RunSubstVarForm(TSubstVars& vars)
{
    // The prompt stores each edited value at once (lists that depend on it
    // read it); a prompt that does not end with OK gives them all back, so
    // that nothing it refused or was not asked for is kept.
    std::vector<QString> before;
    for (int i = 0; i < vars.Count(); ++i)
        before.push_back(vars.Item(i)->Value);
    TSubstVarForm form(vars);
    form.FillGrid();
    AutoSizeGridColumns(form.Grid, true, false);
    form.SetupEditors();
    const int result = SubstVarFormRunner ? SubstVarFormRunner(form) : defaultRun(form);
    if (result != plat::mrOk)
        for (int i = 0; i < vars.Count() && size_t(i) < before.size(); ++i)
            vars.Item(i)->Value = before[size_t(i)];
    return result == plat::mrOk;
}
