#include "common/ini_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/error.h"
#include "common/ini.h"
#include "common/text.h"
#include "tests/support/files.h"

namespace kelbo {
namespace {

struct SetCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

class SetIniKeyTable : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetIniKeyTable, WritesOnlyTheKeyLine) {
    const SetCase& c = GetParam();
    std::string result = SetIniKey(c.before, c.section, c.key, c.value);
    EXPECT_EQ(result, c.after);
    EXPECT_EQ(IniText(result).ReadString(c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetIniKeyTable,
    ::testing::Values(SetCase{"ReplacesCaseInsensitively", "[Edition]\r\nV=old\r\nt=2011-9-9\r\n",
                              "edition", "v", "v2.1", "[Edition]\r\nV=v2.1\r\nt=2011-9-9\r\n"},
                      SetCase{"KeepsOtherLinesByteForByte",
                              "; comment\r\n[Other]\nv=x\r\n[ Edition ]\r\n  v = old  \r\n\r\nz=1",
                              "Edition", "v", "new",
                              "; comment\r\n[Other]\nv=x\r\n[ Edition ]\r\n  v =new\r\n\r\nz=1"},
                      SetCase{"FirstOfDuplicateKeys", "[Edition]\r\nv=a\r\nv=b\r\n", "Edition", "v",
                              "c", "[Edition]\r\nv=c\r\nv=b\r\n"},
                      SetCase{"AddsKeyAfterLastLineOfSection",
                              "[Edition]\r\nv=1\r\n\r\n[Next]\r\nt=9\r\n", "Edition", "t",
                              "2024-1-2",
                              "[Edition]\r\nv=1\r\nt=2024-1-2\r\n\r\n[Next]\r\nt=9\r\n"},
                      SetCase{"AddsKeyToEmptySectionAtEnd", "[Edition]", "Edition", "v", "1",
                              "[Edition]\r\nv=1\r\n"},
                      SetCase{"AddsSectionWithTheFilesLineEnd", "[A]\nx=1\n", "Edition", "v", "1",
                              "[A]\nx=1\n[Edition]\nv=1\n"},
                      SetCase{"AddsSectionAfterLastLineWithoutEnd", "[A]\r\nx=1", "Edition", "v",
                              "1", "[A]\r\nx=1\r\n[Edition]\r\nv=1\r\n"},
                      SetCase{"EmptyTextGetsCrLf", "", "Edition", "v", "1", "[Edition]\r\nv=1\r\n"},
                      SetCase{"KeyInsertLeavesLastLineWithoutEnd", "[Edition]\r\nv=1\r\n[B]\r\ny=2",
                              "Edition", "t", "x", "[Edition]\r\nv=1\r\nt=x\r\n[B]\r\ny=2"},
                      SetCase{"CommentedKeyIsNotTheKey", "[Edition]\r\n;v=old\r\n", "Edition", "v",
                              "1", "[Edition]\r\n;v=old\r\nv=1\r\n"},
                      SetCase{"GbkBytesKept", "[Edition]\r\nv=\xB0\xE6\r\n", "Edition", "v",
                              "\xD0\xC2\xB0\xE6", "[Edition]\r\nv=\xD0\xC2\xB0\xE6\r\n"}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

using kelbo::test::ReadFile;

class WriteIniKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ini_writer_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(WriteIniKeysTest, UpdatesExistingFileInOneWriteAndKeepsItsMode) {
    auto path = dir_ / "Beta.ini";
    std::ofstream(path, std::ios::binary) << "[Edition]\r\nv=old\r\nt=2011-9-9\r\n";
#ifndef _WIN32  // file modes are POSIX's
    ::chmod(path.c_str(), 0640);
#endif
    WriteIniKeys(path.string(), "Edition", {{"v", "v2.1"}, {"t", "2024-5-6"}});
    EXPECT_EQ(ReadFile(path), "[Edition]\r\nv=v2.1\r\nt=2024-5-6\r\n");
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);  // no temporary left behind
}

TEST_F(WriteIniKeysTest, CreatesMissingFile) {
    auto path = dir_ / "Beta.ini";
    WriteIniKeys(path.string(), "Edition", {{"v", "v2.1"}, {"t", "2024-5-6"}});
    EXPECT_EQ(ReadFile(path), "[Edition]\r\nv=v2.1\r\nt=2024-5-6\r\n");
}

TEST_F(WriteIniKeysTest, UnwritableFolderThrowsAndLeavesNothing) {
    auto path = dir_ / "missing-folder" / "Beta.ini";
    EXPECT_THROW(WriteIniKeys(path.string(), "Edition", {{"v", "1"}}), KelboError);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing-folder"));
}

}  // namespace
}  // namespace kelbo
