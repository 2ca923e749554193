#include "common/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/common/temp_dir.h"

namespace kelbo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(IsFolderWritable, AWritableFolderIsAndKeepsNoProbe) {
    TempDir dir;
    EXPECT_TRUE(IsFolderWritable(dir.Path().string()));
    EXPECT_TRUE(IsFolderWritable(dir.Path().string() + "/"));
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

#ifndef _WIN32  // Windows keeps no write permission on folders
TEST(IsFolderWritable, ReadOnlyFolderIsNot) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into folders without write permission";
    TempDir dir;
    const fs::path folder = dir.Path() / "program";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(IsFolderWritable(folder.string()));
    fs::permissions(folder, fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace kelbo
