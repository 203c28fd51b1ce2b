#pragma once
// Data sources and data links: how data-aware controls (and detail data
// sets) follow a data set.
//
// A TDataSource stands between one data set and any number of links. The
// data set sends its data events to its data sources; a data source passes
// deUpdateState on as its own state change and every other event, while it
// is active, to each link, then fires OnDataChange (field, record, data set
// change, scroll, layout) or OnUpdateData (deUpdateRecord). A disabled data
// source is inactive for its links.
//
// A TDataLink follows the data set's ring of record buffers through its
// BufferCount (how many records it shows; the data set's ring is as large as
// its largest link) and FirstRecord, and reacts through its virtual hooks:
// ActiveChanged, DataSetChanged, DataSetScrolled(distance), RecordChanged
// (field), EditingChanged, LayoutChanged, UpdateData, CheckBrowseMode and
// FocusControl. Ownership: a link is owned by whoever made it (a control);
// the data source only refers to it. Destroying any of data set, data
// source or link detaches it from the others.

#include "DBTypes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace plat {

class TDataLink;
class TDataSet;
class TDataSource;
class TField;

using TDataSourceNotifyEvent = std::function<void(TDataSource* sender)>;
using TDataChangeEvent = std::function<void(TDataSource* sender, TField* field)>;

class TDataSource : public QObject {
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    // Raises "Circular datalinks are not allowed" when the data set takes
    // its master values from this data source.
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Controls may start an edit of the data set when the user types.
    bool AutoEdit = true;
    // The data set's state as the links see it; dsInactive while disabled.
    TDataSetState State() const { return state_; }
    // Starts an edit of a browsing data set when AutoEdit allows.
    void Edit();
    // True when a link of this data source is one of the data set's.
    bool IsLinkedTo(const TDataSet* dataSet) const;

    const QList<TDataLink*>& DataLinks() const { return links_; }

    TDataSourceNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TDataSourceNotifyEvent OnUpdateData;

    // The data set's events (TDataSet::DataEvent calls it).
    void DataEvent(TDataEvent event, intptr_t info);

private:
    friend class TDataLink;
    friend class TDataSet;
    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);
    void updateState();
    void setState(TDataSetState state);
    void notifyLinks(TDataEvent event, intptr_t info);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState state_ = dsInactive;
    QList<TDataLink*> links_;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data source is active (its data set open and it enabled).
    bool Active() const { return active_; }
    // The data set is in an edit mode and the link is not read-only.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // Records the link shows; the data set's ring grows to the largest.
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    // Window position of the first record the link shows.
    int FirstRecord() const { return firstRecord_; }
    // The active record relative to FirstRecord; setting it moves the data
    // set's active record inside the window (to read another shown record).
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    // Records of the window the link shows (at most BufferCount).
    int RecordCount() const;
    // Starts an edit through the data source; true when editing.
    bool Edit();
    // Asks the link to write its pending value (UpdateData).
    void UpdateRecord();

    // Sent by the data source.
    virtual void DataEvent(TDataEvent event, intptr_t info);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    // A control that takes the focus for the field sets *field to nullptr,
    // so that no other control takes it as well.
    virtual void FocusControl(TField** field) { (void)field; }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;
    void updateState();
    void setActive(bool active);
    void setEditing(bool editing);
    void updateRange();

    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
};

// A link that belongs to a detail data set: the master's enumeration of
// detail data sets (TDataSet::GetDetailDataSets) finds it.
class TDetailDataLink : public TDataLink {
public:
    virtual TDataSet* DetailDataSet() const { return nullptr; }
};

// The link a detail data set hangs on its master's data source. It keeps
// the master fields named in FieldNames and calls OnMasterChange when the
// master moves to another record or one of those fields changes, and
// OnMasterDisable when the master closes.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}
    TDataSet* DetailDataSet() const override { return detail_; }
    QString FieldNames() const { return fieldNames_; }
    void SetFieldNames(const QString& names);
    // The master's fields named in FieldNames (while active).
    const QList<TField*>& Fields() const { return fields_; }
    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

private:
    void updateFields();
    TDataSet* detail_;
    QString fieldNames_;
    QList<TField*> fields_;
};

} // namespace plat
