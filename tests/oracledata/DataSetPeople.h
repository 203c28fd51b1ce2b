#pragma once
// A small table for filtering and searching: five people with a null in
// every column but N.

#include "DataSetTestDb.h"

namespace datasettest {

class PeopleDb : public EmbeddedDb {
protected:
    void people()
    {
        run({"create table p (n number(9), name varchar2(20), d date, amount number(7,2))",
             "insert into p values (1, 'Smith', to_date('2024-01-05 10:30:00', 'YYYY-MM-DD HH24:MI:SS'), 100.5)",
             "insert into p values (2, 'smyth', to_date('2024-01-05 23:00:00', 'YYYY-MM-DD HH24:MI:SS'), null)",
             "insert into p values (3, null, to_date('2024-02-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), 7.25)",
             "insert into p values (4, 'Jones', null, 200)",
             "insert into p values (5, 'Sm', to_date('2023-12-31 12:00:00', 'YYYY-MM-DD HH24:MI:SS'), 0)"});
    }
};

} // namespace datasettest
