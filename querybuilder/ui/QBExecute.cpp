#include "QBExecute.h"

// Until the window is built, a builder cannot be shown.
bool ExecuteQueryBuilder(TQueryBuilder&, QWidget*, const TQBWindowLook&)
{
    return false;
}
