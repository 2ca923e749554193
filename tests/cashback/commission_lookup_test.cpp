#include "browser/cashback/commission_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "browser/services/keys.h"
#include "browser/services/tab_records.h"
#include "browser/services/tcommon.h"
#include "browser/services/tzipfile.h"
#include "browser/services/value_cipher.h"
#include "common/text.h"
#include "tests/common/loopback.h"
#include "tests/support/sandbox_world.h"

namespace kelbo {
namespace {

constexpr auto kWait = std::chrono::seconds(60);  // generous; waits end as soon as they can

// A gateway stand-in with fixed answers by path. Held, it keeps every answer
// back until released.
class Gateway {
  public:
    explicit Gateway(std::map<std::string, std::string> answers = {})
        : answers_(std::move(answers)), server_([this](httplib::Server& s) {
              s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
                  Serve(req, res);
              });
          }) {}
    ~Gateway() { Release(); }

    std::string Url(const std::string& path) const { return server_.Url(path); }
    // The paths asked for so far, in order.
    std::vector<std::string> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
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
        released_.notify_all();
    }

  private:
    void Serve(const httplib::Request& req, httplib::Response& res) {
        {
            std::unique_lock lock(mutex_);
            asked_.push_back(req.path);
            released_.wait(lock, [this] { return !held_; });
        }
        auto answer = answers_.find(req.path);
        if (answer == answers_.end()) {
            res.status = 404;
            return;
        }
        res.set_content(answer->second, "text/xml");
    }

    std::map<std::string, std::string> answers_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> asked_;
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
    while (TGetCommission::Running() > 0 || TGetCommission::Queued() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// What a tab's record holds in its item fields.
ItemStore ItemFields(const TTabRecords& records, int32_t tab) {
    const TTabData record = *records.FindTab(tab);
    return {record.ItemId, record.Price, record.Cashback, record.ItemTitle};
}

// The answers of the platform as the worker meets them over HTTP: what the
// tab's record holds once the delivered stores are in (its item fields start
// empty, as a title change leaves them). A delivery comes in every case.
TEST(CommissionLookup, AnswersEndToEnd) {
    struct Case {
        const char* name;
        std::string body;  // empty: the gateway is unreachable
        ItemStore record;
        size_t stores;
    } cases[] = {
        {"no child node", "<taobaoke_items_convert_response>\n</taobaoke_items_convert_response>",
         ItemStore{"0", "0", "0", ""}, 1},
        {"count element only",
         "<taobaoke_items_convert_response><total_results>0</total_results>"
         "</taobaoke_items_convert_response>",
         ItemStore{"", "", "", ""}, 0},
        {"error answer",
         "<error_response><code>25</code><msg>Invalid signature</msg></error_response>",
         ItemStore{"", "", "", ""}, 0},
        {"unreachable gateway", "", ItemStore{"", "", "", ""}, 0},
        {"one item",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<taobaoke_items_convert_response>\n"
         "  <taobaoke_items>\n    <taobaoke_item>\n      <num_iid>123</num_iid>\n"
         "      <title>T</title>\n      <price>50.00</price>\n"
         "      <commission>12.50</commission>\n"
         "      <click_url>http://s.click.taobao.com/x</click_url>\n    </taobaoke_item>\n"
         "  </taobaoke_items>\n  <total_results>1</total_results>\n"
         "</taobaoke_items_convert_response>",
         ItemStore{"123", "50.00", "3.75", "T"}, 1},
        {"capital C commission is no commission",
         "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><price>9.00</price>"
         "<Commission>3.00</Commission></taobaoke_item></taobaoke_items></r>",
         ItemStore{"1", "9.00", "", ""}, 1},
        {"nested element in title abandons the rest, earlier stores stay",
         "<r><taobaoke_items>"
         "<taobaoke_item><num_iid>1</num_iid><price>1.00</price></taobaoke_item>"
         "<taobaoke_item><num_iid>2</num_iid><title>a<b>x</b></title></taobaoke_item>"
         "<taobaoke_item><num_iid>3</num_iid></taobaoke_item>"
         "</taobaoke_items></r>",
         ItemStore{"1", "1.00", "", ""}, 1},
        {"two items: the second wins, a missing field keeps the first's value",
         "<r><taobaoke_items>"
         "<taobaoke_item><num_iid>1</num_iid><title>A</title><price>10.00</price>"
         "<commission>5.60</commission></taobaoke_item>"
         "<taobaoke_item><num_iid>2</num_iid><price>20.00</price></taobaoke_item>"
         "</taobaoke_items></r>",
         ItemStore{"2", "20.00", "1.68", "A"}, 2},
        {"item without children stores the empty scratch record",
         "<r><taobaoke_items><taobaoke_item/></taobaoke_items></r>", ItemStore{"", "", "", ""}, 1},
        {"an answer over the size limit is not read at all",
         "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid></taobaoke_item></taobaoke_items>"
         "<x>" +
             std::string(1100 * 1024, ' ') + "</x></r>",
         ItemStore{"", "", "", ""}, 0},
    };
    std::map<std::string, std::string> answers;
    for (size_t k = 0; k < std::size(cases); ++k)
        answers["/case" + std::to_string(k)] = cases[k].body;
    Gateway gateway(answers);
    test::RawSocket closed(false);  // bound, not listening: connections are refused

    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const int32_t tab = static_cast<int32_t>(10 + k);
        TTabRecords records;
        TTabData own;
        own.TabId = tab;
        records.SaveTabData(own);
        Inbox inbox;
        CommissionPool pool(inbox.Mailbox());
        const std::string url =
            c.body.empty() ? "http://127.0.0.1:" + std::to_string(closed.Port()) + "/router/rest"
                           : gateway.Url("/case" + std::to_string(k));
        ASSERT_TRUE(pool.Submit(url, tab, 0.3f));
        ASSERT_TRUE(inbox.WaitFor(1)) << c.name;
        ASSERT_EQ(inbox.items[0].first, tab) << c.name;
        EXPECT_EQ(inbox.items[0].second.size(), c.stores) << c.name;
        StoreCommission(records, tab, inbox.items[0].second);
        EXPECT_EQ(ItemFields(records, tab), c.record) << c.name;
    }
}

template <class Condition>
bool WaitUntil(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Many lookups at once wait for the pool's few workers; every one is answered.
TEST(CommissionPool, RunsAtMostItsWorkersAtOnce) {
    ASSERT_TRUE(WaitUntil([] { return TGetCommission::Threads() == 0; }));
    Gateway gateway(std::map<std::string, std::string>{{"/item", "<r></r>"}});
    gateway.Hold();
    Inbox inbox;
    constexpr int kLookups = 40;
    {
        CommissionPool pool(inbox.Mailbox(), 4);
        for (int k = 0; k < kLookups; ++k) ASSERT_TRUE(pool.Submit(gateway.Url("/item"), k, 0.3f));
        ASSERT_TRUE(WaitUntil([&] { return gateway.Asked().size() == 4; }));
        EXPECT_EQ(TGetCommission::Running(), 4);
        EXPECT_EQ(TGetCommission::Queued(), kLookups - 4);
        EXPECT_EQ(TGetCommission::Threads(), 4);

        gateway.Release();
        ASSERT_TRUE(inbox.WaitFor(kLookups));
        EXPECT_LE(TGetCommission::Threads(), 4);
    }
    std::vector<int32_t> tabs;
    for (const auto& [tab, stores] : inbox.items) {
        tabs.push_back(tab);
        EXPECT_EQ(stores, std::vector<ItemStore>({ItemStore{"0", "0", "0", ""}}));
    }
    std::sort(tabs.begin(), tabs.end());
    for (int k = 0; k < kLookups; ++k) EXPECT_EQ(tabs[k], k);
    // Workers end by themselves once their pool has gone.
    EXPECT_TRUE(WaitUntil([] { return TGetCommission::Threads() == 0; }));
}

// A closed tab's lookups still waiting for a worker are never sent; one
// already on its way is answered as usual.
TEST(CommissionPool, DropsAClosedTabsQueuedLookups) {
    Gateway gateway(std::map<std::string, std::string>{
        {"/tab1", "<r/>"}, {"/tab2", "<r/>"}, {"/tab3", "<r/>"}});
    gateway.Hold();
    Inbox inbox;
    CommissionPool pool(inbox.Mailbox(), 1);
    ASSERT_TRUE(pool.Submit(gateway.Url("/tab1"), 1, 0.3f));
    ASSERT_TRUE(WaitUntil([&] { return gateway.Asked().size() == 1; }));
    for (int32_t tab : {2, 3, 2}) pool.Submit(gateway.Url("/tab" + std::to_string(tab)), tab, 0.3f);
    pool.DropTab(2);
    pool.DropTab(1);  // already sent: too late to drop
    EXPECT_EQ(TGetCommission::Queued(), 1);
    gateway.Release();
    ASSERT_TRUE(inbox.WaitFor(2));
    EXPECT_TRUE(WaitUntilNoWorkerRuns());
    EXPECT_EQ(gateway.Asked(), (std::vector<std::string>{"/tab1", "/tab3"}));
    std::lock_guard lock(inbox.mutex);
    ASSERT_EQ(inbox.items.size(), 2u);
    EXPECT_EQ(inbox.items[0].first, 1);
    EXPECT_EQ(inbox.items[1].first, 3);
}

// A fetch whose owner has gone is abandoned while it waits: the gateway never
// answers here, so only the question ends it.
TEST(CommissionLookup, FetchGivesUpWhenToldTo) {
    Gateway gateway;
    gateway.Hold();
    std::atomic<int> asked{0};
    const std::vector<ItemStore> stores = TGetCommission::FetchAndParse(
        gateway.Url("/router/rest"), 0.3f, [&] { return ++asked > 2; });
    EXPECT_TRUE(stores.empty());
    EXPECT_GE(asked.load(), 1);
}

// The browser's own requests, made by RequestCommission from the sandbox's
// configuration, against the sandbox's gateway. It checks every parameter and
// the sign, made over the nick's raw UTF-8 bytes and the timestamp's blank, so
// an answer with the item shows they arrived as they were signed.
TEST(CommissionLookupOnTheSandbox, RequestsOfTheBrowser) {
    test::SandboxWorld& world = test::SandboxWorld::Instance();
    const std::string tmallItem = "http://detail.tmall.com/item.htm?id=520000000004";
    struct Case {
        const char* name;
        std::string url;
        std::vector<TAppKeyInfo> keys;  // empty: the configuration's own
        ItemStore record;
    } cases[] = {
        {"catalogue item",
         tmallItem,
         {},
         ItemStore{"520000000004", "199.00", "5.97", Utf8ToGbk("无线蓝牙耳机 主动降噪 长续航")}},
        {"item in the other marker form",
         "http://item.taobao.com/item.htm?item_id=520000000005&spm=1",
         {},
         ItemStore{"520000000005", "25.00", "0.6", Utf8ToGbk("儿童益智拼图 100片 木质")}},
        {"unknown item: an answer without item",
         "http://item.taobao.com/item.htm?id=99",
         {},
         ItemStore{"", "", "", ""}},
        {"wrong secret: error answer",
         tmallItem,
         {{ServerEncipherText("21450001"), ServerEncipherText("not the secret")}},
         ItemStore{"", "", "", ""}},
        {"unknown app key: error answer",
         tmallItem,
         {{ServerEncipherText("99999999"), ServerEncipherText("5f1c2e7a9b3d4c6e8f0a1b2c3d4e5f60")}},
         ItemStore{"", "", "", ""}},
        {"key that cannot be deciphered goes out empty",
         tmallItem,
         {{"not a cipher text", "neither"}},
         ItemStore{"", "", "", ""}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TCommon> common = world.MakeCommon();
        ASSERT_EQ(common->AppKeys.size(), 2u) << "the sandbox's configuration";
        const std::string nick = TCommon::ClientDecipher(common->NickName);
        ASSERT_TRUE(std::any_of(nick.begin(), nick.end(), [](char b) { return b & 0x80; }))
            << "a Chinese nick, so its raw bytes are on the wire";
        if (!c.keys.empty()) common->AppKeys = c.keys;
        TTabRecords records;
        TTabData own;
        own.TabId = 3;
        records.SaveTabData(own);
        Inbox inbox;
        CommissionRequests requests(inbox.Mailbox());
        // Several runs: the key is chosen at random each time.
        constexpr size_t kRuns = 4;
        for (size_t run = 0; run < kRuns; ++run) {
            ASSERT_TRUE(requests.Request(*common, records, c.url, 3)) << c.name;
        }
        ASSERT_TRUE(inbox.WaitFor(kRuns)) << c.name;
        for (const auto& [tab, stores] : inbox.items) {
            EXPECT_EQ(tab, 3) << c.name;
            StoreCommission(records, tab, stores);
        }
        EXPECT_EQ(ItemFields(records, 3), c.record) << c.name;
    }
}

// Lookups asked for before the configuration has come are held, then built
// with its keys and share once it is there; a closed tab's held lookup is
// dropped.
TEST(CommissionLookupOnTheSandbox, LookupsBeforeTheConfigurationWaitForIt) {
    // The count below is the process's: an earlier test's lookup may still be ending.
    ASSERT_TRUE(WaitUntilNoWorkerRuns());
    test::SandboxWorld& world = test::SandboxWorld::Instance();
    TZipFile zip((test::SandboxWorld::DataDir() / "settings/st.dat").string());
    TCommon common("", &zip);
    TTabRecords records;
    for (int32_t tab : {4, 5}) {
        TTabData record;
        record.TabId = tab;
        records.SaveTabData(record);
    }
    Inbox inbox;
    CommissionRequests requests(inbox.Mailbox());
    requests.AwaitConfiguration();
    EXPECT_TRUE(
        requests.Request(common, records, "http://detail.tmall.com/item.htm?id=520000000004", 4));
    EXPECT_TRUE(
        requests.Request(common, records, "http://item.taobao.com/item.htm?id=520000000005", 5));
    requests.TabClosed(5);
    EXPECT_EQ(requests.Held(), 1u);
    EXPECT_EQ(TGetCommission::Running() + TGetCommission::Queued(), 0);

    DownloadAppConfig(common);  // as it arrives late
    ASSERT_FALSE(common.AppKeys.empty()) << "the sandbox's configuration";
    requests.ConfigurationSettled(common);
    EXPECT_EQ(requests.Held(), 0u);
    ASSERT_TRUE(inbox.WaitFor(1));
    EXPECT_TRUE(WaitUntilNoWorkerRuns());
    std::lock_guard lock(inbox.mutex);
    ASSERT_EQ(inbox.items.size(), 1u);
    StoreCommission(records, 4, inbox.items[0].second);
    EXPECT_EQ(ItemFields(records, 4), (ItemStore{"520000000004", "199.00", "5.97",
                                                 Utf8ToGbk("无线蓝牙耳机 主动降噪 长续航")}));
    (void)world;
}

// The window goes while lookups wait on the (delayed) gateway: its mailbox
// closes and its shared state is freed at once. The workers end by
// themselves, touch neither, deliver nothing, and nobody waits for them.
TEST(CommissionLookupOnTheSandbox, OwnerGoesWhileLookupsWait) {
    test::SandboxWorld& world = test::SandboxWorld::Instance();
    world.Sandbox().SetGatewayDelay(std::chrono::seconds(60));
    Inbox inbox;
    {
        std::unique_ptr<TCommon> common = world.MakeCommon();
        auto mailbox = inbox.Mailbox();
        CommissionRequests requests(mailbox);
        TTabRecords records;
        for (int k = 0; k < 20; ++k) {
            TTabData record;
            record.TabId = k;
            records.SaveTabData(record);
            const std::string url =
                "http://item.taobao.com/item.htm?id=52000000" + std::to_string(1000 + k);
            EXPECT_TRUE(requests.Request(*common, records, url, k));
        }
        mailbox->Close();
    }
    EXPECT_TRUE(WaitUntilNoWorkerRuns());
    world.Sandbox().SetGatewayDelay(std::chrono::milliseconds(0));
    std::lock_guard lock(inbox.mutex);
    EXPECT_TRUE(inbox.items.empty());
}

}  // namespace
}  // namespace kelbo
