// Waiting on Qt's event loop in the test programs with windows.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace ferlan::support {

// Runs the event loop (at least once, so that posted commands arrive) until
// the condition holds; gives up after `timeout` so that a broken build fails
// instead of hanging. The default is far beyond what any wait takes on a
// loaded two-core machine under a sanitizer: it bounds a failure, it does
// not time the program.
inline bool WaitFor(const std::function<bool()>& cond,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        QCoreApplication::processEvents();
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return cond();
}

}  // namespace ferlan::support
