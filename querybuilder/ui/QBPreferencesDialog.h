#pragma once
// TQBPrefForm: the builder's layout and behaviour preferences (keyword and
// item case, alignment, separators, lines, table prefix, margin, page
// layout). The dialog shows and takes a TQBPreferences; the window writes
// them to its settings key after OK.
//
// Every modal run goes through one replaceable runner: by default exec();
// tests install a runner that works the dialog and answers.

#include "QBParts.h"
#include "ModalHook.h"

#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TQBPrefForm : public QDialog {
    Q_OBJECT
public:
    explicit TQBPrefForm(QWidget* parent = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* GeneralSheet = nullptr;
    QWidget* SQLSyntaxSheet = nullptr;
    QCheckBox* PartsOnPageCheck = nullptr;
    QCheckBox* AlwaysTablePropsCheck = nullptr;
    QCheckBox* ExternalBeautifierCheck = nullptr;
    QGroupBox* KeywordCaseGroup = nullptr;
    QGroupBox* ItemCaseGroup = nullptr;
    QGroupBox* KeywordGroup = nullptr;
    QGroupBox* CommaGroup = nullptr;
    QGroupBox* AndGroup = nullptr;
    QCheckBox* KeywordLineCheck = nullptr;
    QCheckBox* ItemLineCheck = nullptr;
    QCheckBox* TablePrefixCheck = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* MarginEdit = nullptr; // with its own up-down buttons, 0 to 250
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpBtn = nullptr;

    // A radio group's item index (-1 none) and setting it.
    static int ItemIndex(QGroupBox* group);
    static void SetItemIndex(QGroupBox* group, int index);

    void SetPrefHelp(const QString& helpFile, const QString& keyword);
    // The controls from the preferences, and back.
    void LoadPreferences(const TQBPreferences& preferences);
    void SavePreferences(TQBPreferences& preferences) const;
    void HelpBtnClick();

private:
    QString helpFile_;
    QString helpKeyword_;
};

// Writes the twelve preferences to section "Preferences" of the settings
// key ("Software\..." as the builder keeps it).
void WriteQBPreferences(const QString& registryKey, const TQBPreferences& preferences);

extern plat::ModalHook<int(TQBPrefForm&)> QBPrefFormRunner;
using ScopedQBPrefFormRunner = plat::ScopedModalHook<QBPrefFormRunner>;
int RunQBPrefForm(TQBPrefForm& form);

