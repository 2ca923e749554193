#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QMutex>
#include <QStringList>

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

}  // namespace
}  // namespace kelbo
