#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"

namespace kelbo::zip {

// Password-protected ZIP on libarchive: traditional PKWARE and WinZip AES
// (AE-1/AE-2, authentication code checked). Entry names are UTF-8 here; names
// stored without the UTF-8 flag are read as GBK.
class ZipError : public KelboError {
  public:
    using KelboError::KelboError;
};

struct EntryInfo {
    std::string name;  // as stored, "/" separated, UTF-8
    uint64_t size = 0;
    bool isDirectory = false;
};

// An archive file opened read-only. Other processes may read and write the
// file meanwhile. Throws ZipError when the file is missing or not a ZIP.
class Archive {
  public:
    Archive(std::string path, std::string password);
    const std::string& Path() const { return path_; }

    std::vector<EntryInfo> List() const;
    // The member's bytes, decompressed and decrypted. False (out holding
    // whatever arrived) when missing, wrong password, damaged or tampered.
    bool ReadMember(const std::string& name, std::string& out) const;
    // The same, throwing ZipError with a clear message instead of false.
    std::string ReadMemberOrThrow(const std::string& name) const;

  private:
    std::string path_;
    std::string password_;
};

// Called before each entry is written: name, index (0-based), count.
using EntryCallback = std::function<void(const std::string& name, size_t index, size_t count)>;

// Extracts every entry under destDir (created if needed). The whole archive is
// checked first: an entry that would leave destDir ("..", absolute path, drive
// prefix, symlink) refuses the package with ZipError and nothing is written.
// Each file is written to a temporary name beside it and renamed over the old
// one (read-only files are replaced); permissions are restored. A damaged or
// tampered entry throws ZipError; files renamed before it stay, no half file does.
void ExtractAll(const std::string& archivePath, const std::string& password,
                const std::string& destDir, const EntryCallback& onEntry = {});

enum class Encryption { Aes256, ZipCrypto };

struct NewEntry {
    std::string name;  // "/" separated; a trailing "/" makes a folder entry
    std::string data;
};

// Writes an encrypted ZIP with UTF-8 names (temporary file, then rename).
void WriteArchive(const std::string& path, const std::string& password,
                  const std::vector<NewEntry>& entries, Encryption method = Encryption::Aes256);

// Every file and folder under dir as entries (names relative, "/" separated).
std::vector<NewEntry> EntriesFromFolder(const std::string& dir);

}  // namespace kelbo::zip
