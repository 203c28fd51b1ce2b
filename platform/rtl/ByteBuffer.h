// A block of bytes on their way to a file, for writers that append every
// value of every row: a QByteArray's checks on each resize and append cost
// more than the copying itself. It only grows; clear() keeps its room.
#pragma once

#include <QByteArray>

#include <cstring>
#include <memory>

namespace plat {

class ByteBuffer {
public:
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    const char* data() const { return data_.get(); }
    const char* constData() const { return data_.get(); }
    char* data() { return data_.get(); }

    void resize(qsizetype n)
    {
        reserve(n);
        size_ = n;
    }
    void reserve(qsizetype n)
    {
        if (n > capacity_)
            grow(n);
    }
    // Room for at least n more bytes after the last; where it starts. The
    // bytes written into it up to end are kept by commit(end).
    char* room(qsizetype n)
    {
        reserve(size_ + n);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = end - data_.get(); }

    void append(const char* bytes, qsizetype n)
    {
        std::memcpy(room(n), bytes, size_t(n));
        size_ += n;
    }
    void append(char c) { *room(1) = c, ++size_; }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

    // No bytes; the room stays for the next ones.
    void clear() { size_ = 0; }
    // No bytes, and the memory given back.
    void release()
    {
        data_.reset();
        size_ = capacity_ = 0;
    }

private:
    void grow(qsizetype least);
    std::unique_ptr<char[]> data_;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

} // namespace plat
