// Installing real packages, made by zip and 7z, over a program folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>

#include "common/http.h"
#include "common/package_signature.h"
#include "common/text.h"
#include "common/update_contract.h"
#include "common/zip.h"
#include "common/zip_commit.h"
#include "tests/updater/test_support.h"
#include "updater/update_steps.h"

namespace kelbo::renova {
namespace {

using test::Quote;
using test::ReadFile;
using test::RunShell;
using test::Snapshot;
using test::TempDir;
using test::WriteFile;

class InstallTest : public ::testing::Test {
  protected:
    std::filesystem::path Staging() const { return work_.Path() / "staging"; }
    std::filesystem::path Package() const { return work_.Path() / "renova.bug"; }

    // Packs the staging folder with Info-ZIP's traditional encryption.
    void ZipStaging(const std::string& options = "-r") {
        RunShell("cd " + Quote(Staging().string()) + " && zip " + options + " -P plumvine " +
                 Quote(Package().string()) + " .");
    }
    void SevenZipStaging() {
        RunShell("cd " + Quote(Staging().string()) + " && 7z a -tzip -pplumvine -mem=AES256 " +
                 Quote(Package().string()) + " .");
    }

    // Installs the package in a child process killed after the commit's
    // step `step`; its wait status (exited normally: there were fewer steps).
    int InstallKilledAfterStep(int step, const std::string& record) {
        const pid_t child = fork();
        if (child == 0) {
            int steps = 0;
            zip::SetCommitStepHook([&steps, step] {
                if (++steps == step) raise(SIGKILL);
            });
            try {
                ExtractPackage(Package().string(), test::Folder(app_), {}, record);
            } catch (...) {
                std::_Exit(3);
            }
            std::_Exit(0);
        }
        int status = 0;
        EXPECT_GT(child, 0);
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }
    std::vector<std::string> Install() {
        std::vector<std::string> logged;
        ExtractPackage(Package().string(), test::Folder(app_),
                       [&](const std::string& name) { logged.push_back(name); });
        return logged;
    }

    TempDir work_;
    TempDir app_;
};

TEST_F(InstallTest, TraditionalEncryptionCreatesSubfoldersAndLogsBackslashes) {
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    WriteFile(Staging() / "skin" / "new" / "按钮.png", "png");
    WriteFile(app_.Path() / "KelboIE", "old browser", 0755);
    WriteFile(app_.Path() / "keep.txt", "untouched");
    ZipStaging();

    std::vector<std::string> logged = Install();

    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, (std::vector<std::string>{"KelboIE", Utf8ToGbk("skin\\new\\按钮.png")}));
    EXPECT_EQ(ReadFile(app_.Path() / "KelboIE"), "new browser");
    EXPECT_EQ(ReadFile(app_.Path() / "skin" / "new" / "按钮.png"), "png");
    EXPECT_EQ(ReadFile(app_.Path() / "keep.txt"), "untouched");
}

TEST_F(InstallTest, AesPackageReplacesReadOnlyFileAndRestoresItsMode) {
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    WriteFile(Staging() / "st.dat", "settings", 0644);
    WriteFile(app_.Path() / "KelboIE", "old browser", 0444);
    WriteFile(app_.Path() / "st.dat", "old settings", 0444);
    SevenZipStaging();

    Install();

    EXPECT_EQ(ReadFile(app_.Path() / "KelboIE"), "new browser");
    EXPECT_EQ(ReadFile(app_.Path() / "st.dat"), "settings");
    EXPECT_EQ(std::filesystem::status(app_.Path() / "KelboIE").permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
}

TEST_F(InstallTest, FolderEntriesOnlyAreMadeWithoutLogLines) {
    std::filesystem::create_directories(Staging() / "plugins" / "empty");
    ZipStaging();

    EXPECT_TRUE(Install().empty());
    EXPECT_TRUE(std::filesystem::is_directory(app_.Path() / "plugins" / "empty"));
}

// Packages that must change nothing in the program folder.
struct RefusedCase {
    const char* name;
    // Builds the package in the fixture (staging already holds "KelboIE").
    std::function<void(InstallTest&)> make;
    // A path outside the program folder that must not appear.
    std::string outside;
    // What the user is told.
    FailureKind kind = FailureKind::ArchiveDamaged;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPackage : public InstallTest, public ::testing::WithParamInterface<RefusedCase> {
  public:
    using InstallTest::Package;
    using InstallTest::Staging;
    using InstallTest::ZipStaging;
};

TEST_P(RefusedPackage, LeavesProgramFolderAsItWas) {
    WriteFile(app_.Path() / "KelboIE", "old browser", 0755);
    WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    GetParam().make(*this);
    auto before = Snapshot(app_.Path());

    try {
        Install();
        ADD_FAILURE() << "installed";
    } catch (const std::exception& e) {
        EXPECT_EQ(KindOfFailure(e), GetParam().kind) << e.what();
    }

    EXPECT_EQ(Snapshot(app_.Path()), before);
    if (!GetParam().outside.empty()) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(GetParam().outside)))
            << GetParam().outside;
    }
}

std::string OutsideName() { return "kelbo_outside_" + std::to_string(::getpid()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPackage,
    ::testing::Values(
        RefusedCase{"NotAZip",
                    [](InstallTest& t) {
                        WriteFile(static_cast<RefusedPackage&>(t).Package(),
                                  "<html><body>404</body></html>");
                    },
                    ""},
        RefusedCase{"WrongPassword",
                    [](InstallTest& t) {
                        auto& r = static_cast<RefusedPackage&>(t);
                        RunShell("cd " + Quote(r.Staging().string()) + " && zip -r -P other " +
                                 Quote(r.Package().string()) + " .");
                    },
                    ""},
        RefusedCase{"DotDotEntry",
                    [](InstallTest& t) {
                        auto& r = static_cast<RefusedPackage&>(t);
                        WriteFile(r.Staging() / "aa" / (OutsideName() + ".txt"), "evil");
                        r.ZipStaging("-r -D");
                        // The package lands in a folder beside the program folder's parent.
                        test::PatchBytes(r.Package(), "aa/" + OutsideName(), "../" + OutsideName());
                    },
                    (std::filesystem::temp_directory_path() / (OutsideName() + ".txt")).string()},
        RefusedCase{"AbsoluteEntry",
                    [](InstallTest& t) {
                        auto& r = static_cast<RefusedPackage&>(t);
                        WriteFile(r.Staging() / "Xtmp" / (OutsideName() + ".txt"), "evil");
                        r.ZipStaging("-r -D");
                        test::PatchBytes(r.Package(), "Xtmp/" + OutsideName(),
                                         "/tmp/" + OutsideName());
                    },
                    "/tmp/" + OutsideName() + ".txt"},
        RefusedCase{"DrivePrefixEntry",
                    [](InstallTest& t) {
                        auto& r = static_cast<RefusedPackage&>(t);
                        WriteFile(r.Staging() / "Cx" / "evil.txt", "evil");
                        r.ZipStaging("-r -D");
                        test::PatchBytes(r.Package(), "Cx/evil.txt", "C:/evil.txt");
                    },
                    ""},
        RefusedCase{"SymlinkOutThenFileThroughIt",
                    [](InstallTest& t) {
                        auto& r = static_cast<RefusedPackage&>(t);
                        std::filesystem::create_directory_symlink("/tmp", r.Staging() / "link");
                        WriteFile(r.Staging() / "linq" / (OutsideName() + ".txt"), "evil");
                        r.ZipStaging("-r -D -y");
                        test::PatchBytes(r.Package(), "linq/" + OutsideName(),
                                         "link/" + OutsideName());
                    },
                    "/tmp/" + OutsideName() + ".txt"},
        // The file system refuses the second name only when it is renamed into
        // place, after "KelboIE" already was: that must go back.
        RefusedCase{"NameTooLongForTheFileSystem",
                    [](InstallTest& t) {
                        zip::WriteArchive(static_cast<RefusedPackage&>(t).Package(), "plumvine",
                                          {{"KelboIE", "new browser", true},
                                           {std::string(300, 'n'), "refused", false},
                                           {"skin/new.png", "added", false}});
                    },
                    "", FailureKind::Other},
        // 200 MB of zeros in a package of 200 KB.
        RefusedCase{"UnpackedSizeBomb",
                    [](InstallTest& t) {
                        zip::WriteArchive(static_cast<RefusedPackage&>(t).Package(), "plumvine",
                                          {{"zeros.dat", std::string(200u << 20, '\0'), false}});
                    },
                    ""}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A disk that fills up while the package is written: a file size limit makes
// the second file's write fail, in a child process so the limit stays there.
TEST_F(InstallTest, FullDiskLeavesProgramFolderAsItWas) {
    std::string noise(1 << 20, '\0');
    uint32_t state = 99;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    WriteFile(Staging() / "big.dat", noise);
    WriteFile(app_.Path() / "KelboIE", "old browser", 0755);
    WriteFile(app_.Path() / "big.dat", "old big");
    SevenZipStaging();
    auto before = Snapshot(app_.Path());

    // Exits with 3 and the reason on stderr when the installation fails.
    auto installWithLimit = [this] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 512 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            Install();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(KindOfFailure(e) == FailureKind::DiskFull ? 3 : 4);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(installWithLimit(), ::testing::ExitedWithCode(3), "big.dat");

    EXPECT_EQ(Snapshot(app_.Path()), before);
}

// Failures from the transfer and the checks, as the user is told of them.
TEST(KindOfFailure, FromWhatTheStepThrew) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        FailureKind kind;
    };
    const Case cases[] = {
        {"no connection", [] { throw http::HttpError("GET x: Connection refused"); },
         FailureKind::Network},
        {"stalled", [] { throw http::HttpError("GET x: stalled").WithTimeOut(); },
         FailureKind::TimedOut},
        {"not found", [] { throw http::HttpError("GET x: HTTP status 404", 404); },
         FailureKind::ServerRefused},
        {"disk full while downloading",
         [] { throw http::HttpError("GET x: cannot write").WithWriteErrno(ENOSPC); },
         FailureKind::DiskFull},
        {"folder not writable", [] { throw zip::ZipError("Cannot replace x", EACCES); },
         FailureKind::WriteRefused},
        {"damaged", [] { throw zip::ZipError("Damaged ZIP archive x"); },
         FailureKind::ArchiveDamaged},
        {"forged", [] { throw signing::SignatureError("bad signature"); },
         FailureKind::BadSignature},
        {"crawling", [] { throw PackageError(FailureKind::TimedOut, "took too long"); },
         FailureKind::TimedOut},
        {"anything else", [] { throw std::runtime_error("?"); }, FailureKind::Other},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            EXPECT_EQ(KindOfFailure(e), c.kind) << c.name;
        }
    }
}

// One name of 65,535 bytes with a folder at every other byte: checking it
// must not store every path prefix (about a gigabyte).
TEST_F(InstallTest, NamePrefixBombIsRefusedWithBoundedMemory) {
    std::string name;
    while (name.size() + 2 < 65535) name += "a/";
    name += "z";
    zip::WriteArchive(Package().string(), "plumvine", {{name, "x", false}});
    auto before = Snapshot(app_.Path());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBeforeKb = usage.ru_maxrss;

    EXPECT_THROW(Install(), zip::ZipError);

    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBeforeKb, 256 * 1024);
    EXPECT_EQ(Snapshot(app_.Path()), before);
}

TEST_F(InstallTest, DamagedEntryLeavesNoHalfWrittenFile) {
    // An incompressible second entry, so that its bytes fill the middle of the archive.
    std::string noise(256 * 1024, '\0');
    uint32_t state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    WriteFile(Staging() / "a.txt", "first");
    WriteFile(Staging() / "big.dat", noise);
    WriteFile(app_.Path() / "big.dat", "old big");
    for (bool aes : {false, true}) {
        SCOPED_TRACE(aes ? "AES" : "traditional");
        std::filesystem::remove(Package());
        if (aes) {
            SevenZipStaging();
        } else {
            ZipStaging("-r -0");
        }
        std::string bytes = ReadFile(Package());
        bytes[bytes.size() / 2] ^= 0x55;
        WriteFile(Package(), bytes);

        EXPECT_ANY_THROW(Install());

        EXPECT_EQ(ReadFile(app_.Path() / "big.dat"), "old big");
        for (const auto& entry : std::filesystem::directory_iterator(app_.Path())) {
            std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "a.txt" || name == "big.dat") << "left behind: " << name;
        }
    }
}

TEST_F(InstallTest, RecordsVersionInExistingOrNewRecord) {
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    ZipStaging();
    const std::string existing = "; release\r\n[Edition]\r\nV=A\r\nt=2011-9-9\r\n";
    WriteFile(app_.Path() / "Beta.ini", existing, 0640);
    ExtractPackage(Package().string(), test::Folder(app_), {},
                   update::RecordInstalled(existing, {"B ", "2024-5-6", 0}));
    EXPECT_EQ(ReadFile(app_.Path() / "Beta.ini"),
              "; release\r\n[Edition]\r\nV=B \r\nt=2024-5-6\r\n");
    EXPECT_EQ(std::filesystem::status(app_.Path() / "Beta.ini").permissions(),
              std::filesystem::perms(0640));

    std::filesystem::remove(app_.Path() / "Beta.ini");
    ExtractPackage(Package().string(), test::Folder(app_), {},
                   update::RecordInstalled(std::nullopt, {"B", "2024-5-6", 12}));
    const update::InstalledVersion installed = update::LoadInstalledVersion(test::Folder(app_));
    EXPECT_EQ(installed.version, "B");
    EXPECT_EQ(installed.time, "2024-5-6");
    EXPECT_EQ(installed.release, 12u);
}

// Names of the temporary files an installation leaves under `dir`.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".kelbo-", 0) == 0) found.push_back(name);
    }
    return found;
}

// A kill at each step of putting the files in place, in a child process: the
// next start (RecoverInterruptedInstall) leaves the folder exactly old or
// exactly new, with the browser there and no temporary file.
TEST_F(InstallTest, KillAtEveryCommitStepLeavesOldOrNewTree) {
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    WriteFile(Staging() / "skin" / "a.png", "new a");
    WriteFile(Staging() / "skin" / "added.png", "added");
    WriteFile(Staging() / "plugins" / "new" / "p.so", "plugin", 0755);
    WriteFile(Staging() / "readme.txt", "new readme");
    SevenZipStaging();
    const std::string record = update::RecordInstalled(std::nullopt, {"B", "2024-5-6", 2});
    const auto writeOld = [this] {
        std::filesystem::remove_all(app_.Path());
        WriteFile(app_.Path() / "KelboIE", "old browser", 0755);
        WriteFile(app_.Path() / "skin" / "a.png", "old a");
        WriteFile(app_.Path() / "readme.txt", "old readme", 0444);
        WriteFile(app_.Path() / "keep.dat", "kept");
        WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    };
    writeOld();
    const auto oldTree = Snapshot(app_.Path());
    ExtractPackage(Package().string(), test::Folder(app_), {}, record);
    const auto newTree = Snapshot(app_.Path());
    ASSERT_NE(oldTree, newTree);

    int killedAt = 0, endedOld = 0, endedNew = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        writeOld();
        const int status = InstallKilledAfterStep(step, record);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(Snapshot(app_.Path()), newTree);
            break;  // every step has been cut once
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        ++killedAt;
        EXPECT_TRUE(std::filesystem::exists(app_.Path() / "KelboIE"));
        zip::RecoverInterruptedInstall(test::Folder(app_));
        const auto after = Snapshot(app_.Path());
        EXPECT_TRUE(after == oldTree || after == newTree);
        endedOld += after == oldTree;
        endedNew += after == newTree;
        EXPECT_EQ(TemporaryFiles(app_.Path()), std::vector<std::string>{});
    }
    // Staged, the journal, a link and a rename per file, the folders, the journal's removal.
    EXPECT_GE(killedAt, 13);
    EXPECT_GE(endedOld, 1);  // killed with everything staged: the folders made go again
    EXPECT_GE(endedNew, 1);
    std::printf("kills: %d, ended old: %d, ended new: %d\n", killedAt, endedOld, endedNew);
}

TEST_F(InstallTest, RecoveryRemovesStaleTemporaryFilesOnly) {
    WriteFile(app_.Path() / "KelboIE", "browser", 0755);
    WriteFile(app_.Path() / ".kelbo-0123456789abcdef.part", std::string(4096, 'x'));
    WriteFile(app_.Path() / "skin" / ".kelbo-aaaa.part", "x");
    WriteFile(app_.Path() / "skin" / "kelbo-not-temp.part", "keep");

    // The search has a time limit; what it did not reach waits for the next start.
    EXPECT_NE(zip::RecoverInterruptedInstall(test::Folder(app_), std::chrono::milliseconds(0))
                  .find("stopped"),
              std::string::npos);
    EXPECT_EQ(TemporaryFiles(app_.Path()).size(), 2u);
    EXPECT_NE(zip::RecoverInterruptedInstall(test::Folder(app_)), "");

    EXPECT_EQ(TemporaryFiles(app_.Path()), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(app_.Path() / "skin" / "kelbo-not-temp.part"), "keep");
    EXPECT_EQ(zip::RecoverInterruptedInstall(test::Folder(app_)), "");
}

// What stands at the names of the journal and the folder logs may be a FIFO
// or a link to a device: set aside without being opened for long, and the
// start goes on. Without a journal to act on, no temporary file goes.
TEST_F(InstallTest, ForeignFilesAtTheJournalsNamesAreSetAsideWithoutBlocking) {
    struct Case {
        const char* name;
        bool fifo;  // else a link to /dev/zero
    } cases[] = {
        {".kelbo-commit", true},
        {".kelbo-commit", false},
        {".kelbo-folders-7.part", true},
        {".kelbo-folders-8.part", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? " FIFO" : " link to /dev/zero"));
        std::filesystem::remove_all(app_.Path());
        WriteFile(app_.Path() / "KelboIE", "browser", 0755);
        WriteFile(app_.Path() / "skin" / ".kelbo-00000000000000aa.part", "old a");
        const std::filesystem::path at = app_.Path() / c.name;
        if (c.fifo) {
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", at);
        }
        const std::string done = zip::RecoverInterruptedInstall(test::Folder(app_));
        EXPECT_NE(done.find("kept aside"), std::string::npos) << done;
        std::filesystem::path aside = at;
        aside += ".refused-1";
        const auto kept = std::filesystem::symlink_status(aside).type();
        EXPECT_EQ(kept,
                  c.fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at)));
        EXPECT_EQ(ReadFile(app_.Path() / "KelboIE"), "browser");
        const bool journal = std::string(c.name) == ".kelbo-commit";
        EXPECT_EQ(std::filesystem::exists(app_.Path() / "skin" / ".kelbo-00000000000000aa.part"),
                  journal);
    }
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789abcdef";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A journal is input like any other file: one naming a path through a linked
// folder, outside the program folder, or a file that is not a temporary one
// is refused whole; it changes nothing anywhere and stays with the temporary
// files for whoever looks.
TEST_F(InstallTest, AJournalNamingPathsThroughLinksOrOutsideIsRefused) {
    const std::string staged = ".kelbo-1111111111111111.part";
    const std::string kept = ".kelbo-2222222222222222.part";
    struct Case {
        const char* what;
        std::string target, temp, aside;
    } cases[] = {
        {"through a linked folder", "skin/a.png", "skin/" + staged, "skin/" + kept},
        {"outside", "../x", staged, ""},
        {"not temporary", "KelboIE", staged, "keep.dat"},
        {"too large", "KelboIE", staged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(app_.Path());
        const std::filesystem::path outside = work_.Path() / "outside";
        std::filesystem::remove_all(outside);
        WriteFile(outside / "a.png", "someone else's");
        WriteFile(outside / staged, "planted");
        std::filesystem::create_directories(app_.Path());
        std::filesystem::create_symlink(outside, app_.Path() / "skin");
        WriteFile(app_.Path() / "KelboIE", "browser", 0755);
        WriteFile(app_.Path() / "keep.dat", "kept");
        WriteFile(app_.Path() / staged, "planted");
        WriteFile(app_.Path() / ".kelbo-commit",
                  "kelbo commit 1\nF " + Hex(c.target) + " " + Hex(c.temp) + " " +
                      (c.aside.empty() ? "-" : Hex(c.aside)) + "\nend\n");
        if (c.what == std::string("too large")) {
            std::filesystem::resize_file(app_.Path() / ".kelbo-commit", 17 << 20);  // sparse
        }
        const auto outsideBefore = Snapshot(outside);
        const std::string done = zip::RecoverInterruptedInstall(test::Folder(app_));
        EXPECT_NE(done.find("refused"), std::string::npos) << done;
        EXPECT_EQ(Snapshot(outside), outsideBefore);
        EXPECT_EQ(ReadFile(app_.Path() / "KelboIE"), "browser");
        EXPECT_EQ(ReadFile(app_.Path() / "keep.dat"), "kept");
        EXPECT_EQ(ReadFile(app_.Path() / staged), "planted");
        EXPECT_EQ(ReadFile(app_.Path() / ".kelbo-commit.refused-1").substr(0, 14),
                  "kelbo commit 1");
        // Later starts keep the temporary files too.
        zip::RecoverInterruptedInstall(test::Folder(app_));
        EXPECT_TRUE(std::filesystem::exists(app_.Path() / staged));
    }
}

// A commit killed at each step, its journal then cut (or one byte of it
// changed) at several points: what the commit kept beside the files it
// reached still names them, so the next start puts back every old file and
// removes every added one, named in the lost part or not. The old tree is
// whole again, with nothing temporary left.
TEST_F(InstallTest, AJournalCutAnywhereLeavesTheOldTree) {
    WriteFile(Staging() / "KelboIE", "new browser", 0755);
    WriteFile(Staging() / "skin" / "a.png", "new a");
    WriteFile(Staging() / "skin" / "added.png", "added");
    WriteFile(Staging() / "readme.txt", "new readme");
    WriteFile(Staging() / "z-added.txt", "added last");
    SevenZipStaging();
    const std::string record = update::RecordInstalled(std::nullopt, {"B", "2024-5-6", 2});
    const auto writeOld = [&] {
        std::filesystem::remove_all(app_.Path());
        WriteFile(app_.Path() / "KelboIE", "old browser", 0755);
        WriteFile(app_.Path() / "skin" / "a.png", "old a");
        WriteFile(app_.Path() / "readme.txt", "old readme", 0444);
        WriteFile(app_.Path() / "Beta.ini", "[Edition]\r\nv=A\r\n");
    };
    writeOld();
    const auto oldTree = Snapshot(app_.Path());
    // What happens to the journal: cut at an offset of its text, or a byte of
    // an entry's last name changed.
    const std::vector<std::pair<const char*, std::function<std::string(std::string)>>> damages = {
        {"cut after its first line", [](std::string t) { return t.substr(0, t.find('\n') + 1); }},
        {"cut inside its second entry",
         [](std::string t) { return t.substr(0, t.find('\n', t.find('\n') + 1) + 9); }},
        {"cut before its end", [](std::string t) { return t.substr(0, t.rfind("end ")); }},
        {"cut inside its end", [](std::string t) { return t.substr(0, t.size() - 3); }},
        {"with one byte changed",
         [](std::string t) {
             t[t.find('\n', t.find('\n') + 1) - 3] ^= 1;
             return t;
         }},
    };
    int cutAfterRenames = 0;
    for (int step = 1;; ++step) {
        writeOld();
        if (WIFEXITED(InstallKilledAfterStep(step, record))) break;
        if (!std::filesystem::exists(app_.Path() / ".kelbo-commit")) continue;
        for (const auto& [what, damage] : damages) {
            SCOPED_TRACE("killed after step " + std::to_string(step) + ", journal " + what);
            writeOld();
            ASSERT_FALSE(WIFEXITED(InstallKilledAfterStep(step, record)));
            cutAfterRenames += ReadFile(app_.Path() / "KelboIE") == "new browser";
            const std::filesystem::path journal = app_.Path() / ".kelbo-commit";
            WriteFile(journal, damage(ReadFile(journal)));

            const std::string done = zip::RecoverInterruptedInstall(test::Folder(app_));
            EXPECT_NE(done.find("undone"), std::string::npos) << done;
            EXPECT_EQ(Snapshot(app_.Path()), oldTree);
            EXPECT_EQ(TemporaryFiles(app_.Path()), std::vector<std::string>{});
            EXPECT_FALSE(std::filesystem::exists(journal));
        }
    }
    EXPECT_GE(cutAfterRenames, 5);  // the cuts came after files were renamed in, too
}

// A kept old copy that no file's name proves, or one of another commit (the
// journal's id damaged, say), is never acted on: the journal stays with
// every temporary file.
TEST_F(InstallTest, AnUnprovenKeptCopyKeepsTheCutJournal) {
    const std::string id = zip::NewCommitId(), other = zip::NewCommitId();
    struct Case {
        const char* what;
        std::string kept;
        const char* refusal;
    } cases[] = {
        {"for no file", zip::AsideName(id, "gone.txt"), "matches no file"},
        {"of another commit", zip::AsideName(other, "KelboIE"), "another commit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(app_.Path());
        WriteFile(app_.Path() / "KelboIE", "new browser", 0755);
        WriteFile(app_.Path() / c.kept, "old copy");
        WriteFile(app_.Path() / ".kelbo-commit", "kelbo commit 2 " + id + "\n");

        const std::string done = zip::RecoverInterruptedInstall(test::Folder(app_));
        EXPECT_NE(done.find(c.refusal), std::string::npos) << done;
        EXPECT_EQ(ReadFile(app_.Path() / c.kept), "old copy");
        EXPECT_EQ(ReadFile(app_.Path() / "KelboIE"), "new browser");
        EXPECT_TRUE(std::filesystem::exists(app_.Path() / ".kelbo-commit.refused-1"));
    }
}

// The local header says one name, the central directory another: unzip and 7z
// would write the central one, so the package is refused, streamed or not.
TEST_F(InstallTest, LocalAndCentralListingsThatDisagreeAreRefused) {
    WriteFile(Staging() / "readme.txt", "text");
    ZipStaging();
    std::string bytes = ReadFile(Package());
    const size_t central = bytes.rfind("readme.txt");
    ASSERT_NE(central, bytes.find("readme.txt"));
    bytes.replace(central, 10, "evilme.txt");
    WriteFile(Package(), bytes);
    auto before = Snapshot(app_.Path());

    try {
        Install();
        ADD_FAILURE() << "installed";
    } catch (const zip::ZipError& e) {
        EXPECT_NE(std::string(e.what()).find("central directory"), std::string::npos) << e.what();
    }
    {
        zip::StreamingExtraction stream(Package().string(), "plumvine", test::Folder(app_));
        stream.Feed(bytes.data(), bytes.size());
        EXPECT_THROW(stream.Finish(), zip::ZipError);
    }
    EXPECT_EQ(Snapshot(app_.Path()), before);
}

// A file system of `megabytes` (tmpfs) for as long as the object lives;
// Mounted() is false where none can be mounted (not root, a container).
class SmallFileSystem {
  public:
    SmallFileSystem(const std::filesystem::path& path, int megabytes) : path_(path) {
        std::filesystem::create_directories(path);
        mounted_ =
            getuid() == 0 && std::system(("mount -t tmpfs -o size=" + std::to_string(megabytes) +
                                          "m tmpfs " + Quote(path.string()) + " 2>/dev/null")
                                             .c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) std::system(("umount " + Quote(path_.string())).c_str());
    }
    bool Mounted() const { return mounted_; }

  private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

std::string Noise(size_t bytes, uint32_t seed) {
    std::string noise(bytes, '\0');
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return noise;
}

// A small file system: a package that would leave less than the margin free
// is refused with the sizes, before anything is written.
TEST_F(InstallTest, NotEnoughFreeSpaceIsRefusedWithTheSizes) {
    const std::filesystem::path mount = work_.Path() / "small";
    SmallFileSystem small(mount, 48);
    if (!small.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    WriteFile(Staging() / "big.dat", Noise(20u << 20, 5));
    ZipStaging("-r -0");
    WriteFile(mount / "app" / "KelboIE", "old", 0755);
    auto before = Snapshot(mount / "app");

    try {
        ExtractPackage(Package().string(), (mount / "app").string() + "/", {});
        ADD_FAILURE() << "installed";
    } catch (const zip::ZipError& e) {
        EXPECT_NE(std::string(e.what()).find("not enough free space: needs 52 MB, has 47 MB"),
                  std::string::npos)
            << e.what();
        EXPECT_EQ(KindOfFailure(e), FailureKind::DiskFull);
    }
    EXPECT_EQ(Snapshot(mount / "app"), before);
}

// The package arrives into the program folder while it is unpacked there: its
// own bytes count once, against the free space measured before either
// (a 12 MB package unpacking to 30 MB fits into 85 MB: 12 + 30 + 32).
TEST_F(InstallTest, StreamedPackageCountsTheFreeSpaceOnce) {
    const std::filesystem::path mount = work_.Path() / "small";
    SmallFileSystem small(mount, 85);
    if (!small.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    WriteFile(Staging() / "noise.dat", Noise(12u << 20, 9));
    WriteFile(Staging() / "zeros.dat", std::string(18u << 20, '\0'));
    SevenZipStaging();
    const std::string bytes = ReadFile(Package());
    const std::filesystem::path app = mount / "app";
    WriteFile(app / "KelboIE", "old", 0755);
    const std::string packageFile = (app / "renova.bug").string();
    {
        zip::StreamingExtraction stream(packageFile, "plumvine", app.string() + "/");
        std::ofstream out(packageFile, std::ios::binary);
        for (size_t at = 0; at < bytes.size(); at += 65536) {
            const std::string piece = bytes.substr(at, 65536);
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            out.flush();
            stream.Feed(piece.data(), piece.size());
        }
        out.close();
        stream.Finish();
    }
    EXPECT_EQ(std::filesystem::file_size(app / "zeros.dat"), 18u << 20);
    EXPECT_EQ(ReadFile(app / "KelboIE"), "old");
}

}  // namespace
}  // namespace kelbo::renova
