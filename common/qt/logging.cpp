#include "common/qt/logging.h"

#include <QString>
#include <mutex>

#include "common/log.h"

namespace kelbo {

Q_LOGGING_CATEGORY(lcBrowser, "kelbo.browser", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCashback, "kelbo.cashback", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdater, "kelbo.updater", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHttp, "kelbo.http", QtWarningMsg)

namespace {

const QLoggingCategory& CategoryOf(log::Area area) {
    switch (area) {
        case log::Area::Browser:
            return lcBrowser();
        case log::Area::Cashback:
            return lcCashback();
        case log::Area::Updater:
            return lcUpdater();
        case log::Area::Http:
            break;
    }
    return lcHttp();
}

}  // namespace

void InstallLogSink() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Categories and the message handler are thread-safe in Qt.
        log::SetSink([](log::Area area, log::Level level, std::string_view message) {
            const QLoggingCategory& category = CategoryOf(area);
            const bool warning = level == log::Level::Warning;
            // Lines nobody asked for cost no conversion.
            if (!(warning ? category.isWarningEnabled() : category.isInfoEnabled())) return;
            const QString text =
                QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
            if (warning) {
                qCWarning(category).noquote() << text;
            } else {
                qCInfo(category).noquote() << text;
            }
        });
    });
}

}  // namespace kelbo
