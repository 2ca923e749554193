#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include "common/log.h"
#include "common/qt/logging.h"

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

}  // namespace
}  // namespace kelbo
