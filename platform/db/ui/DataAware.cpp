/*
 * Ties a line edit to one field of a data set, in both directions. The link looks its field up
 * again whenever activity, layout or field name changes, then tells the control through callbacks
 * to redraw. Typing first puts the data set into edit mode and then marks the link modified; only
 * a marked link writes its text to the field on an update. A record change clears the mark, so
 * typed text has to be rescued before an edit starts. The search functions find such controls by
 * walking the live widget trees.
 */
#include "DataAware.h"

#include "DataSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace plat {

namespace {

// A nonzero top byte means the value is not plain RGB: 0x00FF8000 is plain, 0xFF000005 is not.
bool isSystemColor(TColorValue c) { return (uint32_t(c) & 0xFF000000u) != 0; }

// Red is the lowest byte, so 0x000000FF gives red and 0x00FF0000 gives blue.
QColor rgbColor(TColorValue c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace

QList<IDataAwareControl*> FindDataAwareControls(QObject* root)
{
    QList<IDataAwareControl*> out;
    if (!root)
        return out;
    // findChildren returns descendants only, so root is tested by itself.
    if (auto* c = dynamic_cast<IDataAwareControl*>(root))
        out.append(c);
    for (QObject* child : root->findChildren<QObject*>())
        if (auto* c = dynamic_cast<IDataAwareControl*>(child))
            out.append(c);
    return out;
}

QList<IDataAwareControl*> DataAwareControlsOf(const TDataSet* dataSet)
{
    QList<IDataAwareControl*> out;
    if (!dataSet)
        return out;
    // A dialog with a parent is top-level and also a descendant of its parent's window, so it can
    // be reached twice; the contains test keeps one entry.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (IDataAwareControl* c : FindDataAwareControls(w))
            if (c->DataSource() && c->DataSource()->DataSet() == dataSet && !out.contains(c))
                out.append(c);
    return out;
}

// ---------------------------------------------------------------- TFieldDataLink

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (name == fieldName_)
        return;
    fieldName_ = name;
    updateField();
}

void TFieldDataLink::updateField()
{
    TField* field = nullptr;
    if (Active() && DataSet() && !fieldName_.isEmpty())
        field = DataSet()->FindField(fieldName_);
    // Set before the two notifications, because their handlers read the field and whether it can
    // be modified.
    field_ = field;
    EditingChanged();
    RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged()
{
    updateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::FocusControl(TField** field)
{
    // A null *field means another control has already taken the request; clearing it after setting
    // the focus passes that on.
    if (!field || !*field || *field != field_ || !Control)
        return;
    Control->setFocus(Qt::OtherFocusReason);
    *field = nullptr;
}

void TFieldDataLink::LayoutChanged() { updateField(); }

void TFieldDataLink::RecordChanged(TField* field)
{
    // A null field stands for the whole record and so concerns every link.
    if (field && field != field_)
        return;
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateData()
{
    if (!modified_)
        return;
    if (field_ && OnUpdateData)
        OnUpdateData();
    // Reached only when the handler did not throw; after a refused value the mark stays and the
    // next update tries again.
    modified_ = false;
}

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    link_.Control = this;
    link_.OnDataChange = [this] { showField(); };
    link_.OnEditingChange = [this] { setReadOnly(!link_.CanModify()); };
    link_.OnActiveChange = [this] { showField(); };
    link_.OnUpdateData = [this] {
        if (TField* f = link_.Field())
            f->SetText(text());
    };
    // textEdited is emitted for user input only, not for setText, so redrawing does not start an
    // edit.
    connect(this, &QLineEdit::textEdited, this, [this] { onTextEdited(); });
    setReadOnly(true);
}

TDBEdit::~TDBEdit()
{
    // The handlers capture this; they go first so that detaching the source cannot call into a
    // half-destroyed widget.
    link_.OnDataChange = nullptr;
    link_.OnEditingChange = nullptr;
    link_.OnActiveChange = nullptr;
    link_.OnUpdateData = nullptr;
    link_.SetDataSource(nullptr);
}

void TDBEdit::SetMaxLength(int length)
{
    maxLength_ = length < 0 ? 0 : length;
    setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TDBEdit::SetColor(TColorValue color)
{
    color_ = color;
    applyPalette();
}

void TDBEdit::SetFontColor(TColorValue color)
{
    fontColor_ = color;
    applyPalette();
}

void TDBEdit::applyPalette()
{
    // Starting from the application palette drops an earlier override when a color returns to a
    // system one.
    QPalette pal = QApplication::palette(this);
    if (!isSystemColor(color_) && color_ != colorNone)
        pal.setColor(QPalette::Base, rgbColor(color_));
    if (!isSystemColor(fontColor_) && fontColor_ != colorNone)
        pal.setColor(QPalette::Text, rgbColor(fontColor_));
    setPalette(pal);
}

void TDBEdit::showField()
{
    showing_ = true;
    TField* f = link_.Field();
    QString shown;
    if (f)
        shown = hasFocus() && link_.CanModify() ? f->Text() : f->DisplayText();
    setText(shown);
    setReadOnly(!link_.CanModify());
    showing_ = false;
}

void TDBEdit::onTextEdited()
{
    if (showing_)
        return;
    if (!link_.Editing()) {
        // Starting the edit shows the record afresh; the typed text goes
        // back on top of it.
        const QString typed = text();
        // setText moves the cursor to the end, so its position is kept along with the text.
        const int cursor = cursorPosition();
        if (!link_.CanModify() || !link_.Edit()) {
            showField();
            return;
        }
        showing_ = true;
        setText(typed);
        setCursorPosition(cursor);
        showing_ = false;
    }
    link_.Modified();
}

void TDBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Text still waiting to be written, such as a refused value, survives the return of the focus.
    if (!link_.IsModified())
        showField();
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // An event handler must not throw: a value the field refuses goes to
    // the data set's exception handler and the typed text stays.
    try {
        link_.UpdateRecord();
    } catch (const std::exception& e) {
        if (TDataSet* ds = link_.DataSet())
            ds->InternalHandleException(e);
        return;
    }
    showField();
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && link_.IsModified()) {
        link_.Reset();
        selectAll();
        return;
    }
    // Characters the field cannot hold (letters in a number) are refused.
    const QString typed = event->text();
    // Control characters such as Backspace are not printable and pass on to the editor.
    if (TField* f = link_.Field(); f && !typed.isEmpty() && typed.at(0).isPrint() && !f->IsValidChar(typed.at(0))) {
        QApplication::beep();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace plat
