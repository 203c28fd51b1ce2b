#include "TextEditUnit.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonGraphics.h"
#include "DravikCommonMessages.h"
#include "EasyRegistry.h"
#include "MessageBoxPresenter.h"
#include "ModalResult.h"
#include "SafeFile.h"
#include "Translations.h"
#include "VantrelMainUnit.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

plat::ModalHook<int(TTextEditForm&)> TextEditFormRunner;

namespace {

const QString kFilter = QStringLiteral(
    "txt (*.txt)|*.txt|sql (*.sql)|*.sql|html (*.html *.htm)|*.html;*.htm|xml (*.xml)|*.xml|All files (*.*)|*.*");

QString& textFolder()
{
    static QString folder;
    return folder;
}

TRegistry*& settings()
{
    static TRegistry* s = nullptr;
    return s;
}

std::function<void()>& closedHandler()
{
    static std::function<void()> handler;
    return handler;
}

bool& wrapLines()
{
    static bool wrap = false;
    return wrap;
}

void readTextFolder()
{
    QString folder = textFolder().isEmpty() ? GetProgramFolder() : textFolder();
    if (TRegistry* s = settings()) {
        const QString saved = s->Section();
        try {
            s->SetSection(QStringLiteral("Files"));
            folder = s->ReadValue(QStringLiteral("TextFileDir"), Variant(folder)).toString();
        } catch (...) {
            // unreadable settings leave the program's folder as the starting folder
        }
        s->SetSection(saved);
    }
    textFolder() = folder;
}

void writeTextFolder()
{
    TRegistry* s = settings();
    if (!s)
        return;
    const QString saved = s->Section();
    try {
        s->SetSection(QStringLiteral("Files"));
        s->WriteValue(QStringLiteral("TextFileDir"), Variant(textFolder()));
    } catch (...) {
        // the folder is only remembered for the next dialog; settings that cannot be written lose it
    }
    s->SetSection(saved);
}

void reportFileError(QWidget* parent, const QString& text)
{
    plat::MessageBoxRequest request;
    request.title = parent->windowTitle();
    request.text = text;
    request.kind = plat::MessageKind::Error;
    plat::showMessageBox(request);
}

int defaultRun(TTextEditForm& form)
{
    // Nobody can answer in an unattended run: the text stays as it was.
    if (plat::isUnattended())
        return plat::mrCancel;
    return form.exec();
}

} // namespace

QString TextFileDir() { return textFolder(); }
void SetTextEditorSettings(TRegistry* s) { settings() = s; }
void SetTextEditorClosedHandler(std::function<void()> handler) { closedHandler() = std::move(handler); }
bool TextEditorWrapLines() { return wrapLines(); }
void SetTextEditorWrapLines(bool wrap) { wrapLines() = wrap; }

TTextEditForm::TTextEditForm(QWidget* parent) : TChildForm(parent)
{
    setObjectName(QStringLiteral("TextEditForm"));
    setWindowTitle(QStringLiteral("Text Editor"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* middle = new QHBoxLayout;
    Editor = new TSyntaxMemo(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setTabWidth(4);
    Editor->setMarginWidth(0, 0);
    Editor->setMarginWidth(1, 0);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(Editor, 1);
    HistoryBtnPanel = new QWidget(this);
    HistoryBtnPanel->setObjectName(QStringLiteral("HistoryBtnPanel"));
    auto* history = new QVBoxLayout(HistoryBtnPanel);
    PrevEditBtn = new QToolButton(HistoryBtnPanel);
    PrevEditBtn->setObjectName(QStringLiteral("PrevEditBtn"));
    PrevEditBtn->setToolTip(QStringLiteral("Previous"));
    NextEditBtn = new QToolButton(HistoryBtnPanel);
    NextEditBtn->setObjectName(QStringLiteral("NextEditBtn"));
    NextEditBtn->setToolTip(QStringLiteral("Next"));
    history->addWidget(PrevEditBtn);
    history->addWidget(NextEditBtn);
    history->addStretch(1);
    HistoryBtnPanel->hide();
    middle->addWidget(HistoryBtnPanel);
    layout->addLayout(middle, 1);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(10, 6, 10, 6);
    OKBtn = new QPushButton(QStringLiteral("&OK"), ButtonPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), ButtonPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto tool = [&](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(ButtonPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(icon));
        return b;
    };
    LoadBtn = tool("LoadBtn", "Load Text", QStyle::SP_DialogOpenButton);
    SaveBtn = tool("SaveBtn", "Save Text", QStyle::SP_DialogSaveButton);
    XMLBtn = tool("XMLBtn", "XML Syntax Highlighting", QStyle::SP_FileIcon);
    ParseXMLBtn = tool("ParseXMLBtn", "Parse XML", QStyle::SP_FileIcon);
    HTMLBtn = tool("HTMLBtn", "View as HTML", QStyle::SP_FileIcon);
    HelpBtn = new QPushButton(QStringLiteral("&Help"), ButtonPanel);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->hide();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    for (QToolButton* b : {LoadBtn, SaveBtn, XMLBtn, ParseXMLBtn, HTMLBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(HelpBtn);
    layout->addWidget(ButtonPanel);

    ExtraPopupMenu = new QMenu(this);
    ExtraPopupMenu->setObjectName(QStringLiteral("ExtraPopupMenu"));
    WrapLinesItem = ExtraPopupMenu->addAction(QStringLiteral("Wrap Lines"));
    WrapLinesItem->setObjectName(QStringLiteral("WrapLinesItem"));
    WrapLinesItem->setCheckable(true);

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(plat::mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(plat::mrCancel); });
    connect(LoadBtn, &QToolButton::clicked, this, &TTextEditForm::LoadBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TTextEditForm::SaveBtnClick);
    connect(WrapLinesItem, &QAction::triggered, this, &TTextEditForm::WrapLinesItemClick);
    connect(Editor, &QsciScintilla::textChanged, this, &TTextEditForm::EditorChange);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ExtraPopupMenuPopup();
        ExtraPopupMenu->popup(Editor->mapToGlobal(pos));
    });
    Editor->installEventFilter(this);
    FormCreate();
}

TTextEditForm::~TTextEditForm() = default;

void TTextEditForm::FormCreate()
{
    loading_ = true;
    if (LanguageFile) {
        setWindowTitle(TranslateMessage(QStringLiteral("WT-") + windowTitle().toUpper(), windowTitle()));
        LanguageFile->TranslateForm(this);
    }
    MakeDisabledGlyphs(ButtonPanel);
    MakeDisabledGlyphs(HistoryBtnPanel);
    readTextFolder();
    ParseXMLBtn->setEnabled(false);
    InitDialogForm(this, false);
    modified_ = false;
}

void TTextEditForm::SetText(const QString& text, bool readOnly)
{
    loading_ = true;
    readOnly_ = readOnly;
    Editor->setReadOnly(readOnly);
    LoadBtn->setEnabled(!readOnly);
    SetMemoText(Editor, text);
    shownText_ = Editor->text();
    CancelBtn->setVisible(!readOnly);
    for (QToolButton* b : {XMLBtn, ParseXMLBtn, HTMLBtn})
        b->hide();
    Editor->setWrapMode(wrapLines() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    modified_ = false;
    loading_ = false;
}

void TTextEditForm::showEvent(QShowEvent* event)
{
    TChildForm::showEvent(event);
    setMinimumWidth(4 * OKBtn->width());
    setMinimumHeight(3 * ButtonPanel->height());
}

void TTextEditForm::EditorChange()
{
    if (!loading_)
        modified_ = true;
}

bool TTextEditForm::FormCloseQuery()
{
    if (Editor->text() == shownText_)
        return true;
    return Confirm(QStringLiteral("M-CLOSEEDITOR?"), QStringLiteral("Close Text Editor without saving changes?"), {},
                   QByteArray(), 2);
}

void TTextEditForm::done(int result)
{
    // Read-only, Escape and the close box end the window as OK does.
    if (readOnly_ && result != plat::mrOk)
        result = plat::mrOk;
    if (result != plat::mrOk && !FormCloseQuery())
        return;
    writeTextFolder();
    TChildForm::done(result);
}

void TTextEditForm::LoadBtnClick()
{
    if (readOnly_)
        return;
    TOpenDialog dialog;
    dialog.Filter = kFilter;
    dialog.FilterIndex = 1;
    dialog.InitialDir = textFolder();
    dialog.FileName.clear();
    if (!ExecuteOpenDialog(dialog))
        return;
    textFolder() = AddBackslash(QFileInfo(dialog.FileName).absolutePath());
    QFile file(dialog.FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        reportFileError(this, QStringLiteral("Cannot open file \"%1\". %2").arg(dialog.FileName, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = plat::ansi::decode(bytes);
    SetMemoText(Editor, text);
}

void TTextEditForm::SaveBtnClick()
{
    TSaveDialog dialog;
    dialog.Filter = kFilter;
    dialog.FilterIndex = 1;
    dialog.InitialDir = textFolder();
    dialog.FileName.clear();
    if (!ExecuteSaveDialog(dialog))
        return;
    static const char* const extensions[] = {".txt", ".sql", ".html", ".xml", ".txt"};
    const int index = std::clamp(dialog.FilterIndex, 1, 5) - 1;
    QString name = dialog.FileName;
    AddDefaultExt(name, QString::fromLatin1(extensions[index]));
    textFolder() = AddBackslash(QFileInfo(name).absolutePath());
    QString error;
    if (!plat::tryWriteFileAtomically(name, Editor->text().toUtf8(), &error))
        reportFileError(this, error);
}

void TTextEditForm::WrapLinesItemClick()
{
    wrapLines() = !wrapLines();
    WrapLinesItem->setChecked(wrapLines());
    Editor->setWrapMode(wrapLines() ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void TTextEditForm::ExtraPopupMenuPopup() { WrapLinesItem->setChecked(wrapLines()); }

bool TTextEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The editor would take Escape for itself; it closes the window as
        // the window's cancel button does.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            reject();
            return true;
        }
        if (key->modifiers() == Qt::ControlModifier) {
            switch (key->key()) {
            case Qt::Key_X:
                Editor->cut();
                return true;
            case Qt::Key_C:
                Editor->copy();
                return true;
            case Qt::Key_V:
                Editor->paste();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                return true;
            default:
                break;
            }
        }
    }
    return TChildForm::eventFilter(watched, event);
}

bool ShowTextEditor(QString& text, bool readOnly, bool onlyIfChanged)
{
    int result = plat::mrCancel;
    QString edited;
    {
        TTextEditForm form;
        form.SetText(text, readOnly);
        result = TextEditFormRunner ? TextEditFormRunner(form) : defaultRun(form);
        edited = form.Editor->text();
    }
    // The window is gone: the main window's buttons follow.
    if (const std::function<void()> handler = closedHandler())
        handler();
    if (result != plat::mrOk || (onlyIfChanged && edited == text))
        return false;
    text = edited;
    return true;
}

bool ShowTextEditor(QByteArray& text, bool readOnly, bool onlyIfChanged)
{
    QString wide = plat::ansi::decode(text);
    if (!ShowTextEditor(wide, readOnly, onlyIfChanged))
        return false;
    text = plat::ansi::encode(wide);
    return true;
}
