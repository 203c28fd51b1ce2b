#pragma once
// Data-aware controls on Qt widgets.
//
// IDataAwareControl is what code that walks the controls of a data set
// (query by example colours its controls and lifts their length limits)
// may ask of a control: its data source and data field, a maximum length,
// whether it shows a caption of its own, and its background and text
// colours. Colours are the system's stored values: RGB with red in the low
// byte, or a system colour (FF000000 + index: colorWindow, colorWindowText),
// or colorNone.
//
// TFieldDataLink ties one control to one field of a data source; TDBEdit is
// a line edit on it: it shows the field's display text, the edit text while
// it has the focus, starts an edit of the data set when the user types
// (AutoEdit), writes the text to the field when the data set posts or the
// editor loses the focus, and is read-only when the field cannot be
// modified.

#include "DataSource.h"

#include <QLineEdit>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace plat {

class TDataSet;
class TField;

using TColorValue = int32_t;
// The same values as the system's clWindow, clWindowText and clNone.
inline constexpr TColorValue colorWindow = TColorValue(0xFF000005u);
inline constexpr TColorValue colorWindowText = TColorValue(0xFF000008u);
inline constexpr TColorValue colorNone = 0x1FFFFFFF;

class IDataAwareControl {
public:
    virtual ~IDataAwareControl() = default;

    virtual QWidget* Widget() = 0;
    virtual TDataSource* DataSource() const = 0;
    // Controls that show one field name it; others have none.
    virtual bool HasDataField() const { return false; }
    virtual QString DataField() const { return {}; }
    // Controls whose text can be limited; 0 means no limit.
    virtual bool HasMaxLength() const { return false; }
    virtual int MaxLength() const { return 0; }
    virtual void SetMaxLength(int) {}
    // Controls that show a caption of their own (a check box) rather than
    // the field's value.
    virtual bool HasCaption() const { return false; }
    virtual TColorValue Color() const = 0;
    virtual void SetColor(TColorValue color) = 0;
    virtual TColorValue FontColor() const = 0;
    virtual void SetFontColor(TColorValue color) = 0;
};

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
