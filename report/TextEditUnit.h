#pragma once
// The text editor window: a text in the syntax-highlighting editor in a
// modal window with OK and Cancel, optionally read-only, with loading from
// and saving to a file. ShowTextEditor is the one entry: the caller passes
// the text in and gets the edited text back.
//
// Every modal run goes through one replaceable runner, as message boxes go
// through the message-box presenter: by default the window is shown with
// exec(); tests install a runner that works the window and answers; an
// unattended run shows nothing and answers Cancel, so the text stays.
// GUI thread only.

#include "ModalHook.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class TRegistry;
class TSyntaxMemo;

// The base of the program's own child windows.
class TChildForm : public QDialog {
    Q_OBJECT
public:
    explicit TChildForm(QWidget* parent = nullptr) : QDialog(parent) {}
};

class TTextEditForm : public TChildForm {
    Q_OBJECT
public:
    explicit TTextEditForm(QWidget* parent = nullptr);
    ~TTextEditForm() override;

    QWidget* ButtonPanel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* LoadBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* XMLBtn = nullptr;
    QToolButton* ParseXMLBtn = nullptr;
    QToolButton* HTMLBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QWidget* HistoryBtnPanel = nullptr;
    QToolButton* PrevEditBtn = nullptr;
    QToolButton* NextEditBtn = nullptr;
    TSyntaxMemo* Editor = nullptr;
    QMenu* ExtraPopupMenu = nullptr;
    QAction* WrapLinesItem = nullptr;

    // Puts the text in and remembers it as shown; the loading flag keeps
    // the change from counting as an edit.
    void SetText(const QString& text, bool readOnly);
    bool Modified() const { return modified_; }
    bool ReadOnly() const { return readOnly_; }
    // The text as it was put in (for the close question).
    QString ShownText() const { return shownText_; }

    void EditorChange();
    void LoadBtnClick();
    void SaveBtnClick();
    void WrapLinesItemClick();
    void ExtraPopupMenuPopup();
    // True when the window may close with the result it is closing with.
    bool FormCloseQuery();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    bool loading_ = false;
    bool modified_ = false;
    bool readOnly_ = false;
    QString shownText_;
};

// Shows the text; true when it was confirmed and (with onlyIfChanged)
// changed: then text holds the editor's text. Otherwise text stays.
bool ShowTextEditor(QString& text, bool readOnly, bool onlyIfChanged);
// The same for an ANSI text.
bool ShowTextEditor(QByteArray& text, bool readOnly, bool onlyIfChanged);

// The last folder of a load or save; read from the settings at each
// window's creation and written at each close.
QString TextFileDir();
// The settings the folder lives in (section "Files", "TextFileDir"); none
// keeps it for the run only.
void SetTextEditorSettings(TRegistry* settings);
// Called each time an editor window has gone, whatever its result: the main
// window updates its command buttons. None calls nothing.
void SetTextEditorClosedHandler(std::function<void()> handler);
// Whether lines wrap: chosen in one window, kept for the next of the run.
bool TextEditorWrapLines();
void SetTextEditorWrapLines(bool wrap);

// A runner works the window and returns its modal result.
extern plat::ModalHook<int(TTextEditForm&)> TextEditFormRunner;
using ScopedTextEditFormRunner = plat::ScopedModalHook<TextEditFormRunner>;

