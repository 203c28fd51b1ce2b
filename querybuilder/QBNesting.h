#pragma once
// How the builder reads the nesting of clause text: a '...' literal and a
// "..." name are quoted zones, parentheses open levels, and only what stands
// outside both is at the top level. The splitters and the statement mask
// walk text with this one reader, so that they always agree on it.

#include <QChar>
#include <QString>

enum class TNestZone {
    TopLevel, // outside quotes and parentheses
    Nested,   // inside a quoted zone or a parenthesis
    Boundary  // a quote that opens or closes a zone, or a parenthesis
};

// Calls f(index, character, zone) for every character of the text.
template <class F> void WalkNesting(const QString& text, F f)
{
    QChar quote;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            const bool closes = c == quote;
            if (closes)
                quote = QChar();
            f(i, c, closes ? TNestZone::Boundary : TNestZone::Nested);
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            f(i, c, TNestZone::Boundary);
        } else if (c == u'(') {
            ++depth;
            f(i, c, TNestZone::Boundary);
        } else if (c == u')') {
            // A stray closing parenthesis leaves the top level where it is.
            if (depth > 0)
                --depth;
            f(i, c, TNestZone::Boundary);
        } else {
            f(i, c, depth > 0 ? TNestZone::Nested : TNestZone::TopLevel);
        }
    }
}
