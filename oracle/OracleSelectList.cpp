// The select list of a query: describe, the choice of fetch buffers,
// defines (LONG values in growing pieces), and the names and types of its
// columns. The values of the current row are read in OracleFieldValues.cpp.

#include "OracleQuery.h"

#include "OracleLOB.h"
#include "OracleObjects.h"
#include "OracleTimestamp.h"

#include <algorithm>

namespace {

// Buffer bytes for the exact text of a NUMBER: 38 digits, sign, point and
// the exponent forms of the smallest magnitudes.
constexpr int32_t ExactNumberSize = 172;

} // namespace

// ---- describe and define ---------------------------------------------------------------------

void TOracleQuery::clearFields()
{
    // exactNumber_ runs parallel to fields_, one flag per column, so the two are emptied together.
    fields_.clear();
    exactNumber_.clear();
}

// The columns as the statement's parameters describe them, with the type descriptors of
// object columns.
void TOracleQuery::describeColumns8()
{
    ub4 count = 0;
    // OCI leaves an error on the handle given to the failing call. The calls here use two handles,
    // so source follows status and names the one raiseError has to read.
    OCIError* source = errhp2_;
    sword status = OCI_FN(OCIAttrGet)(stmthp_, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, errhp2_);
    // Parameter positions count from 1. The first failure ends the loop through status, whichever
    // call it came from.
    for (ub4 position = 1; status == OCI_SUCCESS && position <= count; ++position) {
        void* param = nullptr;
        status = OCI_FN(OCIParamGet)(stmthp_, OCI_HTYPE_STMT, errhp_, &param, position);
        if (status != OCI_SUCCESS) {
            source = errhp_;
            break;
        }
        auto f = std::make_unique<TFieldData>();
        // What sizes, types and names the column must be read; a failed read
        // is the describe's error, never a column of size or type 0.
        auto get = [&](void* value, ub4* length, ub4 attribute, OCIError* err) {
            // After a failure the remaining reads do nothing, so status and source keep describing
            // the first error and the calls below need no checks of their own.
            if (status != OCI_SUCCESS)
                return;
            status = OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, value, length, attribute, err);
            if (status != OCI_SUCCESS)
                source = err;
        };
        ub2 size = 0, type = 0, charSize = 0;
        get(&size, nullptr, OCI_ATTR_DATA_SIZE, errhp2_);
        // Without a 9.0 client the size in characters is not asked for and stays 0.
        if (ClientLevel90)
            get(&charSize, nullptr, OCI_ATTR_CHAR_SIZE, errhp2_);
        get(&type, nullptr, OCI_ATTR_DATA_TYPE, errhp2_);
        // Clients before the character-set attributes describe in the
        // database character set.
        ub1 form = 1;
        ub2 charSetId = 1;
        // A failure here is no error of the describe, so it bypasses get and leaves status alone.
        // Both values are put back together, because the form may have been read before the number
        // failed.
        if (status == OCI_SUCCESS
            && (OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, &form, nullptr, OCI_ATTR_CHARSET_FORM, errhp2_) != OCI_SUCCESS
                || OCI_FN(OCIAttrGet)(param, OCI_DTYPE_PARAM, &charSetId, nullptr, OCI_ATTR_CHARSET_ID, errhp2_)
                       != OCI_SUCCESS)) {
            form = 1;
            charSetId = 1;
        }
        OraText* name = nullptr;
        ub4 nameLength = 0;
        get(&name, &nameLength, OCI_ATTR_NAME, errhp_);
        sb2 precision = 0;
        sb1 scale = 0;
        ub1 nullable = 1;
        get(&precision, nullptr, OCI_ATTR_PRECISION, errhp2_);
        get(&scale, nullptr, OCI_ATTR_SCALE, errhp2_);
        get(&nullable, nullptr, OCI_ATTR_IS_NULL, errhp2_);
        if (IsObjectOrRefType(type)) {
            // Named types carry their schema and name, objects their type descriptor.
            auto text = [&](ub4 attribute) {
                OraText* t = nullptr;
                ub4 n = 0;
                get(&t, &n, attribute, errhp2_);
                // Type and schema names are cut to 30 characters, and a failed read gives an empty
                // string.
                return status == OCI_SUCCESS && t
                           ? fromClient(QByteArray(reinterpret_cast<const char*>(t), qsizetype(n))).left(30)
                           : QString();
            };
            const QString typeName = text(OCI_ATTR_TYPE_NAME);
            const QString schema = text(OCI_ATTR_SCHEMA_NAME);
            // The combined form, such as SYS.XMLTYPE, is what describeSelectList compares to
            // recognise XML columns.
            f->TypeName = schema + QLatin1Char('.') + typeName;
            f->Environment = session_->Environment();
            f->ServiceContext = session_->ServiceContext();
            f->ErrorHandle = session_->AttributeErrorHandle();
            if (type == SQLT_NTY) {
                // The reference read here comes from the parameter descriptor, which is freed at
                // the end of this pass. It is therefore assigned to a REF allocated for the
                // session's duration, and the type is pinned through that one.
                OCIRef* typeRef = nullptr;
                get(&typeRef, nullptr, OCI_ATTR_REF_TDO, errhp2_);
                OCIEnv* env = session_->Environment();
                OCIRef* own = nullptr;
                // Like get, step records only the first failure and the handle it is on.
                auto step = [&](sword rc) {
                    if (status == OCI_SUCCESS && rc != OCI_SUCCESS) {
                        status = rc;
                        source = errhp2_;
                    }
                };
                if (status == OCI_SUCCESS)
                    step(OCI_FN(OCIObjectNew)(env, errhp2_, session_->ServiceContext(), OCI_TYPECODE_REF, nullptr,
                                              nullptr, OCI_DURATION_SESSION, TRUE, reinterpret_cast<dvoid**>(&own)));
                // Stored before the remaining steps are checked, so that the field holds the REF
                // even when assigning or pinning fails.
                f->ObjectInstance = own;
                if (status == OCI_SUCCESS)
                    step(OCI_FN(OCIRefAssign)(env, errhp2_, typeRef, &own));
                void* tdo = nullptr;
                if (status == OCI_SUCCESS)
                    step(OCI_FN(OCIObjectPin)(env, errhp2_, own, nullptr, OCI_PIN_ANY, OCI_DURATION_SESSION,
                                              OCI_LOCK_NONE, &tdo));
                f->PinnedObject = tdo;
            }
        }
        // The whole name as returned: current servers allow 128 characters.
        if (status == OCI_SUCCESS && name)
            f->Name = fromClient(QByteArray(reinterpret_cast<const char*>(name), qsizetype(nameLength)));
        // The descriptor is freed on success and failure alike, and only after the name has been
        // copied out of the memory it points into. On a failure the field itself goes with its
        // unique_ptr at the break.
        OCI_FN(OCIDescriptorFree)(param, OCI_DTYPE_PARAM);
        if (status != OCI_SUCCESS)
            break;
        f->DescribedSize = size;
        f->DescribedType = int16_t(type);
        f->CharSize = charSize;
        f->Precision = precision;
        // A plain NUMBER is described with precision 0 and scale -127 and becomes 0 and 0 here. A
        // FLOAT has a precision, for example 126, and keeps -127, by which NumberDefineType knows
        // it as floating.
        f->Scale = (scale == -127 && precision == 0) ? 0 : scale;
        f->Nullable = nullable != 0;
        f->CharSetForm = form;
        f->CharSetId = charSetId;
        f->UTF8CharSet = IsUTF8CharSet(charSetId);
        f->UTF16CharSet = IsUTF16CharSet(charSetId);
        // With a UTF-8 client, string columns in other character sets are marked as UTF-8 as well.
        // defineFields sets the character set only for columns with one of the two flags, so the
        // flag and the number must change together.
        if (IsStringType(type) && !f->UTF8CharSet && !f->UTF16CharSet && session_->ClientUTF8()) {
            f->UTF8CharSet = true;
            f->CharSetId = 873;
        }
        fields_.push_back(std::move(f));
    }
    // The type codes are read in a second pass, once each column is described and its type pinned.
    // An exception drops the whole list, just as a failed status does below.
    if (status == OCI_SUCCESS) {
        try {
            for (auto& f : fields_)
                if (f->DescribedType == SQLT_NTY)
                    f->ObjectTypeCode = ObjectTypeCode(session_, static_cast<OCIType*>(f->PinnedObject));
        } catch (...) {
            clearFields();
            parsedText_.clear();
            throw;
        }
    }
    // The columns already read are dropped too, so callers find either the complete select list or
    // none.
    if (status != OCI_SUCCESS) {
        clearFields();
        // Reading the error position goes through the second error handle,
        // which would lose an error that is on it.
        if (source == errhp_)
            setErrorPosition();
        parsedText_.clear();
        raiseError(status, source);
    }
}

// Works in three passes: choose a buffer type and size for each column, allocate the rows, then
// define the buffers to the client. They cannot be merged, because a LONG in the last column still
// lowers the rows per fetch for the first one.
void TOracleQuery::describeSelectList()
{
    // Starts from the wanted number of rows; allocateField sets it to 1 when there is a LONG
    // column. With a read buffer of 25, a query with a LONG gets one row in every column's buffer.
    rowsPerFetch_ = readBuffer_;
    clearFields();
    if (session_->OCI8Mode())
        describeColumns8();
    else
        describeColumns7();
    // Must have its full size before the next loop, since allocateField sets flags in it by column
    // index.
    exactNumber_.assign(fields_.size(), false);
    std::vector<int32_t> sizes(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        allocateField(*fields_[i], int(i)), sizes[i] = fields_[i]->FetchSize;
    for (size_t i = 0; i < fields_.size(); ++i) {
        TFieldData& f = *fields_[i];
        f.AllocateRows(rowsPerFetch_, sizes[i]);
        // The buffer of a timestamp column holds pointers, and the client fetches into the
        // descriptors they point to. Each row needs its own, or the rows of one fetch would
        // overwrite each other.
        if (IsTimestampType(f.FetchType)) {
            for (int row = 0; row < rowsPerFetch_; ++row) {
                void* descriptor = nullptr;
                // Allocation calls take the environment and no error handle, so their errors are
                // read from the environment.
                if (OCI_FN(OCIDescriptorAlloc)(session_->Environment(), &descriptor,
                                               TimestampDescriptorType(f.FetchType), 0, nullptr)
                    != OCI_SUCCESS)
                    RaiseEnvironmentError(session_->Environment(), session_, this,
                                          QStringLiteral("Cannot allocate a timestamp for field ") + f.Name);
                f.SetRowPointer(row, descriptor);
            }
        }
        // Each row of a sub-query column returns a cursor of its own, hence a statement handle per
        // row.
        if (f.FetchType == SQLT_RSET) {
            for (int row = 0; row < rowsPerFetch_; ++row) {
                void* statement = nullptr;
                if (OCI_FN(OCIHandleAlloc)(session_->Environment(), &statement, OCI_HTYPE_STMT, 0, nullptr)
                    != OCI_SUCCESS)
                    RaiseEnvironmentError(session_->Environment(), session_, this,
                                          QStringLiteral("Cannot allocate a statement for field ") + f.Name);
                f.SetRowPointer(row, statement);
            }
        }
        if (f.FetchType == SQLT_NTY) {
            // One slot per row for the address of the object's null structure, which the client
            // fills in during the fetch. defineFields hands out the address of this array, so it
            // must not be resized afterwards.
            f.NullStructs.assign(size_t(rowsPerFetch_), nullptr);
            if (f.TypeName.compare(QLatin1String("SYS.XMLTYPE"), Qt::CaseInsensitive) == 0)
                f.Object = std::make_shared<TXMLType>(session_);
            else
                f.Object = std::make_shared<TOracleObject>(session_);
            f.Object->setObjectName(f.Name);
        }
        if (f.FetchType == SQLT_REF) {
            f.Reference = std::make_shared<TOracleReference>(session_, f.TypeName);
            f.Reference->setObjectName(f.Name);
        }
        if (IsLOBType(f.FetchType)) {
            // A BFILE needs a file locator; the other LOB types share the ordinary one.
            const ub4 descriptorType = f.FetchType == SQLT_BFILE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB;
            f.Environment = session_->Environment();
            f.ServiceContext = session_->ServiceContext();
            f.ErrorHandle = session_->AttributeErrorHandle();
            for (int row = 0; row < rowsPerFetch_; ++row) {
                void* descriptor = nullptr;
                if (OCI_FN(OCIDescriptorAlloc)(session_->Environment(), &descriptor, descriptorType, 0, nullptr)
                    != OCI_SUCCESS)
                    RaiseEnvironmentError(session_->Environment(), session_, this,
                                          QStringLiteral("Cannot allocate a LOB locator for field ") + f.Name);
                f.SetRowPointer(row, descriptor);
            }
            // The server describes NCLOB columns as CLOB too; only the character set form tells
            // them apart.
            const bool national = f.FetchType == SQLT_CLOB && f.CharSetForm == SQLCS_NCHAR;
            // There is one locator object for the column, while the descriptors allocated above
            // exist once per row.
            f.LOBLocator = std::make_shared<TLOBLocator>(session_, national ? QZ_TYPE_NCLOB : f.FetchType);
            f.LOBLocator->setObjectName(f.Name);
            if (f.FetchType == SQLT_CLOB) {
                f.LOBLocator->SetCharSetForm(national ? 2 : 1);
                if (f.UTF8CharSet || f.UTF16CharSet)
                    f.LOBLocator->SetCharSetId(f.CharSetId);
            }
        }
    }
    defineFields();
    // Set last, so an exception from any step above does not mark the select list as described.
    described_ = true;
}

// Chooses the buffer type and element size of a column. The rows are
// allocated afterwards, once every column has had its say on the rows per
// fetch.
void TOracleQuery::allocateField(TFieldData& f, int column)
{
    // Text is the default: the described size plus a byte for the terminating zero. A VARCHAR2 of
    // 20 bytes gets 21, and FieldSize takes the extra byte off again.
    int type = SQLT_STR;
    int32_t size = f.DescribedSize + 1;
    switch (f.DescribedType) {
    case SQLT_NUM:
    case SQLT_IBFLOAT:
    case SQLT_IBDOUBLE: {
        session_->NumberDefineType(f.Precision, f.Scale, stringFieldsOnly_, type, size);
        // A float that may hold more digits than a double keeps them: its
        // exact text is fetched and the column still reports a float.
        if (type == SQLT_FLT && f.DescribedType == SQLT_NUM && (f.Precision == 0 || f.Precision > 15)) {
            // A NUMBER(10,2) fits the 15 digits a double keeps and stays a float. A NUMBER(20,2),
            // or a NUMBER without a precision, is fetched as text, and this flag makes FieldType
            // report it as a float all the same.
            exactNumber_[size_t(column)] = true;
            type = SQLT_STR;
            size = ExactNumberSize;
        }
        break;
    }
    case SQLT_LNG:
    case SQLT_LBI:
        // OCI 8 receives the value in pieces; OCI 7 fetches its first part and reads on.
        type = f.DescribedType;
        // Size 0 leaves the column without a row buffer of its own in OCI 8 mode;
        // longPieceCallback supplies the memory as the value arrives.
        size = session_->OCI8Mode() ? 0 : 4096;
        // The pieces of a LONG are collected in one list per column, not per row, so a fetch may
        // bring only a single row.
        rowsPerFetch_ = 1;
        break;
    case SQLT_RID:
    case SQLT_RDD:
        // A rowid has 18 characters in its extended text form, so at least 19 bytes are reserved,
        // however small the described size.
        size = std::max<int32_t>(f.DescribedSize + 1, 19);
        break;
    case SQLT_DAT:
        if (stringFieldsOnly_) {
            // The text follows the session's date format, so its length is measured by the session
            // and not taken from the describe.
            size = session_->DateFormatLength() + 1;
        } else {
            type = SQLT_DAT;
            // Oracle's internal DATE format always takes 7 bytes.
            size = 7;
        }
        break;
    case SQLT_BIN:
        // Raw bytes are fetched as hexadecimal text, two digits a byte and the terminating zero: a
        // RAW(16) needs 33.
        size = f.DescribedSize * 2 + 1;
        break;
    case SQLT_OSL:
        // FetchType remains the text type for this column, but defineFields passes SQLT_OSL to the
        // client.
        size = 255;
        break;
    case SQLT_NTY:
    case SQLT_REF:
        // Throws unless the session is connected in OCI 8 mode, so the query fails before anything
        // is defined.
        RequireOCI8(session_, f.DescribedType == SQLT_NTY ? QStringLiteral("A query with objects")
                                                          : QStringLiteral("A query with references"));
        // The client puts a pointer to each row's object or REF into the row.
        type = f.DescribedType;
        size = int32_t(sizeof(void*));
        break;
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILE:
        RequireOCI8(session_, QStringLiteral("A query with LOB's"));
        // A locator per row; the slots are pointer-sized.
        type = f.DescribedType;
        size = int32_t(sizeof(void*));
        break;
    case SQLT_RSET:
        RequireOCI8(session_, QStringLiteral("A query with sub-queries"));
        // A statement handle per row; the slots are pointer-sized.
        type = SQLT_RSET;
        size = int32_t(sizeof(void*));
        break;
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
        RequireNet9(session_, QStringLiteral("A query with timestamps"));
        if (session_->Preferences().TimestampAsString()) {
            // Room for 50 characters, each at the session's largest number of bytes.
            size = session_->GetBytesPerCharacter() * 50;
        } else {
            // A descriptor per row; the slots are pointer-sized.
            type = f.DescribedType;
            size = int32_t(sizeof(void*));
        }
        break;
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
        size = session_->GetBytesPerCharacter() * 20;
        break;
    default:
        // In UTF-16 the terminating zero takes two bytes, so a described size of 40 gives 42.
        if (f.UTF16CharSet)
            ++size;
        break;
    }
    f.FetchType = int16_t(type);
    f.FetchSize = size;
}

// Ties each buffer to its column position. The client keeps the addresses and writes to them
// during later fetches, so the buffers, indicators, lengths and return codes must stay where they
// are while the statement is fetched from.
void TOracleQuery::defineFields()
{
    if (!session_->OCI8Mode()) {
        for (size_t i = 0; i < fields_.size(); ++i)
            defineField7(*fields_[i], int(i) + 1);
        return;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        TFieldData& f = *fields_[i];
        OCIDefine* define = nullptr;
        if (IsObjectOrRefType(f.FetchType)) {
            // The client allocates the fetched instances in its object cache and hands
            // out their addresses (and, for objects, their null structures) per row.
            const bool object = f.FetchType == SQLT_NTY;
            // Objects and REFs take two calls: this one creates the define without a buffer, and
            // OCIDefineObject then adds the array for the addresses. An object reports nulls
            // through its null structure and gets no indicators; a REF has only the indicators.
            sword status = OCI_FN(OCIDefineByPos)(stmthp_, &define, errhp_, ub4(i + 1), nullptr, 0, ub2(f.FetchType),
                                                  object ? nullptr : f.Indicators.data(), nullptr,
                                                  f.ReturnCodes.data(), OCI_DEFAULT);
            if (status == OCI_SUCCESS)
                status = OCI_FN(OCIDefineObject)(define, errhp_,
                                                 object ? static_cast<OCIType*>(f.PinnedObject) : nullptr,
                                                 reinterpret_cast<dvoid**>(f.Buffer.get()), nullptr,
                                                 object ? f.NullStructs.data() : nullptr, nullptr);
            if (status != OCI_SUCCESS)
                raiseError(status);
            continue;
        }
        // A LONG is defined without a buffer, with the largest possible length and dynamic
        // fetching. The client then asks longPieceCallback for memory, registered below.
        const bool isLong = IsLongType(f.FetchType);
        const ub2 type = f.DescribedType == SQLT_OSL ? SQLT_OSL : ub2(f.FetchType);
        sword status = OCI_FN(OCIDefineByPos)(stmthp_, &define, errhp_, ub4(i + 1), isLong ? nullptr : f.Buffer.get(),
                                              isLong ? sb4(2147483647) : sb4(f.FetchSize), type,
                                              f.Indicators.data(), f.Lengths.data(), f.ReturnCodes.data(),
                                              isLong ? OCI_DYNAMIC_FETCH : OCI_DEFAULT);
        // Marked text and LONG columns are told which character set to deliver; others keep the
        // client's own. The form is set before the number, the order OCI expects.
        if (status == OCI_SUCCESS && (f.UTF8CharSet || f.UTF16CharSet)
            && (f.FetchType == SQLT_STR || f.FetchType == SQLT_LNG)) {
            ub1 form = f.CharSetForm;
            ub2 id = f.CharSetId;
            OCI_FN(OCIAttrSet)(define, OCI_HTYPE_DEFINE, &form, 0, OCI_ATTR_CHARSET_FORM, errhp_);
            OCI_FN(OCIAttrSet)(define, OCI_HTYPE_DEFINE, &id, 0, OCI_ATTR_CHARSET_ID, errhp_);
        }
        // The field itself is the callback's context. It lives on the heap behind a unique_ptr, so
        // its address survives any move of the fields_ vector, but it must outlive the define.
        if (status == OCI_SUCCESS && isLong)
            status = OCI_FN(OCIDefineDynamic)(define, errhp_, &f, &TOracleQuery::longPieceCallback);
        if (status != OCI_SUCCESS)
            raiseError(status);
    }
}

// Called by the client whenever it needs room for more of a LONG value. Each call appends a new
// piece to the field and returns its addresses, so the value ends up as the pieces in order.
sb4 TOracleQuery::longPieceCallback(dvoid* context, OCIDefine*, ub4 iteration, dvoid** buffer, ub4** length,
                                    ub1*, dvoid** indicator, ub2** returnCode)
{
    auto* f = static_cast<TFieldData*>(context);
    // Pieces grow from 4 KB to 32 KB, so long values need few calls.
    const int32_t size = f->Pieces.empty() ? 4096 : std::min(f->Pieces.back()->AllocatedSize * 2, 32768);
    // The sizes run 4096, 8192, 16384 and then 32768 each time. A value of 100000 bytes that fills
    // its pieces takes six of them: the first four hold 61440 bytes, the fifth brings 94208 and
    // the sixth takes the rest.
    auto piece = std::make_unique<TLongPiece>(size);
    // Goes in as the room available, and the client writes the number of bytes it delivered to the
    // same place. The piece must therefore stay at its address until the fetch ends, which the
    // unique_ptr ensures when the list grows.
    piece->UsedLength = size;
    *buffer = piece->Data;
    static_assert(sizeof(piece->UsedLength) == sizeof(ub4));
    *length = reinterpret_cast<ub4*>(&piece->UsedLength);
    // Keeps the row inside the arrays, which must have at least one element.
    const size_t row = std::min<size_t>(iteration, f->Indicators.size() - 1);
    *indicator = &f->Indicators[row];
    *returnCode = &f->ReturnCodes[row];
    f->Pieces.push_back(std::move(piece));
    return OCI_CONTINUE;
}

// Releases what the last fetch left in the columns while keeping the defines. Emptying the pieces
// matters most: the callback only appends, so a new LONG value would otherwise continue the
// previous one.
void TOracleQuery::resetBuffers()
{
    for (auto& f : fields_) {
        if (IsLongType(f->FetchType))
            f->ClearPieces();
        f->FreeRowObjects();
    }
}

// ---- lookups ---------------------------------------------------------------------------------

int TOracleQuery::checkIndex(int index) const
{
    // Returns the index it was given, so that the accessors below can check and subscript in one
    // expression.
    if (index < 0 || index >= int(fields_.size()))
        throw Exception(QStringLiteral("Field %1 does not exist").arg(index));
    return index;
}

// Compares without regard to case and returns the first match, so of two columns with the same
// name only the left one is found by name. The result is -1 when there is none; indexOf throws
// instead.
int TOracleQuery::FieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (QString::localeAwareCompare(fields_[i]->Name.toUpper(), name.toUpper()) == 0)
            return int(i);
    return -1;
}

int TOracleQuery::WideFieldIndex(const QString& name) const
{
    // Without a session, or with a client that does not use UTF-8, the ordinary lookup decides.
    if (!session_ || !session_->ClientUTF8())
        return FieldIndex(name);
    const QString key = UpperCaseWide(name);
    for (size_t i = 0; i < fields_.size(); ++i)
        if (UpperCaseWide(fields_[i]->Name) == key)
            return int(i);
    return -1;
}

int TOracleQuery::FieldCharSize(int index) const
{
    // The cast keeps a size above 32767 from coming back negative.
    return uint16_t(fields_[size_t(checkIndex(index))]->CharSize);
}

int TOracleQuery::FieldServerType(int index) const
{
    // The type the server described, which can differ from the fetched one: a DATE read as text is
    // still a date here but a string in FieldType.
    return fields_[size_t(checkIndex(index))]->DescribedType;
}

int TOracleQuery::indexOf(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw Exception(QStringLiteral("Field ") + name + QStringLiteral(" does not exist"));
    return i;
}

// Entry for reading values of the current row. The index is checked before Eof, so a wrong index
// is reported as such even after the last row.
const TFieldData& TOracleQuery::rowField(int index) const
{
    checkIndex(index);
    if (eof_)
        throw Exception(QStringLiteral("You cannot access field data beyond Eof"));
    return *fields_[size_t(index)];
}

QString TOracleQuery::FieldName(int index) const { return fields_[size_t(checkIndex(index))]->Name; }

QString TOracleQuery::WideFieldName(int index) const { return FieldName(index); }

int TOracleQuery::FieldType(int index) const
{
    checkIndex(index);
    // Columns fetched as exact text report 4, the float type, since the text is only the way their
    // digits are carried.
    return exactNumber_[size_t(index)] ? 4 : fields_[size_t(index)]->FetchType;
}

QString TOracleQuery::FieldTypeName(int index) const { return fields_[size_t(checkIndex(index))]->TypeName; }

int TOracleQuery::FieldPrecision(int index) const { return fields_[size_t(checkIndex(index))]->Precision; }

int TOracleQuery::FieldScale(int index) const { return fields_[size_t(checkIndex(index))]->Scale; }

int TOracleQuery::FieldSize(int index) const
{
    const TFieldData& f = *fields_[size_t(checkIndex(index))];
    // Only genuine text columns have a size, given without the terminating zero. Numbers fetched
    // as exact text report 0 like other numbers.
    return f.FetchType == SQLT_STR && !exactNumber_[size_t(index)] ? f.FetchSize - 1 : 0;
}

bool TOracleQuery::FieldNullable(int index) const { return fields_[size_t(checkIndex(index))]->Nullable; }

int TOracleQuery::FieldCharsetId(int index) const { return fields_[size_t(checkIndex(index))]->CharSetId; }

int TOracleQuery::FieldCharsetForm(int index) const { return fields_[size_t(checkIndex(index))]->CharSetForm; }

bool TOracleQuery::FieldIsUTF8(int index) const { return fields_[size_t(checkIndex(index))]->UTF8CharSet; }

bool TOracleQuery::FieldIsUTF16(int index) const { return fields_[size_t(checkIndex(index))]->UTF16CharSet; }
