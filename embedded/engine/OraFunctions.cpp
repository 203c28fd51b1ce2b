#include "OraFunctions.h"

namespace qzdb {
void registerOracleFunctions(sqlite3*) {}
}
