#pragma once

// Pieces shared by the ZIP reading, extraction and writing code; not for other users.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelbo::zip::detail {

// libarchive converts entry names through the thread's locale; in the "C"
// locale every non-ASCII name fails. While this object lives the calling
// thread runs in a UTF-8 locale (other threads and the process locale stay).
class Utf8Locale {
  public:
    Utf8Locale();
    ~Utf8Locale();
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

  private:
    locale_t previous_;
};

// Frees the reader and closes the file it reads, which libarchive leaves open.
struct ReadFree {
    int fd = -1;
    void operator()(archive* a) const {
        archive_read_free(a);
        if (fd >= 0) close(fd);
    }
};
using ReadHandle = std::unique_ptr<archive, ReadFree>;

struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using WriteHandle = std::unique_ptr<archive, WriteFree>;

// An open file descriptor, closed with the object.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, reporting the result (a late write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

// A name in double quotes, for messages.
inline std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    return quoted.append("\"").append(text).append("\"");
}

// libarchive's last error text for `a`, never empty.
std::string ErrorText(archive* a);

// Opens a ZIP file for reading with the password. Throws ZipError naming the
// file when it is missing, unreadable or no ZIP archive.
ReadHandle OpenForReading(const std::string& path, const std::string& password);

// The next entry, or nullptr after the last. Throws ZipError on a damaged header.
archive_entry* NextEntry(archive* a, const std::string& path);

// The entry's name in UTF-8: names stored as UTF-8 (flagged or not) stay,
// other names are GBK and converted.
std::string EntryName(archive_entry* entry);

// Streams the current entry's bytes, decrypted and decompressed, to `sink`.
// Returns false with libarchive's reason in `error` when the data is damaged,
// tampered with or the password does not fit; the integrity checks (CRC, AES
// authentication code) finish only at the entry's end.
bool ReadEntryData(archive* a, const std::function<void(const char*, size_t)>& sink,
                   std::string& error);

// The entry name as a relative path below the target folder ("/" separated,
// "." and empty parts dropped, "\" taken as a separator too), or nothing when
// the name would leave the folder: "..", an absolute path, a drive prefix.
std::optional<std::string> SafeRelativePath(std::string_view name);

}  // namespace kelbo::zip::detail
