// Shared by the window soak and overflow tests: the main window of
// tests/support (its file dialog and error box answered by the test), the
// wait on the event loop, posting a command, the process's resident memory.
#pragma once

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "solver/model.h"
#include "support/display.h"
#include "support/event_loop.h"
#include "support/resident_memory.h"
#include "support/window.h"

namespace ferlan::soak {

namespace fs = std::filesystem;

using support::Driver;
using support::TWindow;
using support::WaitFor;

// Delivers f from the event queue, as a user's command arrives: inside a
// running calculation it runs between two iterations.
inline void Post(std::function<void()> f) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

using support::ResidentKiB;

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace ferlan::soak
