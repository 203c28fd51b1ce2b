#pragma once
// The automatic refresh of a report: the delay list offered in the timer
// menu, the settings that stop it, and the timer that runs the report again
// and again without ever stacking two runs.

#include <QDialog>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QMenu;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TRegistry;

inline constexpr const char* kDefaultDelayList = "1, 2, 3, 5, 10, 15, 20, 30, 45, 60";
// The Tag of the delay items a fill made.
inline constexpr int kDelayItemTag = 999;

struct TAutoRefreshSettings {
    QString DelayList = QString::fromLatin1(kDefaultDelayList);
    bool StopOnError = true;
    bool StopOnEdit = true;
};
// The program's settings; they start from what was last stored.
TAutoRefreshSettings& AutoRefreshSettings();
// Section "AutoRefresh": "List", "StopOnError", "StopOnEdit". A value stored
// with another type keeps the current one.
void ReadAutoRefreshSettings(TRegistry& registry, TAutoRefreshSettings& settings);
void WriteAutoRefreshSettings(TRegistry& registry, const TAutoRefreshSettings& settings);

// "&" removed, cut at the first blank, as an integer; 5 when not a number.
int ParseSeconds(const QString& text);
// Rebuilds the delay items after the menu's template item "0": the list's
// entries in order (the first with " (sec)" appended), entries of 0 or
// fewer seconds left out, the largest entry not above the selected seconds
// checked (the first entry when all are above it; none for 0 seconds).
void FillDelayMenu(QMenu* menu, int selectedSeconds, const QString& list);
// The seconds of the checked delay item; 0 when none is checked.
int CheckedSeconds(QMenu* menu);

// Runs the report on every tick while switched on; a tick while a run is
// active is dropped. The interval is never below one second: a timer of 0
// would fire on every pass of the event loop.
class TRefreshTimer : public QObject {
public:
    TRefreshTimer(std::function<bool()> running, std::function<void()> run, QObject* parent = nullptr);
    // Switches the refresh on (with one run at once) or off.
    void SetActive(bool on);
    bool Active() const { return timer_.isActive(); }
    void SetIntervalSeconds(int seconds);
    int IntervalMs() const { return timer_.interval(); }
    // The stop rules: each switches the refresh off when its setting is on.
    void StopOnError(const TAutoRefreshSettings& settings);
    void StopOnEdit(const TAutoRefreshSettings& settings);
    // One tick, as the timer gives it.
    void Tick();

private:
    std::function<bool()> running_;
    std::function<void()> run_;
    QTimer timer_;
};

// The dialog that edits the delay list and the two stop rules.
class TAutoExecConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TAutoExecConfigForm(QWidget* parent = nullptr);
    void Load(const TAutoRefreshSettings& settings);
    void Store(TAutoRefreshSettings& settings) const;

    QLineEdit* ListEdit;
    QCheckBox* StopOnErrorCheck;
    QCheckBox* StopOnEditCheck;
    QPushButton* DefaultBtn;
    // Shows how the edited list will look in the timer menu.
    QToolButton* PopupTestImage;
    QMenu* TestPopupMenu;

private:
    void FormCreate();
};

// Shows the dialog modally over the settings; on OK stores and writes them.
// True when OK was pressed.
bool AutoRefreshConfig(QWidget* parent, TRegistry& registry);
