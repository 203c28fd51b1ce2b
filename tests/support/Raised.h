#pragma once
// What an action raised, as its message, for the tests of errors.

#include "Exception.h"

#include <QString>

#include <exception>
#include <functional>

namespace qztest {

// The message of what the action raised, empty when it raised nothing. Only an E
// counts: any other exception leaves the test, which fails it.
template <class E = std::exception>
QString raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        // The message a user is shown: an exception of ours may have had it changed
        // on its way up.
        if (const auto* ours = dynamic_cast<const Exception*>(&e))
            return ours->Message;
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace qztest
