/*
 * Runs history queries for the address bar's typed text on a worker thread. Ask posts each text
 * into a LatestRequest. Run takes the texts in turn, opens a single SQLite connection the first
 * time it needs one, and installs a progress handler that makes a query give up once its request
 * is no longer the latest. Answers go back to the object's thread through a queued call and are
 * emitted only when they are still the latest. The destructor closes the queue and then joins the
 * thread.
 */
#include "browser/shell/history/address_lookup.h"

#include <QUrl>
#include <exception>
#include <utility>

#include "browser/shell/core/qt_text.h"
#include "browser/shell/toolbar/logic/address_bar.h"
#include "browser/store/sqlite.h"
#include "common/qt/logging.h"

namespace kelbo::shell {

namespace {

// The address is turned into GBK and back again. When the round trip changes it, GBK cannot hold
// some of its characters, so the percent-encoded form is used instead; that still leads to the
// same page.
std::string AddressBarText(const std::string& url) {
    const QString address = QString::fromStdString(url);
    std::string text = ToGbk(address);
    if (FromGbk(text) != address) text = QUrl(address).toString(QUrl::FullyEncoded).toStdString();
    return text;
}

// SQLite asks every so many steps whether to go on.
constexpr int kStepsBetweenChecks = 1000;

}  // namespace

std::vector<std::string> AddressBarTexts(const std::vector<store::HistoryEntry>& entries) {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const store::HistoryEntry& entry : entries) texts.push_back(AddressBarText(entry.url));
    return texts;
}

TAddressLookup::TAddressLookup(std::filesystem::path database, QObject* parent)
    : QObject(parent), database_(std::move(database)) {
    // The thread starts in the constructor body, after database_, requests_ and running_ already
    // exist, because Run uses all three.
    thread_ = std::thread([this] { Run(); });
}

TAddressLookup::~TAddressLookup() {
    // join returns only after Run's loop has ended, and that loop ends only when Take yields
    // nothing, so the queue is closed before the join.
    requests_.Close();
    thread_.join();
}

void TAddressLookup::Ask(const QString& typed) { requests_.Post(typed); }

void TAddressLookup::Run() {
    std::unique_ptr<store::Connection> connection;
    while (auto request = requests_.Take()) {
        const auto [number, typed] = std::move(*request);
        // The progress handler receives only `this`, so this number tells it which request the
        // running query is serving.
        running_ = number;
        AddressAnswer answer;
        try {
            if (!connection) {
                connection = std::make_unique<store::Connection>(database_, SQLITE_OPEN_READWRITE);
                // While another connection holds a lock, SQLite retries for up to 2 seconds before
                // the step fails.
                sqlite3_busy_timeout(connection->Get(), 2000);
                // A newer text makes the query running for an older one give up.
                sqlite3_progress_handler(
                    connection->Get(), kStepsBetweenChecks,
                    [](void* self) -> int {
                        auto* lookup = static_cast<TAddressLookup*>(self);
                        // A nonzero return makes SQLite abandon the statement. When the failure
                        // reaches the catch below, no warning is logged, because the request is no
                        // longer the latest.
                        return lookup->requests_.IsLatest(lookup->running_) ? 0 : 1;
                    },
                    this);
            }
            store::HistoryStore history(*connection);
            answer = LookUp(history, typed);
        } catch (const std::exception& error) {
            if (requests_.IsLatest(number)) {
                qCWarning(lcBrowser) << "history: looking up a typed text failed:" << error.what();
            }
            // A failed lookup sends no answer at all, so the bar keeps whatever it showed before.
            continue;
        }
        QMetaObject::invokeMethod(
            this,
            [this, number, answer = std::move(answer)] {
                // The check is made again on the receiving thread, because a newer Ask may have
                // arrived while this answer was still waiting in the queue.
                if (requests_.IsLatest(number)) emit Answered(answer);
            },
            Qt::QueuedConnection);
    }
}

AddressAnswer TAddressLookup::LookUp(store::HistoryStore& history, const QString& typed) const {
    AddressAnswer answer;
    answer.typed = typed;
    // The trimmed text only decides whether to search and what to match. Completion uses the
    // untrimmed text, so a trailing space still counts there.
    const std::string text = typed.trimmed().toStdString();
    if (!text.empty()) {
        answer.matching = AddressBarTexts(history.Frequent(text, 4 * kOwnHistoryRows));
        answer.completing = AddressBarTexts(history.Complete(typed.toStdString(), kOwnHistoryRows));
    }
    // This covers blank input too: with nothing to match, the most used entries are offered.
    if (answer.matching.empty()) {
        answer.frequent = AddressBarTexts(history.Frequent({}, kOwnHistoryRows));
    }
    return answer;
}

}  // namespace kelbo::shell
