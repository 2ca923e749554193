/*
 * Tests the file helpers for folders that can be written, readers that refuse anything but regular
 * files within a size limit, writes that never replace a non-regular file, and data folder
 * permissions. HostilePaths supplies the non-regular things: each entry builds one in a fresh
 * temporary folder, so readers and writers are run against the same set. The Unix-only parts are
 * inside #ifndef _WIN32.
 */
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "common/error.h"
#include "tests/common/temp_dir.h"

namespace kelbo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(IsFolderWritable, AWritableFolderIsAndKeepsNoProbe) {
    TempDir dir;
    // A trailing slash is accepted the same way.
    EXPECT_TRUE(IsFolderWritable(dir.Path().string()));
    EXPECT_TRUE(IsFolderWritable(dir.Path().string() + "/"));
    // The folder is still empty, so any probe file used for the check has been removed.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(IsFolderWritable, MissingFolderOrAFileIsNot) {
    TempDir dir;
    EXPECT_FALSE(IsFolderWritable(dir / "missing"));
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(IsFolderWritable(dir / "file"));
}

#ifdef __linux__
// Not even root creates files there: the answer of a read-only system folder.
TEST(IsFolderWritable, ProcIsNotEvenForRoot) { EXPECT_FALSE(IsFolderWritable("/proc")); }
#endif

#ifndef _WIN32  // FIFOs, devices and Unix permissions
// What may stand where the programs expect a file they read or write.
struct HostilePath {
    const char* what;
    // Creates its object inside the folder it is given and returns the path the code under test
    // should be pointed at.
    std::function<fs::path(const fs::path& dir)> make;
};

// The list is built once, but each make runs again on every call, in whatever folder the caller
// passes.
const std::vector<HostilePath>& HostilePaths() {
    static const std::vector<HostilePath> paths = {
        {"folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "folder");
             return dir / "folder";
         }},
        {"FIFO",
         [](const fs::path& dir) {
             ::mkfifo((dir / "fifo").c_str(), 0600);
             return dir / "fifo";
         }},
        {"link to a FIFO",
         [](const fs::path& dir) {
             ::mkfifo((dir / "fifo").c_str(), 0600);
             fs::create_symlink(dir / "fifo", dir / "link");
             return dir / "link";
         }},
        {"link to a device",
         [](const fs::path& dir) {
             fs::create_symlink("/dev/null", dir / "device");
             return dir / "device";
         }},
    };
    return paths;
}

// Readers refuse, naming the file, and never wait on a FIFO or read forever.
TEST(InputFile, OnlyRegularFilesWithinTheirSizeAreRead) {
    TempDir dir;
    std::vector<std::pair<std::string, fs::path>> refused;
    for (const HostilePath& hostile : HostilePaths()) {
        // Each object gets its own folder, because the two FIFO entries both use the name "fifo".
        TempDir own;
        refused.emplace_back(hostile.what, hostile.make(own.Path()));
        const std::string path = refused.back().second.string();
        EXPECT_THROW(ReadWholeFile(path), KelboError) << hostile.what;
        // Even with a limit, an existing path that is not a regular file throws rather than
        // returning nullopt.
        EXPECT_THROW(ReadWholeFileIfPresent(path, 1024), KelboError) << hostile.what;
        try {
            InputFile file(path, 0);
            ADD_FAILURE() << hostile.what;
        } catch (const KelboError& e) {
            // The error message must contain the refused path.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    // /dev/zero never ends and /dev/null is a device, and both must be refused.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        EXPECT_THROW(ReadWholeFile(device), KelboError) << device;
    }
    // A sparse file far larger than allowed is refused unread.
    const fs::path huge = dir.Path() / "huge";
    std::ofstream(huge) << "x";
    // 8ull << 30 is 8 GiB of holes. With a limit of 1 << 20, that is 1048576 bytes, the file must
    // be refused from its size alone, without being read.
    fs::resize_file(huge, 8ull << 30);
    try {
        ReadWholeFile(huge.string(), 1 << 20);
        ADD_FAILURE() << "huge file read";
    } catch (const KelboError& e) {
        EXPECT_NE(std::string(e.what()).find("more than the 1048576 allowed"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadWholeFileIfPresent((dir.Path() / "missing").string(), 10), std::nullopt);
    std::ofstream(dir.Path() / "small") << "settings";
    // "settings" is 8 bytes, so a limit equal to the size is accepted while 7 below is refused:
    // the limit is inclusive.
    EXPECT_EQ(ReadWholeFileIfPresent((dir.Path() / "small").string(), 8), "settings");
    EXPECT_THROW(ReadWholeFile((dir.Path() / "small").string(), 7), KelboError);
}

// Writers refuse whatever exists and is no regular file, and leave it as it was.
TEST(WriteFileAtomically, NeverReplacesWhatIsNoRegularFile) {
    for (const HostilePath& hostile : HostilePaths()) {
        TempDir dir;
        const fs::path path = hostile.make(dir.Path());
        // symlink_status looks at a link itself, so a link that was replaced by a file would show
        // up as a change.
        const fs::file_type before = fs::symlink_status(path).type();
        try {
            WriteFileAtomically(path.string(), "new");
            ADD_FAILURE() << hostile.what;
        } catch (const KelboError& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(fs::symlink_status(path).type(), before) << hostile.what;
        // Link-to-FIFO leaves both the fifo and the link, so 2 entries; the others leave 1. Any
        // more means a temporary file was left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
                  hostile.what == std::string("link to a FIFO") ? 2 : 1)
            << "no temporary file left: " << hostile.what;
    }
}

// stat follows links. The mask keeps the permission bits plus setuid, setgid and sticky. If stat
// fails, the zeroed struct gives 0.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(PrepareDataFolder, AFreshFolderAndItsFilesAreTheUsersAlone) {
    TempDir dir;
    const fs::path folder = dir.Path() / "share" / "KelboIE";
    // The missing parent "share" is created too. An empty list means nothing had to be narrowed.
    EXPECT_TRUE(PrepareDataFolder(folder.string()).empty());
    EXPECT_EQ(ModeOf(folder), 0700u);
    WriteFileAtomically((folder / "zoom.txt").string(), "a.com=1.25\n", FileAccess::OwnerOnly);
    EXPECT_EQ(ModeOf(folder / "zoom.txt"), 0600u);
    EXPECT_TRUE(PrepareDataFolder(folder.string()).empty());  // nothing to change again
}

TEST(PrepareDataFolder, AnExistingWiderFolderIsNarrowedAndSaysSo) {
    TempDir dir;
    const fs::path folder = dir.Path() / "KelboIE";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    std::ofstream(folder / "zoom.txt") << "a.com=1.25\n";
    std::ofstream(folder / "permissions.txt") << "";
    ::chmod((folder / "zoom.txt").c_str(), 0644);
    ::chmod((folder / "permissions.txt").c_str(), 0600);
    fs::create_symlink("/etc/hostname", folder / "link");  // not ours to change

    // Expected: the folder from 0755 and zoom.txt from 0644, in that order. permissions.txt is
    // already 0600 so it is not listed, and the link is skipped, leaving its target alone.
    const std::vector<std::string> changes = PrepareDataFolder(folder.string());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NE(changes[0].find("(0755), now 0700"), std::string::npos) << changes[0];
    EXPECT_NE(changes[1].find("zoom.txt was readable by others (0644), now 0600"),
              std::string::npos)
        << changes[1];
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder / "zoom.txt"), 0600u);
    EXPECT_EQ(ModeOf(folder / "permissions.txt"), 0600u);
    // Rewriting a file keeps it private.
    WriteFileAtomically((folder / "zoom.txt").string(), "", FileAccess::OwnerOnly);
    EXPECT_EQ(ModeOf(folder / "zoom.txt"), 0600u);

    std::ofstream(dir.Path() / "plain") << "x";
    // A regular file given as the data folder throws.
    EXPECT_THROW(PrepareDataFolder((dir.Path() / "plain").string()), KelboError);
}

// Windows keeps no write permission on folders
TEST(IsFolderWritable, ReadOnlyFolderIsNot) {
    // Root ignores folder permissions, so the check would see the folder as writable.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into folders without write permission";
    TempDir dir;
    const fs::path folder = dir.Path() / "program";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(IsFolderWritable(folder.string()));
    // Restores write and execute so that TempDir can delete the folder.
    fs::permissions(folder, fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace kelbo
