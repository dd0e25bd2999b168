// Shared main of every test executable: a Qt application on the offscreen
// platform when there is no display, then GoogleTest.
#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef QV_TEST_WIDGETS
#include <QApplication>
using QvTestApp = QApplication;
#else
#include <QGuiApplication>
using QvTestApp = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QvTestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
