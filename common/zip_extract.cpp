#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <thread>

#include "common/zip.h"
#include "common/zip_commit.h"
#include "common/zip_internal.h"
#include "common/zip_stream.h"

namespace kelbo::zip {

using namespace detail;

namespace {

struct PlannedEntry {
    std::string name;      // as stored, for the callback and messages
    std::string relative;  // checked path below the target folder
    bool isDirectory = false;
    std::optional<uint64_t> declaredSize;
    mode_t storedMode = 0;  // permission bits as stored
    std::optional<time_t> modified;
};

constexpr size_t kMaxRelativePathBytes = 4096;

// Only plain files and folders may come out of a package.
void CheckType(archive_entry* entry, const std::string& name, const std::string& path) {
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK || archive_entry_symlink(entry) || archive_entry_hardlink(entry)) {
        throw ZipError("Refused link entry " + Quoted(name) + " in " + Quoted(path));
    }
    if (type != AE_IFREG && type != AE_IFDIR) {
        throw ZipError("Refused special entry " + Quoted(name) + " in " + Quoted(path));
    }
}

// The entry by its name, refused when it would leave the target folder.
PlannedEntry PlanEntry(std::string name, bool isDirectory, const std::string& path) {
    PlannedEntry planned;
    planned.name = std::move(name);
    planned.isDirectory = isDirectory;
    std::optional<std::string> relative = SafeRelativePath(planned.name);
    if (!relative) {
        throw ZipError("Refused entry " + Quoted(planned.name) + " in " + Quoted(path) +
                       ": it leaves the target folder");
    }
    // No system takes a longer path; such a name only costs memory and time.
    if (relative->size() > kMaxRelativePathBytes) {
        throw ZipError("Refused entry in " + Quoted(path) + ": a name of " +
                       std::to_string(relative->size()) + " bytes");
    }
    planned.relative = *relative;
    if (!planned.isDirectory && planned.relative.empty()) {
        throw ZipError("Refused nameless entry in " + Quoted(path));
    }
    return planned;
}

// The entry's name, type, size, mode and time, refused when it is no plain
// file or folder or would leave the target folder.
PlannedEntry CheckEntry(archive_entry* entry, const std::string& path) {
    const std::string name = EntryName(entry);
    CheckType(entry, name, path);
    PlannedEntry planned = PlanEntry(name, archive_entry_filetype(entry) == AE_IFDIR, path);
    planned.storedMode = archive_entry_perm(entry);
    if (archive_entry_size_is_set(entry)) {
        planned.declaredSize =
            static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
    }
    if (archive_entry_mtime_is_set(entry)) planned.modified = archive_entry_mtime(entry);
    return planned;
}

// Whatever a package declares, it may not unpack to more than this many
// times its own size (with a floor for small packages), nor fill the disk.
constexpr uint64_t kMaxUnpackRatio = 20;
constexpr uint64_t kUnpackFloorBytes = 64ull << 20;
constexpr uint64_t kFreeSpaceMarginBytes = 32ull << 20;

// How much a package may unpack to: a multiple of its own size, and the free
// space measured once, before anything was written, less the margin and the
// package file itself.
struct UnpackBudget {
    uint64_t ratioLimit = UINT64_MAX;
    uint64_t freeBytes = UINT64_MAX;  // UINT64_MAX: cannot be told
    uint64_t packageBytes = 0;        // of freeBytes, taken by the package since

    void Check(const std::string& path, uint64_t unpacked) const {
        if (unpacked > ratioLimit) {
            throw ZipError("Refused " + Quoted(path) + ": it unpacks to more than " +
                           std::to_string(ratioLimit) + " bytes");
        }
        if (freeBytes == UINT64_MAX) return;
        const uint64_t has = freeBytes > packageBytes ? freeBytes - packageBytes : 0;
        if (unpacked + kFreeSpaceMarginBytes > has) {
            throw ZipError("Refused " + Quoted(path) + ": " +
                               NotEnoughSpace(unpacked + kFreeSpaceMarginBytes, has),
                           ENOSPC);
        }
    }
};

// Reads the entries' headers only (the seekable reader takes them from the
// central directory and skips the data), so an unsafe package is refused
// before anything touches the disk and the number of files is known up front.
// Memory stays linear in the names' total length, however deep they go.
std::vector<PlannedEntry> ReadPlan(const std::string& path, const std::string& password,
                                   const UnpackBudget& budget) {
    ReadHandle a = OpenForReading(path, password);
    std::vector<PlannedEntry> plan;
    uint64_t declared = 0;
    while (archive_entry* entry = NextEntry(a.get(), path)) {
        PlannedEntry planned = CheckEntry(entry, path);
        if (planned.declaredSize) {
            declared += *planned.declaredSize;
            budget.Check(path, declared);
        }
        plan.push_back(std::move(planned));
    }
    // A file that is also a folder (named as one, or holding other entries)
    // could only fail halfway through putting the files in place.
    std::vector<std::string_view> folders, files, all;
    for (const PlannedEntry& planned : plan) {
        all.push_back(planned.relative);
        (planned.isDirectory ? folders : files).push_back(planned.relative);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    std::sort(all.begin(), all.end());
    // Two entries for one file: which one wins would depend on the order of
    // putting them in place, and the old copy kept aside is one per file.
    if (auto twice = std::adjacent_find(files.begin(), files.end()); twice != files.end()) {
        throw ZipError("Refused " + Quoted(path) + ": it holds " + Quoted(std::string(*twice)) +
                       " twice");
    }
    for (const PlannedEntry& planned : plan) {
        if (planned.isDirectory) continue;
        const std::string below = planned.relative + "/";
        auto next = std::lower_bound(all.begin(), all.end(), std::string_view(below));
        if (std::binary_search(folders.begin(), folders.end(), planned.relative) ||
            (next != all.end() && next->substr(0, below.size()) == below)) {
            throw ZipError("Refused entry " + Quoted(planned.name) + " in " + Quoted(path) +
                           ": a file and a folder of the same name");
        }
    }
    return plan;
}

// The most a package of this size may unpack to.
uint64_t RatioLimit(uint64_t archiveBytes) {
    return std::max(kUnpackFloorBytes, archiveBytes * kMaxUnpackRatio);
}

// The free space under destDir; UINT64_MAX when it cannot be told.
uint64_t FreeSpace(const std::string& destDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path existing = fs::absolute(destDir, error);
    while (!existing.empty() && !fs::exists(existing, error) &&
           existing != existing.parent_path()) {
        existing = existing.parent_path();
    }
    struct statvfs space {};
    if (statvfs(existing.c_str(), &space) != 0) return UINT64_MAX;
    return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

// For a package that is on the disk already: the free space now.
UnpackBudget BudgetNow(const std::string& archivePath, const std::string& destDir) {
    std::error_code error;
    const uint64_t archiveSize = std::filesystem::file_size(archivePath, error);
    return {error ? kUnpackFloorBytes : RatioLimit(archiveSize), FreeSpace(destDir), 0};
}

// Stored permissions, minus set-id bits and group/other write; the owner can
// always read a file and enter and write a folder.
mode_t SaneMode(const PlannedEntry& planned) {
    const mode_t stored = planned.storedMode & 0755;
    return planned.isDirectory ? (stored | 0700) : (stored | 0400);
}

// The entry's modification time for futimens/utimensat; access time now.
void EntryTimes(const PlannedEntry& planned, timespec times[2]) {
    times[0] = {0, UTIME_NOW};
    times[1] = {0, UTIME_OMIT};
    if (planned.modified) {
        times[1].tv_sec = *planned.modified;
        times[1].tv_nsec = 0;
    }
}

std::string TempName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".kelbo-%016llx.part",
                  static_cast<unsigned long long>(random()));
    return name;
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The commit waits until the staged files are on the disk; starting their
// write-back while the rest still arrives leaves it little to wait for.
constexpr uint64_t kWriteBackBytes = 4u << 20;

void StartWriteBack(int fd, uint64_t from, uint64_t to) {
#ifdef __linux__
    if (to > from) {
        sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                        SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)fd, (void)from, (void)to;
#endif
}

// Everything an extraction puts on the disk before it is known to be good:
// the folders it created and the files under temporary names. Commit() puts
// the files in place; without it the destructor takes it all back.
class Staging {
  public:
    Staging(const std::string& archivePath, const UnpackBudget& budget)
        : archivePath_(archivePath), budget_(budget) {}

    // Creates the target folder as needed (remembering what it made).
    void MakeRoot(const std::string& destDir) {
        namespace fs = std::filesystem;
        try {
            // The missing part of destDir, outermost first.
            fs::path wanted = fs::absolute(destDir).lexically_normal();
            if (!wanted.has_filename()) wanted = wanted.parent_path();  // "dir/"
            std::vector<fs::path> missing;
            for (fs::path folder = wanted;
                 !folder.empty() && !fs::exists(fs::symlink_status(folder));
                 folder = folder.parent_path()) {
                missing.insert(missing.begin(), folder);
                if (folder == folder.parent_path()) break;
            }
            for (const fs::path& folder : missing) {
                if (mkdir(folder.c_str(), 0755) == 0) {
                    created_.push_back(folder.string());
                } else if (errno != EEXIST) {
                    throw fs::filesystem_error("mkdir", folder,
                                               std::error_code(errno, std::generic_category()));
                }
            }
            root_ = fs::canonical(destDir).string();  // symlinks above the target folder may stay
        } catch (const fs::filesystem_error& e) {
            throw ZipError("Cannot create the folder " + Quoted(destDir) + ": " + e.what());
        }
    }

    ~Staging() {
        if (!committed_) RollBack();
        for (const Pending& file : pending_) {
            if (!file.temp.empty() && !file.placed) unlink(file.temp.c_str());
        }
        if (!folderLog_.empty()) unlink(folderLog_.c_str());
        if (committed_) return;
        // Innermost first; a folder that is not empty stays.
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
            rmdir(folder->c_str());
        }
    }

    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Makes the folder entry's folder; its mode and time are set by Commit().
    void AddFolder(const PlannedEntry& planned) {
        if (planned.relative.empty()) return;  // the target folder itself
        MakeFolders(planned.relative, planned.name);
        folders_.push_back(
            {root_ + "/" + planned.relative, planned.relative, SaneMode(planned), {}, {}});
        EntryTimes(planned, folders_.back().times);
    }

    // Lowers or raises the limit for the bytes still to come.
    void SetBudget(const UnpackBudget& budget) { budget_ = budget; }

    // Hands each piece of an entry's data, in order, to the writer it is given.
    using Write = std::function<void(const char* data, size_t size)>;
    using Produce = std::function<void(const Write& write)>;

    // Streams an entry's data to a temporary file beside its target and
    // returns the file's size. The producer checks the data as it goes (CRC,
    // AES authentication code); a failure throws and leaves the temporary file
    // for the destructor.
    uint64_t AddFile(const PlannedEntry& planned, const Produce& produce) {
        const size_t slash = planned.relative.rfind('/');
        const std::string folder =
            slash == std::string::npos
                ? root_
                : MakeFolders(planned.relative.substr(0, slash), planned.name);
        const std::string target = root_ + "/" + planned.relative;
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            throw ZipError("Cannot replace " + Quoted(target) + ": " + std::strerror(EISDIR));
        }

        pending_.push_back({folder + "/" + TempName(), target, planned.relative, false});
        const std::string& temp = pending_.back().temp;
        FileDescriptor fd(
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            const int error = errno;
            pending_.back().temp.clear();  // none made, or someone else's of that name
            WriteFailed(planned.name, error);
        }
        uint64_t fileSize = 0, writingBack = 0;
        produce([&](const char* data, size_t size) {
            unpacked_ += size;
            budget_.Check(archivePath_, unpacked_);
            if (!WriteAllAt(fd.Get(), data, size, static_cast<off_t>(fileSize))) {
                WriteFailed(planned.name, errno);
            }
            fileSize += size;
            if (fileSize - writingBack >= kWriteBackBytes) {
                StartWriteBack(fd.Get(), writingBack, fileSize);
                writingBack = fileSize;
            }
        });
        StartWriteBack(fd.Get(), writingBack, fileSize);
        timespec times[2];
        EntryTimes(planned, times);
        if (fchmod(fd.Get(), SaneMode(planned)) != 0 || futimens(fd.Get(), times) != 0 ||
            !fd.Close()) {
            WriteFailed(planned.name, errno);
        }
        return fileSize;
    }

    // Takes permissions and times from these entries (the central
    // directory's; the local headers a stream sees hold no permissions).
    void UseAttributes(const std::vector<PlannedEntry>& plan) {
        std::map<std::string_view, const PlannedEntry*> byPath;
        for (const PlannedEntry& planned : plan) byPath[planned.relative] = &planned;
        for (const Pending& file : pending_) {
            auto found = byPath.find(file.relative);
            if (found == byPath.end() || file.temp.empty()) continue;
            timespec times[2];
            EntryTimes(*found->second, times);
            if (chmod(file.temp.c_str(), SaneMode(*found->second)) != 0 ||
                utimensat(AT_FDCWD, file.temp.c_str(), times, 0) != 0) {
                WriteFailed(file.relative, errno);
            }
        }
        for (Folder& folder : folders_) {
            auto found = byPath.find(folder.relative);
            if (found == byPath.end()) continue;
            folder.mode = SaneMode(*found->second);
            EntryTimes(*found->second, folder.times);
        }
    }

    // A file from memory (the version record), put in place with the package's.
    // A package's own file of that name gives way to it.
    void AddBytes(const std::string& relative, const std::string& data) {
        const std::string target = root_ + "/" + relative;
        std::erase_if(pending_, [&](const Pending& file) {
            if (file.target != target) return false;
            if (!file.temp.empty()) unlink(file.temp.c_str());
            return true;
        });
        struct stat info {};
        const mode_t mode = lstat(target.c_str(), &info) == 0 ? (info.st_mode & 0755) : 0644;
        pending_.push_back({root_ + "/" + TempName(), target, relative, false});
        const std::string& temp = pending_.back().temp;
        FileDescriptor fd(
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            const int error = errno;
            pending_.back().temp.clear();
            WriteFailed(relative, error);
        }
        if (!WriteAllAt(fd.Get(), data.data(), data.size(), 0) || fchmod(fd.Get(), mode) != 0 ||
            !fd.Close()) {
            WriteFailed(relative, errno);
        }
    }

    // Puts every file in place so that each path always holds its old or its
    // new content: the journal first, then per file the old content kept
    // aside by a hard link and the new renamed over it; then the folder
    // entries' modes and times. A failure throws, and the destructor puts
    // every replaced file back and removes the new ones; a kill leaves the
    // journal, by which the next start finishes or undoes the commit.
    void Commit() {
        CommitStep();  // everything staged, nothing journaled: a kill here must leave the old tree
        commit_.clear();
        const std::string id = NewCommitId();
        for (const Pending& file : pending_) {
            struct stat info {};
            const std::string target = Relative(file.target);
            if (lstat(file.target.c_str(), &info) == 0) {
                commit_.push_back({target, Relative(file.temp), AsideName(id, target), ""});
            } else if (errno == ENOENT) {
                commit_.push_back({target, Relative(file.temp), "", AddedMarkName(id, target)});
            } else {
                ReplaceFailed(file);
            }
        }
        WriteCommitJournal(root_, id, commit_);
        journaled_ = true;
        CommitStep();
        for (size_t i = 0; i < pending_.size(); ++i) {
            ReplaceFile(root_, commit_[i]);
            pending_[i].placed = true;
            CommitStep();
        }
        for (Folder& folder : folders_) {
            struct stat info {};
            if (lstat(folder.path.c_str(), &info) != 0) FolderFailed(folder);
            folder.previousMode = info.st_mode & 07777;
            if (chmod(folder.path.c_str(), folder.mode) != 0 ||
                utimensat(AT_FDCWD, folder.path.c_str(), folder.times, 0) != 0) {
                FolderFailed(folder);
            }
        }
        // From here on a kill finishes the commit: the folders made stay.
        if (!folderLog_.empty()) unlink(folderLog_.c_str());
        CommitStep();
        RemoveCommitJournal(root_);
        committed_ = true;  // the folders made stay, empty ones of folder entries too
        CommitStep();
        for (const CommitFile& file : commit_) {
            for (const std::string* kept : {&file.aside, &file.mark}) {
                if (!kept->empty()) unlink((root_ + "/" + *kept).c_str());
            }
        }
    }

  private:
    struct Pending {
        std::string temp;  // empty when never created
        std::string target;
        std::string relative;
        bool placed = false;  // the new file is at target
    };
    struct Folder {
        std::string path;
        std::string relative;
        mode_t mode;
        timespec times[2];
        std::optional<mode_t> previousMode;  // set once changed
    };

    std::string Relative(const std::string& path) const { return path.substr(root_.size() + 1); }

    [[noreturn]] void FolderFailed(const Folder& folder) const {
        const int error = errno;
        throw ZipError("Cannot finish extracting " + Quoted(archivePath_) + ": " +
                           Quoted(folder.path) + ": " + std::strerror(error),
                       error);
    }

    [[noreturn]] void ReplaceFailed(const Pending& file) const {
        const int error = errno;
        throw ZipError("Cannot replace " + Quoted(file.target) + " from " + Quoted(archivePath_) +
                           ": " + std::strerror(error),
                       error);
    }

    void RollBack() {
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
            if (folder->previousMode) chmod(folder->path.c_str(), *folder->previousMode);
        }
        if (!journaled_) return;
        UndoReplace(root_, commit_);
        for (Pending& file : pending_) file.placed = false;  // the temporary files go too
        try {
            RemoveCommitJournal(root_);
        } catch (const ZipError&) {
            // Left for the next start, which finds everything old and undoes nothing.
        }
    }

    [[noreturn]] void WriteFailed(const std::string& name, int error) const {
        throw ZipError("Cannot write " + Quoted(name) + " from " + Quoted(archivePath_) + ": " +
                           std::strerror(error),
                       error);
    }

    // Makes the folders of `relative` below the target folder as needed and
    // returns its absolute path. A symlink on the way is refused, so nothing
    // lands outside the target folder.
    std::string MakeFolders(const std::string& relative, const std::string& name) {
        std::string path = root_;
        size_t start = 0;
        while (start <= relative.size()) {
            size_t end = relative.find('/', start);
            if (end == std::string::npos) end = relative.size();
            path.append("/").append(relative, start, end - start);
            start = end + 1;
            if (checked_.count(path)) continue;
            struct stat info {};
            if (lstat(path.c_str(), &info) != 0) {
                if (errno != ENOENT || mkdir(path.c_str(), 0755) != 0) WriteFailed(name, errno);
                created_.push_back(path);
                if (folderLog_.empty()) folderLog_ = root_ + "/" + FolderLogName();
                LogMadeFolder(folderLog_, Relative(path));
            } else if (S_ISLNK(info.st_mode)) {
                throw ZipError("Cannot write " + Quoted(name) + " from " + Quoted(archivePath_) +
                               ": the folder " + Quoted(path) + " is a symbolic link");
            } else if (!S_ISDIR(info.st_mode)) {
                WriteFailed(name, ENOTDIR);
            }
            checked_.insert(path);
        }
        return path;
    }

    std::string archivePath_;
    UnpackBudget budget_;
    uint64_t unpacked_ = 0;
    std::string root_;                  // the target folder, canonical
    std::vector<std::string> created_;  // folders made, outermost first
    std::set<std::string> checked_;     // folders known to be real folders
    std::vector<Pending> pending_;
    std::vector<Folder> folders_;
    std::vector<CommitFile> commit_;
    std::string folderLog_;  // the folders made, for a next start after a kill
    bool journaled_ = false;
    bool committed_ = false;
};

}  // namespace

std::string NotEnoughSpace(uint64_t neededBytes, uint64_t freeBytes) {
    constexpr uint64_t kMiB = 1ull << 20;
    return "not enough free space: needs " + std::to_string((neededBytes + kMiB - 1) / kMiB) +
           " MB, has " + std::to_string(freeBytes / kMiB) + " MB";
}

void ExtractAll(const std::string& archivePath, const std::string& password,
                const std::string& destDir, const EntryCallback& onEntry,
                const std::vector<NewEntry>& alsoPut) {
    Utf8Locale locale;
    CheckListings(archivePath);
    const UnpackBudget budget = BudgetNow(archivePath, destDir);
    const std::vector<PlannedEntry> plan = ReadPlan(archivePath, password, budget);
    size_t fileCount = 0;
    for (const PlannedEntry& planned : plan) fileCount += planned.isDirectory ? 0 : 1;

    ReadHandle a = OpenForReading(archivePath, password);
    Staging staging(archivePath, budget);
    staging.MakeRoot(destDir);
    size_t index = 0, fileIndex = 0;
    while (archive_entry* entry = NextEntry(a.get(), archivePath)) {
        const PlannedEntry planned = CheckEntry(entry, archivePath);
        if (index >= plan.size() || planned.name != plan[index].name ||
            planned.isDirectory != plan[index].isDirectory) {
            throw ZipError("The archive " + Quoted(archivePath) + " changed during extraction");
        }
        ++index;
        if (planned.isDirectory) {
            staging.AddFolder(planned);
        } else {
            if (onEntry) onEntry(planned.name, fileIndex, fileCount);
            ++fileIndex;
            staging.AddFile(planned, [&](const Staging::Write& write) {
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                int rc;
                while ((rc = archive_read_data_block(a.get(), &block, &size, &offset)) ==
                       ARCHIVE_OK) {
                    write(static_cast<const char*>(block), size);
                }
                if (rc != ARCHIVE_EOF) {
                    throw ZipError("Cannot read entry " + Quoted(planned.name) + " of " +
                                   Quoted(archivePath) + ": " + ErrorText(a.get()));
                }
            });
        }
    }
    if (index != plan.size()) {
        throw ZipError("The archive " + Quoted(archivePath) + " changed during extraction");
    }
    for (const NewEntry& extra : alsoPut) staging.AddBytes(extra.name, extra.data);
    staging.Commit();
}

// The reading side of a StreamingExtraction: a thread that runs libarchive's
// streaming ZIP reader over the pieces Feed() hands it and stages each entry.
struct StreamingExtraction::Reader {
    // How far the reader may fall behind before Feed() waits for it.
    static constexpr size_t kMaxQueuedBytes = 4u << 20;
    static constexpr size_t kPieceBytes = 64u << 10;

    struct StreamedEntry {
        std::string name;
        bool isDirectory = false;
        uint64_t size = 0;
    };

    Reader(std::string path, std::string pass, std::string dest)
        : archivePath(std::move(path)), password(std::move(pass)), destDir(std::move(dest)) {
        thread = std::thread([this] { Run(); });
    }

    ~Reader() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            abandoned = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    void Feed(const char* data, size_t size) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return queuedBytes < kMaxQueuedBytes || done || abandoned; });
        if (done || abandoned) return;  // the reader needs no more
        try {
            // Small network pieces are gathered, so the reader wakes less often.
            if (pieces.empty() || pieces.back().size() + size > kPieceBytes) pieces.emplace_back();
            pieces.back().append(data, size);
            queuedBytes += size;
        } catch (const std::bad_alloc&) {
            abandoned = true;  // the file is complete anyway; Finish() reads it there
        }
        changed.notify_all();
    }

    // After the last byte: waits for the reader to end.
    void Close() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastByteIn = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    // Reader thread from here on.
    void Run() {
        try {
            LocalEntryReader zip([this] { return Read(); }, password);
            staging.emplace(archivePath, CurrentBudget());
            staging->MakeRoot(destDir);
            while (std::optional<LocalEntry> entry = zip.Next()) {
                const PlannedEntry planned =
                    PlanEntry(entry->name, entry->isDirectory, archivePath);
                entries.push_back({planned.name, planned.isDirectory, 0});
                if (planned.isDirectory) {
                    staging->AddFolder(planned);
                } else {
                    entries.back().size = staging->AddFile(
                        planned, [&](const Staging::Write& write) { zip.ReadData(write); });
                }
            }
        } catch (const std::exception& e) {
            failure = e.what();
            staging.reset();  // takes back what was staged
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
    }

    // Until the whole archive is known, the unpacked bytes are held to the
    // ratio against what has arrived so far.
    UnpackBudget CurrentBudget() const {
        return {RatioLimit(consumedBytes), freeBytes, consumedBytes};
    }

    // The next piece fed; empty after the last one.
    std::string_view Read() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !pieces.empty() || lastByteIn || abandoned; });
        if (abandoned) throw ZipError("The download ended early");
        if (pieces.empty()) return {};
        current = std::move(pieces.front());
        pieces.pop_front();
        queuedBytes -= current.size();
        lock.unlock();
        changed.notify_all();
        consumedBytes += current.size();
        if (staging) staging->SetBudget(CurrentBudget());
        return current;
    }

    const std::string archivePath;
    const std::string password;
    const std::string destDir;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> pieces;  // fed, not yet read
    size_t queuedBytes = 0;
    bool lastByteIn = false;
    bool abandoned = false;
    bool done = false;

    // The reader thread's own until it is joined.
    std::string current;  // the piece libarchive reads now
    uint64_t consumedBytes = 0;
    // Measured once, before the package or anything staged took any of it.
    const uint64_t freeBytes = FreeSpace(destDir);
    std::optional<Staging> staging;
    std::vector<StreamedEntry> entries;
    std::optional<std::string> failure;  // why the stream could not be used

    std::thread thread;  // last: starts when everything else is in place
};

StreamingExtraction::StreamingExtraction(std::string archivePath, std::string password,
                                         std::string destDir)
    : reader_(std::make_unique<Reader>(std::move(archivePath), std::move(password),
                                       std::move(destDir))),
      freeBytesAtStart_(reader_->freeBytes) {}

StreamingExtraction::~StreamingExtraction() = default;

void StreamingExtraction::Feed(const char* data, size_t size) {
    if (reader_) reader_->Feed(data, size);
}

void StreamingExtraction::Finish(const EntryCallback& onEntry,
                                 const std::vector<NewEntry>& alsoPut) {
    if (!reader_) throw ZipError("The archive was extracted already");
    std::unique_ptr<Reader> reader = std::move(reader_);
    reader->Close();
    usedStream_ = false;
    const std::string path = reader->archivePath;
    const std::string password = reader->password;
    const std::string destDir = reader->destDir;
    if (!reader->failure) {
        Utf8Locale locale;
        // Refusals from the central directory stand: ExtractAll would refuse too.
        CheckListings(path);
        std::error_code error;
        const uint64_t archiveSize = std::filesystem::file_size(path, error);
        const UnpackBudget budget{error ? kUnpackFloorBytes : RatioLimit(archiveSize),
                                  reader->freeBytes, error ? 0 : archiveSize};
        const std::vector<PlannedEntry> plan = ReadPlan(path, password, budget);
        bool same = plan.size() == reader->entries.size();
        for (size_t i = 0; same && i < plan.size(); ++i) {
            const auto& streamed = reader->entries[i];
            same = plan[i].name == streamed.name && plan[i].isDirectory == streamed.isDirectory &&
                   (streamed.isDirectory || !plan[i].declaredSize ||
                    *plan[i].declaredSize == streamed.size);
        }
        if (same) {
            size_t fileCount = 0;
            for (const PlannedEntry& planned : plan) fileCount += planned.isDirectory ? 0 : 1;
            size_t fileIndex = 0;
            for (const PlannedEntry& planned : plan) {
                if (!planned.isDirectory && onEntry) onEntry(planned.name, fileIndex++, fileCount);
            }
            reader->staging->UseAttributes(plan);
            for (const NewEntry& extra : alsoPut) reader->staging->AddBytes(extra.name, extra.data);
            reader->staging->Commit();
            usedStream_ = true;
            return;
        }
        // Other entries than the central directory lists: what would go in is
        // not what every other tool shows.
        throw ZipError("Refused " + Quoted(path) +
                       ": its local headers and its central directory list different entries");
    }
    // What the stream could not settle is settled by the file.
    reader.reset();
    ExtractAll(path, password, destDir, onEntry, alsoPut);
}

}  // namespace kelbo::zip
