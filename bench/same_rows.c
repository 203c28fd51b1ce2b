/* same_rows: whether two databases hold the same benchmark rows.
 *
 * usage: same_rows A.db B.db
 *
 * Compares the tables REPORT_ROWS of both files value by value (row counts,
 * and no row of either missing from the other), so that a benchmark whose
 * two sides read different files is known to read the same rows. Prints the
 * row count and exits 0 when they are the same, else says how they differ
 * and exits 1.
 */
#include <sqlite3.h>

#include <stdio.h>

static long long number(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = NULL;
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    else
        fprintf(stderr, "same_rows: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return n;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s A.db B.db\n", argv[0]);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "same_rows: %s: %s\n", argv[1], sqlite3_errmsg(db));
        return 1;
    }
    char* err = NULL;
    char sql[4200];
    snprintf(sql, sizeof sql, "ATTACH DATABASE '%s' AS b", argv[2]);
    if (sqlite3_exec(db, sql, NULL, NULL, &err) != SQLITE_OK) {
        fprintf(stderr, "same_rows: %s: %s\n", argv[2], err);
        return 1;
    }
    const long long a = number(db, "SELECT count(*) FROM main.REPORT_ROWS");
    const long long b = number(db, "SELECT count(*) FROM b.REPORT_ROWS");
    const long long onlyA = number(db, "SELECT count(*) FROM (SELECT * FROM main.REPORT_ROWS EXCEPT SELECT * FROM b.REPORT_ROWS)");
    const long long onlyB = number(db, "SELECT count(*) FROM (SELECT * FROM b.REPORT_ROWS EXCEPT SELECT * FROM main.REPORT_ROWS)");
    sqlite3_close(db);
    if (a < 0 || b < 0 || onlyA != 0 || onlyB != 0 || a != b) {
        fprintf(stderr, "same_rows: the rows differ: %lld and %lld rows, %lld only in %s, %lld only in %s\n", a, b, onlyA,
                argv[1], onlyB, argv[2]);
        return 1;
    }
    printf("%lld\n", a);
    return 0;
}
