#include "browser/cashback/commission_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "tests/common/loopback.h"

namespace kelbo {
namespace {

// A gateway stand-in that answers one item for whatever id it is asked.
class Gateway {
  public:
    Gateway()
        : server_([this](httplib::Server& s) {
              s.Get("/router/rest", [this](const httplib::Request& req, httplib::Response& res) {
                  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
                  lastTimestamp_ = req.get_param_value("timestamp");
                  res.set_content("<r><taobaoke_items><taobaoke_item><num_iid>" +
                                      req.get_param_value("num_iids") +
                                      "</num_iid><price>50.00</price><commission>12.50"
                                      "</commission></taobaoke_item></taobaoke_items></r>",
                                  "text/xml");
              });
          }) {}
    std::string Url(const std::string& item) const {
        return server_.Url("/router/rest?num_iids=" + item + "&timestamp=2012-03-03 09:05:07");
    }
    std::chrono::milliseconds delay_{0};
    std::string lastTimestamp_;

  private:
    test::TestServer server_;
};

// Collects deliveries as the main window's queue would.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<int32_t, std::vector<ItemStore>>> items;

    std::shared_ptr<CommissionMailbox> Mailbox() {
        return std::make_shared<CommissionMailbox>([this](int32_t tab, std::vector<ItemStore> s) {
            std::lock_guard lock(mutex);
            items.emplace_back(tab, std::move(s));
            arrived.notify_all();
        });
    }
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(60),
                                [&] { return items.size() >= count; });
    }
};

TEST(CommissionLookup, WorkerDeliversTheStoresForItsTab) {
    Gateway gateway;
    Inbox inbox;
    TGetCommission::Start(gateway.Url("123"), 7, 0.3f, inbox.Mailbox());
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.items[0].first, 7);
    EXPECT_EQ(inbox.items[0].second, (std::vector<ItemStore>{{"123", "50.00", "3.75", ""}}));
    EXPECT_EQ(gateway.lastTimestamp_, "2012-03-03 09:05:07");  // the blank arrives as signed
}

TEST(CommissionLookup, UnreachableGatewayStillDelivers) {
    Inbox inbox;
    TGetCommission::Start("http://127.0.0.1:1/router/rest?num_iids=1", 3, 0.3f, inbox.Mailbox());
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.items[0].first, 3);
    EXPECT_TRUE(inbox.items[0].second.empty());
}

TEST(CommissionLookup, ClosedMailboxTakesNothingAndNobodyWaits) {
    Gateway gateway;
    gateway.delay_ = std::chrono::milliseconds(300);
    Inbox inbox;
    auto mailbox = inbox.Mailbox();
    for (int i = 0; i < 20; ++i)
        TGetCommission::Start(gateway.Url(std::to_string(i)), i, 0.3f, mailbox);
    mailbox->Close();
    mailbox.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::lock_guard lock(inbox.mutex);
    EXPECT_TRUE(inbox.items.empty());
}

}  // namespace
}  // namespace kelbo
