// The demo schema's departments, employees, customers and products (its orders are left out:
// the report rules tested over it need no more rows), for tables of report statements.
#pragma once

#include "DemoData.h"
#include "OciRows.h"

#include <string>
#include <vector>

namespace octest {

class DemoReportRows : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        if (HasFatalFailure())
            return;
        std::vector<std::string> script;
        for (const std::string& sql : qzdb::demoScript())
            for (const char* table : {"departments", "employees", "customers", "products"})
                if (sql.rfind(std::string("CREATE TABLE ") + table + " ", 0) == 0
                    || sql.rfind(std::string("INSERT INTO ") + table + " ", 0) == 0)
                    script.push_back(sql);
        runAll(script);
    }
};

} // namespace octest
