#include "browser/cashback/commission_lookup.h"

#include <thread>

#include "common/http.h"

namespace kelbo {

bool CommissionMailbox::Deliver(int32_t tabId, std::vector<ItemStore> stores) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    poster_(tabId, std::move(stores));
    return true;
}

void CommissionMailbox::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::vector<ItemStore> TGetCommission::FetchAndParse(const std::string& requestUrl, float shopFan) {
    try {
        http::Options options;
        options.connectTimeoutMs = 5000;
        options.stallTimeoutMs = 15000;
        options.totalTimeoutMs = 30000;  // a dead gateway never keeps a thread for ever
        http::Response response = http::Get(requestUrl, options);
        return ParseCommissionAnswer(response.body, shopFan);
    } catch (const std::exception&) {
        return {};  // unreachable, HTTP error: nothing stored, the window still refreshes
    }
}

void TGetCommission::Start(std::string requestUrl, int32_t tabId, float shopFan,
                           std::shared_ptr<CommissionMailbox> mailbox) {
    std::thread([url = std::move(requestUrl), tabId, shopFan, mailbox = std::move(mailbox)] {
        mailbox->Deliver(tabId, FetchAndParse(url, shopFan));
    }).detach();
}

}  // namespace kelbo
