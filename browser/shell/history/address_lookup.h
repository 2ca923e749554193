#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "browser/shell/history/logic/latest_request.h"
#include "browser/store/history.h"

namespace kelbo::shell {

// The address bar's rows from the browser's own history for one typed text
// (GBK texts, best first).
struct AddressAnswer {
    QString typed;
    std::vector<std::string> matching;    // the text in the address or title
    std::vector<std::string> frequent;    // the most used, when nothing matches
    std::vector<std::string> completing;  // addresses that begin with the text
};

// The address bar's text for stored entries; an address GBK cannot hold goes
// percent-encoded, so going there still reaches it.
std::vector<std::string> AddressBarTexts(const std::vector<store::HistoryEntry>& entries);

// Looks typed texts up in the history on a thread of its own, with its own
// connection to the database, so that no key waits for a query. Only the
// newest text is looked up: an older query still running is interrupted, and
// an answer overtaken by a newer text is dropped.
class TAddressLookup : public QObject {
    Q_OBJECT
  public:
    TAddressLookup(std::filesystem::path database, QObject* parent);
    ~TAddressLookup() override;

    void Ask(const QString& typed);

  signals:
    // On the thread that made the lookup, for the newest text only.
    void Answered(const kelbo::shell::AddressAnswer& answer);

  private:
    void Run();
    AddressAnswer LookUp(store::HistoryStore& history, const QString& typed) const;

    const std::filesystem::path database_;
    LatestRequest<QString> requests_;
    std::atomic<uint64_t> running_{0};
    std::thread thread_;
};

}  // namespace kelbo::shell
