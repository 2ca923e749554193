// The open session (kept transactionally, restored after a crash), closed
// tabs, and the downloads list across restarts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/store/store_fixture.h"

using namespace kelbo::store;
using kelbo::test::StoreTest;

namespace {

// historyBytes sets the size of the engine-history blob. It is filled with 0xAB so that a round
// trip can be checked byte for byte. The 1200 comes back as scrollY.
SessionTab Tab(const std::string& url, size_t historyBytes = 16) {
    return {url, "title of " + url, std::vector<uint8_t>(historyBytes, 0xAB), 3, 1200};
}

std::vector<std::string> Urls(const std::vector<SessionTab>& tabs) {
    std::vector<std::string> urls;
    for (const SessionTab& tab : tabs) urls.push_back(tab.url);
    return urls;
}

}  // namespace

TEST_F(StoreTest, TheSessionComesBackAfterAKillButNotAsACrashAfterACleanExit) {
    EXPECT_TRUE(Open().Session().BeginRun());  // first run ever
    // Released so the child process opens the file on its own.
    Close();

    // A browser process that saves its tabs and is killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto db = Database::Open(File());
        db->Session().BeginRun();
        // The reload shows the later three-tab save with current tab 2. Each Save therefore
        // replaces the last and is durable when it returns.
        db->Session().Save({{Tab("http://a.example/"), Tab("http://b.example/")}, 1});
        db->Session().Save(
            {{Tab("http://a.example/"), Tab("http://b.example/"), Tab("http://c.example/")}, 2});
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checks that the child was really killed and did not just exit.
    ASSERT_TRUE(WIFSIGNALED(status));

    Database& db = Open();
    EXPECT_FALSE(db.Session().BeginRun());
    const SavedSession session = db.Session().Load();
    EXPECT_EQ(
        Urls(session.tabs),
        (std::vector<std::string>{"http://a.example/", "http://b.example/", "http://c.example/"}));
    EXPECT_EQ(session.currentTab, 2);
    EXPECT_EQ(session.tabs[1].title, "title of http://b.example/");
    EXPECT_EQ(session.tabs[1].history, std::vector<uint8_t>(16, 0xAB));
    EXPECT_EQ(session.tabs[1].scrollY, 1200);

    // Once a clean exit is marked, the next start is not treated as a crash.
    db.Session().MarkCleanExit();
    EXPECT_TRUE(Open().Session().BeginRun());
}

TEST_F(StoreTest, ASessionIsBoundedAndAnOversizedEngineHistoryIsDropped) {
    SessionStore& session = Open().Session();
    SavedSession many;
    // Three more tabs than kMaxSessionTabs; only the first kMaxSessionTabs are kept.
    for (size_t i = 0; i < kMaxSessionTabs + 3; ++i) many.tabs.push_back(Tab("http://t.example/"));
    many.tabs[0] = Tab("http://big.example/", kMaxTabHistoryBytes + 1);
    many.tabs[1] = Tab("http://x/" + std::string(kMaxUrlBytes, 'a'));
    // A current tab that falls outside the kept tabs loads as -1.
    many.currentTab = static_cast<int64_t>(kMaxSessionTabs) + 1;  // beyond what is kept
    session.Save(many);

    const SavedSession loaded = session.Load();
    ASSERT_EQ(loaded.tabs.size(), kMaxSessionTabs);
    EXPECT_EQ(loaded.tabs[0].url, "http://big.example/");
    EXPECT_TRUE(loaded.tabs[0].history.empty());
    EXPECT_EQ(loaded.tabs[1].url, "");
    EXPECT_EQ(loaded.currentTab, -1);

    // Saving an empty session clears the saved tabs.
    session.Save({});
    EXPECT_TRUE(session.Load().tabs.empty());
}

TEST_F(StoreTest, ClosedTabsComeBackNewestFirstAndOnlyTheLastFew) {
    SessionStore& session = Open().Session();
    // An empty closed list gives an empty result.
    EXPECT_FALSE(session.PopClosed());
    // kMaxClosedTabs + 5 pushes: the five oldest are dropped.
    for (int64_t i = 0; i < kMaxClosedTabs + 5; ++i) {
        session.PushClosed(Tab("http://closed.example/" + std::to_string(i)));
    }
    EXPECT_EQ(session.ClosedCount(), kMaxClosedTabs);
    const auto newest = session.PopClosed();
    ASSERT_TRUE(newest);
    // The last pushed, index kMaxClosedTabs + 4, comes back first, with its history intact.
    EXPECT_EQ(newest->url, "http://closed.example/" + std::to_string(kMaxClosedTabs + 4));
    EXPECT_EQ(newest->history, std::vector<uint8_t>(16, 0xAB));
    EXPECT_EQ(session.ClosedCount(), kMaxClosedTabs - 1);

    // Off by default. The setting survives the reopen on the next line.
    EXPECT_FALSE(session.RestoreOnStart());
    session.SetRestoreOnStart(true);
    EXPECT_TRUE(Open().Session().RestoreOnStart());

    EXPECT_TRUE(Open().Session().AskBeforeClosingTabs()) << "asks until told not to";
    Open().Session().SetAskBeforeClosingTabs(false);
    EXPECT_FALSE(Open().Session().AskBeforeClosingTabs());
}

TEST_F(StoreTest, AnOversizedSavedSessionIsReadWithinBoundsAndTheRestReopensOneByOne) {
    Database& db = Open();
    // As an earlier build could leave it: far more tabs than come back, and
    // histories that together pass what is read at a start.
    const size_t saved = kMaxSessionTabs + 40;
    const size_t bigHistory = kMaxTabHistoryBytes;
    // Enough full-size histories to pass kMaxSessionHistoryBytes by two tabs.
    const size_t bigTabs = kMaxSessionHistoryBytes / bigHistory + 2;
    {
        Transaction bulk(db.Sql());
        // Binds the position, url and history blob; the title and the last two columns are
        // literals.
        Statement insert(db.Sql(), "INSERT INTO session_tabs VALUES(?1, ?2, 'tab', ?3, 0, 0)");
        for (size_t i = 0; i < saved; ++i) {
            insert.Reset();
            insert.Bind(1, static_cast<int64_t>(i))
                .Bind(2, "http://s.example/" + std::to_string(i))
                .BindBlob(3, std::vector<uint8_t>(i < bigTabs ? bigHistory : 8, 1))
                .Run();
        }
        bulk.Commit();
    }
    SessionStore& session = db.Session();
    const SavedSession loaded = session.Load();
    ASSERT_EQ(loaded.tabs.size(), kMaxSessionTabs);
    size_t read = 0;
    for (const SessionTab& tab : loaded.tabs) read += tab.history.size();
    EXPECT_LE(read, kMaxSessionHistoryBytes);
    // Histories are read in order until the budget is spent. The first tab gets its full history;
    // later ones past the budget come back without it.
    EXPECT_EQ(loaded.tabs[0].history.size(), bigHistory);
    EXPECT_TRUE(loaded.tabs[bigTabs - 1].history.empty());  // past the budget: by its address

    // Saving the tabs now open keeps the rest; a closed tab comes back before them.
    session.Save({{Tab("http://open.example/")}, 0});
    session.PushClosed(Tab("http://closed.example/"));
    EXPECT_EQ(session.ClosedCount(), 41);
    EXPECT_EQ(session.PopClosed()->url, "http://closed.example/");
    const auto first = session.PopClosed();
    ASSERT_TRUE(first);
    // Next comes the first tab beyond the kept ones, index kMaxSessionTabs, with its small 8-byte
    // history.
    EXPECT_EQ(first->url, "http://s.example/" + std::to_string(kMaxSessionTabs));
    EXPECT_EQ(first->history.size(), 8u);
    EXPECT_EQ(Urls(session.Load().tabs), (std::vector<std::string>{"http://open.example/"}));
    // The remaining 39 saved tabs, then nothing.
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(session.PopClosed());
    EXPECT_FALSE(session.PopClosed());
}

TEST_F(StoreTest, DownloadsSurviveARestartAndRunningOnesBecomeInterrupted) {
    {
        DownloadStore& downloads = Open().Downloads();
        const auto now = std::chrono::system_clock::now();
        const int64_t done =
            downloads.Add({0, "/home/u/下载/report.pdf", "http://dl.kelbo.com/files/report.pdf",
                           DownloadState::Running, 0, 100000, now});
        downloads.Add({0, "/home/u/下载/big.zip", "http://dl.kelbo.com/files/big.zip",
                       DownloadState::Running, 0, -1, now});
        // Update returns true for a download that exists.
        EXPECT_TRUE(downloads.Update(done, DownloadState::Completed, 100000, 100000));
        // A path one byte over kMaxPathBytes is refused with StoreError.
        EXPECT_THROW(downloads.Add({0, std::string(kMaxPathBytes + 1, 'p'), "http://x/",
                                    DownloadState::Running, 0, -1, now}),
                     StoreError);
    }
    DownloadStore& downloads = Open().Downloads();
    // After the reopen, downloads still marked Running are turned to Interrupted and returned.
    // report.pdf had completed, so only big.zip is returned.
    const auto leftovers = downloads.InterruptLeftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].path, "/home/u/下载/big.zip");
    EXPECT_EQ(leftovers[0].state, DownloadState::Interrupted);
    // A second call finds nothing, since big.zip is no longer Running.
    EXPECT_TRUE(downloads.InterruptLeftovers().empty());

    const auto list = downloads.List();
    ASSERT_EQ(list.size(), 2u);
    // Both carry the same time `now`, yet the one added later is listed first.
    EXPECT_EQ(list[0].state, DownloadState::Interrupted);  // newest first
    EXPECT_EQ(list[1].state, DownloadState::Completed);
    EXPECT_EQ(list[1].receivedBytes, 100000);

    // Completed and interrupted downloads both count as finished here.
    downloads.ClearFinished();
    EXPECT_TRUE(downloads.List().empty());
}

TEST_F(StoreTest, AFinishedDownloadKeepsTheNameItEndedUnder) {
    {
        DownloadStore& downloads = Open().Downloads();
        const int64_t id =
            downloads.Add({0, "/home/u/下载/a.zip", "http://dl.kelbo.com/files/a.zip",
                           DownloadState::Running, 0, -1, std::chrono::system_clock::now()});
        EXPECT_TRUE(downloads.Rename(id, "/home/u/下载/a (1).zip"));
        EXPECT_TRUE(downloads.Update(id, DownloadState::Completed, 10, 10));
        EXPECT_FALSE(downloads.Rename(id + 1, "/x"));
        EXPECT_THROW(downloads.Rename(id, std::string(kMaxPathBytes + 1, 'p')), StoreError);
    }
    const auto list = Open().Downloads().List();
    ASSERT_EQ(list.size(), 1u);
    // The renamed path is kept after completion and across the reopen.
    EXPECT_EQ(list[0].path, "/home/u/下载/a (1).zip");
    EXPECT_EQ(list[0].state, DownloadState::Completed);
}

TEST_F(StoreTest, OnlyTheNewestFinishedDownloadsAreKept) {
    DownloadStore& downloads = Open().Downloads();
    const auto now = std::chrono::system_clock::now();
    const int64_t running =
        downloads.Add({0, "/tmp/running", "http://x/r", DownloadState::Running, 0, -1, now});
    // After three more finished downloads than kMaxDownloads, the oldest finished ones are
    // trimmed. The list keeps kMaxDownloads of them plus the running one.
    for (int64_t i = 0; i < kMaxDownloads + 3; ++i) {
        downloads.Add(
            {0, "/tmp/f" + std::to_string(i), "http://x/", DownloadState::Completed, 1, 1, now});
    }
    EXPECT_EQ(static_cast<int64_t>(downloads.List().size()), kMaxDownloads + 1);
    EXPECT_TRUE(downloads.Find(running));  // a running one is never dropped
}
