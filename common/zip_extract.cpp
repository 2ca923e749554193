#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "common/zip.h"
#include "common/zip_internal.h"

namespace kelbo::zip {

using namespace detail;

namespace {

struct PlannedEntry {
    std::string name;      // as stored, for the callback and messages
    std::string relative;  // checked path below the target folder
    bool isDirectory = false;
};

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

// The entry's name and type, refused when it is no plain file or folder or
// would leave the target folder.
PlannedEntry CheckEntry(archive_entry* entry, const std::string& path) {
    PlannedEntry planned;
    planned.name = EntryName(entry);
    CheckType(entry, planned.name, path);
    std::optional<std::string> relative = SafeRelativePath(planned.name);
    if (!relative) {
        throw ZipError("Refused entry " + Quoted(planned.name) + " in " + Quoted(path) +
                       ": it leaves the target folder");
    }
    planned.relative = *relative;
    planned.isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
    if (!planned.isDirectory && planned.relative.empty()) {
        throw ZipError("Refused nameless entry in " + Quoted(path));
    }
    return planned;
}

// Reads the entries' headers only (the seekable reader takes them from the
// central directory and skips the data), so an unsafe package is refused
// before anything touches the disk and the number of files is known up front.
std::vector<PlannedEntry> ReadPlan(const std::string& path, const std::string& password) {
    ReadHandle a = OpenForReading(path, password);
    std::vector<PlannedEntry> plan;
    std::set<std::string> files, folders;
    while (archive_entry* entry = NextEntry(a.get(), path)) {
        PlannedEntry planned = CheckEntry(entry, path);
        (planned.isDirectory ? folders : files).insert(planned.relative);
        for (size_t slash = planned.relative.find('/'); slash != std::string::npos;
             slash = planned.relative.find('/', slash + 1)) {
            folders.insert(planned.relative.substr(0, slash));
        }
        plan.push_back(std::move(planned));
    }
    // Such a package could only fail halfway through putting its files in place.
    for (const PlannedEntry& planned : plan) {
        if (!planned.isDirectory && folders.count(planned.relative)) {
            throw ZipError("Refused entry " + Quoted(planned.name) + " in " + Quoted(path) +
                           ": a file and a folder of the same name");
        }
    }
    return plan;
}

// Stored permissions, minus set-id bits and group/other write; the owner can
// always read a file and enter and write a folder.
mode_t SaneMode(archive_entry* entry, bool isDirectory) {
    const mode_t stored = archive_entry_perm(entry) & 0755;
    return isDirectory ? (stored | 0700) : (stored | 0400);
}

// The entry's modification time for futimens/utimensat; access time now.
void EntryTimes(archive_entry* entry, timespec times[2]) {
    times[0] = {0, UTIME_NOW};
    times[1] = {0, UTIME_OMIT};
    if (archive_entry_mtime_is_set(entry)) {
        times[1].tv_sec = archive_entry_mtime(entry);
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

// Everything an extraction puts on the disk before it is known to be good:
// the folders it created and the files under temporary names. Commit() puts
// the files in place; without it the destructor takes it all back.
class Staging {
  public:
    explicit Staging(const std::string& archivePath) : archivePath_(archivePath) {}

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
        for (const Pending& file : pending_) {
            if (!file.temp.empty()) unlink(file.temp.c_str());
        }
        if (committed_) return;
        // Innermost first; a folder that is not empty stays.
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
            rmdir(folder->c_str());
        }
    }

    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // Makes the folder entry's folder; its mode and time are set by Commit().
    void AddFolder(archive_entry* entry, const PlannedEntry& planned) {
        if (planned.relative.empty()) return;  // the target folder itself
        MakeFolders(planned.relative, planned.name);
        folders_.push_back({root_ + "/" + planned.relative, SaneMode(entry, true), {}});
        EntryTimes(entry, folders_.back().times);
    }

    // Streams the current entry's data to a temporary file beside its target.
    // The reader checks the data as it goes (CRC, AES authentication code);
    // a failure throws and leaves the temporary file for the destructor.
    void AddFile(archive* a, archive_entry* entry, const PlannedEntry& planned) {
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

        pending_.push_back({folder + "/" + TempName(), target});
        const std::string& temp = pending_.back().temp;
        FileDescriptor fd(
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            const int error = errno;
            pending_.back().temp.clear();  // none made, or someone else's of that name
            WriteFailed(planned.name, error);
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int rc;
        while ((rc = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
            if (!WriteAllAt(fd.Get(), static_cast<const char*>(block), size, offset)) {
                WriteFailed(planned.name, errno);
            }
        }
        if (rc != ARCHIVE_EOF) {
            throw ZipError("Cannot read entry " + Quoted(planned.name) + " of " +
                           Quoted(archivePath_) + ": " + ErrorText(a));
        }
        timespec times[2];
        EntryTimes(entry, times);
        if (fchmod(fd.Get(), SaneMode(entry, false)) != 0 || futimens(fd.Get(), times) != 0 ||
            !fd.Close()) {
            WriteFailed(planned.name, errno);
        }
    }

    // Renames every file over its target (a read-only one too: the folder's
    // permission counts), then sets the folder entries' modes and times.
    void Commit() {
        for (Pending& file : pending_) {
            if (std::rename(file.temp.c_str(), file.target.c_str()) != 0) {
                throw ZipError("Cannot replace " + Quoted(file.target) + ": " +
                               std::strerror(errno));
            }
            file.temp.clear();
        }
        committed_ = true;  // the folders made stay, empty ones of folder entries too
        for (const Folder& folder : folders_) {
            if (chmod(folder.path.c_str(), folder.mode) != 0 ||
                utimensat(AT_FDCWD, folder.path.c_str(), folder.times, 0) != 0) {
                throw ZipError("Cannot finish extracting " + Quoted(archivePath_) + ": " +
                               Quoted(folder.path) + ": " + std::strerror(errno));
            }
        }
    }

  private:
    struct Pending {
        std::string temp;  // empty once renamed (or when never created)
        std::string target;
    };
    struct Folder {
        std::string path;
        mode_t mode;
        timespec times[2];
    };

    [[noreturn]] void WriteFailed(const std::string& name, int error) const {
        throw ZipError("Cannot write " + Quoted(name) + " from " + Quoted(archivePath_) + ": " +
                       std::strerror(error));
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
    std::string root_;                  // the target folder, canonical
    std::vector<std::string> created_;  // folders made, outermost first
    std::set<std::string> checked_;     // folders known to be real folders
    std::vector<Pending> pending_;
    std::vector<Folder> folders_;
    bool committed_ = false;
};

}  // namespace

void ExtractAll(const std::string& archivePath, const std::string& password,
                const std::string& destDir, const EntryCallback& onEntry) {
    Utf8Locale locale;
    const std::vector<PlannedEntry> plan = ReadPlan(archivePath, password);
    size_t fileCount = 0;
    for (const PlannedEntry& planned : plan) fileCount += planned.isDirectory ? 0 : 1;

    ReadHandle a = OpenForReading(archivePath, password);
    Staging staging(archivePath);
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
            staging.AddFolder(entry, planned);
        } else {
            if (onEntry) onEntry(planned.name, fileIndex, fileCount);
            ++fileIndex;
            staging.AddFile(a.get(), entry, planned);
        }
    }
    if (index != plan.size()) {
        throw ZipError("The archive " + Quoted(archivePath) + " changed during extraction");
    }
    staging.Commit();
}

}  // namespace kelbo::zip
