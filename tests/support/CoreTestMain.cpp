// GoogleTest entry for the tests of logic: a QCoreApplication is all an event
// loop, a QProcess or a timer needs, and it keeps Qt Gui and Widgets out.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    // A tool this test starts opens its windows offscreen, as under ctest.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
