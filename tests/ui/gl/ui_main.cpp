// Entry of the window tests: a QApplication on the X display when there is
// one. Listing the tests (which discovery does at build time) needs no
// display; without one the window tests skip.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    const char* display = std::getenv("DISPLAY");
    if (!::testing::GTEST_FLAG(list_tests) && display && *display) {
        // The field view is a QOpenGLWidget, which the offscreen platform
        // cannot host.
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Ферлан"));
    }
    return RUN_ALL_TESTS();
}
