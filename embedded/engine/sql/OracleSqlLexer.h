// Tokens of Oracle SQL text, for the dialect translator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qzdb::sql {

enum class Tok {
    Word,        // unquoted identifier or keyword; `upper` holds it upper-cased
    QuotedIdent, // "name": `value` holds the name as written, without the quotes
    String,      // '...', q'[...]', N'...', NQ'...': `value` holds the decoded content
    Number,      // 12, 1.5, .5, 1e10, 2f/2d suffixes dropped
    Bind,        // :name, :1, :"name": `value` holds the name (upper-cased unless quoted)
    Op,          // punctuation and operators: ( ) , ; . + - * / || = <> != ^= ~= < > <= >= := => @ % ..
    End
};

struct Token {
    Tok kind = Tok::End;
    std::string text;    // the text as written (for strings and identifiers with the quotes)
    std::string upper;   // Word: upper-cased text; Op: the operator; String: DATE, TIMESTAMP or
                         // TIMESTAMP WITH TIME ZONE when the translation made it of such a literal
    std::string value;   // String, QuotedIdent, Bind: the decoded value
    int offset = 0;      // byte offset in the original statement
    bool national = false; // N'...' literal
    bool spaceBefore = false; // white space or a comment stood before the token
    char floatSuffix = 0;     // Number: 'F' (BINARY_FLOAT) or 'D' (BINARY_DOUBLE) when written with one
};

struct LexResult {
    std::vector<Token> tokens; // without comments and white space; no End token
    int errorCode = 0;         // 1756 unterminated quote, 1740 missing double quote, 911 invalid character
    int errorOffset = -1;
};

LexResult tokenize(std::string_view text);

// Quotes an identifier for SQLite ("a""b").
std::string quoteIdent(std::string_view name);
// Quotes a string literal for SQLite ('it''s').
std::string quoteString(std::string_view value);

} // namespace qzdb::sql
