#pragma once
// The properties of one database file system file or folder: its name,
// type, place, size, creator, dates and lock, with the name and the
// Read-only, Compressed and Locked attributes to change.
//
// A file locked by another user shows who holds the lock; its name,
// Compressed and Locked cannot be changed here (Read-only stays open: the
// server decides). The item's texts come from the server and are shown as
// plain text. GUI thread only.

#include "DateTime.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TVORNManager;

// A size as the properties show it: bytes up to 1023, else whole kilobytes
// (halves to even) with the bytes in parentheses.
QString VornPropSizeText(int64_t bytes);

class TVornFilePropDialogFrm : public QDialog {
    Q_OBJECT
public:
    explicit TVornFilePropDialogFrm(QWidget* owner = nullptr);

    TVORNManager* Manager = nullptr;
    // "vorn:\location\item path".
    QString FullPath;

    // Loads the item and shows the form; true when Apply ran at least once.
    // A path that is not of the file system shows nothing.
    bool Execute();
    // The name the form shows now (after a rename, the new one).
    QString ShownName() const;

    void Load();
    void Apply();

    QTabWidget* PageControl = nullptr;
    QLabel* imgFile = nullptr;
    QLabel* imgDir = nullptr;
    QLineEdit* edtName = nullptr;
    QLabel* TypeLabel = nullptr;
    QLabel* lblType = nullptr;
    QLabel* VORNLabel = nullptr;
    QLabel* lblLocation = nullptr;
    QLabel* LocationLabel = nullptr;
    QLabel* lblLocalPath = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* CreateByLabel = nullptr;
    QLabel* lblCreatedBy = nullptr;
    QLabel* DateCreatedLabel = nullptr;
    QLabel* lblDateCreated = nullptr;
    QLabel* ModifiedByLabel = nullptr;
    QLabel* lblModifiedBy = nullptr;
    QLabel* DateModifiedLabel = nullptr;
    QLabel* lblDateModified = nullptr;
    QLabel* AttributesLabel = nullptr;
    QCheckBox* cbReadOnly = nullptr;
    QCheckBox* cbCompressed = nullptr;
    QCheckBox* cbLocked = nullptr;
    QLabel* LockedByLabel = nullptr;
    QLabel* lblLockedBy = nullptr;
    QLabel* DateLockedLabel = nullptr;
    QLabel* lblDateLocked = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;

private:
    void buildForm();
    void changed();
    void applyClick();
    void okClick();
    void showError(const std::exception& e);

    QString location_;
    QString itemPath_;
    QString name_;
    bool readOnly_ = false;
    bool compressed_ = false;
    bool locked_ = false;
    bool changed_ = false;
    bool loading_ = false;
};
