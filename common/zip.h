#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"

namespace kelbo::zip {

// Password-protected ZIP on libarchive: traditional PKWARE and WinZip AES
// (AE-1/AE-2, authentication code checked). Entry names are UTF-8 here; a name
// stored without the UTF-8 flag is taken as UTF-8 when it is valid UTF-8
// (Info-ZIP's zip stores names so) and as GBK otherwise. Works in any process
// locale, "C" included.
class ZipError : public KelboError {
  public:
    using KelboError::KelboError;
    // A failure of the file system rather than of the archive, with its errno.
    ZipError(const std::string& message, int systemError)
        : KelboError(message), systemError_(systemError) {}
    int SystemError() const { return systemError_; }

  private:
    int systemError_ = 0;
};

struct EntryInfo {
    std::string name;  // as stored, "/" separated, UTF-8
    uint64_t size = 0;
    bool isDirectory = false;
};

// An archive file, read-only. Every operation opens the file afresh and reads
// it as a stream, so no handle stays open between calls and other processes
// may read and write the file meanwhile. Throws ZipError when the file is
// missing or not a ZIP.
class Archive {
  public:
    Archive(std::string path, std::string password);
    const std::string& Path() const { return path_; }

    // Throws ZipError when the archive became unreadable since construction.
    std::vector<EntryInfo> List() const;
    // The member's bytes (name exact, UTF-8, "/" separated), decompressed and
    // decrypted. False when missing (out empty), or on a wrong password,
    // damaged or tampered data, or more than maxBytes unpacked (0: no limit;
    // reading stops there) (out holding whatever arrived). Never throws.
    bool ReadMember(const std::string& name, std::string& out, uint64_t maxBytes = 0) const;
    // The same, throwing ZipError with a clear message instead of false.
    std::string ReadMemberOrThrow(const std::string& name, uint64_t maxBytes = 0) const;

  private:
    std::string path_;
    std::string password_;
};

// "not enough free space: needs X MB, has Y MB", in whole MB (needs rounded up).
std::string NotEnoughSpace(uint64_t neededBytes, uint64_t freeBytes);

// A file to write: into an archive, or beside the extracted ones.
struct NewEntry {
    std::string name;  // "/" separated, UTF-8; a trailing "/" makes a folder entry
    std::string data;
    bool executable = false;  // stored as mode 755 instead of 644 (programs in a release)
};

// Called before each file entry's data is read and written: name as stored,
// index (0-based) and count of the file entries. Folder entries are created
// without a call.
using EntryCallback = std::function<void(const std::string& name, size_t index, size_t count)>;

// Extracts every entry under destDir (created if needed), reading and
// decrypting the data once, all or nothing. Names and types are checked
// first, from the headers alone, before anything is written: an entry that
// would leave destDir ("..", absolute path, drive prefix, "\" tricks), a
// symlink or other special entry, a file and a folder of the same name, or
// declared sizes over the unpack limit refuse the package. The limit is 20
// times the package's size (at least 64 MB) and the free space under destDir
// less 32 MB, measured once before anything is written ("not enough free
// space: needs X MB, has Y MB"); data past it is refused as it arrives too.
// So are local headers that disagree with the central directory
// (CheckListings). Each file is then
// written to a temporary name beside its target while its data is checked
// (password, CRC, AES authentication code). Only when the whole archive has
// been read and found good are the files put in place, crash-safe: a
// journal first, then each replaced file kept aside by a hard link and the
// new one renamed over it, so a kill leaves every path old or new and
// RecoverInterruptedInstall() finishes or undoes the rest (read-only files are replaced);
// permissions are restored without set-id bits and group/other write. Any
// failure (a wrong password, damaged or tampered data, disk full, a folder in
// a file's way, the archive changed meanwhile, a rename the file system
// refuses) throws ZipError naming the file and the system's reason, and
// leaves destDir as it was: replaced files back, added files and folders gone.
// `alsoPut` (names relative to destDir) goes in last with the package's
// files, in the same commit: the record of what was installed.
void ExtractAll(const std::string& archivePath, const std::string& password,
                const std::string& destDir, const EntryCallback& onEntry = {},
                const std::vector<NewEntry>& alsoPut = {});

// ExtractAll for an archive that is still arriving: the entries are read,
// checked and written under temporary names as the bytes come in, so little
// is left to do after the last one. Nothing is put in place before Finish(),
// which first holds what was read against the complete file's central
// directory; an archive the stream cannot read (say, a stored entry without
// its size in front) or one whose two listings differ is extracted afresh from
// the file there, so the outcome is always ExtractAll's. Memory stays bounded:
// Feed() waits while the reader is more than a few megabytes behind.
class StreamingExtraction {
  public:
    // archivePath: where the complete archive will be (also for messages).
    StreamingExtraction(std::string archivePath, std::string password, std::string destDir);
    // Without Finish(), everything written so far is taken back.
    ~StreamingExtraction();
    StreamingExtraction(const StreamingExtraction&) = delete;
    StreamingExtraction& operator=(const StreamingExtraction&) = delete;

    // The archive's next bytes, in order, from any one thread. Never throws.
    void Feed(const char* data, size_t size);
    // After the last byte, with the whole archive at archivePath: as
    // ExtractAll, onEntry reporting every file entry before it goes in place.
    void Finish(const EntryCallback& onEntry = {}, const std::vector<NewEntry>& alsoPut = {});
    // Whether the last Finish() used what was read while the bytes arrived.
    bool UsedStream() const { return usedStream_; }
    // The free space under destDir when the extraction began, before anything
    // was written; UINT64_MAX when it cannot be told.
    uint64_t FreeBytesAtStart() const { return freeBytesAtStart_; }

  private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    bool usedStream_ = false;
    uint64_t freeBytesAtStart_ = UINT64_MAX;
};

// Holds every central directory entry against its local header: names,
// methods, encryption, and sizes and CRC where the local header gives them.
// Throws ZipError naming the first disagreement, or when the file is no ZIP.
void CheckListings(const std::string& path);

// After a run that ended early (killed, say) while installing into destDir:
// finishes the commit its journal describes, or undoes it when it cannot be
// finished, so destDir holds entirely the old or entirely the new files, and
// removes the temporary files of earlier runs. Nothing there is trusted: the
// journal and the folder logs are read only as regular files of bounded size
// (anything else is renamed aside), and the names they hold only below
// destDir without following a link. A journal that cannot be acted on whole
// is kept (".kelbo-commit.refused-N") and so are the temporary files, since
// one may be the only copy of an old file. The search for temporary files
// stops after sweepBudget. Returns what was done, empty when there was
// nothing to do. Run it only while no installation runs.
std::string RecoverInterruptedInstall(
    const std::string& destDir, std::chrono::milliseconds sweepBudget = std::chrono::seconds(5));

enum class Encryption { Aes256, ZipCrypto };

// Writes an encrypted ZIP (deflated, UTF-8 names flagged) to a temporary file
// beside `path`, then renames it over `path`. The password must not be empty;
// an entry name that would leave the extraction folder is refused. Throws
// ZipError; on failure `path` is left as it was.
void WriteArchive(const std::string& path, const std::string& password,
                  const std::vector<NewEntry>& entries, Encryption method = Encryption::Aes256);

// Every file and folder under dir as entries (names relative, "/" separated,
// sorted, folders with a trailing "/", files executable when their owner may
// run them). Throws ZipError when dir is missing or holds something other than
// files and folders (a symlink, say).
std::vector<NewEntry> EntriesFromFolder(const std::string& dir);

}  // namespace kelbo::zip
