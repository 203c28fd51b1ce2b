#pragma once
// Data-aware controls on Qt widgets (the interface they answer,
// IDataAwareControl, is in DataAwareControl.h).
//
// TFieldDataLink ties one control to one field of a data source; TDBEdit is
// a line edit on it: it shows the field's display text, the edit text while
// it has the focus, starts an edit of the data set when the user types
// (AutoEdit), writes the text to the field when the data set posts or the
// editor loses the focus, and is read-only when the field cannot be
// modified.

#include "DataAwareControl.h"
#include "DataSource.h"

#include <QLineEdit>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace plat {

class TDataSet;
class TField;

// The data-aware controls among root and its descendants.
QList<IDataAwareControl*> FindDataAwareControls(QObject* root);
// The data-aware controls of every top-level widget whose data source's
// data set is dataSet.
QList<IDataAwareControl*> DataAwareControlsOf(const TDataSet* dataSet);

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The field of that name while the data source is active, else nullptr.
    TField* Field() const { return field_; }
    // The control that shows the field (takes the focus for FocusControl).
    QWidget* Control = nullptr;
    // Not read-only, and the field can be modified.
    bool CanModify() const;
    // The control's value differs from the field's.
    bool IsModified() const { return modified_; }
    // The user changed the control's value.
    void Modified() { modified_ = true; }
    // Shows the field's value again.
    void Reset();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField** field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void updateField();
    QString fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

class TDBEdit : public QLineEdit, public IDataAwareControl {
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const QString& name) { link_.SetFieldName(name); }
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& Link() { return link_; }

    QWidget* Widget() override { return this; }
    TDataSource* DataSource() const override { return link_.DataSource(); }
    bool HasDataField() const override { return true; }
    QString DataField() const override { return link_.FieldName(); }
    bool HasMaxLength() const override { return true; }
    int MaxLength() const override { return maxLength_; }
    void SetMaxLength(int length) override;
    TColorValue Color() const override { return color_; }
    void SetColor(TColorValue color) override;
    TColorValue FontColor() const override { return fontColor_; }
    void SetFontColor(TColorValue color) override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showField();
    void applyPalette();
    void onTextEdited();

    TFieldDataLink link_;
    int maxLength_ = 0;
    TColorValue color_ = colorWindow;
    TColorValue fontColor_ = colorWindowText;
    bool showing_ = false;
};

} // namespace plat
