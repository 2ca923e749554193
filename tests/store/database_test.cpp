// Opening the database: a new file, the same file again, and every kind of
// file that is not ours, which is kept aside for a fresh one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/store/sqlite.h"
#include "tests/store/store_fixture.h"

namespace fs = std::filesystem;
using namespace kelbo::store;
using kelbo::test::StoreTest;

namespace {

using Clock = std::chrono::system_clock;

// Only the permission bits; a file that cannot be stat'ed reads as 0, failing the checks instead
// of crashing.
unsigned Mode(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

void Write(const fs::path& file, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on disk when this
    // returns.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted, so comparisons do not depend on the directory's iteration order.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Another program's SQLite database.
void MakeForeignDatabase(const fs::path& file) {
    // A valid SQLite file holding only a table the store does not use, which the test expects to
    // be called another program's.
    Connection db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('keep me');");
}

}  // namespace

TEST_F(StoreTest, ANewDatabaseIsOwnerOnlyInWalModeAndKeepsWhatIsWritten) {
    ::umask(022);
    // umask 022 alone would give new files 0644, so 0600 shows the store sets the mode itself.
    Database& db = Open();
    EXPECT_TRUE(db.Problem().empty());
    EXPECT_EQ(db.JournalMode(), "wal");
    EXPECT_EQ(Mode(File()), 0600u);
    db.History().RecordVisit("http://www.kelbo.com/", "Kelbo", Clock::now());
    db.Bookmarks().AddOrEdit("http://www.jd.com/", "京东");
    fs::path wal = File();
    wal += "-wal";
    // The WAL file the writes above created must be owner-only too.
    EXPECT_EQ(Mode(wal), 0600u);

    // Reopening must find the visit and the bookmark written above.
    Database& again = Open();
    EXPECT_TRUE(again.Problem().empty());
    EXPECT_EQ(again.History().Count(), 1);
    ASSERT_TRUE(again.Bookmarks().FindByUrl("http://www.jd.com/"));
    EXPECT_EQ(again.Bookmarks().FindByUrl("http://www.jd.com/")->title, "京东");
}

TEST_F(StoreTest, AnExistingLooseFileIsMadeOwnerOnly) {
    Open();
    Close();
    ::chmod(File().c_str(), 0644);
    // Reopening a file loosened to 0644 restores 0600.
    Open();
    EXPECT_EQ(Mode(File()), 0600u);
}

TEST_F(StoreTest, AFileThatIsNotOursIsKeptAsideAndAFreshDatabaseMade) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* problem;  // part of the reason given
    };
    // Each maker writes something at File(); problem is a piece of the reason the store is
    // expected to give.
    const std::vector<Case> cases = {
        {"text", [](const fs::path& f) { Write(f, "not a database at all\n"); }, "not a database"},
        {"empty header", [](const fs::path& f) { Write(f, std::string(4096, '\0')); },
         "not a database"},
        {"foreign", MakeForeignDatabase, "another program"},
        {"newer",
         [](const fs::path& f) {
             { Database::Open(f); }
             // The block above created and closed a real store database; raising user_version to
             // 99 makes it one from a later version.
             Connection db(f, SQLITE_OPEN_READWRITE);
             db.Exec("PRAGMA user_version = 99");
         },
         "newer version"},
        {"damaged",
         [](const fs::path& f) {
             {
                 auto db = Database::Open(f);
                 // 300 visits with 200-byte titles spread the data over many pages.
                 for (int i = 0; i < 300; ++i) {
                     db->History().RecordVisit("http://site" + std::to_string(i) + ".example/",
                                               std::string(200, 'x'), Clock::now());
                 }
                 // TRUNCATE moves the WAL's content into the main file, so the scribbling below
                 // hits real data.
                 db->Sql().Exec("PRAGMA wal_checkpoint(TRUNCATE)");
             }
             // Scribble over the middle of the tree pages, header left intact.
             std::string bytes = Read(f);
             // Skips the first page, with its 100-byte header, and the last page, changing every
             // seventh byte in between.
             for (size_t i = 4096 + 100; i < bytes.size() - 4096; i += 7) bytes[i] = '\x5a';
             Write(f, bytes);
         },
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so no earlier file or kept-aside copy is found.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        c.make(File());
        // The bad file's bytes, to check the kept-aside copy is unchanged.
        const std::string before = Read(File());

        Database& db = Open();
        EXPECT_NE(db.Problem().find(c.problem), std::string::npos) << db.Problem();
        ASSERT_FALSE(db.KeptAside().empty());
        EXPECT_EQ(db.KeptAside().parent_path(), folder_);
        // Kept aside byte for byte, in the same folder as the database.
        EXPECT_EQ(Read(db.KeptAside()), before);
        // The fresh one works and is ours from now on.
        EXPECT_EQ(db.History().Count(), 0);
        EXPECT_TRUE(db.History().RecordVisit("http://www.kelbo.com/", "", Clock::now()));
        // The next open reports no problem, so the fresh file is taken as the store's own.
        EXPECT_TRUE(Open().Problem().empty());
    }
}

// Another process holds the database (an exclusive lock, as a second program
// or a backup tool may): it is not damaged, so it is left as it is, with
// nothing beside it, and is whole once the other lets go.
TEST_F(StoreTest, ADatabaseAnotherProcessHoldsIsLeftAsItIs) {
    Open().Bookmarks().AddOrEdit("http://www.jd.com/", "京东");
    Close();
    // The second hold also leaves an uncommitted delete of all history behind when the holder is
    // killed.
    for (const char* hold : {"PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;",
                             "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = DELETE; "
                             "BEGIN EXCLUSIVE; DELETE FROM history;"}) {
        SCOPED_TRACE(hold);
        // The child writes one byte here: 1 once it holds the lock, 0 if taking it failed.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            std::unique_ptr<Connection> db;
            char byte = 0;
            try {
                db = std::make_unique<Connection>(File(), SQLITE_OPEN_READWRITE);
                db->Exec(hold);
                byte = 1;
            } catch (const std::exception&) {
            }
            (void)!::write(ready[1], &byte, 1);
            // The child never returns into the test; only the kill below ends it.
            for (;;) ::pause();  // holding on until the test ends it
        }
        // Ended however the test goes.
        std::unique_ptr<pid_t, void (*)(pid_t*)> ending(new pid_t(holder), [](pid_t* pid) {
            ::kill(*pid, SIGKILL);
            ::waitpid(*pid, nullptr, 0);
            // The deleter runs even when an ASSERT leaves early, so no holder outlives the test.
            delete pid;
        });
        char held = 0;
        // Blocks until the child has reported, so the checks below run only while the lock is
        // held.
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(held, 1);
        const std::vector<std::string> before = Names(folder_);
        EXPECT_THROW(Open(), DatabaseUnavailable);
        // Nothing was moved aside or created beside the database.
        EXPECT_EQ(Names(folder_), before);
        // Kills and waits for the holder, so its lock is gone before the reopen.
        ending.reset();  // the other process lets go

        Database& db = Open();
        EXPECT_TRUE(db.Problem().empty()) << db.Problem();
        // The bookmark written before the hold is still there.
        EXPECT_TRUE(db.Bookmarks().FindByUrl("http://www.jd.com/"));
        Close();
    }
}

TEST_F(StoreTest, ADirectoryOrLinkInThePlaceOfTheFileIsMovedAside) {
    fs::create_directory(File());
    Database& db = Open();
    EXPECT_NE(db.Problem().find("not a regular file"), std::string::npos);
    // A directory in the file's place is kept aside as it is.
    EXPECT_TRUE(fs::is_directory(db.KeptAside()));
    Close();

    fs::remove(File());
    Write(folder_ / "target", "someone else's file");
    // File() becomes a link to someone else's file.
    fs::create_symlink(folder_ / "target", File());
    Database& linked = Open();
    EXPECT_NE(linked.Problem().find("not a regular file"), std::string::npos);
    // The link's target is left untouched.
    EXPECT_EQ(Read(folder_ / "target"), "someone else's file");
    // symlink_status does not follow links, so this shows a real file now stands where the link
    // was.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File())));
}

TEST_F(StoreTest, AFolderThatIsMissingOrCannotBeWrittenIsAClearError) {
    // The parent folder does not exist.
    EXPECT_THROW(Database::Open(folder_ / "missing" / kDatabaseFileName), StoreError);
    // Permission bits do not stop root, so the check below would not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    // Read and search only: the folder cannot be written.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Database::Open(File()), StoreError);
    // Restored with EXPECT rather than ASSERT above, so this runs even when the check fails.
    fs::permissions(folder_, fs::perms::owner_all);
}

TEST_F(StoreTest, ADatabaseOfTheFirstVersionIsUpgradedKeepingItsData) {
    {
        Database& db = Open();
        db.History().RecordVisit("http://kept.example/", "留下", Clock::now());
        db.Bookmarks().AddOrEdit("http://mark.example/", "收藏");
        // As the first version left it: no index for the address bar's order.
        db.Sql().Exec("DROP INDEX history_best; PRAGMA user_version = 1");
    }
    Database& db = Open();
    EXPECT_TRUE(db.Problem().empty());
    // The visit survived the upgrade and is listed by the address bar's order again.
    EXPECT_EQ(db.History().Frequent("", 5).at(0).url, "http://kept.example/");
    EXPECT_TRUE(db.Bookmarks().FindByUrl("http://mark.example/"));
    // The upgrade recreated the dropped index.
    Statement index(db.Sql(), "SELECT count(*) FROM sqlite_master WHERE name = 'history_best'");
    ASSERT_TRUE(index.Step());
    EXPECT_EQ(index.Int(0), 1);
    Statement version(db.Sql(), "PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    // The version is raised from 1 to 2.
    EXPECT_EQ(version.Int(0), 2);
}
