#include "QBForeignKeyDialog.h"

#include "QBDictionary.h"
#include "QBParts.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

TQBKeyForm::TQBKeyForm(QWidget* parent) : QDialog(parent)
{
    ListBox = new QListWidget(this);
    Memo = new QPlainTextEdit(this);
    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
}

TQBKeyForm::~TQBKeyForm() = default;

int TQBKeyForm::LoadTables(const QStringList&, const QStringList&) { return 0; }
void TQBKeyForm::ListBoxClick() {}
void TQBKeyForm::ListBoxDblClick() {}
QString TQBKeyForm::AliasAt(int) const { return QString(); }
int TQBKeyForm::tableIndexOf(const TQBTable*) const { return -1; }

QString SelectForeignKeyJoins(const QStringList&, const QStringList&, bool, QWidget*) { return QString(); }
QString FromAlias(const TClauseItem& item) { return item.Alias; }
void setKeyFormRunner(KeyFormRunnerFn) {}
ScopedKeyFormRunner::ScopedKeyFormRunner(KeyFormRunnerFn) {}
ScopedKeyFormRunner::~ScopedKeyFormRunner() = default;
