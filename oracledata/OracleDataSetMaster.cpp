// The link of a detail data set to its master: setting the master (never
// one whose own masters lead back to the detail), its field lists, and the
// master's list of details.

#include "OracleData.h"

using namespace plat;

void TOracleDataSet::SetMaster(TOracleDataSet* master)
{
    if (master == master_)
        return;
    for (TOracleDataSet* m = master; m; m = m->master_)
        if (m == this)
            throw Exception(QStringLiteral("Circular master/detail dependency not allowed"));
    Close();
    if (master_)
        master_->RemoveDetail(this);
    master_ = master;
    if (master_)
        master_->AddDetail(this);
    masterLink_.SetDataSource(master_ ? &master_->ownSource_ : nullptr);
}

void TOracleDataSet::SetMasterFields(const QString& value)
{
    Close();
    masterFields_ = value;
}

void TOracleDataSet::SetDetailFields(const QString& value)
{
    Close();
    detailFields_ = value;
}

void TOracleDataSet::AddDetail(TOracleDataSet* detail)
{
    if (detail && !details_.contains(detail))
        details_.append(detail);
}

void TOracleDataSet::RemoveDetail(TOracleDataSet* detail) { details_.removeAll(detail); }
