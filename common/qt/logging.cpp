#include "common/qt/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/log.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/own_file.h"
#endif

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

const char* LevelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            break;
    }
    return "fatal";
}

// The one log file of the process; written from any thread.
struct LogFile {
    std::mutex mutex;
    QString path;
    QFile file;
    QString error;     // why the file could not be opened
    QString setAside;  // where something that was no regular file at its name went
    bool toStandardError = true;
    QtMessageHandler previous = nullptr;

    // Called with the mutex held.
    bool Open() {
#ifdef _WIN32
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                       QFile::ReadOwner | QFile::WriteOwner)) {
            error = file.errorString();
            return false;
        }
        // An older file keeps its mode when opened: narrow it too.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return true;
#else
        // Never through a link (whose target would be written and narrowed)
        // nor into a FIFO (which would hold the start): what stands there
        // instead is set aside and a file of our own made.
        OwnFile own =
            OwnFile::Open(QFile::encodeName(path).toStdString(), O_WRONLY | O_CREAT | O_APPEND);
        if (!own.SetAside().empty()) setAside = QFile::decodeName(own.SetAside().c_str());
        if (!own.IsOpen()) {
            error = QString::fromLocal8Bit(std::strerror(own.Error()));
            return false;
        }
        // An older file keeps its mode when opened: narrow it too.
        ::fchmod(own.Descriptor(), 0600);
        const int fd = own.Release();
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                       QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            error = file.errorString();
            return false;
        }
        return true;
#endif
    }
    // A full file becomes the older half; called with the mutex held.
    void Rotate() {
        file.close();
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
        Open();
    }
};

LogFile& TheLogFile() {
    static LogFile* log = new LogFile;  // outlives every thread that may still log at exit
    return *log;
}

void ToLogFile(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogFile& log = TheLogFile();
    {
        std::lock_guard lock(log.mutex);
        if (log.file.isOpen()) {
            const QByteArray line = QDateTime::currentDateTime()
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "))
                                        .toUtf8() +
                                    LevelName(type) + ' ' +
                                    (context.category ? context.category : "default") + ": " +
                                    message.toUtf8() + '\n';
            if (log.file.size() + line.size() > kMaxLogFileBytes) log.Rotate();
            if (log.file.isOpen()) {
                log.file.write(line);
                log.file.flush();
            }
        }
    }
    if (!log.toStandardError) return;
    if (log.previous != nullptr) {
        log.previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n",
                     qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
}

}  // namespace

QString UserDataFolder() {
    const QString overridden = qEnvironmentVariable("KELBO_DATA_DIR");
    if (!overridden.isEmpty()) return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KelboIE");
}

void WriteLogFile(const QString& path) {
    LogFile& log = TheLogFile();
    {
        std::lock_guard lock(log.mutex);
        if (log.file.isOpen()) return;
        // A folder made here is the user's alone; one found open is narrowed,
        // and said, by whoever prepares the data folder.
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        log.path = path;
        log.toStandardError = qEnvironmentVariable("KELBO_LOG_STDERR") != QStringLiteral("0");
        if (!log.Open()) {
            std::fprintf(stderr, "no log file %s: %s\n",
                         QDir::toNativeSeparators(path).toLocal8Bit().constData(),
                         log.error.toLocal8Bit().constData());
            return;
        }
    }
    log.previous = qInstallMessageHandler(ToLogFile);
    if (!log.setAside.isEmpty()) {
        qWarning().noquote() << "the log file's name held no regular file; it is kept aside as"
                             << QDir::toNativeSeparators(log.setAside);
    }
}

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
