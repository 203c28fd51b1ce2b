/*
 * Passes a data set's events down to its links and keeps each link's state and window in step. A
 * state change runs through updateState and setState of the source to the links, which work out
 * active_ and editing_ again from State(). Other events stop at an inactive source or link; for
 * changes and scrolls a link first adjusts firstRecord_ to the active record and then calls its
 * hook. Adding or removing a link makes the data set size its ring again. TMasterDataLink uses the
 * same hooks to tell a detail data set about its master.
 */
#include "DataSource.h"

#include "DataSet.h"

#include <algorithm>

namespace plat {

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource()
{
    // Loops over a copy, because SetDataSource(nullptr) takes the link out of links_ through
    // removeLink.
    const QList<TDataLink*> links = links_;
    for (TDataLink* l : links)
        l->SetDataSource(nullptr);
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    // The new data set must not take its master values from this data
    // source, directly or through its masters.
    int guard = 0;
    // Walks from the data set to its master source, to that source's data set and so on. This
    // comes before any change, so a refused data set leaves the old one attached. The guard ends
    // the walk after 1000 steps if the chain loops without passing this source.
    for (const TDataSet* d = dataSet; d && guard < 1000; ++guard) {
        const TDataSource* master = d->DataSource();
        if (!master)
            break;
        if (master == this)
            DatabaseError(dbText(dbtext::CircularDataLink), this);
        d = master->DataSet();
    }
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addDataSource(this);
    updateState();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    updateState();
}

void TDataSource::Edit()
{
    if (AutoEdit && dataSet_ && state_ == dsBrowse)
        dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const
{
    for (TDataLink* l : links_)
        if (auto* d = dynamic_cast<TDetailDataLink*>(l); d && d->DetailDataSet() == dataSet)
            return true;
    return false;
}

void TDataSource::addLink(TDataLink* link)
{
    if (!links_.contains(link))
        links_.append(link);
    if (dataSet_)
        dataSet_->UpdateBufferCount();
}

void TDataSource::removeLink(TDataLink* link)
{
    links_.removeAll(link);
    if (dataSet_)
        dataSet_->UpdateBufferCount();
}

void TDataSource::updateState()
{
    setState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::setState(TDataSetState state)
{
    if (state == state_)
        return;
    const TDataSetState prior = state_;
    state_ = state;
    notifyLinks(deUpdateState, 0);
    if (OnStateChange)
        OnStateChange(this);
    if (prior == dsInactive && OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::notifyLinks(TDataEvent event, intptr_t info)
{
    // A hook may detach or destroy other links. The copy keeps the loop valid, and the contains
    // test skips links that have gone meanwhile.
    const QList<TDataLink*> links = links_;
    for (TDataLink* l : links)
        if (links_.contains(l))
            l->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info)
{
    // Handled before the dsInactive test, otherwise an opening data set could not wake an inactive
    // source.
    if (event == deUpdateState) {
        updateState();
        return;
    }
    if (state_ == dsInactive)
        return;
    notifyLinks(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (OnDataChange)
            OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink()
{
    // Does not go through SetDataSource: the derived part is already destroyed here, so its
    // ActiveChanged and EditingChanged overrides could no longer be reached.
    if (dataSource_)
        dataSource_->removeLink(this);
    dataSource_ = nullptr;
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == dataSource_)
        return;
    if (dataSource_)
        dataSource_->removeLink(this);
    dataSource_ = source;
    if (dataSource_)
        dataSource_->addLink(this);
    updateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool readOnly)
{
    if (readOnly == readOnly_)
        return;
    readOnly_ = readOnly;
    updateState();
}

void TDataLink::SetBufferCount(int count)
{
    count = std::max(1, count);
    if (count == bufferCount_)
        return;
    bufferCount_ = count;
    if (active_) {
        // The first call fits firstRecord_ to the new count, since the data set uses it to choose
        // which records a shrinking ring keeps. The second is needed because resizing can change
        // activeRecord_ and the ring's size.
        updateRange();
        DataSet()->UpdateBufferCount();
        updateRange();
    }
}

int TDataLink::ActiveRecord() const
{
    if (!active_)
        return 0;
    return DataSet()->activeRecord_ - firstRecord_;
}

// Moves the activeRecord_ that all links of the data set share, and sends no event. A caller that
// only wants to read another row has to set the old value again afterwards.
void TDataLink::SetActiveRecord(int value)
{
    if (active_)
        DataSet()->SetActiveRecordIndex(value + firstRecord_);
}

int TDataLink::RecordCount() const
{
    if (!active_)
        return 0;
    return std::min(DataSet()->recordCount_, bufferCount_);
}

bool TDataLink::Edit()
{
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord()
{
    // While set, DataEvent holds back RecordChanged, so the link is not told to reload by the
    // field changes its own UpdateData causes.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::updateState()
{
    setActive(dataSource_ && dataSource_->State() != dsInactive);
    setEditing(dataSource_ && dsEditModes.contains(dataSource_->State()) && !readOnly_);
}

void TDataLink::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active_)
        updateRange();
    else
        firstRecord_ = 0;
    ActiveChanged();
}

void TDataLink::setEditing(bool editing)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    EditingChanged();
}

// Brings the active record inside the link's rows, with one more row above it where possible. For
// a ring of 10, activeRecord_ 6 and 3 rows, the range is 4 to 6: a firstRecord_ of 0 becomes 4,
// while 8 becomes 6 and then 5.
void TDataLink::updateRange()
{
    const TDataSet* ds = DataSet();
    if (!ds)
        return;
    const int min = std::max(0, ds->activeRecord_ - bufferCount_ + 1);
    const int max = std::min(std::max(0, ds->bufferCount_ - bufferCount_), ds->activeRecord_);
    firstRecord_ = std::clamp(firstRecord_, min, std::max(min, max));
    if (firstRecord_ != 0 && ds->activeRecord_ - firstRecord_ < bufferCount_ - 1)
        --firstRecord_;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        updateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int count = 0;
        if (dataSource_->State() != dsSetKey) {
            // Keep the active record inside the records this link shows.
            const int active = DataSet()->activeRecord_;
            // A full ring that scrolled moved its records under the link, so the old first row is
            // followed before the fit is tested. With 3 rows, firstRecord_ 2, active record 4 and
            // info -1, first is 1 and last 3; count becomes 1 and firstRecord_ is 2 again.
            const int first = firstRecord_ + (event == deDataSetScroll ? int(info) : 0);
            const int last = first + bufferCount_ - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            firstRecord_ = std::max(0, first + count);
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(const QString& names)
{
    if (names == fieldNames_)
        return;
    fieldNames_ = names;
    ActiveChanged();
}

void TMasterDataLink::updateFields()
{
    fields_.clear();
    if (Active() && DataSet()) {
        try {
            fields_ = DataSet()->GetFieldList(fieldNames_);
        } catch (...) {
            fields_.clear();
            throw;
        }
    }
}

void TMasterDataLink::ActiveChanged()
{
    // The field list is renewed first because the choice below depends on it: an active master
    // without usable fields counts as disabled for the detail.
    updateFields();
    if (!detail_ || !detail_->Active() || detail_->ComponentState().contains(csDestroying))
        return;
    if (Active() && !fields_.isEmpty()) {
        if (OnMasterChange)
            OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode()
{
    if (detail_ && detail_->Active())
        detail_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

// A null field means the whole record. The inherited DataSetChanged and DataSetScrolled end up
// here with null, which is how a move of the master reaches OnMasterChange.
void TMasterDataLink::RecordChanged(TField* field)
{
    if (DataSource()->State() == dsSetKey || !detail_ || !detail_->Active() || fields_.isEmpty())
        return;
    if ((!field || fields_.contains(field)) && OnMasterChange)
        OnMasterChange();
}

} // namespace plat
