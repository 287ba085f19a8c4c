// Whether the test program has an X display, and skipping a test without
// one. The Qt test main (qt_main.cpp) makes its application only when there
// is a display, so a window test that runs after FERLAN_REQUIRE_DISPLAY has
// its application. Needs neither Qt nor the solver.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace ferlan::support {

inline bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

#define FERLAN_REQUIRE_DISPLAY()                                               \
    do {                                                                       \
        if (!::ferlan::support::HaveDisplay()) GTEST_SKIP() << "no X display"; \
    } while (0)

}  // namespace ferlan::support
