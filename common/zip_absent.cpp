// The ZIP interface for a build without libarchive (the Windows core build):
// every call fails with one clear message instead of the program lacking the
// commands altogether.

#include <utility>

#include "common/zip.h"

namespace kelbo::zip {
namespace {

[[noreturn]] void Unsupported() {
    throw ZipError("this build of the program has no ZIP archive support");
}

}  // namespace

Archive::Archive(std::string path, std::string password)
    : path_(std::move(path)), password_(std::move(password)) {
    Unsupported();
}

std::vector<EntryInfo> Archive::List() const { Unsupported(); }

bool Archive::ReadMember(const std::string&, std::string& out, uint64_t) const {
    out.clear();
    return false;
}

std::string Archive::ReadMemberOrThrow(const std::string&, uint64_t) const { Unsupported(); }

void ExtractAll(const std::string&, const std::string&, const std::string&, const EntryCallback&,
                const std::vector<NewEntry>&) {
    Unsupported();
}

void WriteArchive(const std::string&, const std::string&, const std::vector<NewEntry>&,
                  Encryption) {
    Unsupported();
}

std::vector<NewEntry> EntriesFromFolder(const std::string&) { Unsupported(); }

void CheckListings(const std::string&) { Unsupported(); }

std::string NotEnoughSpace(uint64_t, uint64_t) { return "not enough free space"; }

// Nothing can have been installed by this build.
std::string RecoverInterruptedInstall(const std::string&, std::chrono::milliseconds) { return {}; }

struct StreamingExtraction::Reader {};

StreamingExtraction::StreamingExtraction(std::string, std::string, std::string) {}

StreamingExtraction::~StreamingExtraction() = default;

void StreamingExtraction::Feed(const char*, size_t) {}

void StreamingExtraction::Finish(const EntryCallback&, const std::vector<NewEntry>&) {
    Unsupported();
}

}  // namespace kelbo::zip
