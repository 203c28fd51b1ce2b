#pragma once
// Shared pieces of the query builder tests: preferences put back after
// each test, a recorder of the message boxes shown, and clause-list
// builders.

#include "MessageBoxPresenter.h"
#include "QBParts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

namespace qbtest {

// Restores the process's builder preferences when it goes.
class PreferencesGuard {
public:
    PreferencesGuard() : saved_(QBPreferences()) { QBPreferences() = TQBPreferences(); }
    ~PreferencesGuard() { QBPreferences() = saved_; }

private:
    TQBPreferences saved_;
};

// Answers every message box with `answer` and keeps what was asked.
class MessageRecorder {
public:
    explicit MessageRecorder(plat::ModalResult answer = plat::mrOk)
        : presenter_([this, answer](const plat::MessageBoxRequest& r) {
              requests.push_back(r);
              return answer;
          })
    {
    }
    std::vector<plat::MessageBoxRequest> requests;

private:
    plat::ScopedMessageBoxPresenter presenter_;
};

// "owner|item|alias" of every item, for compact comparisons.
inline QStringList itemsOf(const TClauseItems& items)
{
    QStringList out;
    for (int i = 0; i < items.Count(); ++i)
        out << items[i]->Owner + u'|' + items[i]->Item + u'|' + items[i]->Alias;
    return out;
}

// The select list as the field grid shows it, items with their aliases.
inline QStringList fieldTexts(const TSQLParts& parts)
{
    QStringList out;
    for (int i = 0; i < parts.Fields.Count(); ++i)
        out << ClauseItemText(*parts.Fields[i], true);
    return out;
}

inline QString crlf(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// The average width of a letter in the font: the builder's window was laid
// out in a font whose letters average 6 pixels.
inline double averageLetter(const QFont& font)
{
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(letters) / double(letters.size());
}

} // namespace qbtest
