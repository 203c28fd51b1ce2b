// Posting and deleting as far as the record cache goes: a posted record is
// stored in (or added to) the record list and a deleted one removed from
// it. Writing them to the database is the work of OnApplyRecord; the data
// set's own statements are not there yet, so without a handler (and without
// CachedUpdates, which keeps changes in memory) a change is refused rather
// than kept only on screen.

#include "OracleData.h"

#include "Fields.h"

using namespace plat;

namespace {

void applyOrRefuse(TOracleDataSet* dataSet, QChar action, QString& newRowId)
{
    if (dataSet->CachedUpdates || dataSet->FireApplyRecord(action, newRowId))
        return;
    const QString what = action == QLatin1Char('D') ? QStringLiteral("A delete")
                         : action == QLatin1Char('I') ? QStringLiteral("An insert")
                                                      : QStringLiteral("An update");
    DatabaseError(what + QStringLiteral(" cannot be performed: handle it in the OnApplyRecord event"), dataSet);
}

} // namespace

void TOracleDataSet::InternalPost()
{
    TDataSet::InternalPost();
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsEdit) {
        QString rowId;
        applyOrRefuse(this, QLatin1Char('U'), rowId);
        StoreRecordInList(buffer, currentIndex_ < 0 ? 0 : currentIndex_);
        return;
    }
    if (sequenceField_.ApplyMoment == amOnPost)
        sequenceField_.Apply();
    InternalAddRecord(buffer, GetBookmarkFlag(buffer) == bfEOF);
}

void TOracleDataSet::InternalAddRecord(TRecordBuffer buffer, bool append)
{
    if (buffer != ActiveBuffer())
        throw Exception(QStringLiteral("InternalAddRecord: b <> buffer"));
    if (append)
        InternalLast();
    QString rowId;
    applyOrRefuse(this, QLatin1Char('I'), rowId);
    if (!rowId.isEmpty())
        SetRecordRowId(buffer, rowId);
    const bool view = FilteredViewActive();
    int index = currentIndex_;
    if (index < 0 || index > records_->VisibleCount())
        index = records_->VisibleCount();
    uint8_t* record = records_->NewRecord(index, view);
    recbuf::SetBlobList(record, nullptr);
    recbuf::ForgetRowId(record);
    recbuf::SetRecordId(buffer, ++lastRecordId_);
    recbuf::SetBookmarkFlag(buffer, uint8_t(bfCurrent));
    currentIndex_ = view ? index : records_->IndexOf(record);
    StoreRecordInList(buffer, currentIndex_);
    if (!CachedUpdates)
        ++changedSinceCount_;
}

void TOracleDataSet::InternalDelete()
{
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
    uint8_t* buffer = nullptr;
    if (!ActiveRecordBuffer(buffer))
        return;
    QString rowId;
    applyOrRefuse(this, QLatin1Char('D'), rowId);
    records_->DeleteRecord(currentIndex_, true);
    UpdateMasterKeyLocks();
    if (!CachedUpdates)
        --changedSinceCount_;
}
