#pragma once
// TPropForm: a small modal grid of property names and values, some of them
// editable. The builder asks with it for the alias, owner and name of a
// table being added and edits the alias and owner of a table in the query.
//
// Every modal run goes through one replaceable runner: by default the
// dialog is shown with exec(); tests install a runner that works the dialog
// and answers; an unattended run shows nothing and answers Cancel.

#include "ModalHook.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QFont;
class QLabel;
class QPushButton;
class QTableWidget;

// Parallel lists: a name, whether its value may be edited, and the value.
struct TPropertyList {
    QStringList Names;
    QList<bool> Editable;
    QStringList Values;

    int Count() const { return int(Names.size()); }
    QString Value(int index) const { return Values.value(index); }
};

// Appends a row; the name shown is the translation of "GH-" + the upper-cased
// name when there is one.
void AddProperty(TPropertyList& list, const QString& name, bool editable, const QString& value);

class TPropForm : public QDialog {
    Q_OBJECT
public:
    explicit TPropForm(QWidget* parent = nullptr);

    QTableWidget* Grid = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Fills the grid (read-only rows shaded).
    void SetProperties(const TPropertyList& list);
    // The value column as it stands.
    QStringList EditedValues() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitValueColumn();
};

// True on OK; changed values are written back into the list, and
// PropertiesChanged() tells whether any was.
bool EditProperties(TPropertyList& list, const QFont* font, const QString& captionPrefix, QWidget* parent = nullptr);
bool PropertiesChanged();

extern plat::ModalHook<int(TPropForm&)> PropFormRunner;
using ScopedPropFormRunner = plat::ScopedModalHook<PropFormRunner>;

