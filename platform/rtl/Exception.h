#pragma once
// Base of every exception the system raises. It carries a message text, as
// the class library's exception did, and is what program-level code catches
// and shows.

#include <QString>

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)), utf8_(Message.toUtf8()) {}
    ~Exception() override = default;

    const char* what() const noexcept override { return utf8_.constData(); }
    QString message() const { return Message; }
    void setMessage(const QString& message)
    {
        Message = message;
        utf8_ = Message.toUtf8();
    }

    QString Message;

private:
    QByteArray utf8_;
};

// A conversion between value kinds that cannot be made ("Could not convert
// variant of type (String) into type (Integer)").
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

// A text that is not a number, date or Boolean where one was required.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An object taken as a class it does not have ("Invalid class typecast").
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};
