// TOracleTimestamp and the datetime descriptor conversions, on the embedded
// client. They skip, saying why, when the client cannot be loaded or offers
// no datetime descriptors.

#include "OracleTimestamp.h"

#include "DateTime.h"
#include "Exception.h"
#include "OracleCI.h"
#include "OracleErrors.h"
#include "OracleText.h"
#include "OracleTypes.h"
#include "OracleTypesTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using oratest::SessionValues;

TEST(TimestampBasicsTest, DescriptorTypesAndOCIDate)
{
    EXPECT_EQ(TimestampDescriptorType(187), ub4(OCI_DTYPE_TIMESTAMP));
    EXPECT_EQ(TimestampDescriptorType(188), ub4(OCI_DTYPE_TIMESTAMP_TZ));
    EXPECT_EQ(TimestampDescriptorType(232), ub4(OCI_DTYPE_TIMESTAMP_LTZ));
    EXPECT_EQ(TimestampDescriptorType(12), ub4(OCI_DTYPE_TIMESTAMP));

    OCIDate d{};
    d.OCIDateYYYY = 2024;
    d.OCIDateMM = 2;
    d.OCIDateDD = 29;
    d.OCIDateTime.OCITimeHH = 12;
    d.OCIDateTime.OCITimeMI = 30;
    d.OCIDateTime.OCITimeSS = 15;
    EXPECT_DOUBLE_EQ(OCIDateToDateTime(d), EncodeDateTime(2024, 2, 29, 12, 30, 15, 0));
    d.OCIDateYYYY = -10;
    EXPECT_DOUBLE_EQ(OCIDateToDateTime(d), -693594 - EncodeTime(12, 30, 15, 0));
}

TEST(TimestampBasicsTest, NeedsAConnectedSession)
{
    SessionValues s;
    try {
        TOracleTimestamp t(s.session(), 187);
        ADD_FAILURE() << "created without a connected session";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Can only create TOracleTimestamp instance if Session is connected"));
    }
}

class TimestampClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnloadClientLibrary();
        OCIDLLName = QString::fromUtf8(QZ_CLIENT_LIBRARY);
        try {
            InitOCI();
        } catch (const Exception& e) {
            FAIL() << "the embedded client cannot be loaded: " << e.Message.toStdString();
        }
        ASSERT_TRUE(ClientLevel81 && OCIEntry.OCIEnvCreate) << "the embedded client offers no level 8.1";
        OCIEnv* env = nullptr;
        ASSERT_EQ(OCI_FN(OCIEnvCreate)(&env, OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
        void* err = nullptr;
        OCI_FN(OCIHandleAlloc)(env, &err, OCI_HTYPE_ERROR, 0, nullptr);
        prefs_.emplace();
        prefs_->connected = true;
        prefs_->environment = env;
        prefs_->errorHandle = static_cast<OCIError*>(err);
        // The probe calls the client directly: an Oracle error raised for
        // the stand-in session would reach the session unit's error hooks.
        void* probe = nullptr;
        ASSERT_EQ(OCI_FN(OCIDescriptorAlloc)(env, &probe, OCI_DTYPE_TIMESTAMP, 0, nullptr), OCI_SUCCESS)
            << "the embedded client has no timestamp descriptors";
        const sword constructed = OCI_FN(OCIDateTimeConstruct)(env, prefs_->errorHandle, static_cast<OCIDateTime*>(probe),
                                                              2000, 1, 2, 3, 4, 5, 0, nullptr, 0);
        TDateTime read = 0;
        const sword got = constructed == OCI_SUCCESS
                              ? OCIDateTimeToDateTime(session(), prefs_->errorHandle, static_cast<OCIDateTime*>(probe), read)
                              : constructed;
        OCI_FN(OCIDescriptorFree)(probe, OCI_DTYPE_TIMESTAMP);
        ASSERT_EQ(got, OCI_SUCCESS) << "the embedded client does not construct datetime values";
        ASSERT_EQ(read, EncodeDateTime(2000, 1, 2, 3, 4, 5, 0)) << "the embedded client does not keep datetime values";
    }

    void TearDown() override
    {
        if (prefs_) {
            OCI_FN(OCIHandleFree)(prefs_->errorHandle, OCI_HTYPE_ERROR);
            OCI_FN(OCIHandleFree)(prefs_->environment, OCI_HTYPE_ENV);
            prefs_.reset();
        }
        UnloadClientLibrary();
        OCIDLLName.clear();
    }

    TOracleSession* session() { return prefs_->session(); }

    std::optional<SessionValues> prefs_;
};

TEST_F(TimestampClientTest, ValuesRoundTrip)
{
    const std::vector<TDateTime> values = {
        EncodeDate(2000, 1, 1),
        EncodeDateTime(2024, 2, 29, 13, 45, 30, 750),
        EncodeDateTime(1, 1, 1, 0, 0, 0, 1),
        EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        -1.25,
    };
    for (int type : {187, 188, 232}) {
        TOracleTimestamp t(session(), type);
        EXPECT_TRUE(t.IsNull());
        EXPECT_EQ(t.AsDateTime(), 0);
        for (TDateTime v : values) {
            t.SetAsDateTime(v);
            EXPECT_FALSE(t.IsNull());
            EXPECT_NEAR(t.AsDateTime(), v, 0.5 / MSecsPerDay) << type << " " << v;
        }
    }
}

TEST_F(TimestampClientTest, ZeroIsNullUnlessSwitchedOff)
{
    int16_t indicator = 5;
    int changes = 0;
    TOracleTimestamp t(session(), 187);
    t.NullIndicator = &indicator;
    t.AttributeChanged = [&](TOracleTimestamp*) { ++changes; };
    t.SetAsDateTime(2.0);
    EXPECT_EQ(indicator, 0);
    t.SetAsDateTime(0);
    EXPECT_TRUE(t.IsNull());
    EXPECT_EQ(indicator, -1);
    prefs_->zeroDateIsNull = false;
    t.SetAsDateTime(0);
    EXPECT_FALSE(t.IsNull());
    EXPECT_EQ(indicator, 0);
    t.SetNull();
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(changes, 4);
}

TEST_F(TimestampClientTest, WrapsAFetchedDescriptorAndBufferReadsIt)
{
    TOracleTimestamp owner(session(), 188);
    owner.SetAsDateTime(EncodeDateTime(2020, 5, 17, 8, 9, 10, 0));
    {
        TOracleTimestamp wrapper(session(), 187);
        wrapper.AttachDescriptor(owner.Descriptor(), false, false, 188);
        EXPECT_EQ(wrapper.TimestampType(), 188);
        EXPECT_DOUBLE_EQ(wrapper.AsDateTime(), EncodeDateTime(2020, 5, 17, 8, 9, 10, 0));
    } // the wrapper does not free the descriptor it was given
    OCIDateTime* slot = owner.Descriptor();
    const Variant v = BufferToVariant(&slot, 188, 0, session(), sizeof slot);
    EXPECT_EQ(v, Variant::fromDate(EncodeDateTime(2020, 5, 17, 8, 9, 10, 0)));
}

TEST_F(TimestampClientTest, ColumnFreesItsRowDescriptors)
{
    auto field = std::make_unique<TFieldData>();
    field->FetchType = 187;
    field->AllocateRows(3, int32_t(sizeof(void*)));
    for (int row = 0; row < 2; ++row) {
        void* d = nullptr;
        ASSERT_EQ(OCI_FN(OCIDescriptorAlloc)(prefs_->environment, &d, OCI_DTYPE_TIMESTAMP, 0, nullptr), OCI_SUCCESS);
        field->SetRowPointer(row, d);
    }
    field.reset(); // frees rows 0 and 1, skips the empty row 2
}


} // namespace
