/*
 * File helpers for the updater tests: whole files are read and written as raw bytes, shell
 * commands are run and must succeed, arguments are quoted for the shell, a folder tree is captured
 * as a comparable map, and bytes are patched in place. Snapshot reads contents through ReadFile,
 * and PatchBytes reads and then rewrites a file, so both work on exact bytes with no newline
 * translation.
 */
#include "tests/updater/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kelbo::test {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads to end of stream; a file that cannot be opened gives an empty string, because the
    // iterator pair starts at end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    // Parent folders are made first, so a test can write deep paths inside a fresh temporary
    // folder.
    std::filesystem::create_directories(path.parent_path());
    {
        // The inner scope closes the stream, which flushes the bytes, before the mode is set on
        // the finished file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ::chmod(path.c_str(), mode);
}

void RunShell(const std::string& command) {
    // The command's output is discarded and only its exit status counts. ASSERT_EQ inside a helper
    // returns only from this function, so the calling test carries on unless it checks for a fatal
    // failure.
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    ASSERT_EQ(status, 0) << command;
}

std::string Quote(const std::string& text) {
    std::string out = "'";
    // Wraps the text in single quotes and turns each embedded quote into '\'' (close the quote,
    // add an escaped quote, reopen). Example: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        // lstat records a symbolic link by its own mode, not by its target's mode.
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        // The value is the numeric mode. Only regular files add ":" and their content, so folders
        // and links compare by mode alone.
        std::string value = std::to_string(info.st_mode);
        if (entry.is_regular_file()) value.append(":").append(ReadFile(entry.path()));
        // Keys are relative to dir, so two folders with the same layout and content give equal
        // maps, ordered by path.
        entries[std::filesystem::relative(entry.path(), dir).string()] = value;
    }
    return entries;
}

void PatchBytes(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    // Equal lengths keep the file size and every other byte offset unchanged.
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = ReadFile(file);
    size_t count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
        ++count;
    }
    // A pattern that never occurs fails the test, and the pattern is the failure message.
    ASSERT_GT(count, 0u) << from;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace kelbo::test
