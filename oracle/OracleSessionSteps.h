#pragma once
// What the session's logon, logoff and clean-up share with its pool: a busy cursor while the
// server works, and clean-up steps whose failures never stop the steps after them.

#include "Screen.h"

#include <memory>

namespace oraclesession {

// Runs fn, swallowing every exception: for the clean-up steps whose
// failures must not stop a logoff or a destruction.
template <class F> void ignoringErrors(F&& fn)
{
    try {
        fn();
    } catch (...) {
        // A clean-up step may not stop the steps after it.
    }
}

// The busy cursor a session shows while it waits for the server.
class SessionCursor {
public:
    explicit SessionCursor(plat::TCursor cursor)
    {
        if (cursor != plat::crDefault)
            busy_ = std::make_unique<plat::BusyCursor>(cursor);
    }

private:
    std::unique_ptr<plat::BusyCursor> busy_;
};

} // namespace oraclesession
