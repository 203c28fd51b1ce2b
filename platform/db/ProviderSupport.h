#pragma once
// The provider-support interface: what a provider (a middle tier that
// packages a data set's rows for clients and applies their changes with SQL
// of its own) asks of any data set. No provider exists in this system; the
// interface is the contract a data set answers, and tests call it directly.
//
// The operations, in the order of the platform's slots: execute a
// statement, key fields, quote character, table name, set the command
// text, end a transaction, execute, default order, parameters, index
// definitions, in-transaction test, SQL-based test, SQL-supported test,
// reset, set parameters, start a transaction. TDataSet answers every one
// with the platform's default (below); a data set overrides what it serves.

#include "DBTypes.h"

#include <QString>

#include <memory>

namespace plat {

class TDataSet;
class TIndexDef;
class TIndexDefs;
class TParams;

class IProviderSupport {
public:
    virtual ~IProviderSupport() = default;

    // Runs a statement whose parameters are marked "?" in order. With
    // resultSet given, a statement that returns rows hands a new open data
    // set to the caller, who owns it. Result: rows processed, or the
    // result set's record count. Default: "SQL not supported".
    virtual int PSExecuteStatement(const QString& sql, TParams* params,
                                   std::unique_ptr<TDataSet>* resultSet = nullptr) = 0;
    // The key fields, ";"-separated. Default: the fields whose
    // ProviderFlags hold pfInKey.
    virtual QString PSGetKeyFields() = 0;
    // Default: the double quote.
    virtual QString PSGetQuoteChar() = 0;
    // Default: empty.
    virtual QString PSGetTableName() = 0;
    // Default: refuses a non-empty text ("SQL not supported").
    virtual void PSSetCommandText(const QString& commandText) = 0;
    // Default: nothing.
    virtual void PSEndTransaction(bool commit) = 0;
    // Default: "Execute not supported".
    virtual void PSExecute() = 0;
    // The order the rows come in, as an index definition the caller owns;
    // default: none.
    virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() = 0;
    // The data set's parameters (owned by the data set); default: none.
    virtual TParams* PSGetParams() = 0;
    // The data set's indexes of the given kinds (owned by the data set);
    // default: none.
    virtual TIndexDefs* PSGetIndexDefs(TIndexOptions indexTypes) = 0;
    // Default: false.
    virtual bool PSInTransaction() = 0;
    virtual bool PSIsSQLBased() = 0;
    virtual bool PSIsSQLSupported() = 0;
    // Default: nothing.
    virtual void PSReset() = 0;
    // Default: refuses a non-empty list ("Parameters not supported").
    virtual void PSSetParams(TParams* params) = 0;
    // Default: nothing.
    virtual void PSStartTransaction() = 0;
};

} // namespace plat
