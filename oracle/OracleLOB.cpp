/*
 * Gives stream access to Oracle large objects through the OCI client, as a QIODevice and as whole
 * values in bytes or UTF-16 text. Client calls go through locator_, which points either at the
 * object's own descriptor or at a slot lent by a query row, and their status goes through check,
 * which turns failures into exceptions. Read and Write start at Position, a byte offset that they
 * advance and that lobOffset converts to the client's counting. The whole-value methods seek to 0,
 * transfer everything, and when writing then cut off what remains of the old value.
 */
#include "OracleLOB.h"

#include "Exception.h"
#include "OracleCI.h"
#include "OracleErrors.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "OracleTypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Holds the locators that finished allocating their handles: the constructor adds an entry only
// after both allocations succeed, and the destructor removes it.
plat::TThreadList<TLOBLocator*> LOBLocatorList;

namespace {

constexpr uint16_t UTF16Id = 1000;

} // namespace

// An NCLOB is handled as a CLOB with character set form 2, so later code tests only for SQLT_CLOB.
// That mapping has to come before the type check and before the descriptor type is chosen.
TLOBLocator::TLOBLocator(TOracleSession* session, int lobType) : session_(session)
{
    RequireOCI8(session, QStringLiteral("A TLOBLocator instance"));
    if (lobType == QZ_TYPE_NCLOB) {
        lobType = SQLT_CLOB;
        charSetForm_ = 2;
    }
    if (!session->Connected())
        throw Exception(NotLoggedOnMessage);
    if (!IsLOBType(lobType))
        throw Exception(QStringLiteral("Type must be otCLOB, otBLOB or otBFile"));
    lobType_ = lobType;
    descriptorType_ = lobType == SQLT_BFILE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB;
    allocateLocator();
    void* h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(session->Environment(), &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS) {
        // The destructor does not run when a constructor throws, so the descriptor allocated just
        // before must be released here.
        freeOwnLocator();
        // The reason is on the environment; the locator being built is no component to name.
        RaiseEnvironmentError(session->Environment(), session, nullptr, QStringLiteral("TLOBLocator: Invalid handle"));
    }
    errhp_ = static_cast<OCIError*>(h);
    LOBLocatorList.Add(this);
    // Unbuffered mode stops QIODevice from reading ahead, which would move Position past what the
    // caller has consumed.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

std::unique_ptr<TLOBLocator> TLOBLocator::CreateTemporary(TOracleSession* session, int lobType, bool cache)
{
    RequireOCI8(session, QStringLiteral("A TLOBLocator instance"));
    if (!ClientLevel81 || !OCIEntry.OCILobCreateTemporary)
        throw Exception(QStringLiteral("A Temporary TLOBLocator requires Net8 8.1 or later"));
    auto lob = std::make_unique<TLOBLocator>(session, lobType);
    // The locator is already owned by the smart pointer, so a failure raised by check destroys it.
    // The temporary LOB lasts for the session unless freeOwnLocator releases it earlier.
    lob->check(OCI_FN(OCILobCreateTemporary)(session->ServiceContext(), lob->errhp_, lob->own_, 0,
                                             lob->charSetForm_,
                                             ub1(lob->lobType_ == SQLT_CLOB ? OCI_TEMP_CLOB : OCI_TEMP_BLOB),
                                             cache ? TRUE : FALSE, OCI_DURATION_SESSION));
    return lob;
}

TLOBLocator::~TLOBLocator()
{
    // Nothing here may throw: errors of the client are ignored.
    try {
        // The file is closed while locator_ still names the locator in use; the next step resets
        // it to the own descriptor.
        if (lobType_ == SQLT_BFILE && FileIsOpen())
            CloseFile();
    } catch (...) {
        // A destructor may not throw; the client closes the file with the session.
    }
    locator_ = &own_;
    Indicator = nullptr;
    // Once the session object is gone, both handles are merely forgotten, and the calls below are
    // skipped.
    if (!session_) {
        own_ = nullptr;
        errhp_ = nullptr;
    }
    // This must come before the error handle is freed, because the calls that release a temporary
    // LOB report through it.
    freeOwnLocator();
    if (errhp_)
        OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
    LOBLocatorList.Remove(this);
}

TOracleSession* TLOBLocator::session() const
{
    if (!session_)
        throw Exception(QStringLiteral("TLOBLocator: Invalid handle"));
    return session_.data();
}

void TLOBLocator::allocateLocator()
{
    void* d = nullptr;
    if (OCI_FN(OCIDescriptorAlloc)(session()->Environment(), &d, descriptorType_, 0, nullptr) != OCI_SUCCESS)
        RaiseEnvironmentError(session()->Environment(), session(), nullptr,
                              QStringLiteral("TLOBLocator: Invalid handle"));
    own_ = static_cast<OCILobLocator*>(d);
}

// A temporary LOB of the own locator goes with it.
void TLOBLocator::freeOwnLocator()
{
    if (!own_)
        return;
    // Releasing a temporary LOB needs a server call, so it is tried only with a live connection
    // and an error handle. Otherwise just the descriptor is freed.
    if (descriptorType_ == OCI_DTYPE_LOB && ClientLevel81 && OCIEntry.OCILobIsTemporary
        && OCIEntry.OCILobFreeTemporary && session_ && session_->Connected() && errhp_) {
        boolean temporary = FALSE;
        if (OCI_FN(OCILobIsTemporary)(session()->Environment(), errhp_, own_, &temporary) == OCI_SUCCESS && temporary)
            OCI_FN(OCILobFreeTemporary)(session()->ServiceContext(), errhp_, own_);
    }
    OCI_FN(OCIDescriptorFree)(own_, descriptorType_);
    own_ = nullptr;
}

// Only an invalid handle and OCI_ERROR raise an exception. Other results, such as success with
// information, pass as success.
void TLOBLocator::check(sword status)
{
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("TLOBLocator: Invalid handle"));
    if (status == OCI_ERROR)
        RaiseOracleError(session_, ErrorSourceOf(errhp_), this);
}

bool TLOBLocator::initialised()
{
    if (!*locator_)
        return false;
    boolean init = FALSE;
    check(OCI_FN(OCILobLocatorIsInit)(session()->Environment(), errhp_, *locator_, &init));
    return init != FALSE;
}

// A non-zero indicator settles the answer without a client call. Without one, a locator that was
// never initialised counts as null.
bool TLOBLocator::IsNull()
{
    if (Indicator && *Indicator != 0)
        return true;
    return !initialised();
}

bool TLOBLocator::IsUnicode() const { return IsUTF16CharSet(charSetId_) || IsUTF8CharSet(charSetId_); }

// The client counts CLOB offsets in characters: in Unicode mode a character
// is two bytes of the stream. Everything else is addressed byte for byte.
int64_t TLOBLocator::lobOffset() const
{
    // Client offsets start at 1. Position 10 becomes 6 in a Unicode CLOB and 11 in anything else.
    if (lobType_ == SQLT_CLOB && IsUnicode())
        return Position / 2 + 1;
    return Position + 1;
}

// Returns the number of bytes delivered and moves Position by the same amount. A null LOB reads as
// empty, and a closed BFILE is opened on first use.
int64_t TLOBLocator::Read(void* buffer, int64_t count)
{
    if (count <= 0 || IsNull())
        return 0;
    if (lobType_ == SQLT_BFILE && !FileIsOpen())
        OpenFile();
    // The client takes 32-bit amounts, so a larger request is cut down and the caller must go by
    // the returned count.
    count = std::min<int64_t>(count, UINT32_MAX);
    ub4 amount = ub4(count);
    ub2 charSetId = charSetId_;
    const bool clob = lobType_ == SQLT_CLOB;
    const bool unicode = clob && IsUnicode();
    if (clob) {
        if (unicode) {
            // The client is asked for two-byte units: 2048 bytes give an amount of 1024. A request
            // for a single byte gives 0 and returns before any client call.
            amount = ub4(count / 2);
            if (IsUTF8CharSet(charSetId))
                charSetId = UTF16Id;
        } else {
            // The buffer is cleared so that the end of the text can be found afterwards by
            // skipping trailing zero bytes.
            std::memset(buffer, 0, size_t(count));
        }
    }
    if (amount == 0)
        return 0;
    check(OCI_FN(OCILobRead)(session()->ServiceContext(), errhp_, *locator_, &amount, ub4(lobOffset()), buffer,
                             ub4(count), nullptr, nullptr, charSetId, charSetForm_));
    int64_t bytes = count;
    if (!clob) {
        bytes = amount;
    } else if (unicode) {
        // What was really read, not what was asked for: near the end fewer
        // characters remain.
        bytes = int64_t(amount) * 2;
    } else if (int64_t(amount) != count) {
        // In a multi-byte character set the returned amount may count characters, not bytes. If 4
        // characters fill 5 bytes of an 8-byte buffer, the amount says 4, but the scan from the
        // end stops at 5.
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes = count;
        while (bytes > 0 && p[bytes - 1] == 0)
            --bytes;
    }
    Position += bytes;
    return bytes;
}

// Position advances by the bytes handed over, while lastAmount_ keeps the amount the client
// reported, which SetAsString needs for its cut.
int64_t TLOBLocator::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    count = std::min<int64_t>(count, UINT32_MAX);
    ub4 amount = ub4(count);
    ub2 charSetId = charSetId_;
    if (lobType_ == SQLT_CLOB && IsUnicode()) {
        amount = ub4(count / 2);
        charSetId = UTF16Id;
    }
    check(OCI_FN(OCILobWrite)(session()->ServiceContext(), errhp_, *locator_, &amount, ub4(lobOffset()),
                              const_cast<void*>(buffer), ub4(count), OCI_ONE_PIECE, nullptr, nullptr, charSetId,
                              charSetForm_));
    lastAmount_ = amount;
    Position += count;
    return count;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end, so offset -10 on
// a length of 100 gives 90. The result is not limited to the value's bounds, and an unknown origin
// leaves Position unchanged.
int64_t TLOBLocator::Seek(int64_t offset, int origin)
{
    switch (origin) {
    case 0: Position = offset; break;
    case 1: Position += offset; break;
    case 2: Position = offset + GetLength(); break;
    default: break;
    }
    return Position;
}

// The result is in bytes, except for a CLOB outside Unicode mode, where it is the client's
// character count. GetAsString allows for that when it sizes its buffer.
int64_t TLOBLocator::GetLength()
{
    if (IsNull())
        return 0;
    ub4 length = 0;
    check(OCI_FN(OCILobGetLength)(session()->ServiceContext(), errhp_, *locator_, &length));
    if (lobType_ == SQLT_CLOB && IsUnicode())
        return int64_t(length) * 2;
    return length;
}

void TLOBLocator::SetSize(int64_t newSize)
{
    const int64_t current = GetLength();
    if (newSize < current) {
        // OCILobTrim counts a CLOB in characters, so a new size of 10 bytes in Unicode mode trims
        // to 5.
        const int64_t length = lobType_ == SQLT_CLOB && IsUnicode() ? newSize / 2 : newSize;
        check(OCI_FN(OCILobTrim)(session()->ServiceContext(), errhp_, *locator_, ub4(std::max<int64_t>(0, length))));
    } else if (newSize > current) {
        // One byte at the end; the server fills the gap.
        Seek(newSize - 1, 0);
        if (lobType_ == SQLT_CLOB && IsUnicode()) {
            const char16_t blank = u' ';
            // A Unicode filler takes two bytes, so it starts one byte earlier than the seek above.
            // For a new size of 100, Position 98 addresses character 50, and the write leaves
            // Position at 100.
            Position = newSize - 2;
            Write(&blank, 2);
        } else {
            const char filler = lobType_ == SQLT_CLOB ? ' ' : '\0';
            Write(&filler, 1);
        }
    }
}

void TLOBLocator::Clear()
{
    // An open file belongs to the current locator, so it is closed before Reallocate drops that
    // locator.
    if (lobType_ == SQLT_BFILE && !IsNull() && FileIsOpen())
        CloseFile();
    Reallocate();
    markChanged();
}

void TLOBLocator::Reallocate()
{
    // The row's indicator is set to null before the link to it is dropped; afterwards it could no
    // longer be reached from here.
    if (Indicator)
        *Indicator = -1;
    // A locator pointed at another slot leaves that slot's descriptor to its owner.
    locator_ = &own_;
    Indicator = nullptr;
    freeOwnLocator();
    allocateLocator();
    Position = 0;
}

void TLOBLocator::markChanged()
{
    if (Indicator)
        *Indicator = initialised() ? 0 : -1;
}

bool TLOBLocator::IsTemporary()
{
    if (!ClientLevel81 || !OCIEntry.OCILobIsTemporary || descriptorType_ != OCI_DTYPE_LOB || !*locator_)
        return false;
    boolean temporary = FALSE;
    check(OCI_FN(OCILobIsTemporary)(session()->Environment(), errhp_, *locator_, &temporary));
    return temporary != FALSE;
}

void TLOBLocator::SetNCLOB(bool value)
{
    if (lobType_ != SQLT_CLOB)
        throw Exception(QStringLiteral("NCLOB property only applicable for CLOB"));
    // The form goes with each later read and write, so it must match the column before data is
    // transferred.
    charSetForm_ = value ? 2 : 1;
}

// ---- whole values ----------------------------------------------------------------------------

QByteArray TLOBLocator::GetAsString()
{
    // The text methods call each other for the other mode, but test the same condition in opposite
    // ways, so the calls cannot go round in circles.
    if (lobType_ == SQLT_CLOB && IsUnicode())
        return WideStringToUTF8(AsWideString());
    int64_t n = GetLength();
    // A UTF-8 client receives up to four bytes per character, whatever the
    // session was told of the database's width: a smaller buffer would cut
    // the text.
    if (lobType_ == SQLT_CLOB)
        n *= std::max<int32_t>(session()->GetBytesPerCharacter(), session()->ClientUTF8() ? 4 : 1);
    Seek(0, 0);
    // The buffer is sized for the worst case and then shrunk to what Read returned. With a UTF-8
    // client, 1000 characters reserve at least 4000 bytes.
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    bytes.resize(qsizetype(Read(bytes.data(), n)));
    if (lobType_ == SQLT_CLOB)
        return AdjustLineBreaks(bytes, session_);
    return bytes;
}

void TLOBLocator::SetAsString(const QByteArray& value)
{
    if (lobType_ == SQLT_CLOB && IsUnicode()) {
        SetAsWideString(UTF8ToWideString(value));
        return;
    }
    Seek(0, 0);
    const QByteArray bytes = lobType_ == SQLT_CLOB ? RemoveCarriageReturns(value, session_) : value;
    // Write returns early for an empty value without touching lastAmount_. Resetting it here makes
    // the cut below empty the CLOB, where a stale amount would keep old text.
    lastAmount_ = 0;
    Write(bytes.constData(), bytes.size());
    if (lobType_ == SQLT_CLOB) {
        // The client counts a CLOB in characters while Position counts the
        // bytes written: cut at the characters the write reported, so that a
        // multi-byte text is not padded or cut in the middle.
        ub4 length = 0;
        if (!IsNull()) {
            check(OCI_FN(OCILobGetLength)(session()->ServiceContext(), errhp_, *locator_, &length));
            // If 5 characters in 7 bytes replace a text of 20 characters, Position is 7 but the
            // trim goes to 5.
            if (length > lastAmount_)
                check(OCI_FN(OCILobTrim)(session()->ServiceContext(), errhp_, *locator_, lastAmount_));
        }
        return;
    }
    Truncate();
}

QString TLOBLocator::AsWideString()
{
    if (!(lobType_ == SQLT_CLOB && IsUnicode()))
        return session()->FromClientText(GetAsString());
    const int64_t n = GetLength();
    Seek(0, 0);
    QString text(qsizetype(n / 2), Qt::Uninitialized);
    int64_t got = Read(text.data(), n);
    // Characters outside the basic plane take two units each: read on until
    // the value ends.
    if (got == n && n > 0) {
        // Each round fetches up to 4096 bytes, continuing from the Position the previous read
        // left, until Read returns nothing.
        std::vector<char16_t> more(2048);
        for (;;) {
            const int64_t m = Read(more.data(), int64_t(more.size() * 2));
            if (m <= 0)
                break;
            // The string grows before the copy, and got is halved because the target counts units.
            // With 10 bytes held and 4 more read, it becomes 7 units and the copy starts at unit
            // 5.
            text.resize(qsizetype((got + m) / 2));
            std::memcpy(static_cast<void*>(text.data() + got / 2), more.data(), size_t(m));
            got += m;
        }
    }
    text.resize(qsizetype(got / 2));
    // The byte order is settled first, so that the line break step sees proper UTF-16 units.
    text = SwapUTF16Bytes(text, charSetId_);
    if (lobType_ == SQLT_CLOB)
        text = AdjustLineBreaksW(text, session_);
    return text;
}

void TLOBLocator::SetAsWideString(const QString& value)
{
    if (!(lobType_ == SQLT_CLOB && IsUnicode())) {
        SetAsString(session()->ToClientText(value));
        return;
    }
    const QString text = RemoveCarriageReturnsW(value, session_);
    Seek(0, 0);
    // The size is passed in bytes, two per unit; Write halves it again for the client.
    Write(text.constData(), int64_t(text.size()) * 2);
    Truncate();
}

// ---- BFILE -----------------------------------------------------------------------------------

bool TLOBLocator::FileIsOpen()
{
    if (lobType_ != SQLT_BFILE || !initialised())
        return false;
    boolean open = FALSE;
    check(OCI_FN(OCILobFileIsOpen)(session()->ServiceContext(), errhp_, *locator_, &open));
    return open != FALSE;
}

void TLOBLocator::OpenFile()
{
    // The state is checked first, so opening an open file does nothing; CloseFile does the same
    // for a closed one.
    if (lobType_ == SQLT_BFILE && initialised() && !FileIsOpen())
        check(OCI_FN(OCILobFileOpen)(session()->ServiceContext(), errhp_, *locator_, OCI_FILE_READONLY));
}

void TLOBLocator::CloseFile()
{
    if (lobType_ == SQLT_BFILE && initialised() && FileIsOpen())
        check(OCI_FN(OCILobFileClose)(session()->ServiceContext(), errhp_, *locator_));
}

// ---- query rows ------------------------------------------------------------------------------

void TLOBLocator::PointAt(OCILobLocator** slot, int16_t* indicator)
{
    // The address of the slot is kept, not the descriptor in it, so a descriptor replaced there is
    // picked up by the next call. The slot and indicator must therefore outlive their use here. A
    // null slot returns to the own locator and ignores the indicator.
    locator_ = slot ? slot : &own_;
    Indicator = slot ? indicator : nullptr;
    Position = 0;
}

// ---- QIODevice -------------------------------------------------------------------------------

qint64 TLOBLocator::size() const { return const_cast<TLOBLocator*>(this)->GetLength(); }

bool TLOBLocator::seek(qint64 position)
{
    // QIODevice keeps a position of its own, so both are set; the client calls use only Position.
    QIODevice::seek(position);
    Position = position;
    return true;
}

qint64 TLOBLocator::readData(char* data, qint64 maxSize)
{
    // QIODevice callers expect -1 and an error string, so exceptions from the client calls are
    // converted here and in writeData.
    try {
        return Read(data, maxSize);
    } catch (const std::exception& e) {
        setErrorString(QString::fromUtf8(e.what()));
        return -1;
    }
}

qint64 TLOBLocator::writeData(const char* data, qint64 maxSize)
{
    try {
        return Write(data, maxSize);
    } catch (const std::exception& e) {
        setErrorString(QString::fromUtf8(e.what()));
        return -1;
    }
}
