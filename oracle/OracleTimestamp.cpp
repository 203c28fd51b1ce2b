/*
 * Converts Oracle date records and datetime descriptors to TDateTime, and keeps one timestamp
 * value in a client descriptor. The constructor allocates an error handle and a descriptor; reads
 * then go through OCIDateTimeToDateTime and writes through OCIDateTimeConstruct, with check
 * turning the two failing statuses into exceptions. A setter that succeeds ends in changed, which
 * updates the attached null indicator and then runs the callback. AttachDescriptor replaces the
 * descriptor without that notice.
 */
#include "OracleTimestamp.h"

#include "Exception.h"
#include "OracleCI.h"
#include "OracleErrors.h"
#include "OracleText.h"
#include "OracleValueSession.h"

#include <algorithm>
#include <cmath>

TDateTime OCIDateToDateTime(const OCIDate& date)
{
    return OracleDatePartsToDateTime(date.OCIDateYYYY, date.OCIDateMM, date.OCIDateDD,
                                     date.OCIDateTime.OCITimeHH, date.OCIDateTime.OCITimeMI,
                                     date.OCIDateTime.OCITimeSS);
}

sword OCIDateTimeToDateTime(TOracleSession* session, OCIError* errhp, OCIDateTime* descriptor,
                            TDateTime& value)
{
    // The client's entry points sit in a table and can be absent. That is reported as an invalid
    // handle, which check turns into an exception.
    if (!OCIEntry.OCIDateTimeGetDate || !OCIEntry.OCIDateTimeGetTime)
        return OCI_INVALID_HANDLE;
    OCIEnv* env = SessionEnvironment(session);
    sb2 year = 0;
    ub1 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ub4 fraction = 0;
    sword status = OCI_FN(OCIDateTimeGetDate)(env, errhp, descriptor, &year, &month, &day);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        return status;
    status = OCI_FN(OCIDateTimeGetTime)(env, errhp, descriptor, &hour, &minute, &second, &fraction);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        return status;
    const TDateTime date = OracleDatePartsToDateTime(year, month, day, 0, 0, 0);
    TDateTime time = 0;
    // The client gives nanoseconds: 1,500,000 becomes 2 ms. 999,999,999 would round to 1000, so it
    // is held at 999 and never has to carry into the seconds.
    const int msec = std::min(999, int(std::lround(fraction / 1000000.0)));
    // A time that cannot be encoded costs only the time of day; the date is still returned.
    if (!TryEncodeTime(hour, minute, second, msec, time))
        time = 0;
    // Before day 0 the fraction of a TDateTime still counts as a positive time of day, so it is
    // subtracted: day -2 at 06:00 is -2.25, not -1.75.
    value = date >= 0 ? date + time : date - time;
    return OCI_SUCCESS;
}

ub4 TimestampDescriptorType(int timestampType)
{
    switch (timestampType) {
    case SQLT_TIMESTAMP_TZ: return OCI_DTYPE_TIMESTAMP_TZ;
    case SQLT_TIMESTAMP_LTZ: return OCI_DTYPE_TIMESTAMP_LTZ;
    default: return OCI_DTYPE_TIMESTAMP;
    }
}

// ---- TOracleTimestamp -------------------------------------------------------------------

TOracleTimestamp::TOracleTimestamp(TOracleSession* session, int timestampType)
    : session_(session), type_(timestampType)
{
    if (!SessionConnected(session))
        throw Exception(QStringLiteral("Can only create TOracleTimestamp instance if Session is connected"));
    if (!OCIEntry.OCIHandleAlloc || !OCIEntry.OCIDescriptorAlloc || !OCIEntry.OCIDateTimeConstruct)
        throw Exception(QStringLiteral("TOracleTimestamp: Invalid handle"));
    OCIEnv* env = SessionEnvironment(session);
    void* handle = nullptr;
    if (OCI_FN(OCIHandleAlloc)(env, &handle, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
        throw Exception(QStringLiteral("TOracleTimestamp: Invalid handle"));
    errhp_ = static_cast<OCIError*>(handle);
    void* descriptor = nullptr;
    if (OCI_FN(OCIDescriptorAlloc)(env, &descriptor, TimestampDescriptorType(type_), 0, nullptr) != OCI_SUCCESS) {
        // The destructor does not run for an object whose constructor throws, so the error handle
        // must be freed here.
        OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
        errhp_ = nullptr;
        throw Exception(QStringLiteral("TOracleTimestamp: Invalid handle"));
    }
    descriptor_ = static_cast<OCIDateTime*>(descriptor);
    owned_ = true;
}

TOracleTimestamp::~TOracleTimestamp()
{
    freeDescriptor();
    if (errhp_ && OCIEntry.OCIHandleFree)
        OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
}

void TOracleTimestamp::freeDescriptor()
{
    if (owned_ && descriptor_ && OCIEntry.OCIDescriptorFree)
        OCI_FN(OCIDescriptorFree)(descriptor_, TimestampDescriptorType(type_));
    descriptor_ = nullptr;
    owned_ = false;
}

void TOracleTimestamp::check(sword status) const
{
    // Statuses other than these two, such as OCI_SUCCESS_WITH_INFO, pass without an exception.
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("TOracleTimestamp: Invalid handle"));
    if (status == OCI_ERROR)
        RaiseOracleError(session_, ErrorSourceOf(errhp_), const_cast<TOracleTimestamp*>(this));
}

TDateTime TOracleTimestamp::AsDateTime() const
{
    // The null state is kept beside the descriptor, whose contents SetNull leaves as they were, so
    // it has to be asked first.
    if (isNull_)
        return 0;
    TDateTime value = 0;
    check(OCIDateTimeToDateTime(session_, errhp_, descriptor_, value));
    return value;
}

void TOracleTimestamp::SetAsDateTime(TDateTime value)
{
    if (value == 0 && SessionZeroDateIsNull(session_)) {
        SetNull();
        return;
    }
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    // Milliseconds become nanoseconds, so 250 is passed as 250,000,000. No time zone text is
    // given. If check throws, the null state stays unchanged and nobody is notified.
    check(OCI_FN(OCIDateTimeConstruct)(SessionEnvironment(session_), errhp_, descriptor_, sb2(y), ub1(m),
                                       ub1(d), ub1(h), ub1(n), ub1(s), ub4(z) * 1000000u, nullptr, 0));
    isNull_ = false;
    changed();
}

void TOracleTimestamp::SetNull()
{
    isNull_ = true;
    changed();
}

void TOracleTimestamp::SetNullState(bool isNull)
{
    isNull_ = isNull;
    changed();
}

void TOracleTimestamp::AttachDescriptor(OCIDateTime* descriptor, bool owned, bool isNull, int timestampType)
{
    // This must come before the members are replaced: the free uses the old ownership flag and the
    // old type_ to name the descriptor type.
    freeDescriptor();
    descriptor_ = descriptor;
    owned_ = owned;
    isNull_ = isNull;
    type_ = timestampType;
}

void TOracleTimestamp::changed()
{
    if (NullIndicator)
        *NullIndicator = isNull_ ? -1 : 0;
    if (AttributeChanged)
        AttributeChanged(this);
}
