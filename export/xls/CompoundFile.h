#pragma once
// Compound files (the container of .xls workbooks): a tree of storages and
// streams in 512-byte sectors with allocation tables, written and read by
// our own code.
//
// Streams live in memory while the file is open, so that the workbook
// writer can seek back and patch lengths and offsets; the sectors are laid
// out only when the file is committed:
//   - streams of 4096 bytes or more get sectors of their own, smaller ones
//     go into the mini stream (64-byte sectors);
//   - beyond 109 allocation sectors (a file of about 7 MiB) the further
//     allocation sectors are listed in DIFAT sectors;
//   - a file on disk is written beside its target and replaces it only when
//     Commit succeeds, so a failed save leaves the old file as it was.
// Freeing a TCFile that was created on disk without a Commit discards what
// was written.
//
// Every operation belongs to the thread that made the file.

#include "Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
namespace plat {
class SafeFile;
}

// A failure of the container, by a code that selects the message.
class ECFileError : public Exception {
public:
    enum Code : int {
        CreateDocfile = 0,
        CreateStream = 1,
        CreateStorage = 2,
        OpenDocfile = 3,
        OpenStream = 4,
        OpenStorage = 5,
        SetStreamPosition = 6,
        CommitStorage = 7,
    };
    explicit ECFileError(int code);
    // The code's message followed by a detail (the system's reason).
    ECFileError(int code, const QString& detail);
    int code() const { return code_; }

private:
    int code_;
};

class TCFileItem {
public:
    virtual ~TCFileItem() = default;
    const QString& Name() const { return name_; }

protected:
    explicit TCFileItem(QString name) : name_(std::move(name)) {}

private:
    QString name_;
};

// A stream: its bytes and a position. Offsets and sizes are 32-bit, as the
// format's streams are; a write that would pass 2 GiB is cut short.
class TCFileStream : public TCFileItem {
public:
    enum Origin : int { FromBeginning = 0, FromCurrent = 1, FromEnd = 2 };

    // Bytes written; fewer than count when the stream is read-only or full.
    int32_t Write(const void* buffer, int32_t count);
    // Bytes read from the position, at most count.
    int32_t Read(void* buffer, int32_t count);
    // The new position, or -1 (position unchanged) when it would fall
    // before the start or beyond the 32-bit range. A position past the end
    // is kept; the next write fills the gap with zero bytes.
    int32_t Seek(int32_t offset, int origin);
    int32_t Position() const { return position_; }
    int32_t Size() const { return int32_t(data_.size() + piecesSize_); }
    // Moves to the position; ECFileError SetStreamPosition when it cannot.
    int32_t SetPosition(int32_t position);

    // True when every byte was written (little-endian numbers).
    bool WriteWord(uint16_t value);
    bool WriteLongWord(uint32_t value);
    bool WriteBuffer(const void* buffer, int32_t count);
    // Writes the bytes at the position; an empty stream takes them as its
    // content without copying them, as a whole workbook is written at once.
    bool WriteBytes(QByteArray bytes);
    // Takes the pieces, end to end, as the content of an empty stream
    // without joining them: the file is written from where its bytes were
    // made (a large workbook's records). A later read or write joins them.
    bool WritePieces(std::vector<QByteArray> pieces);

    // The whole content.
    const QByteArray& Data() const;
    // The content in the pieces it is held in, without joining them.
    std::vector<QByteArrayView> Pieces() const;

private:
    friend class TCFileStorage;
    friend class CompoundFileReader;
    TCFileStream(QString name, bool writable) : TCFileItem(std::move(name)), writable_(writable) {}
    void join();

    QByteArray data_;
    std::vector<QByteArray> pieces_;
    qsizetype piecesSize_ = 0;
    int32_t position_ = 0;
    bool writable_;
};

// A storage: its children, streams and storages, in the order they were
// made or read.
class TCFileStorage : public TCFileItem {
public:
    // A new, empty stream. ECFileError CreateStream when the storage is
    // read-only or the name is empty, longer than 31 characters, holds one
    // of "/ \ : !" or is already used here (names compare as the format
    // does: without regard to case).
    TCFileStream* CreateStream(const QString& name);
    // A new, empty storage; ECFileError CreateStorage by the same rules.
    TCFileStorage* CreateStorage(const QString& name);

    int Count() const { return int(children_.size()); }
    TCFileItem* Items(int index) const { return children_.at(size_t(index)).get(); }
    // The child of that name (compared without regard to case), or null.
    TCFileItem* Find(const QString& name) const;

private:
    friend class TCFile;
    friend class CompoundFileReader;
    TCFileStorage(QString name, bool writable) : TCFileItem(std::move(name)), writable_(writable) {}
    void checkNewName(const QString& name, int code) const;

    std::vector<std::unique_ptr<TCFileItem>> children_;
    bool writable_;
};

class TCFile {
public:
    enum Mode : int {
        // A new file on disk, replacing an existing one on Commit.
        CreateOnDisk = 0,
        // An existing file, read into memory; read-only.
        OpenFromDisk = 1,
        // A new file held in memory; SaveToStream gives its bytes.
        CreateInMemory = 2,
    };

    // CreateOnDisk: ECFileError CreateDocfile when the file cannot be made
    // there (no such folder, no right to write). OpenFromDisk: ECFileError
    // OpenDocfile when it cannot be read or is not a compound file.
    TCFile(int mode, const QString& fileName);
    // Reads a compound file from the device, from position 0 to its end;
    // read-only. ECFileError CreateDocfile when it cannot be read or is not
    // a compound file.
    explicit TCFile(QIODevice& stream);
    ~TCFile();
    TCFile(const TCFile&) = delete;
    TCFile& operator=(const TCFile&) = delete;

    const QString& FileName() const { return fileName_; }
    // The root storage ("Root Entry").
    TCFileStorage* Root() const { return root_.get(); }

    // Lays the tree out and writes the file (CreateOnDisk), replacing an
    // existing one; ECFileError CommitStorage, with the reason, when the
    // file cannot be written. Nothing to do for the other modes.
    void Commit();
    // Lays the tree out, whatever the mode, onto the device; false when the
    // device took fewer bytes.
    bool SaveToStream(QIODevice& device) const;
    // The laid-out file as bytes.
    QByteArray SaveToBytes() const;

private:
    QString fileName_;
    int mode_;
    std::unique_ptr<TCFileStorage> root_;
    std::unique_ptr<plat::SafeFile> target_;
};
