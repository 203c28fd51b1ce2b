#pragma once
// Oracle's datetime values through the client: the OCIDate record, the
// datetime descriptors of the three TIMESTAMP types, and TOracleTimestamp,
// the value object that queries bind and fetch for them.

#include "DateTime.h"
#include "OciTypes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class TOracleSession;
class TOracleObject;

// Year, month and day as in the record, the time from 0; an impossible date
// gives -693594 as for the 7-byte DATE.
TDateTime OCIDateToDateTime(const OCIDate& date);

// Reads a datetime descriptor through the session's environment. Returns
// the client's status; value is set only on success. Fractional seconds are
// rounded to milliseconds (at most 999).
sword OCIDateTimeToDateTime(TOracleSession* session, OCIError* errhp, OCIDateTime* descriptor,
                            TDateTime& value);

// The descriptor type for a timestamp type code: SQLT_TIMESTAMP_TZ gives
// OCI_DTYPE_TIMESTAMP_TZ, SQLT_TIMESTAMP_LTZ OCI_DTYPE_TIMESTAMP_LTZ,
// anything else OCI_DTYPE_TIMESTAMP.
ub4 TimestampDescriptorType(int timestampType);

// A TIMESTAMP value held in a client descriptor.
//
// Owns its error handle, and the descriptor unless it wraps one it was
// given (AttachDescriptor with owned false). The session is not owned and
// must outlive the object. Errors: client status -2 raises
// "TOracleTimestamp: Invalid handle", -1 the Oracle error with this object as
// component.
class TOracleTimestamp : public QObject {
public:
    // The session must be connected.
    TOracleTimestamp(TOracleSession* session, int timestampType);
    ~TOracleTimestamp() override;
    TOracleTimestamp(const TOracleTimestamp&) = delete;
    TOracleTimestamp& operator=(const TOracleTimestamp&) = delete;

    // 0 while null.
    TDateTime AsDateTime() const;
    // 0 is null when the session's ZeroDateIsNull is on.
    void SetAsDateTime(TDateTime value);
    void SetNull();
    // Takes a null state that the server returned for the descriptor's value
    // (which the server wrote, or left as it was for a null).
    void SetNullState(bool isNull);
    bool IsNull() const { return isNull_; }

    int TimestampType() const { return type_; }
    OCIDateTime* Descriptor() const { return descriptor_; }
    TOracleSession* Session() const { return session_; }

    // Frees an owned descriptor, then takes the one given (a fetched value,
    // wrapped without a copy).
    void AttachDescriptor(OCIDateTime* descriptor, bool owned, bool isNull, int timestampType);

    // When the value is an attribute of an object: the owning object, the
    // attribute, its null indicator (set to -1 or 0 after every change) and
    // the call that tells the object the attribute changed.
    TOracleObject* OwnerObject = nullptr;
    QString AttributeName;
    int16_t* NullIndicator = nullptr;
    std::function<void(TOracleTimestamp*)> AttributeChanged;

private:
    void check(sword status) const;
    void changed();
    void freeDescriptor();

    TOracleSession* session_;
    OCIError* errhp_ = nullptr;
    OCIDateTime* descriptor_ = nullptr;
    int type_;
    bool owned_ = false;
    bool isNull_ = true;
};
