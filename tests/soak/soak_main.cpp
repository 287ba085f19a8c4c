// Entry of the window soak and overflow tests: a QApplication on the X
// display when there is one (the field view is a QOpenGLWidget, which Qt's
// offscreen platform cannot host). Listing the tests opens no display;
// without one the window tests skip and the scene tests still run.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    const char* display = std::getenv("DISPLAY");
    if (!::testing::GTEST_FLAG(list_tests) && display && *display) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Ферлан"));
    }
    return RUN_ALL_TESTS();
}
