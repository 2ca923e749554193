#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/common/temp_dir.h"

namespace kelbo::test {

// A folder as the programs take it: with a trailing "/".
inline std::string Folder(const TempDir& dir) { return dir.Path().string() + "/"; }

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0644);

// Runs a shell command; fails the test when it exits with another code than 0.
void RunShell(const std::string& command);
// The shell's quoting of one argument.
std::string Quote(const std::string& text);

// Every entry under `dir`: relative path -> mode and content (folders: mode only).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

// Replaces every occurrence of `from` in the file by `to` (same length).
void PatchBytes(const std::filesystem::path& file, const std::string& from, const std::string& to);

}  // namespace kelbo::test
