#pragma once
// What the access library offers the data set library: the link a session
// keeps to each attached data set, the hook where the library reports a
// failure it cannot raise to a caller, and the application's components.
//
// The data set library implements TOracleDataSetLink; the access library
// only keeps the list and walks it, so that it needs nothing of data sets
// and no window: a failure is handed to the message hook, never shown in a
// box from inside the library.

#include <QObjectList>
#include <QString>

#include <functional>

class TOracleDataSetLink {
public:
    virtual ~TOracleDataSetLink() = default;
    virtual QString DataSetName() const = 0;
    virtual bool DataSetActive() const = 0;
    // Active while its session is not connected.
    virtual bool DataSetDetached() const = 0;
    // Stays open when its session logs off.
    virtual bool DataSetDetachable() const = 0;
    virtual void CloseDataSet() = 0;
    // Closes the data set and its main query's cursor and tells its links
    // that a property changed.
    virtual void CloseForReactivation() = 0;
    virtual void OpenDataSet() = 0;
    // Tells its controls that the data changed.
    virtual void DataSetChanged() = 0;
};

// Receives the text of a failure the library went on after (a data set that
// could not be opened again, ...). Without a hook the text goes to the
// program's warning output.
using TDataSetMessageHook = std::function<void(const QString& message)>;
void SetDataSetMessageHook(TDataSetMessageHook hook);
void DataSetMessage(const QString& message);

// The components the application owns, which query by example visits for
// the controls of a data set: by default the application object's children.
// A program whose forms are top-level windows (and so have no owner) names
// them through the source.
using TApplicationComponentSource = std::function<QObjectList()>;
void SetApplicationComponentSource(TApplicationComponentSource source);
int ApplicationComponentCount();
// "List index out of bounds (<index>)" outside 0 .. count - 1.
QObject* ApplicationComponent(int index);
