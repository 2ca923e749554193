#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kelbo {

// Our own journal and log files. Someone else may have put a FIFO, a device,
// a link or a folder at their names: opening it would block, never end, or
// write through to another file. So they are opened without following a
// link and without waiting, kept only when they are regular files, and
// whatever else stands there is renamed aside (to the name with
// ".refused-" and a number), so the program goes on.
class OwnFile {
  public:
    // flags: O_RDONLY, or O_WRONLY/O_RDWR with O_CREAT, O_APPEND, ...; the
    // file's mode when it is made. Never throws: IsOpen() says how it went.
    static OwnFile Open(const std::string& path, int flags, mode_t mode = 0600);

    OwnFile(OwnFile&& other) noexcept;
    OwnFile& operator=(OwnFile&&) = delete;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    ~OwnFile();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The descriptor, the caller's to close from now on.
    int Release();
    // errno when not open (ENOENT: there was nothing and nothing was to be made).
    int Error() const { return error_; }
    uint64_t Size() const { return size_; }
    // Where something that was not a regular file went; empty when nothing was.
    const std::string& SetAside() const { return setAside_; }

  private:
    OwnFile() = default;

    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
    std::string setAside_;
};

// Renames `path` to "path.refused-N" (the first N free); the new name, or
// empty when it could not be moved.
std::string SetAsideRefused(const std::string& path);

}  // namespace kelbo
