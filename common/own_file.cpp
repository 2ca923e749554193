#include "common/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace kelbo {

std::string SetAsideRefused(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = path + ".refused-" + std::to_string(n);
        struct stat info {};
        if (::lstat(aside.c_str(), &info) == 0) continue;
        if (std::rename(path.c_str(), aside.c_str()) == 0) return aside;
        return {};
    }
    return {};
}

OwnFile OwnFile::Open(const std::string& path, int flags, mode_t mode) {
    OwnFile file;
    // Twice at most: what stood there is set aside, then a regular file is made.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {};
        // Checked before opening: opening a device may already do something.
        bool foreign = ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        if (!foreign) {
            const int fd =
                ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
            if (fd >= 0) {
                if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
                    // A regular file never blocks: plain reads and writes from here on.
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                    file.fd_ = fd;
                    file.size_ = static_cast<uint64_t>(info.st_size);
                    file.error_ = 0;
                    return file;
                }
                ::close(fd);
                foreign = true;
            } else {
                file.error_ = errno;
                // A link (ELOOP), or a FIFO nobody reads (ENXIO), swapped in meanwhile.
                foreign = file.error_ == ELOOP || file.error_ == ENXIO;
            }
        }
        if (!foreign) return file;
        const std::string aside = SetAsideRefused(path);
        if (aside.empty()) {
            file.error_ = errno != 0 ? errno : EEXIST;
            return file;
        }
        file.setAside_ = aside;
        file.error_ = ENOENT;
        if ((flags & O_CREAT) == 0) return file;
    }
    return file;
}

OwnFile::OwnFile(OwnFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      size_(other.size_),
      setAside_(std::move(other.setAside_)) {}

OwnFile::~OwnFile() {
    if (fd_ >= 0) ::close(fd_);
}

int OwnFile::Release() { return std::exchange(fd_, -1); }

}  // namespace kelbo
