/*
 * Builds the demo schema as a list of SQL strings and, in a separate step, applies the column
 * checks to the finished tables. demoScript() emits the DDL first, then rows from literal tables,
 * then orders and lines drawn from a small generator, and last the views, the synonym and a
 * COMMIT. Parents precede children throughout, since the foreign keys are in force while the rows
 * go in. Nothing is executed while the list is built; keepDemoToItsTypes() works on a live
 * connection and expects the tables to exist already.
 */
#include "DemoData.h"

#include "ColumnFit.h"
#include "Connection.h"

#include <cstdint>
#include <cstdio>

namespace qzdb {

namespace {

// A fixed pseudo-random sequence, so the demo data is the same on every machine.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The result is
        // taken from bits 16 to 30, because the low bits of such a generator repeat after short
        // periods; it lies in 0 to 32767.
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) & 0x7FFF;
    }
    // Both ends are included: range(1, 5) takes next() % 5, which is 0 to 4, and adds 1. hi must
    // not be below lo, as hi = lo - 1 would make the divisor zero.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t state_;
};

// Writes an SQL string literal, doubling each apostrophe: L'Écuyer becomes 'L''Écuyer'. Without
// that the literal would end early and the INSERT would not parse.
std::string q(const std::string& s)
{
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += '\'';
        r += c;
    }
    return r + "'";
}

// An ANSI date literal does not depend on the session's date format. Zero padding gives DATE
// '2010-03-01' for (2010, 3, 1).
std::string date(int y, int m, int d)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "DATE '%04d-%02d-%02d'", y, m, d);
    return buf;
}

// Amounts stay in whole cents until here, so no floating-point rounding enters the script. 18950
// becomes 189.50, and %02d keeps the leading zero of a remainder such as 5. Expects an amount that
// is not negative.
std::string money(int cents)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d", cents / 100, cents % 100);
    return buf;
}

// m must be 1 to 12, as it indexes the table at m - 1. The Gregorian leap rule gives February 2024
// 29 days and February 2023 28.
int daysIn(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : d[m - 1];
}

} // namespace

std::vector<std::string> demoScript()
{
    std::vector<std::string> s;

    // The tables come in foreign key order: departments, employees, customers, products, orders,
    // order_lines. A new table has to follow the ones it references.
    s.push_back("CREATE TABLE departments (\n"
                "  dept_id    NUMBER(4)     CONSTRAINT departments_pk PRIMARY KEY,\n"
                "  name       VARCHAR2(30)  NOT NULL CONSTRAINT departments_name_uk UNIQUE,\n"
                "  location   VARCHAR2(30)\n"
                ")");
    // manager_id points back into the same table and may be NULL, which is what lets the head of
    // the company be inserted first.
    s.push_back("CREATE TABLE employees (\n"
                "  emp_id         NUMBER(6)     CONSTRAINT employees_pk PRIMARY KEY,\n"
                "  first_name     VARCHAR2(20 CHAR),\n"
                "  last_name      VARCHAR2(25 CHAR) NOT NULL,\n"
                "  email          VARCHAR2(40)  NOT NULL CONSTRAINT employees_email_uk UNIQUE,\n"
                "  hire_date      DATE          NOT NULL,\n"
                "  job_title      VARCHAR2(30)  NOT NULL,\n"
                "  salary         NUMBER(8,2)   CONSTRAINT employees_salary_ck CHECK (salary > 0),\n"
                "  commission_pct NUMBER(3,2)   CONSTRAINT employees_comm_ck CHECK (commission_pct BETWEEN 0 AND 1),\n"
                "  manager_id     NUMBER(6)     CONSTRAINT employees_manager_fk REFERENCES employees (emp_id),\n"
                "  dept_id        NUMBER(4)     CONSTRAINT employees_dept_fk REFERENCES departments (dept_id)\n"
                ")");
    s.push_back("CREATE TABLE customers (\n"
                "  customer_id    NUMBER(6)     CONSTRAINT customers_pk PRIMARY KEY,\n"
                "  name           VARCHAR2(50 CHAR) NOT NULL,\n"
                "  city           VARCHAR2(30 CHAR),\n"
                "  country        VARCHAR2(30 CHAR) NOT NULL,\n"
                "  credit_limit   NUMBER(9,2)   DEFAULT 5000 CONSTRAINT customers_credit_ck CHECK (credit_limit >= 0),\n"
                "  account_mgr_id NUMBER(6)     CONSTRAINT customers_mgr_fk REFERENCES employees (emp_id)\n"
                ")");
    s.push_back("CREATE TABLE products (\n"
                "  product_id   NUMBER(6)     CONSTRAINT products_pk PRIMARY KEY,\n"
                "  name         VARCHAR2(40 CHAR) NOT NULL,\n"
                "  category     VARCHAR2(20)  NOT NULL\n"
                "               CONSTRAINT products_category_ck CHECK (category IN ('Hardware', 'Software', 'Service', 'Supplies')),\n"
                "  list_price   NUMBER(8,2)   NOT NULL CONSTRAINT products_price_ck CHECK (list_price >= 0),\n"
                "  introduced   DATE\n"
                ")");
    s.push_back("CREATE TABLE orders (\n"
                "  order_id     NUMBER(8)     CONSTRAINT orders_pk PRIMARY KEY,\n"
                "  customer_id  NUMBER(6)     NOT NULL CONSTRAINT orders_customer_fk REFERENCES customers (customer_id),\n"
                "  order_date   DATE          NOT NULL,\n"
                "  status       VARCHAR2(10)  DEFAULT 'NEW' NOT NULL\n"
                "               CONSTRAINT orders_status_ck CHECK (status IN ('NEW', 'SHIPPED', 'INVOICED', 'CANCELLED')),\n"
                "  sales_rep_id NUMBER(6)     CONSTRAINT orders_rep_fk REFERENCES employees (emp_id)\n"
                ")");
    // Deleting an order takes its lines with it, while a product still named by a line is held by
    // a foreign key without a cascade. line_no is unique only within its order, hence the
    // two-column key.
    s.push_back("CREATE TABLE order_lines (\n"
                "  order_id     NUMBER(8)     NOT NULL CONSTRAINT order_lines_order_fk REFERENCES orders (order_id) ON DELETE CASCADE,\n"
                "  line_no      NUMBER(3)     NOT NULL,\n"
                "  product_id   NUMBER(6)     NOT NULL CONSTRAINT order_lines_product_fk REFERENCES products (product_id),\n"
                "  quantity     NUMBER(5)     NOT NULL CONSTRAINT order_lines_qty_ck CHECK (quantity > 0),\n"
                "  unit_price   NUMBER(8,2)   NOT NULL,\n"
                "  CONSTRAINT order_lines_pk PRIMARY KEY (order_id, line_no)\n"
                ")");
    s.push_back("CREATE INDEX orders_customer_ix ON orders (customer_id)");
    s.push_back("CREATE INDEX order_lines_product_ix ON order_lines (product_id)");
    // The order INSERTs below draw from this sequence, so in a fresh schema the 160 orders are
    // numbered 1001 to 1160.
    s.push_back("CREATE SEQUENCE order_seq START WITH 1001 INCREMENT BY 1 NOCACHE");

    s.push_back("COMMENT ON TABLE departments IS 'Departments of the company'");
    s.push_back("COMMENT ON TABLE employees IS 'Employees with their managers'");
    s.push_back("COMMENT ON COLUMN employees.commission_pct IS 'Share of the order value paid to sales staff'");
    s.push_back("COMMENT ON TABLE customers IS 'Customers and their account managers'");
    s.push_back("COMMENT ON TABLE products IS 'Products and services on sale'");
    s.push_back("COMMENT ON TABLE orders IS 'Orders, numbered by ORDER_SEQ'");
    s.push_back("COMMENT ON TABLE order_lines IS 'Lines of the orders'");

    // Departments
    const struct {
        int id;
        const char* name;
        // A null pointer becomes SQL NULL, as for Research, so the data also has a department
        // without a location.
        const char* location;
    } depts[] = {{10, "Management", "Zürich"}, {20, "Sales", "München"}, {30, "Development", "Kraków"},
                 {40, "Support", "Göteborg"}, {50, "Finance", "Zürich"}, {60, "Research", nullptr}};
    for (const auto& d : depts)
        s.push_back("INSERT INTO departments (dept_id, name, location) VALUES (" + std::to_string(d.id) + ", "
                    + q(d.name) + ", " + (d.location ? q(d.location) : std::string("NULL")) + ")");

    // Employees: the manager always comes before the people who report to him or her.
    const struct {
        int id;
        const char* first;
        const char* last;
        const char* job;
        int salary;
        // Kept as text and pasted into the statement as it stands, so it must be a valid number
        // between 0 and 1 to pass employees_comm_ck; null means no commission.
        const char* comm;
        // 0 stands for no manager and is written as NULL. Any other value must be the id of an
        // earlier row, as 120 is for employee 122, or employees_manager_fk rejects the INSERT.
        int manager;
        int dept;
        int y, m, d;
    } emps[] = {
        {100, "Helena", "Lindqvist", "President", 12000, nullptr, 0, 10, 2010, 3, 1},
        {101, "Jürgen", "Weiß", "Sales Director", 9500, nullptr, 100, 20, 2012, 6, 15},
        {102, "Ana", "Gonçalves", "Development Manager", 9000, nullptr, 100, 30, 2013, 1, 7},
        {103, "Søren", "Kierkegaard", "Support Manager", 7000, nullptr, 100, 40, 2014, 9, 22},
        {104, "Chloé", "Dubois", "Controller", 7500, nullptr, 100, 50, 2015, 2, 2},
        {110, "Mark", "Baker", "Sales Representative", 4200, "0.10", 101, 20, 2016, 4, 11},
        {111, "Zoë", "Papadopoulos", "Sales Representative", 4400, "0.12", 101, 20, 2017, 8, 30},
        {112, "José", "Martínez", "Sales Representative", 3900, "0.15", 101, 20, 2019, 11, 4},
        {113, "Ingrid", "Bergström", "Sales Representative", 4100, "0.10", 101, 20, 2021, 1, 18},
        {120, "Łukasz", "Nowak", "Senior Developer", 6500, nullptr, 102, 30, 2014, 5, 5},
        {121, "Priya", "Raman", "Developer", 5200, nullptr, 102, 30, 2018, 10, 1},
        {122, "Tomás", "Ó Briain", "Developer", 5000, nullptr, 120, 30, 2020, 2, 29},
        {123, "Mei", "Chen", "Developer", 5100, nullptr, 120, 30, 2022, 7, 12},
        {124, "Oskar", "Ærøe", "Tester", 4300, nullptr, 102, 30, 2023, 3, 31},
        {130, "Fatima", "Haddad", "Support Engineer", 3800, nullptr, 103, 40, 2016, 12, 12},
        {131, "Pierre", "L'Écuyer", "Support Engineer", 3700, nullptr, 103, 40, 2019, 6, 3},
        {132, "Noah", "Smith", "Support Engineer", 3600, nullptr, 103, 40, 2024, 1, 8},
        {140, "Greta", "Žukauskienė", "Accountant", 4800, nullptr, 104, 50, 2017, 3, 20},
        {141, "Dmitri", "Ivanov", "Accountant", 4600, nullptr, 104, 50, 2021, 9, 9},
        {150, "Ada", "Quinn", "Researcher", 6100, nullptr, 100, 60, 2022, 11, 1},
    };
    for (const auto& e : emps) {
        std::string email = e.first;
        // The e-mail is made from the employee number rather than the name, so it stays plain
        // ASCII and is as unique as the key, which employees_email_uk requires.
        s.push_back("INSERT INTO employees (emp_id, first_name, last_name, email, hire_date, job_title, salary, "
                    "commission_pct, manager_id, dept_id) VALUES ("
                    + std::to_string(e.id) + ", " + q(e.first) + ", " + q(e.last) + ", 'EMP" + std::to_string(e.id)
                    + "@example.com', " + date(e.y, e.m, e.d) + ", " + q(e.job) + ", " + std::to_string(e.salary) + ", "
                    + (e.comm ? std::string(e.comm) : std::string("NULL")) + ", "
                    + (e.manager ? std::to_string(e.manager) : std::string("NULL")) + ", " + std::to_string(e.dept) + ")");
    }

    // Customers
    const struct {
        const char* name;
        const char* city;
        const char* country;
    } custs[] = {
        {"Nordlicht GmbH", "Hamburg", "Germany"},       {"Café Müller", "Wien", "Austria"},
        {"Société Générale de Pièces", "Lyon", "France"}, {"Øresund Shipping", "Malmö", "Sweden"},
        {"Bodega Peñalver", "Sevilla", "Spain"},        {"Alpenglühen AG", "Zürich", "Switzerland"},
        {"Kowalski & Syn", "Kraków", "Poland"},         {"Blue Harbour Ltd", "Dublin", "Ireland"},
        {"São Paulo Tecnologia", "São Paulo", "Brazil"}, {"Fjord Fisk AS", "Bergen", "Norway"},
        {"Tulipa BV", "Utrecht", "Netherlands"},         {"Acme Supplies", "Leeds", "United Kingdom"},
        {"Zeta Analytics", "Milano", "Italy"},          {"Hoffmann Druck", "München", "Germany"},
        {"Åland Ferries", "Mariehamn", "Finland"},       {"Great Lakes Tooling", "Chicago", "United States"},
        {"Maple Leaf Foods", "Toronto", "Canada"},       {"Ελληνικά Έπιπλα", "Athína", "Greece"},
        {"Dvořák Instruments", "Praha", "Czech Republic"}, {"Kiwi Orchards", "Nelson", "New Zealand"},
        {"Bäckerei Schön", "Graz", "Austria"},           {"Lumière Optique", "Paris", "France"},
        {"Riverside Clinic", nullptr, "United Kingdom"}, {"Hanseatic Traders", "Lübeck", "Germany"},
    };
    // Ids of the four sales representatives in emps. Customers and orders both pick from this list
    // by customer number, so the ids must exist there and the % 4 must match its length.
    const int reps[] = {110, 111, 112, 113};
    int custId = 1;
    for (const auto& c : custs) {
        // Spreads the limits without using the generator. Customer 1 gets 2000 + 1373 = 3373, cut
        // to 3300 by the integer division below; customer 14 wraps round, 19222 % 18000 = 1222,
        // and gets 3200. The results stay between 2000 and 19900.
        const int limit = 2000 + (custId * 1373) % 18000;
        s.push_back("INSERT INTO customers (customer_id, name, city, country, credit_limit, account_mgr_id) VALUES ("
                    + std::to_string(custId) + ", " + q(c.name) + ", " + (c.city ? q(c.city) : std::string("NULL")) + ", "
                    + q(c.country) + ", " + std::to_string(limit / 100 * 100) + ", " + std::to_string(reps[custId % 4]) + ")");
        ++custId;
    }
    // custId has moved one past the last id given out, so this is 24 for the 24 rows. The ids run
    // from 1 without gaps, which lets the orders pick a customer by number.
    const int customerCount = custId - 1;

    // Products
    const struct {
        const char* name;
        const char* category;
        int cents;
    } prods[] = {
        {"Laptop Pro 14", "Hardware", 149900}, {"Laptop Air 13", "Hardware", 109900}, {"Docking Station", "Hardware", 18950},
        {"27\" Monitor", "Hardware", 32900},  {"Wireless Keyboard", "Hardware", 5990}, {"Ergonomic Mouse", "Hardware", 3990},
        {"Office Suite Licence", "Software", 24900}, {"Antivirus (1 year)", "Software", 4900},
        {"Database Server Licence", "Software", 289000}, {"Backup Software", "Software", 12900},
        {"Installation Service", "Service", 45000}, {"Support Contract (1 year)", "Service", 99000},
        {"Training Day", "Service", 75000}, {"Printer Paper A4", "Supplies", 499}, {"Toner Cartridge", "Supplies", 7450},
        {"USB-C Cable 2 m", "Supplies", 1299},
    };
    int prodId = 1;
    for (const auto& p : prods) {
        // The day never exceeds 28, so the date exists in any month. Product 1 gets 2019-02-08 and
        // product 12 gets 2020-01-01; the years run from 2018 to 2022, before the first order.
        s.push_back("INSERT INTO products (product_id, name, category, list_price, introduced) VALUES ("
                    + std::to_string(prodId) + ", " + q(p.name) + ", " + q(p.category) + ", " + money(p.cents) + ", "
                    + date(2018 + prodId % 5, 1 + prodId % 12, 1 + (prodId * 7) % 28) + ")");
        ++prodId;
    }
    const int productCount = prodId - 1;

    // Orders over two years, with one to six lines each; the sequence numbers them.
    Lcg rng(20240229);
    // The shares and dates below are worked out from this count, so changing it stretches or
    // squeezes the orders over the same 24 months. Each call on rng moves the shared state:
    // adding, dropping or moving a draw changes the random values after it.
    const int orderCount = 160;
    for (int o = 0; o < orderCount; ++o) {
        // Integer division puts orders 0 to 79 in 2023 and 80 to 159 in 2024.
        const int y = 2023 + o * 2 / orderCount;
        // o * 24 / 160 numbers the months 0 to 23 across both years, and % 12 folds them to a
        // calendar month. Order 79 gives 11, so December 2023; order 80 gives 12, so January 2024.
        // The year above changes at the same order.
        const int m = 1 + (o * 24 / orderCount) % 12;
        // The day is random within its month, so dates rise with the order number from month to
        // month but not inside one month.
        const int d = rng.range(1, daysIn(y, m));
        const int customer = 1 + static_cast<int>(rng.next() % static_cast<uint32_t>(customerCount));
        const int r = rng.range(0, 99);
        // The last 12 orders are still open: NEW when r is below 70, otherwise SHIPPED. For the
        // older ones r of 0 to 4 is CANCELLED, 5 to 24 SHIPPED and 25 to 99 INVOICED. The texts
        // must be among those orders_status_ck allows.
        const char* status = o >= orderCount - 12 ? (r < 70 ? "NEW" : "SHIPPED")
                           : r < 5                ? "CANCELLED"
                           : r < 25               ? "SHIPPED"
                                                  : "INVOICED";
        // reps[customer % 4] is the expression used for account_mgr_id, so an order's sales
        // representative is the customer's own account manager: customer 14 gives reps[2],
        // employee 112, in both tables.
        s.push_back("INSERT INTO orders (order_id, customer_id, order_date, status, sales_rep_id) VALUES (order_seq.NEXTVAL, "
                    + std::to_string(customer) + ", " + date(y, m, d) + ", '" + status + "', "
                    + std::to_string(reps[customer % 4]) + ")");
        const int lines = rng.range(1, 5) + (rng.range(0, 3) == 0 ? 1 : 0);
        // Indexed by line number from 1, so six lines use slots 1 to 6 and slot 0 stays free.
        // Raising the maximum above seven lines needs a larger array.
        int used[8] = {0};
        for (int l = 1; l <= lines; ++l) {
            int product;
            bool again;
            // Draws again until the product is not yet on this order. It ends because there are 16
            // products and at most 6 lines; with fewer products than lines it would loop forever.
            // The first line has nothing to compare with and keeps its first draw.
            do {
                product = 1 + static_cast<int>(rng.next() % static_cast<uint32_t>(productCount));
                again = false;
                for (int k = 1; k < l; ++k)
                    again = again || used[k] == product;
            } while (again);
            used[l] = product;
            // Product ids start at 1 and prods at 0, hence the - 1. Items below 100.00 sell in
            // quantities up to 40, dearer ones up to 6.
            const int qty = prods[product - 1].cents < 10000 ? rng.range(1, 40) : rng.range(1, 6);
            // a discount now and then, in whole percent
            const int discount = rng.range(0, 9) < 7 ? 0 : rng.range(5, 15);
            // Multiplying before dividing keeps the cents, and the division drops the fraction:
            // 1299 at 7 percent off is 120807 / 100 = 1208, written as 12.08. The dearest product
            // gives 28900000 before the division, which fits an int.
            const int price = prods[product - 1].cents * (100 - discount) / 100;
            // CURRVAL is the number the order's NEXTVAL has just drawn in this session, so the
            // lines must follow their own order before the next one is inserted.
            s.push_back("INSERT INTO order_lines (order_id, line_no, product_id, quantity, unit_price) VALUES ("
                        "order_seq.CURRVAL, " + std::to_string(l) + ", " + std::to_string(product) + ", "
                        + std::to_string(qty) + ", " + money(price) + ")");
        }
    }

    // The outer joins keep employees without a department or a manager; an inner join on m would
    // drop employee 100, whose manager_id is NULL.
    s.push_back("CREATE VIEW emp_details AS\n"
                "SELECT e.emp_id, e.first_name || ' ' || e.last_name AS full_name, e.job_title, e.hire_date,\n"
                "       e.salary, NVL(e.commission_pct, 0) AS commission_pct, d.name AS department, d.location,\n"
                "       m.first_name || ' ' || m.last_name AS manager_name\n"
                "  FROM employees e\n"
                "  LEFT JOIN departments d ON d.dept_id = e.dept_id\n"
                "  LEFT JOIN employees m ON m.emp_id = e.manager_id");
    // The inner join to order_lines leaves out an order without lines; the script gives each order
    // at least one. The total uses the line's unit_price, after any discount, not the product's
    // list_price.
    s.push_back("CREATE VIEW order_totals AS\n"
                "SELECT o.order_id, o.order_date, TO_CHAR(o.order_date, 'YYYY-MM') AS order_month, o.status,\n"
                "       c.name AS customer, c.country, o.sales_rep_id,\n"
                "       COUNT(*) AS line_count, SUM(l.quantity * l.unit_price) AS total\n"
                "  FROM orders o\n"
                "  JOIN customers c ON c.customer_id = o.customer_id\n"
                "  JOIN order_lines l ON l.order_id = o.order_id\n"
                " GROUP BY o.order_id, o.order_date, o.status, c.name, c.country, o.sales_rep_id");
    s.push_back("CREATE SYNONYM staff FOR employees");
    s.push_back("COMMIT");
    return s;
}

void keepDemoToItsTypes(Connection& conn)
{
    // Declared first, so the scope lasts until the function returns or throws and covers the
    // commit and the rollback too.
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    try {
        refreshAllColumnFit(conn.db(), conn.user());
    } catch (...) {
        // A failure part of the way through undoes the checks already put in place, and the
        // rethrow lets the caller learn that the demo tables did not get them.
        conn.rollback();
        throw;
    }
    conn.commit();
}

} // namespace qzdb
