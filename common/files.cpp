/*
 * Opens input files only after checking, on the opened descriptor, that they are regular and
 * within a size cap, then reads them in bounded pieces. It also writes outputs through a temporary
 * sibling that is renamed over the target, and narrows the permissions of a data folder. Both
 * InputFile constructors go through OpenRegular: the public one throws on a missing file, while
 * OpenIfPresent turns ENOENT into nullptr. ReadWholeFile and ReadWholeFileIfPresent wrap an
 * InputFile and call ReadAll. WriteFileAtomically calls RefuseNonRegularTarget first, then creates
 * its temporary with O_EXCL so it never reuses an existing file.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/error.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace kelbo {
namespace {

#ifdef _WIN32
constexpr int kReadFlags = O_RDONLY | O_BINARY;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
#else
// Non-blocking, so opening a FIFO returns at once instead of waiting for a writer.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
#endif

// Callers pass an errno value they saved earlier, because close and string building may overwrite
// errno.
std::string Reason(int error) { return std::strerror(error); }

// The opened descriptor of a regular file, or -1 when it is missing and that is allowed.
int OpenRegular(const std::string& path, uint64_t maxBytes, bool missingIsNothing, uint64_t& size) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) {
        const int error = errno;
        // Only ENOENT counts as missing, and only when OpenIfPresent asks; a permission error or
        // any other failure throws.
        if (error == ENOENT && missingIsNothing) return -1;
        throw KelboError("cannot read " + path + ": " + Reason(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw KelboError("cannot read " + path + ": " + Reason(error));
    }
    // The test is made on fstat of the open descriptor, so it judges the file that will actually
    // be read.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        const char* what = S_ISDIR(info.st_mode) ? "a folder" : "not a regular file";
        throw KelboError("cannot read " + path + ": it is " + std::string(what));
    }
    // This is the size at open time; ReadAll uses it only to reserve space and checks for growth
    // separately.
    size = static_cast<uint64_t>(info.st_size);
    // A maxBytes of 0 means no cap. With a cap of 1000, a 1000-byte file passes and a 1001-byte
    // file throws.
    if (maxBytes != 0 && size > maxBytes) {
        ::close(fd);
        throw KelboError("cannot read " + path + ": it holds " + std::to_string(size) +
                         " bytes, more than the " + std::to_string(maxBytes) + " allowed");
    }
#ifndef _WIN32
    // A regular file never blocks; plain reads from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return fd;
}

// Reads and writes go in pieces the Windows calls can count.
constexpr size_t kMaxPiece = 1u << 30;

}  // namespace

InputFile::InputFile(const std::string& path, uint64_t maxBytes)
    : path_(path), maxBytes_(maxBytes), fd_(OpenRegular(path, maxBytes, false, size_)) {}

InputFile::InputFile(const std::string& path, uint64_t maxBytes, int fd, uint64_t size)
    : path_(path), maxBytes_(maxBytes), size_(size), fd_(fd) {}

std::unique_ptr<InputFile> InputFile::OpenIfPresent(const std::string& path, uint64_t maxBytes) {
    uint64_t size = 0;
    const int fd = OpenRegular(path, maxBytes, true, size);
    if (fd < 0) return nullptr;
    // new is used because this constructor is private and make_unique cannot reach it.
    return std::unique_ptr<InputFile>(new InputFile(path, maxBytes, fd, size));
}

InputFile::~InputFile() {
    // After Release, fd_ is -1, so a released descriptor is left open for its new owner.
    if (fd_ >= 0) ::close(fd_);
}

int InputFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

size_t InputFile::Read(char* buffer, size_t size) {
    for (;;) {
        // A read may return fewer bytes than asked for, and an interrupted read is retried.
        const auto got = ::read(fd_, buffer, static_cast<unsigned>(std::min(size, kMaxPiece)));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) throw KelboError("cannot read " + path_ + ": " + Reason(errno));
    }
}

std::string InputFile::ReadAll() {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size_));
    char buffer[64 * 1024];
    while (const size_t got = Read(buffer, sizeof buffer)) {
        bytes.append(buffer, got);
        // The check comes after appending. With a cap of 100 and a file that grew to 150, the
        // first read of 150 bytes throws.
        if (maxBytes_ != 0 && bytes.size() > maxBytes_) {
            throw KelboError("cannot read " + path_ + ": it grew past the " +
                             std::to_string(maxBytes_) + " bytes allowed");
        }
    }
    return bytes;
}

std::string ReadWholeFile(const std::string& path, uint64_t maxBytes) {
    // The temporary InputFile closes its descriptor when the statement ends, even when ReadAll
    // throws.
    return InputFile(path, maxBytes).ReadAll();
}

std::optional<std::string> ReadWholeFileIfPresent(const std::string& path, uint64_t maxBytes) {
    std::unique_ptr<InputFile> file = InputFile::OpenIfPresent(path, maxBytes);
    if (!file) return std::nullopt;
    return file->ReadAll();
}

void RefuseNonRegularTarget(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link is refused even when it points to a regular
    // file; a lookup error, such as a missing path, refuses nothing.
    const auto status = std::filesystem::symlink_status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw KelboError("Refusing to write " + path + ": it exists and is not a regular file");
    }
}

void WriteFileAtomically(const std::string& path, const std::string& bytes, FileAccess access) {
    RefuseNonRegularTarget(path);
    std::random_device random;
    // The suffix runs from 0 to 999999; O_EXCL makes a clash fail instead of overwriting someone's
    // file.
    const std::string temp = path + ".tmp" + std::to_string(random() % 1000000);
    const int fd =
        ::open(temp.c_str(), kCreateFlags, access == FileAccess::OwnerOnly ? 0600 : 0666);
    if (fd < 0) throw KelboError("cannot write " + path + ": " + Reason(errno));
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const auto wrote = ::write(fd, bytes.data() + done,
                                   static_cast<unsigned>(std::min(bytes.size() - done, kMaxPiece)));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes is reported as EIO, so the loop cannot spin forever.
            error = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    // close can report a delayed write error; the first error seen is the one that gets reported.
    if (::close(fd) != 0 && error == 0) error = errno;
    std::error_code ignored;
    if (error != 0) {
        std::filesystem::remove(temp, ignored);
        throw KelboError("cannot write " + path + ": " + Reason(error));
    }
    std::error_code renamed;
    // rename replaces the target in one step; when it fails, the temporary is removed so none is
    // left behind.
    std::filesystem::rename(temp, path, renamed);
    if (renamed) {
        std::filesystem::remove(temp, ignored);
        throw KelboError("cannot write " + path + ": " + renamed.message());
    }
}

bool IsFolderWritable(const std::string& folder) {
    std::random_device random;
    const std::filesystem::path probe =
        std::filesystem::path(folder) / (".write-probe" + std::to_string(random() % 1000000));
    bool created = false;
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        created = file.is_open();
    }
    std::error_code ignored;
    if (created) std::filesystem::remove(probe, ignored);
    return created;
}

std::vector<std::string> PrepareDataFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> changes;
    std::error_code error;
    const fs::path path(folder);
    // Parent folders get default modes. Errors are ignored here because the mkdir or is_directory
    // check below reports them.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
#ifdef _WIN32
    fs::create_directories(path, error);
    if (!fs::is_directory(path)) throw KelboError("cannot create the data folder " + folder);
#else
    // EEXIST is accepted; the stat below follows links, so an existing folder, or a link to one,
    // passes.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw KelboError("cannot create the data folder " + folder + ": " + Reason(errno));
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw KelboError("cannot use the data folder " + folder + ": it is not a folder");
    }
    // Shows the permission bits only, for example 040755 becomes "0755".
    const auto octal = [](mode_t mode) {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
        return std::string(text);
    };
    // Any group or other bit counts: 0750 is changed to 0700, and the log line shows "(0750)".
    if ((info.st_mode & 077) != 0) {
        if (::chmod(folder.c_str(), 0700) != 0) {
            throw KelboError("cannot make the data folder " + folder +
                             " private: " + Reason(errno));
        }
        changes.push_back("the data folder " + folder + " was open to others (" +
                          octal(info.st_mode) + "), now 0700");
    }
    // Only direct entries are visited, and an iteration error ends the loop silently.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        struct stat file {};
        const std::string name = it->path().string();
        // lstat does not follow links, so links are skipped along with folders and other
        // non-regular entries.
        if (::lstat(name.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
        // Files that are already private, and files whose chmod fails, are skipped without a log
        // line.
        if ((file.st_mode & 077) == 0 || ::chmod(name.c_str(), 0600) != 0) continue;
        changes.push_back(name + " was readable by others (" + octal(file.st_mode) + "), now 0600");
    }
#endif
    return changes;
}

}  // namespace kelbo
