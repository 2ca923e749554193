/*
 * Offers the crash reports that earlier runs left behind, in a dialog over the window, and sends
 * or drops them as the user chooses. OfferCrashReports collects the pending reports and logs what
 * collecting reported. It then shows TCrashOffer with the exact text that would be sent, and the
 * dialog's finished signal decides what happens. Sending runs on a detached thread that posts over
 * HTTP with bounded time and answer size. The result lines are logged through the core log, which
 * any thread may use.
 */
#include "browser/shell/crash_offer/crash_offer.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "browser/shell/crash_offer/logic/crash_reports.h"
#include "common/crash_report.h"
#include "common/http.h"
#include "common/log.h"
#include "common/qt/logging.h"

namespace kelbo::shell {
namespace {

// A report is small; the answer is a word.
constexpr long kSendConnectMs = 5000;
// The whole exchange is capped at 30 s, so the sending thread ends even when a server stalls.
constexpr long kSendTotalMs = 30000;
// The answer body is limited to 64 KiB.
constexpr uint64_t kMaxAnswerBytes = 64 * 1024;

void Post(const std::string& address, const std::string& text) {
    http::Options options;
    options.connectTimeoutMs = kSendConnectMs;
    options.totalTimeoutMs = kSendTotalMs;
    options.maxBodyBytes = kMaxAnswerBytes;
    http::Post(address, text, "text/plain; charset=utf-8", options);
}

// From any thread: the Qt log is reached through the core's sink.
void LogLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) log::Warning(log::Area::Browser, line);
}

}  // namespace

// KELBO_CRASH_URL comes from the build; when it is empty, OfferCrashReports only logs and keeps
// the reports.
std::string CrashReportAddress() { return KELBO_CRASH_URL; }

TCrashOffer::TCrashOffer(QWidget* parent, const QString& reportText) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_CrashOffer"));
    setWindowTitle(QStringLiteral("KelboIE"));
    auto* title = new QLabel(QStringLiteral("KelboIE 上次意外关闭"), this);
    title->setObjectName(QStringLiteral("L_Title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text = new QLabel(QStringLiteral("把错误报告发送给我们，可以帮助我们找到并改正这个错误。"
                                           "报告只有程序的版本、出错的位置和最近的日志。"),
                            this);
    text->setWordWrap(true);
    M_Report = new QPlainTextEdit(this);
    M_Report->setObjectName(QStringLiteral("M_Report"));
    M_Report->setReadOnly(true);
    M_Report->setPlainText(reportText);
    M_Report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    M_Report->setMinimumSize(560, 260);
    // Hidden until B_View toggles it, so the dialog opens small.
    M_Report->hide();

    B_Send = new QPushButton(QStringLiteral("发送错误报告"), this);
    B_Send->setObjectName(QStringLiteral("B_Send"));
    // The default button, so Enter sends; the other two have autoDefault off, so focusing them
    // does not take Enter away.
    B_Send->setDefault(true);
    B_DontSend = new QPushButton(QStringLiteral("不发送"), this);
    B_DontSend->setObjectName(QStringLiteral("B_DontSend"));
    B_DontSend->setAutoDefault(false);
    B_View = new QPushButton(QStringLiteral("查看报告内容"), this);
    B_View->setObjectName(QStringLiteral("B_View"));
    B_View->setAutoDefault(false);
    connect(B_Send, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_DontSend, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_View, &QPushButton::clicked, this, [this] {
        M_Report->setVisible(!M_Report->isVisible());
        // adjustSize resizes the dialog to fit after the report is shown or hidden.
        adjustSize();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_View);
    buttons->addStretch();
    buttons->addWidget(B_Send);
    buttons->addWidget(B_DontSend);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(M_Report, 1);
    layout->addLayout(buttons);
    B_Send->setFocus();
}

void OfferCrashReports(QWidget* window, const std::string& folder, const std::string& address) {
    PendingReports pending = CollectCrashReports(folder);
    // The lines from collecting are logged even when no report is left to offer.
    LogLines(pending.logLines);
    if (pending.reports.empty()) return;
    // Without an address the reports stay in the folder; nothing is dropped.
    if (address.empty()) {
        qCInfo(lcBrowser).noquote() << pending.reports.size() << "crash reports kept in"
                                    << QString::fromStdString(folder) << "(this build sends none)";
        return;
    }
    qCInfo(lcBrowser).noquote() << "offering" << pending.reports.size() << "crash reports from"
                                << QString::fromStdString(folder);
    auto* offer = new TCrashOffer(window, QString::fromUtf8(ReportsShown(pending)));
    // The dialog frees itself once closed. Window-modal blocks only its parent window, and show()
    // below returns at once, so startup goes on.
    offer->setAttribute(Qt::WA_DeleteOnClose);
    offer->setWindowModality(Qt::WindowModal);
    // pending and address are captured by value because the dialog outlives this call.
    QObject::connect(offer, &QDialog::finished, offer, [pending, address](int result) {
        // Any close other than Send drops the reports, whether by the Don't send button, Escape or
        // the title bar's close.
        if (result != QDialog::Accepted) return LogLines(DropCrashReports(pending));
        // The window goes on meanwhile, and its end does not wait for the network.
        std::thread([pending, address] {
            LogLines(SendCrashReports(
                pending, [&address](const std::string& text) { Post(address, text); }));
        }).detach();
    });
    offer->show();
    // Focus is set again after show, so Enter sends.
    offer->B_Send->setFocus();
}

}  // namespace kelbo::shell
