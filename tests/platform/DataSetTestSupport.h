#pragma once
// Fixtures of the data-access layer's tests: a reference data set of
// people (ID integer, NAME string) and a log that collects the data set's
// events and the Internal* operations its derived class sees, in order.

#include "DataSet.h"
#include "DataSource.h"
#include "MemDataSet.h"
#include "TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace dstest {

using namespace plat;

// ID 1..n with NAME "a", "b", ... (then "n11", "n12" ...).
inline void makePeople(TMemDataSet& ds, int rows)
{
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    QList<QList<Variant>> data;
    for (int i = 1; i <= rows; ++i)
        data.append({Variant(i), Variant(i <= 10 ? QString(QChar(u'a' + i - 1)) : QStringLiteral("n%1").arg(i))});
    ds.LoadRows(data);
}

inline int currentId(TDataSet& ds) { return ds.FieldByName(QStringLiteral("ID"))->AsInteger(); }

// Every event of the data set, by name, into log; with the reference data
// set's trace also going there.
inline void watchEvents(TMemDataSet& ds, QStringList& log, bool reads = true)
{
    struct Named {
        const char* name;
        TDataSetNotifyEvent TDataSet::*event;
    };
    static const Named events[] = {
        {"BeforeOpen", &TDataSet::BeforeOpen},       {"AfterOpen", &TDataSet::AfterOpen},
        {"BeforeClose", &TDataSet::BeforeClose},     {"AfterClose", &TDataSet::AfterClose},
        {"BeforeInsert", &TDataSet::BeforeInsert},   {"AfterInsert", &TDataSet::AfterInsert},
        {"BeforeEdit", &TDataSet::BeforeEdit},       {"AfterEdit", &TDataSet::AfterEdit},
        {"BeforePost", &TDataSet::BeforePost},       {"AfterPost", &TDataSet::AfterPost},
        {"BeforeCancel", &TDataSet::BeforeCancel},   {"AfterCancel", &TDataSet::AfterCancel},
        {"BeforeDelete", &TDataSet::BeforeDelete},   {"AfterDelete", &TDataSet::AfterDelete},
        {"BeforeScroll", &TDataSet::BeforeScroll},   {"AfterScroll", &TDataSet::AfterScroll},
        {"BeforeRefresh", &TDataSet::BeforeRefresh}, {"AfterRefresh", &TDataSet::AfterRefresh},
        {"OnNewRecord", &TDataSet::OnNewRecord},
    };
    for (const Named& e : events) {
        const QString name = QString::fromLatin1(e.name);
        ds.*(e.event) = [&log, name](TDataSet*) { log << name; };
    }
    ds.Trace = &log;
    ds.TraceReads = reads;
}

// A link that writes what reaches it.
class RecordingLink : public TDataLink {
public:
    QStringList log;

protected:
    void ActiveChanged() override { log << QStringLiteral("active %1").arg(Active()); }
    void CheckBrowseMode() override { log << QStringLiteral("check"); }
    void DataSetChanged() override { log << QStringLiteral("changed"); }
    void DataSetScrolled(int distance) override { log << QStringLiteral("scrolled %1").arg(distance); }
    void EditingChanged() override { log << QStringLiteral("editing %1").arg(Editing()); }
    void LayoutChanged() override { log << QStringLiteral("layout"); }
    void RecordChanged(TField* field) override
    {
        log << QStringLiteral("record %1").arg(field ? field->FieldName() : QStringLiteral("-"));
    }
    void UpdateData() override { log << QStringLiteral("update"); }
    void FocusControl(TField** field) override
    {
        log << QStringLiteral("focus %1").arg(*field ? (*field)->FieldName() : QStringLiteral("-"));
    }
};

} // namespace dstest
