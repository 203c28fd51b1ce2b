#pragma once
// What configuring a detail data set from the dictionary needs besides the
// data set: the questions it asks (through prompts a program installs; the
// library itself shows no dialog), and the rewrite of the detail's SELECT
// so that its top-level condition becomes the link to the master.

#include <QString>
#include <QStringList>

#include <functional>

// The questions of the automatic master/detail configuration. Without a
// program's prompts, messages go to the data set message hook
// (OracleDataSetSupport.h), a question is answered No and no collection
// column is chosen, so nothing is rewritten unasked.
struct TMasterDetailPrompts {
    // A message that ends the configuration.
    std::function<void(const QString& text)> ShowMessage;
    // A Yes/No question; true for Yes.
    std::function<bool(const QString& text)> Confirm;
    // Offers the master's collection columns (their descriptions); true
    // when one was confirmed: index is then its position (-1 when none was
    // selected) and readOnly whether the detail is to be read-only.
    std::function<bool(const QStringList& descriptions, int& index, bool& readOnly)> SelectCollectionColumn;
};

// Replaces the prompts; a member left empty keeps its default.
void SetMasterDetailPrompts(const TMasterDetailPrompts& prompts);
// The prompts in force, every member set.
TMasterDetailPrompts MasterDetailPrompts();

// A SELECT with its top-level WHERE clause replaced by condition (which
// starts with "where" and ends with a line break): the clause is cut up to
// the next top-level clause (START WITH, CONNECT BY, GROUP BY, HAVING, ORDER
// BY, FOR UPDATE), which stays; without a WHERE the condition goes on a line
// of its own before the first of those clauses, or at the end. Words in
// literals, comments and parentheses do not count, and comments stay.
// False (sql unchanged) for a compound statement (UNION, INTERSECT, MINUS,
// EXCEPT at the top level), whose branches each have a condition of their
// own.
bool ReplaceTopLevelCondition(QString& sql, const QString& condition);

// Names separated by ";": each trimmed, empty ones dropped.
QStringList SplitNameList(const QString& names);
