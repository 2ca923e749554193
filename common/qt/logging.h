#pragma once

#include <QLoggingCategory>
#include <QString>
#include <cstdint>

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

// The programs' own folder for the user's data and logs, owner-only:
// KELBO_DATA_DIR when set (tests use temporary folders), otherwise the
// desktop's data folder for KelboIE.
QString UserDataFolder();

// A log file holds at most this much; the older half of a program's log is
// the same name with ".1".
inline constexpr int64_t kMaxLogFileBytes = 1 << 20;

// From now on every message of the process, ours and Qt's, is also appended to
// `file` (made the user's alone), one line each with time, level and category;
// standard error keeps them too unless KELBO_LOG_STDERR=0. A file that cannot
// be opened is said once on standard error, which then goes on alone.
void WriteLogFile(const QString& file);

}  // namespace kelbo
