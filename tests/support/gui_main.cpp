// main() of the GUI test programs: an offscreen application with the web
// engine's sandbox off as root, and a data folder of its own per run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("KELBO_MESSAGES_TO_STDERR", "1");
    QApplication app(argc, argv);
    QTemporaryDir data;
    qputenv("KELBO_DATA_DIR", data.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
