#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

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

// Reads the whole archive once: names, types and every file's data (the
// password, CRC and AES authentication code), before anything is written.
std::vector<PlannedEntry> CheckArchive(const std::string& path, const std::string& password) {
    ReadHandle a = OpenForReading(path, password);
    std::vector<PlannedEntry> plan;
    while (archive_entry* entry = NextEntry(a.get(), path)) {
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
        if (!planned.isDirectory) {
            if (planned.relative.empty()) {
                throw ZipError("Refused nameless entry in " + Quoted(path));
            }
            std::string error;
            const auto discard = [](const char*, size_t) {};
            if (!ReadEntryData(a.get(), discard, error)) {
                throw ZipError("Cannot read entry " + Quoted(planned.name) + " of " + Quoted(path) +
                               ": " + error);
            }
        }
        plan.push_back(std::move(planned));
    }
    return plan;
}

// Stored permissions, minus set-id bits and group/other write; the owner can
// always read a file and enter and write a folder.
mode_t SaneMode(archive_entry* entry, bool isDirectory) {
    const mode_t stored = archive_entry_perm(entry) & 0755;
    return isDirectory ? (stored | 0700) : (stored | 0400);
}

// Writes one entry at `written` (an absolute path) through libarchive's disk
// writer; a file's data is copied from the archive's current entry.
void WriteEntry(archive* a, archive* disk, archive_entry* entry, const std::string& written,
                bool isDirectory, const std::string& name, const std::string& archivePath) {
    // Our own checks ran before; libarchive's refuse ".." and symlinked folders
    // once more. Files go to fresh temporary names only; folders may exist.
    int flags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME;
    if (!isDirectory) flags |= ARCHIVE_EXTRACT_NO_OVERWRITE;
    archive_write_disk_set_options(disk, flags);

    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> out(archive_entry_new(),
                                                                      &archive_entry_free);
    archive_entry_set_pathname(out.get(), written.c_str());
    archive_entry_set_filetype(out.get(), isDirectory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(out.get(), SaneMode(entry, isDirectory));
    if (!isDirectory) archive_entry_set_size(out.get(), archive_entry_size(entry));
    if (archive_entry_mtime_is_set(entry)) {
        archive_entry_set_mtime(out.get(), archive_entry_mtime(entry), 0);
    }
    if (archive_write_header(disk, out.get()) != ARCHIVE_OK) {
        throw ZipError("Cannot write " + Quoted(name) + " from " + Quoted(archivePath) + ": " +
                       ErrorText(disk));
    }
    if (!isDirectory) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int rc;
        while ((rc = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(disk, block, size, offset) < 0) {
                throw ZipError("Cannot write " + Quoted(name) + " from " + Quoted(archivePath) +
                               ": " + ErrorText(disk));
            }
        }
        if (rc != ARCHIVE_EOF) {
            throw ZipError("Cannot read entry " + Quoted(name) + " of " + Quoted(archivePath) +
                           ": " + ErrorText(a));
        }
    }
    if (archive_write_finish_entry(disk) != ARCHIVE_OK) {
        throw ZipError("Cannot write " + Quoted(name) + " from " + Quoted(archivePath) + ": " +
                       ErrorText(disk));
    }
}

std::string TempName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".kelbo-%016llx.part",
                  static_cast<unsigned long long>(random()));
    return name;
}

// The temporary file being written; removed unless it was renamed into place.
struct PendingFile {
    std::string path;
    ~PendingFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

}  // namespace

void ExtractAll(const std::string& archivePath, const std::string& password,
                const std::string& destDir, const EntryCallback& onEntry) {
    namespace fs = std::filesystem;
    Utf8Locale locale;
    const std::vector<PlannedEntry> plan = CheckArchive(archivePath, password);
    size_t fileCount = 0;
    for (const PlannedEntry& planned : plan) fileCount += planned.isDirectory ? 0 : 1;

    std::string root;
    try {
        fs::create_directories(destDir);
        root = fs::canonical(destDir).string();  // no symlink left for libarchive to trip on
    } catch (const fs::filesystem_error& e) {
        throw ZipError("Cannot create the folder " + Quoted(destDir) + ": " + e.what());
    }

    ReadHandle a = OpenForReading(archivePath, password);
    PendingFile pending;  // declared before the writer, so the writer lets go of it first
    WriteHandle disk(archive_write_disk_new());
    if (!disk) throw ZipError("Out of memory extracting " + Quoted(archivePath));

    size_t index = 0, fileIndex = 0;
    while (archive_entry* entry = NextEntry(a.get(), archivePath)) {
        if (index >= plan.size() || EntryName(entry) != plan[index].name) {
            throw ZipError("The archive " + Quoted(archivePath) + " changed during extraction");
        }
        const PlannedEntry& planned = plan[index++];
        CheckType(entry, planned.name, archivePath);
        if (planned.isDirectory && planned.relative.empty()) continue;  // the target folder itself

        const std::string target = root + "/" + planned.relative;
        std::string written = target;
        if (!planned.isDirectory) {
            if (onEntry) onEntry(planned.name, fileIndex, fileCount);
            ++fileIndex;
            written = fs::path(target).parent_path().string() + "/" + TempName();
            pending.path = written;
        }
        WriteEntry(a.get(), disk.get(), entry, written, planned.isDirectory, planned.name,
                   archivePath);
        if (!planned.isDirectory) {
            if (std::rename(written.c_str(), target.c_str()) != 0) {
                throw ZipError("Cannot replace " + Quoted(target) + ": " + std::strerror(errno));
            }
            pending.path.clear();
        }
    }
    if (index != plan.size()) {
        throw ZipError("The archive " + Quoted(archivePath) + " changed during extraction");
    }
    if (archive_write_close(disk.get()) != ARCHIVE_OK) {
        throw ZipError("Cannot finish extracting " + Quoted(archivePath) + ": " +
                       ErrorText(disk.get()));
    }
}

}  // namespace kelbo::zip
