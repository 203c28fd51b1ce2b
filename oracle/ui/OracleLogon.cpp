/*
 * Asks for Oracle logon details in a dialog, logs the session on with them, offers a password
 * change where one is due, and keeps a list of earlier connections. Execute brackets the whole
 * run: it loads the process-wide history from the registry or an INI file, hands over to a loop
 * that shows the form and attempts the logon, then writes the history back. The session is the
 * meeting point: each confirmed round copies the boxes into it, and after the attempt the boxes
 * are refilled from it. The form itself only collects input and closes with a modal result; the
 * component reads its widgets directly. The password change borrows the same form with its rows
 * relabelled.
 */
#include "OracleLogon.h"

#include "OracleTNSNames.h"
#include "OracleVisual.h"

#include "IniFile.h"
#include "MessageBoxPresenter.h"
#include "Registry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <memory>

// The code below picks these by position, so an entry may be reworded but never moved. Entry 0 is
// swapped for the component's caption while Execute runs.
std::array<QString, LogonDialogTextCount> LogonDialogTexts = {
    QStringLiteral("Oracle Logon"),
    QStringLiteral("Change password"),
    QStringLiteral("Confirm"),
    QStringLiteral("Username"),
    QStringLiteral("Password"),
    QStringLiteral("Database"),
    QStringLiteral("Connect as"),
    QStringLiteral("New password"),
    QStringLiteral("Old password"),
    QStringLiteral("Verification"),
    QStringLiteral("Verification failed"),
    QStringLiteral("Do you wish to change your password now?"),
    QStringLiteral("Your password has expired"),
    QStringLiteral("OK"),
    QStringLiteral("Cancel"),
    QStringLiteral("Logon history"),
};
const QFont* LogonFont = nullptr;
bool LogonSkipUserIdParam = false;

namespace {

// Registry entries append a number to this name ("Logon0", "Logon1"); the INI file uses the bare
// number as the key inside the section below.
const QString kHistoryValue = QStringLiteral("Logon");
const QString kHistorySection = QStringLiteral("Logon");

QString registryPath(QString key)
{
    // RegistryKey gets the path relative to the root, so one leading backslash is taken off:
    // "\Software\App" becomes "Software\App". The key is a by-value copy, so the caller's string
    // stays as it was.
    if (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    return key;
}

// What went wrong with a logon: an error, with the error's mark.
void showPlainMessage(const QString& text)
{
    plat::MessageBoxRequest request;
    request.title = QCoreApplication::applicationName();
    request.text = text;
    request.kind = plat::MessageKind::Error;
    plat::showMessageBox(request);
}

// Runs the form modally through the presenter; an unattended run cancels.
bool runModal(TLogOnForm& form)
{
    // The retry loops run one form several times, so the Ctrl mark and the result of the previous
    // run are cleared first. Otherwise a round closed with Ctrl could keep a later logon out of
    // the history.
    form.SetCtrlHeldOnClose(false);
    form.setResult(0);
    plat::MessageBoxRequest request;
    request.title = form.windowTitle();
    // The line an unattended run prints in place of the form.
    request.text = QStringLiteral("no logon in an unattended run");
    request.kind = plat::MessageKind::Custom;
    request.buttons = {plat::mrOk, plat::mrCancel};
    request.defaultButton = plat::mrCancel;
    request.cancelButton = plat::mrCancel;
    request.dialog = &form;
    // Anything but mrOk counts as a cancel, including the 0 that QDialog::reject leaves when
    // Cancel, Escape or the window's close button ends the form.
    return plat::showMessageBox(request) == plat::mrOk;
}

bool ctrlHeldNow()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

constexpr int kMargin = 8;
constexpr int kClientWidth = 291;
constexpr int kClientHeight = 175;
constexpr int kRowHeight = 28;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonPanelHeight = 41;
constexpr int kLabelWidth = 80;
// 80 + 2 * 8 = 96: the label column with a margin on either side, so the edits of all rows line
// up.
constexpr int kEditLeft = kLabelWidth + 2 * kMargin;
constexpr int kEditWidth = 150;

// Leaves the text empty: setupForm or ExecutePasswordChange fills it in from LogonDialogTexts
// before the form is shown.
QLabel* makeLabel(QWidget* parent, const char* name, int y)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(kMargin, y, kLabelWidth, 21);
    return label;
}

} // namespace

// ---- history ------------------------------------------------------------------------

QString THistoryItem::DisplayText() const
{
    // User "scott", database "orcl" and mode "SYSDBA" give "scott@orcl as SYSDBA"; empty parts
    // drop out together with their separator. THistoryItems::Add also compares entries by this
    // text, so a change of its shape must be made there too.
    QString text = Username.startsWith(QLatin1Char('>')) ? Username.mid(1) : Username;
    if (!Database.isEmpty())
        text += QLatin1Char('@') + Database;
    if (!ConnectAs.isEmpty())
        text += QStringLiteral(" as ") + ConnectAs;
    return text;
}

QString THistoryItem::StoredText(bool withPassword) const
{
    // The "/" and "@" are written even when the part after them is empty, as in "scott/@orcl", and
    // loading takes the text apart again with ParseConnectString. Without withPassword the
    // password never reaches the store, even if the entry holds one.
    QString text = Username + QLatin1Char('/') + (withPassword ? Password : QString()) + QLatin1Char('@') + Database;
    if (!ConnectAs.isEmpty())
        text += QStringLiteral(" as ") + ConnectAs;
    return ScramblePassword(text);
}

THistoryItems& LogonHistory()
{
    // Built on the first call, so it does not depend on the initialisation order of other static
    // objects.
    static THistoryItems history;
    return history;
}

void THistoryItems::Add(const QString& user, const QString& password, const QString& mode, const QString& database,
                        bool moveToTop)
{
    if (user.isEmpty())
        return;
    THistoryItem item{user, WithPassword ? password : QString(), database, mode};
    // Rebuilds the upper-case form of DisplayText for the new entry, such as "SCOTT@ORCL AS
    // SYSDBA". The password is not part of it, so a logon with a new password replaces the older
    // entry instead of standing beside it.
    QString key = user.toUpper();
    if (!database.isEmpty())
        key += QLatin1Char('@') + database.toUpper();
    if (!mode.isEmpty())
        key += QStringLiteral(" AS ") + mode;
    // Runs from the end so that a removal does not shift the positions still to be visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (items_.at(i).DisplayText().toUpper() == key)
            items_.removeAt(i);
    // Makes room before the insertion: with a limit of 6 and 6 entries, index 5 goes, 5 remain,
    // and the new entry brings the list back to 6. An appended entry therefore takes the place of
    // the last one in a full list.
    if (HistorySize > 0)
        while (Count() >= HistorySize)
            items_.removeAt(HistorySize - 1);
    if (moveToTop)
        items_.prepend(item);
    else
        items_.append(item);
}

void THistoryItems::AddConnectString(const QString& text, bool moveToTop)
{
    QString user, password, mode, database;
    // The parse result is not checked; if the user name comes out empty, Add ignores the text.
    ParseConnectString(text, user, password, mode, database);
    Add(user, password, mode, database, moveToTop);
}

void THistoryItems::LoadFromRegistry(const QString& key)
{
    Clear();
    plat::RegistryKey reg;
    if (plat::RegistryKey::open(plat::RegRoot::CurrentUser, registryPath(key), KEY_READ, reg) != plat::RegStatus::Ok)
        return;
    // Values are read whole: a fixed read buffer would end the history at
    // the first long connect string and lose every entry after it.
    for (int i = 0;; ++i) {
        // Numbers must run without a gap from 0, as the first missing value ends the list.
        const std::optional<QString> stored = reg.stringValue(kHistoryValue + QString::number(i));
        if (!stored)
            break;
        const QString text = UnscramblePassword(*stored);
        if (text.isEmpty())
            break;
        // HistorySize has to be set before loading, which loadHistory does. Entries are appended
        // to keep the stored order, with number 0, the latest logon, staying at the top.
        if (HistorySize == 0 || i < HistorySize)
            AddConnectString(text, false);
    }
}

void THistoryItems::LoadFromIniFile(const QString& fileName)
{
    Clear();
    // The section is read once and the numbered keys are then looked up in memory, under the same
    // rules as the registry: the first gap or undecodable text ends the list.
    const TStringList values = plat::ReadIniSection(fileName, kHistorySection);
    for (int i = 0;; ++i) {
        const QString stored = values.Values(QString::number(i));
        if (stored.isEmpty())
            break;
        const QString text = UnscramblePassword(stored);
        if (text.isEmpty())
            break;
        if (HistorySize == 0 || i < HistorySize)
            AddConnectString(text, false);
    }
}

void THistoryItems::SaveToRegistry(const QString& key) const
{
    plat::RegistryKey reg;
    if (plat::RegistryKey::create(plat::RegRoot::CurrentUser, registryPath(key), KEY_ALL_ACCESS, reg)
        != plat::RegStatus::Ok)
        return;
    // Old values are removed first, counting up until a delete fails. If 6 were stored and only 4
    // are written now, "Logon4" and "Logon5" would otherwise come back with the next load.
    for (int i = 0;; ++i)
        if (reg.deleteValue(kHistoryValue + QString::number(i)) != plat::RegStatus::Ok)
            break;
    // Stops at the first failed write, so that what has been stored is still an unbroken run from
    // 0.
    for (int i = 0; i < Count(); ++i)
        if (reg.setString(kHistoryValue + QString::number(i), items_.at(i).StoredText(WithPassword)) != plat::RegStatus::Ok)
            return;
}

void THistoryItems::SaveToIniFile(const QString& fileName) const
{
    QStringList entries;
    for (int i = 0; i < Count(); ++i)
        entries.append(QString::number(i) + QLatin1Char('=') + items_.at(i).StoredText(WithPassword));
    // The file may hold passwords (only obscured): readable by its owner alone.
    plat::WriteIniSection(fileName, kHistorySection, entries, true);
}

// ---- the form -----------------------------------------------------------------------

TLogOnForm::TLogOnForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LogOnForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    LogonImage = new QLabel(this);
    LogonImage->setObjectName(QStringLiteral("LogonImage"));
    LogonImage->setAlignment(Qt::AlignCenter);
    LogonImage->setAttribute(Qt::WA_TranslucentBackground);
    LogonImage->hide();

    GroupBox = new QWidget(this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    Label1 = makeLabel(GroupBox, "Label1", kMargin);
    UsernameEdit = new QLineEdit(GroupBox);
    UsernameEdit->setObjectName(QStringLiteral("UsernameEdit"));
    UsernameEdit->setGeometry(kEditLeft, kMargin, kEditWidth, 21);
    Label1->setBuddy(UsernameEdit);
    HistoryBtn = new QToolButton(GroupBox);
    HistoryBtn->setObjectName(QStringLiteral("HistoryBtn"));
    HistoryBtn->setArrowType(Qt::DownArrow);
    HistoryBtn->setGeometry(kEditLeft + kEditWidth + 2, kMargin, 17, 21);
    HistoryBtn->hide();
    Label2 = makeLabel(GroupBox, "Label2", kMargin + kRowHeight);
    PasswordEdit = new QLineEdit(GroupBox);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setGeometry(kEditLeft, kMargin + kRowHeight, kEditWidth, 21);
    Label2->setBuddy(PasswordEdit);

    // The database and connect-as rows each have a panel of their own, so hiding one panel removes
    // label and box together and Relayout can close the gap.
    DBPanel = new QWidget(GroupBox);
    DBPanel->setObjectName(QStringLiteral("DBPanel"));
    Label3 = makeLabel(DBPanel, "Label3", 0);
    DatabaseEdit = new QLineEdit(DBPanel);
    DatabaseEdit->setObjectName(QStringLiteral("DatabaseEdit"));
    DatabaseEdit->setGeometry(kEditLeft, 0, kEditWidth, 21);
    // Takes the place of DatabaseEdit when aliases are offered. Its hidden state is what decides
    // which of the two DatabaseText and SetDatabaseText use. NoInsert keeps a typed name from
    // being added to the drop-down.
    AliasList = new QComboBox(DBPanel);
    AliasList->setObjectName(QStringLiteral("AliasList"));
    AliasList->setEditable(true);
    AliasList->setInsertPolicy(QComboBox::NoInsert);
    AliasList->hide();
    Label3->setBuddy(DatabaseEdit);

    CAPanel = new QWidget(GroupBox);
    CAPanel->setObjectName(QStringLiteral("CAPanel"));
    Label4 = makeLabel(CAPanel, "Label4", 0);
    ConnectAsList = new QComboBox(CAPanel);
    ConnectAsList->setObjectName(QStringLiteral("ConnectAsList"));
    // The order is relied on elsewhere: index 1 is read and set as SYSDBA and index 2 as SYSOPER,
    // and ChooseHistoryItem uses the numeric value of the TConnectAsOption as the index.
    ConnectAsList->addItems({QStringLiteral("Normal"), QStringLiteral("SYSDBA"), QStringLiteral("SYSOPER")});
    ConnectAsList->setGeometry(kEditLeft, 0, kEditWidth, 21);
    Label4->setBuddy(ConnectAsList);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    OKBtn = new QPushButton(QStringLiteral("OK"), ButtonPanel);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), ButtonPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    HistoryPopup = new QMenu(this);
    HistoryPopup->setObjectName(QStringLiteral("HistoryPopup"));

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HistoryBtn, &QToolButton::clicked, this, [this] { PopupHistoryMenu(); });
    // Key presses go to the focused child first, so the form filters each of them to see
    // Ctrl+Enter, Down and Ctrl+H before the child uses them up.
    for (QWidget* w : {static_cast<QWidget*>(UsernameEdit), static_cast<QWidget*>(PasswordEdit),
                       static_cast<QWidget*>(DatabaseEdit), static_cast<QWidget*>(AliasList),
                       static_cast<QWidget*>(ConnectAsList), static_cast<QWidget*>(OKBtn),
                       static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(HistoryBtn)})
        w->installEventFilter(this);
    // An editable combo box takes its typing in an inner line edit, which needs the filter as
    // well.
    if (AliasList->lineEdit())
        AliasList->lineEdit()->installEventFilter(this);

    // Has to come before the centring below, which uses the width and height set here.
    Relayout();
    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TLogOnForm::Relayout()
{
    // A picture 100 wide moves the group to 100 + 32 = 132 and widens the form to 291 + 124 = 415.
    // The group is 275 wide and ends at 407, which leaves one margin of 8 at the right.
    const int left = pictureWidth_ > 0 ? pictureWidth_ + 4 * kMargin : kMargin;
    const int width = kClientWidth + (pictureWidth_ > 0 ? pictureWidth_ + 3 * kMargin : 0);
    // Starts below the two fixed rows, at 8 + 56 = 64. With both panels y reaches 120, the group
    // is 118 high and the form 8 + 118 + 8 + 41 = 175; each hidden panel takes 28 off, so 147 with
    // one and 119 with none.
    int y = kMargin + 2 * kRowHeight;
    for (QWidget* panel : {DBPanel, CAPanel}) {
        // Tests isHidden and not isVisible: before the form is shown no child is visible yet,
        // while isHidden reports only what was hidden explicitly.
        if (panel->isHidden())
            continue;
        panel->setGeometry(0, y, kClientWidth - 2 * kMargin, kRowHeight);
        y += kRowHeight;
    }
    // The full form, with both rows, is the 291 x 175 client area.
    const int groupHeight = y + kClientHeight - kButtonPanelHeight - 2 * kMargin - (kMargin + 4 * kRowHeight);
    GroupBox->setGeometry(left, kMargin, kClientWidth - 2 * kMargin, groupHeight);
    const int height = kMargin + groupHeight + kMargin + kButtonPanelHeight;
    ButtonPanel->setGeometry(0, height - kButtonPanelHeight, width, kButtonPanelHeight);
    const int okLeft = pictureWidth_ > 0 ? pictureWidth_ + 4 * kMargin
                                         : kClientWidth - 2 * kButtonWidth - 3 * kMargin;
    OKBtn->setGeometry(okLeft, kMargin, kButtonWidth, kButtonHeight);
    CancelBtn->setGeometry(okLeft + kButtonWidth + kMargin, kMargin, kButtonWidth, kButtonHeight);
    if (pictureWidth_ > 0)
        LogonImage->setGeometry(0, 0, pictureWidth_ + 4 * kMargin, height - kButtonPanelHeight);
    else
        LogonImage->setGeometry(0, 0, 24, height - kButtonPanelHeight);
    AliasList->setGeometry(DatabaseEdit->geometry());
    setFixedSize(width, height);
}

void TLogOnForm::SetPicture(const QPixmap& picture)
{
    LogonImage->setPixmap(picture);
    // The width steers the layout, with 0 meaning no picture, so it must be set before Relayout
    // runs.
    pictureWidth_ = picture.isNull() ? 0 : picture.width();
    LogonImage->setVisible(pictureWidth_ > 0);
    Relayout();
}

QString TLogOnForm::DatabaseText() const
{
    return AliasList->isHidden() ? DatabaseEdit->text() : AliasList->currentText();
}

void TLogOnForm::SetDatabaseText(const QString& text)
{
    if (AliasList->isHidden())
        DatabaseEdit->setText(text);
    else
        AliasList->setEditText(text);
}

void TLogOnForm::BuildHistoryMenu()
{
    // Rebuilt at each popup, so the positions stored in the items match the history as it stands
    // at that moment.
    HistoryPopup->clear();
    const QList<THistoryItem> items = LogonHistory().List();
    QMenu* submenu = nullptr;
    for (int i = 0; i < items.size(); ++i) {
        const THistoryItem& item = items.at(i);
        const QString caption = item.DisplayText();
        // A user name of ">Test" starts a submenu "Test" that takes in the entries after it; a
        // lone ">" has an empty caption and sends the following entries back to the top level.
        if (item.Username.startsWith(QLatin1Char('>'))) {
            submenu = caption.isEmpty() ? nullptr : HistoryPopup->addMenu(caption);
            continue;
        }
        QMenu* target = submenu ? submenu : HistoryPopup;
        // An entry that displays as "-" becomes a separator, except at the very start of the menu,
        // where it would divide nothing.
        if (caption == QLatin1String("-")) {
            if (!HistoryPopup->actions().isEmpty())
                target->addSeparator();
            continue;
        }
        QAction* action = target->addAction(caption);
        action->setData(i);
        // Carries the position in the whole history, with headings and separators counted. Ctrl is
        // read when the item is picked, not when the menu is built.
        connect(action, &QAction::triggered, this, [this, i] { ChooseHistoryItem(i, ctrlHeldNow()); });
    }
}

void TLogOnForm::PopupHistoryMenu()
{
    // Down and Ctrl+H come here without touching the button, so its state has to be checked again:
    // a form without history, or with the button disabled, ignores those keys too.
    if (HistoryBtn->isHidden() || !HistoryBtn->isEnabled())
        return;
    BuildHistoryMenu();
    HistoryPopup->popup(HistoryBtn->mapToGlobal(QPoint(0, HistoryBtn->height())));
}

void TLogOnForm::ChooseHistoryItem(int index, bool ctrlHeld)
{
    const THistoryItems& history = LogonHistory();
    if (index < 0 || index >= history.Count())
        return;
    const THistoryItem& item = history.Items(index);
    UsernameEdit->setText(item.Username);
    PasswordEdit->setText(history.WithPassword ? item.Password : QString());
    // Rows that are not shown keep their content, so an entry cannot change a database or mode the
    // user has no sight of.
    if (!DBPanel->isHidden())
        SetDatabaseText(item.Database);
    if (!CAPanel->isHidden())
        ConnectAsList->setCurrentIndex(int(StringToConnectAs(item.ConnectAs)));
    // An entry with a stored password logs on at once. Without one the form stays open for the
    // password to be typed, and holding Ctrl keeps it open so that the details can be edited
    // first.
    if (!UsernameEdit->text().isEmpty() && !PasswordEdit->text().isEmpty() && !ctrlHeld) {
        ctrlOnClose_ = false;
        done(plat::mrOk);
    }
}

void TLogOnForm::OKBtnClick()
{
    // Read before the form closes; runLogonDialog asks for it afterwards and leaves a logon
    // confirmed with Ctrl out of the history.
    ctrlOnClose_ = ctrlHeldNow();
    done(plat::mrOk);
}

// Shared by the event filter and keyPressEvent. True means the key has been used up and must not
// go any further.
bool TLogOnForm::handleKey(QObject* watched, QKeyEvent* event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();
    if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        ctrlOnClose_ = true;
        done(plat::mrOk);
        return true;
    }
    // Plain Down opens the history from the three line edits only. The combo boxes need that key
    // to move through their own lists.
    const bool inEdit = watched == UsernameEdit || watched == PasswordEdit || watched == DatabaseEdit;
    if ((key == Qt::Key_Down && inEdit && !ctrl) || (ctrl && key == Qt::Key_H)) {
        PopupHistoryMenu();
        return true;
    }
    return false;
}

bool TLogOnForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the key carry on to the child, so ordinary typing is unaffected.
    if (event->type() == QEvent::KeyPress)
        return handleKey(watched, static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void TLogOnForm::keyPressEvent(QKeyEvent* event)
{
    // Keys not handled here go on to QDialog, which gives Enter and Escape their usual meaning.
    if (!handleKey(this, event))
        QDialog::keyPressEvent(event);
}

void TLogOnForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Goes to the first box that still needs input: the user name if it is empty and may be
    // edited, else the password.
    if (UsernameEdit->isEnabled() && UsernameEdit->text().isEmpty())
        UsernameEdit->setFocus();
    else
        PasswordEdit->setFocus();
}

// ---- the component ------------------------------------------------------------------

TOracleLogon::TOracleLogon(QObject* owner) : QObject(owner) { UseLibraryMessageBoxes(); }

TOracleLogon::~TOracleLogon() = default;

void TOracleLogon::loadHistory()
{
    // The limit and the password setting go into the shared list before the load, as loading
    // applies them to each entry. With neither store named, the list keeps what earlier logons in
    // this process put there.
    THistoryItems& history = LogonHistory();
    history.HistorySize = HistorySize;
    history.WithPassword = HistoryWithPassword;
    if (!HistoryRegSection.isEmpty())
        history.LoadFromRegistry(HistoryRegSection);
    else if (!HistoryIniFile.isEmpty())
        history.LoadFromIniFile(HistoryIniFile);
}

void TOracleLogon::saveHistory()
{
    const THistoryItems& history = LogonHistory();
    // The registry key takes precedence over the INI file, as in loadHistory, so that a history is
    // written back to where it was read from.
    if (!HistoryRegSection.isEmpty())
        history.SaveToRegistry(HistoryRegSection);
    else if (!HistoryIniFile.isEmpty())
        history.SaveToIniFile(HistoryIniFile);
}

bool TOracleLogon::Execute()
{
    if (!session_)
        return false;
    if (Options & ldLogonHistory)
        loadHistory();
    // The caption is this logon's own: the program's other logons keep
    // their title.
    const QString title = LogonDialogTexts[0];
    if (!Caption.isEmpty())
        LogonDialogTexts[0] = Caption;
    const bool result = runLogonDialog();
    LogonDialogTexts[0] = title;
    // Also done after a cancelled dialog; the list then goes back with the entries that were
    // loaded.
    if (Options & ldLogonHistory)
        saveHistory();
    return result;
}

// Order matters here: the rows are shown or hidden first, Relayout then sizes the form to them,
// and showLogonData comes last because SetDatabaseText must know which database box is in use.
void TOracleLogon::setupForm(TLogOnForm& form)
{
    if (LogonFont)
        form.setFont(*LogonFont);
    // Bold, italic, underline and strikeout are switched off, whether the font came from LogonFont
    // or from the application.
    QFont font = form.font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    form.setFont(font);
    form.SetPicture(picture_);
    form.OKBtn->setText(LogonDialogTexts[13]);
    form.CancelBtn->setText(LogonDialogTexts[14]);
    form.setWindowTitle(LogonDialogTexts[0]);
    form.Label1->setText(LogonDialogTexts[3]);
    form.Label2->setText(LogonDialogTexts[4]);
    form.Label3->setText(LogonDialogTexts[5]);
    form.Label4->setText(LogonDialogTexts[6]);
    if (QCompleter* completer = form.AliasList->completer())
        completer->setCompletionMode(QCompleter::InlineCompletion);

    if (Options & ldDatabaseList) {
        form.AliasList->setMaxVisibleItems(AliasDropDownCount);
        const TStringList* aliases = GetTNSAliases();
        for (int i = 0; i < aliases->Count(); ++i)
            form.AliasList->addItem((*aliases)[i]);
        form.AliasList->show();
        form.DatabaseEdit->hide();
        form.Label3->setBuddy(form.AliasList);
    }
    if (Options & ldLogonHistory) {
        form.HistoryBtn->show();
        // A disabled button also stops the keyboard shortcuts, through the check in
        // PopupHistoryMenu.
        form.HistoryBtn->setEnabled(LogonHistory().Count() > 0);
        form.HistoryBtn->setToolTip(LogonDialogTexts[15]);
    }
    if (!(Options & ldDatabase))
        form.DBPanel->hide();
    bool connectAs = Options & ldConnectAs;
    if (connectAs && !IsClientLoaded()) {
        // Whether the client offers the handle-based interface is known only
        // once it is loaded; a client that cannot load offers no modes.
        try {
            InitOCI();
        } catch (const std::exception&) {
            // Without a client the dialog offers no modes; the logon itself says why.
        }
    }
    if (!connectAs || !ClientLevel80 || session_->Preferences().UseOCI7())
        form.CAPanel->hide();
    if (Options & ldPasswordOnly) {
        // Picking an entry would replace the user name and database, which are fixed in this mode.
        // The user name stays open only if the session has none yet.
        form.HistoryBtn->setEnabled(false);
        const bool userEditable = session_->LogonUsername().isEmpty();
        form.UsernameEdit->setEnabled(userEditable);
        form.Label1->setEnabled(userEditable);
        for (QWidget* w : {static_cast<QWidget*>(form.DatabaseEdit), static_cast<QWidget*>(form.AliasList),
                           static_cast<QWidget*>(form.Label3), static_cast<QWidget*>(form.ConnectAsList),
                           static_cast<QWidget*>(form.Label4)})
            w->setEnabled(false);
    }
    form.Relayout();
    showLogonData(form);
}

void TOracleLogon::showLogonData(TLogOnForm& form)
{
    QString user = session_->LogonUsername();
    QString password = session_->LogonPassword();
    QString database = session_->LogonDatabase();
    // A whole connect string in the user name is shown taken apart, so that
    // its password lands in the masked box and never in plain view.
    QString mode, u = user, p = password, d = database;
    // "scott/tiger@orcl" is shown as scott, tiger and orcl. The parse writes to separate
    // variables, so the session's own values are still there if it fails.
    if (user.contains(QLatin1Char('/')) && ParseConnectString(user, u, p, mode, d)) {
        user = u;
        password = p;
        database = d;
    }
    form.UsernameEdit->setText(user);
    form.PasswordEdit->setText(password);
    form.SetDatabaseText(database);
    switch (session_->ConnectAs) {
    case caSYSDBA: form.ConnectAsList->setCurrentIndex(1); break;
    case caSYSOPER: form.ConnectAsList->setCurrentIndex(2); break;
    default: form.ConnectAsList->setCurrentIndex(0); break;
    }
}

bool TOracleLogon::runLogonDialog()
{
    if (!session_)
        throw Exception(QStringLiteral("Session undefined"));
    auto form = std::make_unique<TLogOnForm>();
    setupForm(*form);

    // Stays true once a round was confirmed: if the automatic attempt fails and the user then
    // cancels the dialog, the result is still true, whereas a cancel in the first round gives
    // false.
    bool result = false;
    bool confirmed = false;
    // The loop goes on while attempt <= Retries, so Retries = 2 allows three rounds, with the
    // automatic one counted among them.
    int attempt = 0;
    do {
        ++attempt;
        confirmed = false;
        bool ctrlHeld = false;
        bool automatic = false;
        // The UserId parameter goes to the session whole (it may name the
        // mode too); the boxes show it taken apart.
        QString userOverride;
        if (attempt == 1 && (Options & ldAuto)) {
            // Cleared in the public Options, so a later Execute on this component shows the dialog
            // unless the caller sets the bit again.
            Options &= ~ldAuto;
            // The UserId parameter wins over a name and password already held by the session,
            // which are the second way to an automatic attempt.
            const QString userId = LogonSkipUserIdParam ? QString() : ClientParamValue(QStringLiteral("UserId"));
            if (!userId.isEmpty()) {
                userOverride = userId;
                QString u = userId, p, m, d;
                ParseConnectString(userId, u, p, m, d);
                form->UsernameEdit->setText(u);
                form->PasswordEdit->clear();
                form->SetDatabaseText(QString());
                automatic = true;
            } else if (!session_->LogonUsername().isEmpty() && !session_->LogonPassword().isEmpty()) {
                automatic = true;
            }
        }
        if (automatic) {
            confirmed = true;
        } else {
            confirmed = runModal(*form);
            ctrlHeld = form->CtrlHeldOnClose();
        }
        // A cancel leaves before anything is copied, so the session keeps the details it had
        // before this round.
        if (!confirmed)
            break;
        result = true;

        // With a UserId string, the password and database are emptied so that no separate value
        // stands beside those in the string.
        session_->SetLogonUsername(userOverride.isEmpty() ? form->UsernameEdit->text() : userOverride);
        session_->SetLogonPassword(userOverride.isEmpty() ? form->PasswordEdit->text() : QString());
        session_->SetLogonDatabase(userOverride.isEmpty() ? form->DatabaseText() : QString());
        // Without ldConnectAs the session is set to caNormal, whatever mode it held before.
        TConnectAsOption mode = caNormal;
        if (Options & ldConnectAs) {
            if (form->ConnectAsList->currentIndex() == 1)
                mode = caSYSDBA;
            else if (form->ConnectAsList->currentIndex() == 2)
                mode = caSYSOPER;
        }
        session_->ConnectAs = mode;
        try {
            if (session_->OracleLite() && (Options & ldDatabaseList)) {
                // The session is logged off before its client library is unloaded, since it could
                // not be closed properly afterwards.
                session_->LogOff();
                UnloadClientLibrary();
            }
            // A failure raises and skips the rest of the block, so only logons that succeeded get
            // into the history.
            session_->LogOn();
            const QString warning = session_->LogonWarning();
            if (!warning.isEmpty()
                && ConfirmBox(warning + QStringLiteral("\r\n") + LogonDialogTexts[11], LogonDialogTexts[2],
                              QStringLiteral("YN"))
                       == plat::mrYes)
                ExecutePasswordChange(LogonDialogTexts[12]);
            // Uses the values the session holds after the logon, not the boxes, and puts the entry
            // at the top.
            if ((Options & ldLogonHistory) && !ctrlHeld)
                LogonHistory().Add(session_->LogonUsername(), session_->LogonPassword(),
                                   ConnectAsToString(session_->ConnectAs), session_->LogonDatabase(), true);
        } catch (const EOracleError& e) {
            // ORA-28001 says that the password has expired. The change dialog then replaces the
            // error message, and if it succeeds it leaves the session logged on, which ends the
            // loop.
            if (e.ErrorCode == 28001 && ClientLevel80)
                ExecutePasswordChange(LogonDialogTexts[12]);
            else
                showPlainMessage(e.message());
        } catch (const std::exception& e) {
            const auto* ex = dynamic_cast<const Exception*>(&e);
            showPlainMessage(ex ? ex->message() : QString::fromUtf8(e.what()));
        }
        // The session may have been destroyed while a dialog was open; the QPointer is then null,
        // and both the refill and the loop condition would dereference it.
        if (!session_)
            break;
        showLogonData(*form);
    } while (!session_->Connected() && confirmed && attempt <= Retries);
    return result;
}

bool TOracleLogon::ExecutePasswordChange(const QString& title)
{
    if (!session_)
        throw Exception(QStringLiteral("Session undefined"));
    auto form = std::make_unique<TLogOnForm>();
    if (LogonFont)
        form->setFont(*LogonFont);
    QFont font = form->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    form->setFont(font);
    form->SetPicture(picture_);
    form->OKBtn->setText(LogonDialogTexts[13]);
    form->CancelBtn->setText(LogonDialogTexts[14]);
    form->setWindowTitle(title);
    form->Label1->setText(LogonDialogTexts[7]);
    form->Label2->setText(LogonDialogTexts[9]);
    // The user name box takes the new password here and the password box its repetition, so the
    // first one must be masked as well.
    form->UsernameEdit->setEchoMode(QLineEdit::Password);
    form->DBPanel->hide();
    form->CAPanel->hide();
    form->Relayout();
    // There is no limit on attempts: a mismatch or a server error brings the form back with its
    // boxes still filled, until the change succeeds or the user cancels.
    for (;;) {
        if (!runModal(*form))
            return false;
        const QString newPassword = form->UsernameEdit->text();
        // Passwords are case-sensitive: a verification that ignored case
        // would set a password the user did not mean and lock them out.
        if (newPassword != form->PasswordEdit->text()) {
            showPlainMessage(LogonDialogTexts[10]);
            continue;
        }
        try {
            session_->ChangePassword(newPassword);
            // After an expired password the session is not logged on yet, so the logon is
            // completed here. A failure of it is shown like a failed change, and the form comes
            // back.
            if (!session_->Connected())
                session_->LogOn();
            return true;
        } catch (const EOracleError& e) {
            showPlainMessage(e.message());
        }
        // Tested before the next round for the same reason as in the logon loop: the message box
        // may have outlived the session.
        if (!session_)
            return false;
    }
}
