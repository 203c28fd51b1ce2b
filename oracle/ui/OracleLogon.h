#pragma once
// The logon dialog component: asks for user name, password, database and
// connect-as mode, logs a session on with them (retrying after failures,
// offering a password change when the server asks for one) and keeps the
// connect history the user can pick from.
//
// The history is one list for the whole process, shared by every logon
// component; each Execute with ldLogonHistory loads it from the component's
// own store first (a registry key under HKEY_CURRENT_USER, or an INI file)
// and writes it back afterwards. Entries are stored scrambled; passwords are
// kept only with HistoryWithPassword, and then only obscured, not encrypted.
//
// The dialog's modal runs go through the message-box presenter with the
// form as the request's dialog: tests install a presenter that fills the
// form's boxes (found by component name) and answers mrOk or mrCancel, and
// unattended runs cancel instead of waiting.
//
// GUI thread only. The history and the texts are not locked.

#include "OracleSession.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

enum TLogonOption {
    ldAuto = 1,          // first attempt without showing the dialog
    ldDatabase = 2,      // show the database row
    ldDatabaseList = 4,  // the database as a drop-down of the known aliases
    ldLogonHistory = 8,  // connect history
    ldConnectAs = 16,    // show the connect-as row
    ldPasswordOnly = 32, // only the password may be edited
};
using TLogonOptions = int; // a set of TLogonOption bits

// The dialogs' texts, which the application may replace: 0 "Oracle Logon",
// 1 "Change password", 2 "Confirm", 3 "Username", 4 "Password", 5 "Database",
// 6 "Connect as", 7 "New password", 8 "Old password", 9 "Verification",
// 10 "Verification failed", 11 "Do you wish to change your password now?",
// 12 "Your password has expired", 13 "OK", 14 "Cancel", 15 "Logon history".
constexpr int LogonDialogTextCount = 16;
extern std::array<QString, LogonDialogTextCount> LogonDialogTexts;
// When set, the dialogs take a copy of this font. Not owned.
extern const QFont* LogonFont;
// Set by a program that reads the UserId parameter itself.
extern bool LogonSkipUserIdParam;

// ---- connect history ----------------------------------------------------------

class THistoryItem {
public:
    QString Username, Password, Database, ConnectAs;

    // "user@database as mode", without a leading ">" of the user name.
    QString DisplayText() const;
    // The scrambled "user/password@database[ as mode]" written to the store.
    QString StoredText(bool withPassword) const;
};

class THistoryItems {
public:
    // Most entries kept; 0 no limit; negative: no limit on adding and no
    // stored entry loaded.
    int32_t HistorySize = 6;
    bool WithPassword = false;

    int Count() const { return int(items_.size()); }
    const THistoryItem& Items(int index) const { return items_.at(index); }
    const QList<THistoryItem>& List() const { return items_; }
    void Clear() { items_.clear(); }

    // Adds an entry (nothing for an empty user name), replacing every entry
    // with the same user, database and mode, and dropping entries beyond the
    // limit; moveToTop puts it first, else it is appended.
    void Add(const QString& user, const QString& password, const QString& mode, const QString& database,
             bool moveToTop);
    // The same for an unscrambled stored text "user/password@database as mode".
    void AddConnectString(const QString& text, bool moveToTop);

    // Empty the list and read it: registry values "Logon0", "Logon1" ... of
    // the key (a missing key gives an empty history), or keys "0", "1" ... of
    // section "Logon" of the INI file. Failures are silent.
    void LoadFromRegistry(const QString& key);
    void LoadFromIniFile(const QString& fileName);
    // Write the list back; failures are silent.
    void SaveToRegistry(const QString& key) const;
    void SaveToIniFile(const QString& fileName) const;

private:
    QList<THistoryItem> items_;
};

// The process's history, shared by every logon component.
THistoryItems& LogonHistory();

// ---- the form -------------------------------------------------------------------

class TLogOnForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogOnForm(QWidget* parent = nullptr);

    QLabel* LogonImage;
    QWidget* ButtonPanel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QWidget* GroupBox;
    QLabel* Label1;
    QLineEdit* UsernameEdit;
    QLabel* Label2;
    QLineEdit* PasswordEdit;
    QToolButton* HistoryBtn;
    QWidget* DBPanel;
    QLabel* Label3;
    QLineEdit* DatabaseEdit;
    QComboBox* AliasList;
    QWidget* CAPanel;
    QLabel* Label4;
    QComboBox* ConnectAsList;
    QMenu* HistoryPopup;

    // Whether Ctrl was held when the dialog closed with OK (then the logon is
    // kept out of the history). Cleared when the dialog is run.
    bool CtrlHeldOnClose() const { return ctrlOnClose_; }
    void SetCtrlHeldOnClose(bool held) { ctrlOnClose_ = held; }

    // Stacks the visible panels and sizes the group and the form to them.
    void Relayout();
    // Places a picture at the left (an empty one hides the image).
    void SetPicture(const QPixmap& picture);
    // The database text: the alias list's when it is shown.
    QString DatabaseText() const;
    void SetDatabaseText(const QString& text);

    // Fills HistoryPopup from the history: an entry whose user name begins
    // with ">" opens a submenu captioned with its display text (an empty one
    // ends the submenu); every other entry is an item carrying its position.
    void BuildHistoryMenu();
    // Builds the menu and pops it up below the history button.
    void PopupHistoryMenu();
    // Takes entry index of the history into the boxes; with user name and
    // password both filled and ctrl not held, the dialog closes with OK.
    void ChooseHistoryItem(int index, bool ctrlHeld);

    void OKBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleKey(QObject* watched, QKeyEvent* event);

    bool ctrlOnClose_ = false;
    int pictureWidth_ = 0;
};

// ---- the component -----------------------------------------------------------------

class TOracleLogon : public QObject {
    Q_OBJECT
public:
    explicit TOracleLogon(QObject* owner = nullptr);
    ~TOracleLogon() override;

    // The session to log on; forgotten when it is destroyed.
    TOracleSession* Session() const { return session_; }
    void SetSession(TOracleSession* session) { session_ = session; }
    uint16_t Retries = 2;
    TLogonOptions Options = ldAuto | ldDatabase;
    int32_t AliasDropDownCount = 8;
    // Key under HKEY_CURRENT_USER holding the history (a leading "\" is
    // ignored); when empty, HistoryIniFile is used.
    QString HistoryRegSection;
    QString HistoryIniFile;
    int32_t HistorySize = 6;
    bool HistoryWithPassword = false;
    // When not empty, replaces the dialog title for this and all later
    // dialogs.
    QString Caption;
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture) { picture_ = picture; }

    // Loads the history, runs the dialog, saves the history. False without a
    // session; else true when the dialog was confirmed or the automatic
    // attempt was made at least once (Session()->Connected() tells whether
    // the logon succeeded).
    bool Execute();
    // The password change dialog with the given title; true when the
    // password was changed. Raises "Session undefined" without a session.
    bool ExecutePasswordChange(const QString& title);

private:
    bool runLogonDialog();
    void setupForm(TLogOnForm& form);
    void showLogonData(TLogOnForm& form);
    void loadHistory();
    void saveHistory();

    QPointer<TOracleSession> session_;
    QPixmap picture_;
};
