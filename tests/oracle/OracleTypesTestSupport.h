#pragma once
// A query stand-in for the variable tests: it declares through TVariables
// as the query does and keeps values through TVariableData, and a session
// stand-in whose conversion preferences a test sets.

#include "OracleTypes.h"
#include "OracleValueSession.h"

#include <QString>

namespace oratest {

class VariablesQuery : public TVariablesOwner {
public:
    TVariables vars{this};

    TVariables* Variables() override { return &vars; }
    void DeleteVariables() override { vars.Clear(); }
    void DeclareVariable(const QString& name, int dataType) override { vars.Declare(name, dataType); }
    void DimTable(const QString& name, int tableSize, int stringSize) override
    {
        TVariableData* v = vars.Find(name);
        v->IsTable = true;
        v->SetArraySize(tableSize, stringSize, nullptr);
    }
    Variant GetVariable(const QString& name) override { return vars.Find(name)->ElementValue(0, nullptr); }
    void SetVariable(const QString& name, const Variant& value) override
    {
        vars.Find(name)->SetValue(0, value, nullptr);
    }
};

// The preferences a session would give; pass session() where the code takes
// a TOracleSession. Its hooks replace the installed ones for the life of the
// object. It is no session for the error routines: a test must not let an
// Oracle error be raised for it.
struct SessionValues {
    bool connected = false;
    bool convertCRLF = true;
    bool zeroDateIsNull = true;
    TConvertUTFOption convertUTF = cuNone;
    int32_t maxVarcharLength = 2000;
    OCIEnv* environment = nullptr;
    OCIError* errorHandle = nullptr;

    SessionValues();
    ~SessionValues();
    SessionValues(const SessionValues&) = delete;
    SessionValues& operator=(const SessionValues&) = delete;

    TOracleSession* session() { return reinterpret_cast<TOracleSession*>(this); }

private:
    TOracleValueSessionHooks saved_;
};

} // namespace oratest
