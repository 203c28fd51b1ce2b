#pragma once
// TLOBLocator: one CLOB, NCLOB, BLOB or BFILE value of a session, read and
// written on the server as a stream through the client's LOB calls.
//
// The stream is a QIODevice (opened unbuffered for reading and writing) so
// that the rest of the program can copy it like any other device; the
// operations the library itself uses (Read, Write, Seek, SetSize, the
// string accessors) are plain methods on top of the same position.
//
// Ownership: the locator owns its own descriptor and error handle. A query
// points a column's locator at the descriptor of its current row (PointAt);
// that descriptor stays the query's. The session is not owned and must
// outlive the locator.
//
// Threads: no lock of its own; one thread at a time, on its session's
// handles.

#include "OciTypes.h"
#include "ThreadList.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class TOracleSession;

class TLOBLocator : public QIODevice {
public:
    // An empty (uninitialised, null) locator. LOBType SQLT_CLOB, QZ_TYPE_NCLOB,
    // SQLT_BLOB or SQLT_BFILE.
    TLOBLocator(TOracleSession* session, int lobType);
    // A new temporary LOB on the server lasting for the session; cached in
    // the server's buffer cache when cache is true.
    static std::unique_ptr<TLOBLocator> CreateTemporary(TOracleSession* session, int lobType, bool cache);
    ~TLOBLocator() override;
    TLOBLocator(const TLOBLocator&) = delete;
    TLOBLocator& operator=(const TLOBLocator&) = delete;

    // Bytes read into buffer (0 for a null LOB or count <= 0).
    int64_t Read(void* buffer, int64_t count);
    // Writes count bytes at Position; gives count.
    int64_t Write(const void* buffer, int64_t count);
    // Origin 0 from the start, 1 from Position, 2 from the end; no bounds
    // check.
    int64_t Seek(int64_t offset, int origin);
    // Shorter trims the LOB, longer writes one filler byte at newSize - 1.
    void SetSize(int64_t newSize);
    // The length in bytes (characters doubled in Unicode mode); 0 when null.
    int64_t GetLength();
    int64_t Size() { return GetLength(); }
    bool IsNull();
    // Makes the value null with a fresh locator.
    void Clear();
    // Gives a bind variable's locator a fresh, empty descriptor before a
    // statement runs: back to its own locator, at position 0, null.
    void Reallocate();
    void Truncate() { SetSize(Position); }
    bool IsTemporary();
    // Writes are never buffered.
    void FlushBuffer() {}

    QByteArray GetAsString();
    void SetAsString(const QByteArray& value);
    QString AsWideString();
    void SetAsWideString(const QString& value);

    bool IsNCLOB() const { return charSetForm_ == 2; }
    void SetNCLOB(bool value);
    uint8_t CharSetForm() const { return charSetForm_; }
    void SetCharSetForm(uint8_t value) { charSetForm_ = value; }
    uint16_t CharSetId() const { return charSetId_; }
    void SetCharSetId(uint16_t value) { charSetId_ = value; }
    // The character set id is UTF-8 or UTF-16: amounts count UTF-16 units.
    bool IsUnicode() const;

    // BFILE only, with an initialised locator.
    bool FileIsOpen();
    void OpenFile();
    void CloseFile();

    int LOBType() const { return lobType_; }
    TOracleSession* Session() const { return session_; }
    ub4 DescriptorType() const { return descriptorType_; }
    // The locator in use, and the slot a bind passes to the client.
    OCILobLocator* Locator() const { return *locator_; }
    OCILobLocator** LocatorSlot() { return locator_; }
    // Points at a locator slot of a query row with its null indicator, at
    // position 0; nullptr goes back to the own locator.
    void PointAt(OCILobLocator** slot, int16_t* indicator);

    // Stream position in bytes, 0-based.
    int64_t Position = 0;
    // The null indicator of the slot in use, or nullptr.
    int16_t* Indicator = nullptr;

    // QIODevice
    bool isSequential() const override { return false; }
    qint64 size() const override;
    qint64 pos() const override { return Position; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    void check(sword status);
    bool initialised();
    void allocateLocator();
    void freeOwnLocator();
    void markChanged();
    int64_t lobOffset() const;
    // The session, or "TLOBLocator: Invalid handle" once it is gone.
    TOracleSession* session() const;

    // A locator may outlive its session; the session's environment then
    // took the locator's handles with it.
    QPointer<TOracleSession> session_;
    OCILobLocator* own_ = nullptr;
    OCILobLocator** locator_ = &own_;
    OCIError* errhp_ = nullptr;
    ub4 descriptorType_ = OCI_DTYPE_LOB;
    int lobType_ = SQLT_CLOB;
    uint8_t charSetForm_ = 1;
    uint16_t charSetId_ = 0;
    ub4 lastAmount_ = 0; // the client's amount of the last write
};

// Every live locator, from construction to destruction.
extern plat::TThreadList<TLOBLocator*> LOBLocatorList;
