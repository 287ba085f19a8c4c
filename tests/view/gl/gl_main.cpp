// Entry of the GL tests: a QApplication on the X display when there is one.
// Listing the tests (which the build does to discover them) needs no
// display; without one the GL tests skip.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    const char* display = std::getenv("DISPLAY");
    if (!::testing::GTEST_FLAG(list_tests) && display && *display) {
        // A QOpenGLWidget needs a real window system; the offscreen platform
        // cannot host one.
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
