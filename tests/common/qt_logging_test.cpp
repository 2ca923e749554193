#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/log.h"
#include "common/qt/logging.h"
#include "tests/common/temp_dir.h"

namespace kelbo {
namespace {

QMutex seenMutex;
QStringList seen;

// Keeps the lines of our own categories; the web engine's threads may log too.
void Collect(QtMsgType, const QMessageLogContext& context, const QString& message) {
    const QString category = QString::fromLatin1(context.category);
    if (!category.startsWith(QStringLiteral("kelbo."))) return;
    QMutexLocker lock(&seenMutex);
    seen << category + QStringLiteral(": ") + message;
}

TEST(Logging, CoreLinesReachTheirCategoryAndInfoOnlyWhenSwitchedOn) {
    InstallLogSink();
    const QtMessageHandler previous = qInstallMessageHandler(Collect);
    QLoggingCategory::setFilterRules(QString());
    log::Info(log::Area::Cashback, "quiet by default");
    log::Warning(log::Area::Browser, "a tab was not opened");
    QLoggingCategory::setFilterRules(QStringLiteral("kelbo.*.info=true"));
    log::Info(log::Area::Http, "GET http://config.kelbo.com/: HTTP status 200");
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    QMutexLocker lock(&seenMutex);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("kelbo.browser: a tab was not opened"),
                                 QStringLiteral("kelbo.http: GET http://config.kelbo.com/: "
                                                "HTTP status 200")}));
}

// Every line, ours and Qt's, lands in the file, which stays the user's alone
// and never grows past its cap: the older half moves aside.
TEST(Logging, LinesGoToAnOwnerOnlyFileThatIsRotatedWhenFull) {
    test::TempDir dir;
    const QString file = QString::fromStdString((dir.Path() / "logs" / "kelbo.log").string());
    qputenv("KELBO_LOG_STDERR", "0");
    InstallLogSink();
    WriteLogFile(file);
    log::Warning(log::Area::Updater, "the package was refused");
    qWarning("a line of Qt's own");

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("warning kelbo.updater: the package was refused\n")) << text.data();
    EXPECT_TRUE(text.contains("warning default: a line of Qt's own\n")) << text.data();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string filler(1000, 'x');
    for (int i = 0; i < 1500; ++i) log::Warning(log::Area::Browser, filler);
    EXPECT_LE(QFile(file).size(), kMaxLogFileBytes);
    EXPECT_GT(QFile(file + QStringLiteral(".1")).size(), kMaxLogFileBytes / 2);
}

// The program's start as far as its log file, in the process the test below starts.
TEST(Logging, StartsWithTheLogFileNamed) {
    const char* file = std::getenv("KELBO_LOG_TEST_FILE");
    if (file == nullptr) GTEST_SKIP() << "run by the test below";
    qputenv("KELBO_LOG_STDERR", "0");
    InstallLogSink();
    WriteLogFile(QString::fromLocal8Bit(file));
    log::Warning(log::Area::Updater, "a line after the start");
}

// A FIFO or a link at the log's name: the program neither waits on it nor
// writes through it; it is set aside and a file of our own takes its place.
// Each case runs in a fresh process, since a process opens its log file once.
TEST(Logging, AFifoOrALinkAtTheLogsNameIsSetAsideNotWrittenThrough) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to another file");
        test::TempDir dir;
        const std::filesystem::path log = dir.Path() / "renova.log";
        const std::filesystem::path victim = dir.Path() / "victim.txt";
        { std::ofstream(victim) << "someone's file\n"; }
        std::filesystem::permissions(victim, std::filesystem::perms(0644));
        if (fifo) {
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink(victim, log);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A fresh process: this one may have its log file open already.
            setenv("KELBO_LOG_TEST_FILE", log.c_str(), 1);
            execl("/proc/self/exe", "qt_logging_test",
                  "--gtest_filter=Logging.StartsWithTheLogFileNamed", nullptr);
            std::_Exit(127);
        }
        // A child still blocked after a minute counts as blocked.
        int status = -1;
        for (int waited = 0; waited < 600 && waitpid(child, &status, WNOHANG) == 0; ++waited) {
            usleep(100 * 1000);
        }
        if (status == -1) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the program waited on its log file";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::filesystem::path aside = log;
        aside += ".refused-1";
        EXPECT_EQ(std::filesystem::symlink_status(aside).type(),
                  fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        ASSERT_EQ(std::filesystem::symlink_status(log).type(), std::filesystem::file_type::regular);
        QFile written(QString::fromStdString(log.string()));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        EXPECT_TRUE(text.contains("kept aside")) << text.data();
        EXPECT_TRUE(text.contains("a line after the start")) << text.data();
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone's file\n");
        EXPECT_EQ(std::filesystem::status(victim).permissions(), std::filesystem::perms(0644));
    }
}

}  // namespace
}  // namespace kelbo
