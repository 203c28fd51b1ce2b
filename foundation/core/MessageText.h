#pragma once
// The message texts of the common unit, apart from its message boxes so that
// units without windows translate their texts too.
//
// Every text code shows is written in English in the code with a message id;
// the id is looked up in LanguageFile and the English text serves when there
// is no translation. An empty id means "no translation": English as given.
// Message formats use "%1" to "%9".

#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The translation; else Default when not empty; else the id itself.
QByteArray TranslateText(const QByteArray& id, const QByteArray& defaultText);
// The translation (8-bit, read through the ANSI code page), else English.
QString TranslateMessage(const QString& id, const QString& englishText);
// TranslateMessage, then "%1" to "%9" replaced in that order, each pass on
// the result of the previous one: "?" for a missing argument, an 8-bit
// argument read by UTF8OrAnsiToWide. Without arguments nothing is replaced.
QString TranslateMessageFmt(const QString& id, const QString& englishText, const QList<Variant>& args);
// Valid UTF-8 as UTF-8, anything else through the ANSI code page.
QString UTF8OrAnsiToWide(const QByteArray& text);
// "New", translated by "S-NEW", and " " + Name when a name is given.
QByteArray NewItemText(const QByteArray& name = QByteArray());
