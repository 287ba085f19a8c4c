// Entry of the Qt test programs: a QApplication on the X display when there
// is one (the field view is a QOpenGLWidget, which Qt's offscreen platform
// cannot host); without one the window tests skip (FERLAN_REQUIRE_DISPLAY).
// Listing the tests, which discovery does at build time, opens no display.
// A program whose widgets need no window system defines
// FERLAN_TEST_OFFSCREEN and always gets its application, on the offscreen
// platform.
#include <QApplication>

#include <gtest/gtest.h>

#include "support/display.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#ifdef FERLAN_TEST_OFFSCREEN
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    if (!ferlan::support::HaveDisplay()) return RUN_ALL_TESTS();
    qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ферлан"));
    return RUN_ALL_TESTS();
}
