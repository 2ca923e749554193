#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelbo {

// Files from outside the program's control (settings, data files, keys,
// packages, an operator's arguments) are read only when they are regular
// files: a FIFO would hang the reader, a device such as /dev/zero would never
// end, a folder reads as nothing. The test is made on the opened file, so a
// file swapped meanwhile cannot slip past it.
class InputFile {
  public:
    // Opens `path` (a link to a regular file will do) without ever waiting on
    // it. Throws KelboError naming the file when it is missing or unreadable,
    // is no regular file, or is larger than maxBytes (0: any size).
    InputFile(const std::string& path, uint64_t maxBytes);
    // The same, but nullptr when the file does not exist.
    static std::unique_ptr<InputFile> OpenIfPresent(const std::string& path, uint64_t maxBytes);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return path_; }
    uint64_t Size() const { return size_; }
    // The descriptor, still owned by this object.
    int Descriptor() const { return fd_; }
    // The descriptor, owned by the caller from now on.
    int Release();

    // The next bytes, 0 at the end. Throws KelboError.
    size_t Read(char* buffer, size_t size);
    // Everything from here on; a file that grew past maxBytes meanwhile is refused.
    std::string ReadAll();

  private:
    InputFile(const std::string& path, uint64_t maxBytes, int fd, uint64_t size);

    std::string path_;
    uint64_t maxBytes_;
    uint64_t size_ = 0;
    int fd_ = -1;
};

// What a file read whole may hold unless the caller says otherwise.
inline constexpr uint64_t kMaxReadFileBytes = 64ull << 20;

// The whole regular file as bytes (see InputFile); throws KelboError naming it.
std::string ReadWholeFile(const std::string& path, uint64_t maxBytes = kMaxReadFileBytes);
// The same, but nothing when the file does not exist (a first start).
std::optional<std::string> ReadWholeFileIfPresent(const std::string& path, uint64_t maxBytes);

// Our outputs are written beside their target and renamed over it, which
// would put a regular file in place of a device, a FIFO, a folder or a link:
// throws KelboError when `path` exists and is not a regular file.
void RefuseNonRegularTarget(const std::string& path);

// Who may read a written file: everyone the umask allows, or its owner alone.
enum class FileAccess { Shared, OwnerOnly };

// Writes to a temporary file beside `path`, then renames it over: readers see
// the old file or the new one, never half of it. Refuses a target that exists
// and is not a regular file. Throws KelboError.
void WriteFileAtomically(const std::string& path, const std::string& bytes,
                         FileAccess access = FileAccess::Shared);

// Whether this process can create files in `folder`: tried with a probe file,
// which also answers for read-only mounts and access lists.
bool IsFolderWritable(const std::string& folder);

// The user's data folder is theirs alone: created 0700 when missing; an
// existing one wider than that, and regular files in it that others may read,
// are narrowed to 0700 and 0600. Returns a line for the log about every
// change made. Throws KelboError when the folder cannot be created.
std::vector<std::string> PrepareDataFolder(const std::string& folder);

}  // namespace kelbo
