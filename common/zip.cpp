/*
 * Reads and writes password-protected ZIP archives through libarchive. Each read opens the archive
 * afresh through OpenForReading and walks its headers with NextEntry inside a Utf8Locale scope.
 * Archive therefore holds only the path and password, and every listing or member read rescans the
 * file. EntryName yields UTF-8 whether a name was stored as UTF-8 or as GBK. Writing checks each
 * name with SafeRelativePath, builds the archive in a temporary file beside the target and renames
 * it into place, so a failure leaves the target as it was. EntriesFromFolder turns a directory
 * tree into the sorted entry list that WriteArchive takes.
 */
#include "common/zip.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "common/files.h"
#include "common/text.h"
#include "common/zip_internal.h"

namespace kelbo::zip {
namespace detail {
namespace {

locale_t MakeUtf8Locale() {
    // Locale names differ between systems, so each is tried in turn and the first one newlocale
    // accepts is used; if none is accepted, the result is null.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) {
            return locale;
        }
    }
    return static_cast<locale_t>(0);
}

}  // namespace

Utf8Locale::Utf8Locale() {
    // The static is initialised once per process. A failed lookup sticks as well, so every later
    // construction throws again.
    static const locale_t utf8 = MakeUtf8Locale();  // kept for the life of the process
    if (utf8 == static_cast<locale_t>(0)) throw ZipError("No UTF-8 locale is available");
    // uselocale changes only the calling thread. The destructor restores previous_, so nested
    // scopes unwind correctly.
    previous_ = uselocale(utf8);
}

Utf8Locale::~Utf8Locale() { uselocale(previous_); }

std::string ErrorText(archive* a) {
    const char* text = archive_error_string(a);
    // A null or an empty message both give the fallback text.
    return text && *text ? text : "unknown libarchive error";
}

ReadHandle OpenForReading(const std::string& path, const std::string& password) {
    // Regular files only: a FIFO or a device in the archive's place would hang the reader.
    std::unique_ptr<InputFile> file;
    try {
        file = InputFile::OpenIfPresent(path, 0);
    } catch (const KelboError& e) {
        throw ZipError(e.what());
    }
    if (!file) throw ZipError("ZIP archive not found: " + Quoted(path));
    ReadHandle a(archive_read_new());
    if (!a) throw ZipError("Out of memory opening " + Quoted(path));
    // The descriptor moves out of InputFile into the handle's deleter, so it lives exactly as long
    // as the handle.
    a.get_deleter().fd = file->Release();
    // The seekable reader takes names, sizes and flags from the central directory.
    archive_read_support_format_zip_seekable(a.get());
    // An empty password adds no passphrase, so only unencrypted entries can then be read.
    if (!password.empty() && archive_read_add_passphrase(a.get(), password.c_str()) != ARCHIVE_OK) {
        throw ZipError("Cannot use the password for " + Quoted(path) + ": " + ErrorText(a.get()));
    }
    if (archive_read_open_fd(a.get(), a.get_deleter().fd, 64 * 1024) != ARCHIVE_OK) {
        const int error = archive_errno(a.get());
        // libarchive's "file format" code is EILSEQ here, its miscellaneous one -1.
        if (error == EILSEQ || error < 0) {
            throw ZipError("Not a ZIP archive: " + Quoted(path) + " (" + ErrorText(a.get()) + ")");
        }
        throw ZipError("Cannot open ZIP archive " + Quoted(path) + ": " + ErrorText(a.get()));
    }
    return a;
}

archive_entry* NextEntry(archive* a, const std::string& path) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    // The end of the archive gives nullptr, which ends the callers' while loops.
    if (rc == ARCHIVE_EOF) return nullptr;
    // A warning with a readable name (an odd extra field, say) is no damage.
    if (rc == ARCHIVE_OK || (rc == ARCHIVE_WARN && archive_entry_pathname(entry))) return entry;
    throw ZipError("Damaged ZIP archive " + Quoted(path) + ": " + ErrorText(a));
}

std::string EntryName(archive_entry* entry) {
    // No header charset is given to libarchive, so names without the UTF-8
    // flag arrive as the stored bytes and flagged ones as UTF-8.
    const char* stored = archive_entry_pathname(entry);
    if (!stored) return {};
    // Valid UTF-8 is taken as it is, and anything else is decoded as GBK. A GBK name that happens
    // to be valid UTF-8 is kept unchanged.
    if (IsValidUtf8(stored)) return stored;
    return GbkToUtf8(stored);
}

bool ReadEntryData(archive* a, const std::function<void(const char*, size_t)>& sink,
                   std::string& error) {
    char buffer[64 * 1024];
    for (;;) {
        // archive_read_data returns the byte count, 0 at the end of the entry, or a negative value
        // on error, such as a wrong password or corrupt data.
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            error = ErrorText(a);
            return false;
        }
        // An exception thrown by the sink passes straight out to the caller.
        sink(buffer, static_cast<size_t>(n));
    }
}

std::optional<std::string> SafeRelativePath(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::string path;
    bool first = true;
    size_t start = 0;
    // The `<=` also processes the part after the last separator, even when it is empty; start then
    // becomes size + 1 and the loop ends. Example: "a/./b//c/" gives "a/b/c", while ".." anywhere
    // is refused.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        // Only the first part is checked for a drive letter.
        if (first && part.size() >= 2 && part[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(part[0]))) {
            return std::nullopt;  // "C:..." is a drive on Windows
        }
        first = false;
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        if (!path.empty()) path += '/';
        path += part;
    }
    // The result can be empty, as for "./"; callers must check for that.
    return path;
}

}  // namespace detail

using namespace detail;

namespace {

// Reads the member into out; throws ZipError naming member and archive.
void ReadMemberInto(const std::string& path, const std::string& password, const std::string& name,
                    std::string& out, uint64_t maxBytes) {
    // The locale is held for the whole read, so names are converted throughout.
    Utf8Locale locale;
    ReadHandle a = OpenForReading(path, password);
    while (archive_entry* entry = NextEntry(a.get(), path)) {
        // Only the first regular entry whose decoded name matches exactly is read; later
        // duplicates are never reached.
        if (archive_entry_filetype(entry) == AE_IFDIR || EntryName(entry) != name) continue;
        std::string error;
        // A small archive may unpack to gigabytes: stop once past the limit.
        auto sink = [&](const char* data, size_t size) {
            // out.size() never exceeds maxBytes, so the subtraction cannot wrap. With maxBytes
            // 100, out at 90 and a chunk of 20, 20 > 10 throws. maxBytes 0 means no limit.
            if (maxBytes != 0 && size > maxBytes - out.size()) {
                throw ZipError("Member " + Quoted(name) + " of " + Quoted(path) +
                               " unpacks to more than " + std::to_string(maxBytes) + " bytes");
            }
            out.append(data, size);
        };
        if (!ReadEntryData(a.get(), sink, error)) {
            throw ZipError("Cannot read member " + Quoted(name) + " of " + Quoted(path) + ": " +
                           error);
        }
        return;
    }
    // This is reached when nothing matched, including a name that matches only a folder.
    throw ZipError("Member " + Quoted(name) + " not found in " + Quoted(path));
}

// Removes a file on scope exit unless released.
class RemoveOnFailure {
  public:
    explicit RemoveOnFailure(std::string path) : path_(std::move(path)) {}
    ~RemoveOnFailure() {
        // A failed unlink is ignored.
        if (!path_.empty()) unlink(path_.c_str());
    }
    RemoveOnFailure(const RemoveOnFailure&) = delete;
    RemoveOnFailure& operator=(const RemoveOnFailure&) = delete;
    void Release() { path_.clear(); }

  private:
    std::string path_;
};

void WriteEntries(archive* a, const std::string& path, const std::vector<NewEntry>& entries) {
    // Every entry gets the same modification time.
    const time_t now = std::time(nullptr);
    for (const NewEntry& item : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        // WriteArchive has already refused empty names, so back() is safe to call. A trailing "/"
        // marks a folder.
        const bool folder = item.name.back() == '/';
        archive_entry_set_pathname_utf8(entry.get(), item.name.c_str());
        archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), folder || item.executable ? 0755 : 0644);
        archive_entry_set_size(entry.get(), folder ? 0 : static_cast<la_int64_t>(item.data.size()));
        archive_entry_set_mtime(entry.get(), now, 0);
        if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
            throw ZipError("Cannot add " + Quoted(item.name) + " to " + Quoted(path) + ": " +
                           ErrorText(a));
        }
        // Folders and empty files write no data, and a short write counts as failure.
        if (!folder && !item.data.empty() &&
            archive_write_data(a, item.data.data(), item.data.size()) !=
                static_cast<la_ssize_t>(item.data.size())) {
            throw ZipError("Cannot add " + Quoted(item.name) + " to " + Quoted(path) + ": " +
                           ErrorText(a));
        }
    }
}

}  // namespace

Archive::Archive(std::string path, std::string password)
    : path_(std::move(path)), password_(std::move(password)) {
    Utf8Locale locale;
    ReadHandle a = OpenForReading(path_, password_);
    // Reading the first header makes a damaged or wrong file fail here, not on first use. An
    // archive with no entries passes.
    NextEntry(a.get(), path_);  // the central directory must be readable too
}

std::vector<EntryInfo> Archive::List() const {
    Utf8Locale locale;
    ReadHandle a = OpenForReading(path_, password_);
    std::vector<EntryInfo> entries;
    while (archive_entry* entry = NextEntry(a.get(), path_)) {
        EntryInfo info;
        info.name = EntryName(entry);
        // Negative (unknown) sizes are clamped to 0.
        info.size = static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
        info.isDirectory = archive_entry_filetype(entry) == AE_IFDIR;
        entries.push_back(std::move(info));
    }
    return entries;
}

bool Archive::ReadMember(const std::string& name, std::string& out, uint64_t maxBytes) const {
    // out is cleared first. When the call returns false, out may still hold the data read before
    // the failure.
    out.clear();
    try {
        ReadMemberInto(path_, password_, name, out, maxBytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string Archive::ReadMemberOrThrow(const std::string& name, uint64_t maxBytes) const {
    std::string out;
    ReadMemberInto(path_, password_, name, out, maxBytes);
    return out;
}

void WriteArchive(const std::string& path, const std::string& password,
                  const std::vector<NewEntry>& entries, Encryption method) {
    // An empty password is refused, so entries are always encrypted.
    if (password.empty()) throw ZipError("No password given for " + Quoted(path));
    for (const NewEntry& entry : entries) {
        const std::optional<std::string> relative = SafeRelativePath(entry.name);
        // Names that reduce to nothing, such as "./", are refused along with absolute, drive and
        // ".." names. The name is stored as given, not in its normalised form.
        if (!relative || relative->empty()) {
            throw ZipError("Unsafe entry name " + Quoted(entry.name) + " for " + Quoted(path));
        }
    }
    try {
        // A target that is not a regular file is refused before any temporary file is created.
        RefuseNonRegularTarget(path);
    } catch (const KelboError& e) {
        throw ZipError(e.what());
    }
    Utf8Locale locale;

    // The temporary file sits in the target's folder, so the rename stays within one file system.
    std::string temp = path + ".XXXXXX";
    FileDescriptor fd(mkstemp(temp.data()));
    if (fd.Get() < 0) throw ZipError("Cannot create " + Quoted(temp) + ": " + std::strerror(errno));
    // From here on, any throw removes the temporary file.
    RemoveOnFailure removeTemp(temp);

    WriteHandle a(archive_write_new());
    if (!a) throw ZipError("Out of memory writing " + Quoted(path));
    const char* encryption =
        method == Encryption::Aes256 ? "zip:encryption=aes256" : "zip:encryption=traditional";
    // A block size of 0 writes the output unpadded.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(a.get(), 0) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), encryption) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_passphrase(a.get(), password.c_str()) != ARCHIVE_OK ||
        archive_write_open_fd(a.get(), fd.Get()) != ARCHIVE_OK) {
        throw ZipError("Cannot write " + Quoted(path) + ": " + ErrorText(a.get()));
    }
    WriteEntries(a.get(), path, entries);
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        throw ZipError("Cannot write " + Quoted(path) + ": " + ErrorText(a.get()));
    }
    // mkstemp creates the file with mode 0600, so it is widened here. fsync runs before the rename
    // so the content is on disk before the name points to it.
    if (fchmod(fd.Get(), 0644) != 0 || fsync(fd.Get()) != 0 || !fd.Close()) {
        throw ZipError("Cannot write " + Quoted(temp) + ": " + std::strerror(errno));
    }
    // The rename replaces the target in one step, and readers see either the old archive or the
    // new one.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        throw ZipError("Cannot replace " + Quoted(path) + ": " + std::strerror(errno));
    }
    // Success: the temporary name is now the target and must not be unlinked.
    removeTemp.Release();
}

std::vector<NewEntry> EntriesFromFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(dir, error)) throw ZipError("Not a folder: " + Quoted(dir));
    std::vector<NewEntry> entries;
    try {
        for (const fs::directory_entry& item : fs::recursive_directory_iterator(dir)) {
            // generic_string gives "/" separators on every platform, which matches the folder
            // marker WriteEntries looks for.
            const std::string name = item.path().lexically_relative(dir).generic_string();
            // The iterator does not follow links, and a link is refused rather than stored.
            if (item.is_symlink())
                throw ZipError("Cannot pack the symbolic link " + Quoted(item.path().string()));
            if (item.is_directory()) {
                entries.push_back({name + "/", {}});
            } else if (item.is_regular_file()) {
                std::string data;
                try {
                    data = ReadWholeFile(item.path().string(), 0);
                } catch (const KelboError& e) {
                    throw ZipError(e.what());
                }
                const bool executable =
                    (item.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
                entries.push_back({name, std::move(data), executable});
            } else {
                throw ZipError("Cannot pack " + Quoted(item.path().string()) +
                               ": not a file or folder");
            }
        }
    } catch (const fs::filesystem_error& e) {
        throw ZipError("Cannot read the folder " + Quoted(dir) + ": " + e.what());
    }
    // Sorting gives an order independent of directory listing order. A folder "a/" sorts before
    // its contents "a/b".
    std::sort(entries.begin(), entries.end(),
              [](const NewEntry& a, const NewEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace kelbo::zip
