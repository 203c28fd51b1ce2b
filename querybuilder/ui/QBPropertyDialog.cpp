#include "QBPropertyDialog.h"

#include <QPushButton>
#include <QTableWidget>

void AddProperty(TPropertyList& list, const QString& name, bool editable, const QString& value)
{
    list.Names << name;
    list.Editable << editable;
    list.Values << value;
}

TPropForm::TPropForm(QWidget* parent) : QDialog(parent)
{
    Grid = new QTableWidget(0, 2, this);
    OKButton = new QPushButton(this);
    CancelBtn = new QPushButton(this);
}

void TPropForm::SetProperties(const TPropertyList&) {}
QStringList TPropForm::EditedValues() const { return {}; }
bool TPropForm::eventFilter(QObject* watched, QEvent* event) { return QDialog::eventFilter(watched, event); }
void TPropForm::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }
void TPropForm::fitValueColumn() {}

bool EditProperties(TPropertyList&, const QFont*, const QString&, QWidget*) { return false; }
bool PropertiesChanged() { return false; }
void setPropFormRunner(PropFormRunnerFn) {}
ScopedPropFormRunner::ScopedPropFormRunner(PropFormRunnerFn) {}
ScopedPropFormRunner::~ScopedPropFormRunner() = default;
