#pragma once

#include <QLoggingCategory>

// The programs' log, one category an area, shared by KelboIE and renova. Only
// warnings show by default; QT_LOGGING_RULES (e.g. "kelbo.*.info=true") shows
// the rest.
namespace kelbo {

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)   // "kelbo.browser"
Q_DECLARE_LOGGING_CATEGORY(lcCashback)  // "kelbo.cashback"
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)   // "kelbo.updater"
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // "kelbo.http"

// Routes the core's lines (common/log.h) to these categories; once a process.
void InstallLogSink();

}  // namespace kelbo
