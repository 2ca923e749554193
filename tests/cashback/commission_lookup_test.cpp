#include "browser/cashback/commission_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "browser/services/tcommon.h"
#include "tests/common/loopback.h"

namespace kelbo {
namespace {

constexpr auto kWait = std::chrono::seconds(60);  // generous; waits end as soon as they can

// A gateway stand-in: fixed answers by path, and on /router/rest one item for
// whatever id it is asked. Held, it keeps every answer back until released.
class Gateway {
  public:
    explicit Gateway(std::map<std::string, std::string> answers = {}, size_t workers = 8)
        : answers_(std::move(answers)),
          server_(
              [this](httplib::Server& s) {
                  s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
                      Serve(req, res);
                  });
              },
              Server(workers)) {}
    // Held answers each keep one of the server's workers.
    explicit Gateway(size_t workers) : Gateway({}, workers) {}
    ~Gateway() { Release(); }

    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::string ItemUrl(const std::string& item) const {
        return Url("/router/rest?num_iids=" + item + "&timestamp=2012-03-03 09:05:07");
    }
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    int Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    bool WaitForRequests(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return requests_ >= count; });
    }
    std::string LastTimestamp() {
        std::lock_guard lock(mutex_);
        return lastTimestamp_;
    }

  private:
    static std::unique_ptr<httplib::Server> Server(size_t workers) {
        auto server = std::make_unique<httplib::Server>();
        // The server takes ownership of the queue it asks for.
        server->new_task_queue = [workers] {
            return std::make_unique<httplib::ThreadPool>(workers).release();
        };
        return server;
    }

    void Serve(const httplib::Request& req, httplib::Response& res) {
        {
            std::unique_lock lock(mutex_);
            ++requests_;
            lastTimestamp_ = req.get_param_value("timestamp");
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
        }
        auto answer = answers_.find(req.path);
        if (answer != answers_.end()) {
            res.set_content(answer->second, "text/xml");
            return;
        }
        res.set_content("<r><taobaoke_items><taobaoke_item><num_iid>" +
                            req.get_param_value("num_iids") +
                            "</num_iid><price>50.00</price><commission>12.50"
                            "</commission></taobaoke_item></taobaoke_items></r>",
                        "text/xml");
    }

    std::map<std::string, std::string> answers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int requests_ = 0;
    std::string lastTimestamp_;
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
        return arrived.wait_for(lock, kWait, [&] { return items.size() >= count; });
    }
};

bool WaitUntilNoWorkerRuns() {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (TGetCommission::Running() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TTabData Fields(std::string item, std::string price, std::string cashback, std::string title) {
    TTabData r;
    r.ItemId = std::move(item);
    r.Price = std::move(price);
    r.Cashback = std::move(cashback);
    r.ItemTitle = std::move(title);
    return r;
}

// The answers of the platform as the worker meets them over HTTP: what the
// tab's record holds once the delivered stores are in (its item fields start
// empty, as a title change leaves them). A delivery comes in every case.
TEST(CommissionLookup, AnswersEndToEnd) {
    struct Case {
        const char* name;
        std::string body;  // empty: the gateway is unreachable
        TTabData record;
        size_t stores;
    } cases[] = {
        {"no child node", "<taobaoke_items_convert_response>\n</taobaoke_items_convert_response>",
         Fields("0", "0", "0", ""), 1},
        {"count element only",
         "<taobaoke_items_convert_response><total_results>0</total_results>"
         "</taobaoke_items_convert_response>",
         Fields("", "", "", ""), 0},
        {"error answer",
         "<error_response><code>25</code><msg>Invalid signature</msg></error_response>",
         Fields("", "", "", ""), 0},
        {"unreachable gateway", "", Fields("", "", "", ""), 0},
        {"one item",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<taobaoke_items_convert_response>\n"
         "  <taobaoke_items>\n    <taobaoke_item>\n      <num_iid>123</num_iid>\n"
         "      <title>T</title>\n      <price>50.00</price>\n"
         "      <commission>12.50</commission>\n"
         "      <click_url>http://s.click.taobao.com/x</click_url>\n    </taobaoke_item>\n"
         "  </taobaoke_items>\n  <total_results>1</total_results>\n"
         "</taobaoke_items_convert_response>",
         Fields("123", "50.00", "3.75", "T"), 1},
        {"capital C commission is no commission",
         "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><price>9.00</price>"
         "<Commission>3.00</Commission></taobaoke_item></taobaoke_items></r>",
         Fields("1", "9.00", "", ""), 1},
        {"nested element in title abandons the rest, earlier stores stay",
         "<r><taobaoke_items>"
         "<taobaoke_item><num_iid>1</num_iid><price>1.00</price></taobaoke_item>"
         "<taobaoke_item><num_iid>2</num_iid><title>a<b>x</b></title></taobaoke_item>"
         "<taobaoke_item><num_iid>3</num_iid></taobaoke_item>"
         "</taobaoke_items></r>",
         Fields("1", "1.00", "", ""), 1},
        {"two items: the second wins, a missing field keeps the first's value",
         "<r><taobaoke_items>"
         "<taobaoke_item><num_iid>1</num_iid><title>A</title><price>10.00</price>"
         "<commission>5.60</commission></taobaoke_item>"
         "<taobaoke_item><num_iid>2</num_iid><price>20.00</price></taobaoke_item>"
         "</taobaoke_items></r>",
         Fields("2", "20.00", "1.68", "A"), 2},
        {"item without children stores the empty scratch record",
         "<r><taobaoke_items><taobaoke_item/></taobaoke_items></r>", Fields("", "", "", ""), 1},
    };
    std::map<std::string, std::string> answers;
    for (size_t k = 0; k < std::size(cases); ++k)
        answers["/case" + std::to_string(k)] = cases[k].body;
    Gateway gateway(answers);
    test::RawSocket closed(false);  // bound, not listening: connections are refused

    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const int32_t tab = static_cast<int32_t>(10 + k);
        TCommon common("", nullptr);
        TTabData own;
        own.TabId = tab;
        common.SaveTabData(own);
        Inbox inbox;
        const std::string url =
            c.body.empty() ? "http://127.0.0.1:" + std::to_string(closed.Port()) + "/router/rest"
                           : gateway.Url("/case" + std::to_string(k));
        TGetCommission::Start(url, tab, 0.3f, inbox.Mailbox());
        ASSERT_TRUE(inbox.WaitFor(1)) << c.name;
        ASSERT_EQ(inbox.items[0].first, tab) << c.name;
        EXPECT_EQ(inbox.items[0].second.size(), c.stores) << c.name;
        StoreCommission(common, tab, inbox.items[0].second);
        const TTabData record = *common.FindTab(tab);
        EXPECT_EQ(record.ItemId, c.record.ItemId) << c.name;
        EXPECT_EQ(record.Price, c.record.Price) << c.name;
        EXPECT_EQ(record.Cashback, c.record.Cashback) << c.name;
        EXPECT_EQ(record.ItemTitle, c.record.ItemTitle) << c.name;
    }
}

TEST(CommissionLookup, TheBlankOfTheTimestampArrivesAsSigned) {
    Gateway gateway;
    Inbox inbox;
    TGetCommission::Start(gateway.ItemUrl("123"), 7, 0.3f, inbox.Mailbox());
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_EQ(inbox.items[0].second, (std::vector<ItemStore>{{"123", "50.00", "3.75", ""}}));
    EXPECT_EQ(gateway.LastTimestamp(), "2012-03-03 09:05:07");
}

// A fetch whose owner has gone is abandoned while it waits: the gateway never
// answers here, so only the question ends it.
TEST(CommissionLookup, FetchGivesUpWhenToldTo) {
    Gateway gateway;
    gateway.Hold();
    std::atomic<int> asked{0};
    const std::vector<ItemStore> stores =
        TGetCommission::FetchAndParse(gateway.ItemUrl("1"), 0.3f, [&] { return ++asked > 2; });
    EXPECT_TRUE(stores.empty());
    EXPECT_GE(asked.load(), 1);
}

// The window goes while lookups wait on the gateway: its mailbox closes.
// The workers end by themselves, deliver nothing, and nobody waits for them.
TEST(CommissionLookup, OwnerGoesWhileLookupsWait) {
    constexpr int kLookups = 30;
    Gateway gateway(size_t{kLookups} + 2);
    gateway.Hold();
    Inbox inbox;
    {
        auto mailbox = inbox.Mailbox();
        for (int k = 0; k < kLookups; ++k) {
            TGetCommission::Start(gateway.ItemUrl(std::to_string(k)), k, 0.3f, mailbox);
        }
        ASSERT_TRUE(gateway.WaitForRequests(kLookups));
        mailbox->Close();
    }
    // The gateway still holds every answer: only the closed mailbox ends them.
    EXPECT_TRUE(WaitUntilNoWorkerRuns());
    std::lock_guard lock(inbox.mutex);
    EXPECT_TRUE(inbox.items.empty());
}

}  // namespace
}  // namespace kelbo
