#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace kelbo::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // The path with a trailing "/", as the programs take folders.
    std::string Folder() const { return path_.string() + "/"; }

  private:
    std::filesystem::path path_;
};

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
