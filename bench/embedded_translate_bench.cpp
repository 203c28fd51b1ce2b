// Translation speed of the report writer's statements: each statement of a typical report
// (joins, outer joins, groups, analytic and hierarchical queries, text compared with number
// columns) translated again and again, its tables' columns given from memory as the catalogue
// gives them, so that the figures are those of the translator alone.
//
//   embedded_translate_bench [ROUNDS]   (default 2000 translations of each statement)
//
// Prints the microseconds of processor time of one translation of each statement and of all of
// them (the thread's own time, which other work on a shared machine stretches less).
#include "OracleSql.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

double cpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

const std::map<std::string, Columns>& tables()
{
    static const std::map<std::string, Columns> t = {
        {"EMP", {{"EMPNO", "NUMBER(4)"}, {"ENAME", "VARCHAR2(10)"}, {"JOB", "VARCHAR2(9)"}, {"MGR", "NUMBER(4)"},
                 {"HIREDATE", "DATE"}, {"SAL", "NUMBER(7,2)"}, {"COMM", "NUMBER(7,2)"}, {"DEPTNO", "NUMBER(2)"}}},
        {"DEPT", {{"DEPTNO", "NUMBER(2)"}, {"DNAME", "VARCHAR2(14)"}, {"LOC", "VARCHAR2(13)"}}},
        {"ORDERS", {{"ID", "NUMBER(10)"}, {"CUST_ID", "NUMBER(10)"}, {"STATUS", "VARCHAR2(5)"}, {"ORDERED", "DATE"}}},
        {"CUSTOMERS", {{"ID", "NUMBER(10)"}, {"NAME", "VARCHAR2(60)"}, {"CITY", "VARCHAR2(60)"}}},
        {"LINES", {{"ORDER_ID", "NUMBER(10)"}, {"QTY", "NUMBER(6)"}, {"PRICE", "NUMBER(12,2)"}}},
    };
    return t;
}

const char* const kStatements[] = {
    "select e.ename, e.sal, d.dname from emp e, dept d where e.deptno = d.deptno(+) and e.sal > 1000 "
    "order by d.dname, e.ename",
    "select deptno, count(*), sum(sal) from emp where hiredate >= to_date('01-01-1981', 'DD-MM-YYYY') "
    "group by deptno having count(*) > 1 order by 1",
    "select ename, nvl(comm, 0), decode(job, 'CLERK', 'C', 'X') from emp where ename like 'S%' "
    "and job in ('CLERK', 'ANALYST')",
    "select * from (select ename, sal, rank() over (partition by deptno order by sal desc) r from emp) where r <= 3",
    "select ename, level from emp start with mgr is null connect by prior empno = mgr order siblings by ename",
    "select o.id, c.name, sum(l.qty * l.price) from orders o join customers c on c.id = o.cust_id "
    "join lines l on l.order_id = o.id where o.status = 'OPEN' and c.city = 'Paris' group by o.id, c.name "
    "order by 3 desc",
    "select ename, sal from emp where empno = '7839' or deptno between '10' and '20'",
    "select case when sal > 2000 then 'high' when sal > 1000 then 'mid' else 'low' end grade, count(*) "
    "from emp group by case when sal > 2000 then 'high' when sal > 1000 then 'mid' else 'low' end",
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    qzdb::TranslateContext ctx;
    ctx.currentSchema = "SCOTT";
    ctx.resolveTable = [](const std::string&, const std::string&) { return std::string(); };
    ctx.tableColumns = [](const std::string&, const std::string& name) {
        auto it = tables().find(name);
        return it == tables().end() ? Columns{} : it->second;
    };
    double total = 0;
    size_t failed = 0;
    for (const char* sql : kStatements) {
        const double start = cpuMicroseconds();
        for (int r = 0; r < rounds; ++r)
            failed += qzdb::translateOracleSql(sql, ctx).errorCode != 0 ? 1 : 0;
        const double us = (cpuMicroseconds() - start) / rounds;
        total += us;
        std::printf("%8.1f us  %.60s\n", us, sql);
    }
    std::printf("%8.1f us  all %zu statements%s\n", total, sizeof kStatements / sizeof *kStatements,
                failed ? "  (some failed to translate)" : "");
    return failed ? 1 : 0;
}
