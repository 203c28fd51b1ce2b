#pragma once
// The builder's message texts and the helpers its window uses, and the
// sink through which the model tells or asks the user. The model shows no
// box itself: the builder window gives it a sink that shows the builder's
// message boxes (QBMessageBoxes.h); without one nothing is shown and every
// operation still returns its result.

#include "Variant.h"

#include <QList>
#include <QString>

class QFont;

class TQBMessageSink {
public:
    virtual ~TQBMessageSink() = default;
    // An error of the data dictionary readers, in a plain box.
    virtual void DictionaryError(const QString& text) = 0;
    // The builder's error box with the message id's text (the English text
    // when the language file has none), "%1" to "%9" given by the arguments.
    virtual void Error(const QString& id, const QString& englishText, const QList<Variant>& args) = 0;
    // The builder's Yes/No question, Yes the default; true for Yes.
    virtual bool Confirm(const QString& id, const QString& englishText) = 0;
};

// The language file's text for the id; the default text, or the id itself
// when there is no default, when there is none.
QString QBTranslate(const QString& id, const QString& defaultText);
// The language file's text, or the default text (also for an empty id).
QString QBTranslateDef(const QString& id, const QString& defaultText);
// "%1" to "%9" replaced by the arguments; "?" for an argument not given.
QString QBFormatMessage(const QString& text, const QList<Variant>& args);

bool IsOracleErrorText(const QString& text);
// Qt draws the controls in one style: there is no per-control theme to
// switch off.
bool ThemesEnabled();
// Empty for an empty owner or the builder session's user; else the owner,
// with "." when asked for.
QString OwnerPrefix(const QString& owner, bool withDot);
// Every occurrence of part (ignoring case) deleted, until none is left.
void DeleteAllText(QString& text, const QString& part);
// The width the last visible column of a grid gets: the client width less
// the other columns (and the row bar), or the whole client width when the
// rest would be 9 pixels or less.
int FitLastColumnWidth(int clientWidth, const QList<int>& otherVisibleWidths, int rowBarWidth);
// A size the window was laid out with in its design font (8 point MS Sans
// Serif at 96 dpi) in pixels of the font given: names take as much of a box
// or a pane in any font as they did there.
int DesignPixels(int pixels, const QFont& font);
