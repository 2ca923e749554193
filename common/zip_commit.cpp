#include "common/zip_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "common/own_file.h"
#include "common/zip.h"
#include "common/zip_internal.h"

namespace kelbo::zip {

using detail::FileDescriptor;
using detail::Quoted;

namespace {

// Format 2 adds the commit's id and a checked end; format 1 journals, of
// earlier versions, are still read.
constexpr char kJournalFormat[] = "kelbo commit 2";
constexpr char kFirstJournalFormat[] = "kelbo commit 1";
constexpr size_t kCommitIdDigits = 16;

std::function<void()>& StepHook() {
    static std::function<void()> hook;
    return hook;
}

std::string Path(const std::string& root, const std::string& relative) {
    return root + "/" + relative;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Journal fields are hex, so any name fits on one line.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out.append({digits[c >> 4], digits[c & 15]});
    return out.empty() ? "-" : out;
}

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

std::string Hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string KeptName(const std::string& commitId, const std::string& target, char kind) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size());
    return folder + ".kelbo-" + commitId + "-" + kind + "-" + Hex64(Fnv1a(name)) + ".part";
}

std::optional<std::string> FromHex(const std::string& hex) {
    if (hex == "-") return std::string();
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (char c : hex.substr(i, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else
                return std::nullopt;
        }
        out += static_cast<char>(value);
    }
    return out;
}

void SyncFolder(const std::string& root) {
    FileDescriptor fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) fsync(fd.Get());
}

[[noreturn]] void Failed(const std::string& what, const std::string& path, int error) {
    throw ZipError(what + " " + Quoted(path) + ": " + std::strerror(error), error);
}

// The staged files, and the folders that name them, reach the disk before the
// journal that names them. A few files are synced one by one: syncing the whole
// file system would also wait for every other writer's data, the downloaded
// package among them. Each sync of a file costs a journal commit of the file
// system, though, so many files are synced together.
constexpr size_t kMaxFilesSyncedOneByOne = 32;

void SyncStaged(const std::string& root, const std::vector<CommitFile>& files) {
    if (files.size() > kMaxFilesSyncedOneByOne) {
        FileDescriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() >= 0) syncfs(folder.Get());
        return;
    }
    std::set<std::string> folders{root};
    for (const CommitFile& file : files) {
        const std::string temp = Path(root, file.temp);
        FileDescriptor fd(open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A file system that cannot sync (EINVAL) has nothing to wait for.
        if (fd.Get() < 0 || (fsync(fd.Get()) != 0 && errno != EINVAL)) {
            Failed("Cannot write", temp, errno);
        }
        for (size_t slash = file.temp.find('/'); slash != std::string::npos;
             slash = file.temp.find('/', slash + 1)) {
            folders.insert(Path(root, file.temp.substr(0, slash)));
        }
    }
    for (const std::string& folder : folders) SyncFolder(folder);
}

// A copy when the file system refuses hard links; written completely before
// it is visible under its name.
void CopyAside(const std::string& from, const std::string& to) {
    // Still a temporary name, so a kill leaves nothing the next run keeps.
    const std::string partial = to.substr(0, to.size() - 5) + "-copy.part";
    std::error_code error;
    std::filesystem::copy_file(from, partial, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (!error && std::rename(partial.c_str(), to.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
    }
    if (error) {
        unlink(partial.c_str());
        throw ZipError("Cannot keep " + Quoted(from) + " aside: " + error.message());
    }
}

bool IsTempName(const std::string& name) {
    return name.size() > 11 && name.compare(0, 7, ".kelbo-") == 0 &&
           name.compare(name.size() - 5, 5, ".part") == 0;
}

}  // namespace

std::string NewCommitId() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return Hex64(random());
}

std::string AsideName(const std::string& commitId, const std::string& target) {
    return KeptName(commitId, target, 'o');
}

std::string AddedMarkName(const std::string& commitId, const std::string& target) {
    return KeptName(commitId, target, 'n');
}

std::string FolderLogName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return ".kelbo-folders-" + std::to_string(random() % 1000000000) + ".part";
}

void LogMadeFolder(const std::string& logPath, const std::string& relative) {
    const std::string line = Hex(relative) + "\n";
    OwnFile log = OwnFile::Open(logPath, O_WRONLY | O_CREAT | O_APPEND);
    if (!log.IsOpen()) Failed("Cannot write", logPath, log.Error());
    FileDescriptor fd(log.Release());
    if (write(fd.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        Failed("Cannot write", logPath, errno);
    }
}

void SetCommitStepHook(std::function<void()> hook) { StepHook() = std::move(hook); }

void CommitStep() {
    if (StepHook()) StepHook()();
}

void WriteCommitJournal(const std::string& root, const std::string& commitId,
                        const std::vector<CommitFile>& files) {
    std::string text = std::string(kJournalFormat) + " " + commitId + "\n";
    for (const CommitFile& file : files) {
        text += "F " + Hex(file.target) + " " + Hex(file.temp) + " " + Hex(file.aside) + "\n";
    }
    text += "end " + std::to_string(files.size()) + " " + Hex64(Fnv1a(text)) + "\n";
    SyncStaged(root, files);
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string temp =
        Path(root, ".kelbo-journal-" + std::to_string(random() % 1000000000) + ".part");
    FileDescriptor fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) Failed("Cannot write", temp, errno);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            unlink(temp.c_str());
            Failed("Cannot write", temp, error);
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd.Get()) != 0 || !fd.Close() ||
        std::rename(temp.c_str(), Path(root, kCommitJournal).c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        Failed("Cannot write", Path(root, kCommitJournal), error);
    }
    SyncFolder(root);
}

void RemoveCommitJournal(const std::string& root) {
    const std::string path = Path(root, kCommitJournal);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) Failed("Cannot remove", path, errno);
    SyncFolder(root);
}

void ReplaceFile(const std::string& root, const CommitFile& file) {
    const std::string target = Path(root, file.target);
    if (!file.aside.empty()) {
        const std::string aside = Path(root, file.aside);
        if (link(target.c_str(), aside.c_str()) != 0) {
            const int error = errno;
            if (error != EPERM && error != EXDEV && error != EMLINK && error != ENOTSUP) {
                Failed("Cannot keep aside", target, error);
            }
            CopyAside(target, aside);
        }
        CommitStep();
    } else if (!file.mark.empty()) {
        const std::string mark = Path(root, file.mark);
        FileDescriptor fd(
            open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0) Failed("Cannot mark as added", target, errno);
        CommitStep();
    }
    if (std::rename(Path(root, file.temp).c_str(), target.c_str()) != 0) {
        Failed("Cannot replace", target, errno);
    }
}

void UndoReplace(const std::string& root, const std::vector<CommitFile>& files) {
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const std::string target = Path(root, file->target);
        if (Exists(Path(root, file->temp))) {
            // Never renamed: only the link made aside (if any) goes.
            if (!file->aside.empty()) unlink(Path(root, file->aside).c_str());
        } else if (file->aside.empty()) {
            unlink(target.c_str());
        } else if (Exists(Path(root, file->aside))) {
            std::rename(Path(root, file->aside).c_str(), target.c_str());
        }
        if (!file->mark.empty()) unlink(Path(root, file->mark).c_str());
    }
}

namespace {

// Far above the journal of any package; a larger one is not ours.
constexpr uint64_t kMaxJournalBytes = 16ull << 20;
constexpr uint64_t kMaxFolderLogBytes = 1ull << 20;

// A name below the root folder, reached without following a link: the open
// folder that holds it (null when that folder does not exist) and the name.
struct Place {
    std::unique_ptr<FileDescriptor> folder;
    std::string name;

    bool Exists() const {
        struct stat info {};
        return folder && fstatat(folder->Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }
    void Unlink() const {
        if (folder) unlinkat(folder->Get(), name.c_str(), 0);
    }
    void RenameTo(const Place& to) const {
        if (folder && to.folder)
            renameat(folder->Get(), name.c_str(), to.folder->Get(), to.name.c_str());
    }
};

// Opens every folder on the way with O_NOFOLLOW: a link or a file where a
// folder should be refuses the name (nullopt); a missing folder gives a
// place where nothing exists.
std::optional<Place> Resolve(int rootFd, const std::string& relative) {
    Place place;
    place.folder = std::make_unique<FileDescriptor>(dup(rootFd));
    if (place.folder->Get() < 0) return std::nullopt;
    size_t start = 0;
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         start = slash + 1, slash = relative.find('/', start)) {
        const std::string part = relative.substr(start, slash - start);
        const int next = openat(place.folder->Get(), part.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (errno != ENOENT) return std::nullopt;
            place.folder.reset();
            break;
        }
        place.folder = std::make_unique<FileDescriptor>(next);
    }
    place.name =
        relative.substr(relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/') + 1);
    return place;
}

struct ResolvedFile {
    Place target, temp;
    std::optional<Place> aside;  // none: the commit added the file
};

// What a journal holds: the entries read, and whether it was whole.
struct Journal {
    std::vector<CommitFile> files;
    bool whole = false;
    std::string refused;   // why nothing of it may be acted on
    std::string commitId;  // format 2 only
};

Journal ParseJournal(const std::string& text) {
    Journal journal;
    size_t at = 0;
    const auto nextLine = [&](std::string& line) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;  // a cut last line is no line
        line = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    std::string line;
    if (!nextLine(line)) return journal;
    const std::string format2 = std::string(kJournalFormat) + " ";
    if (line.rfind(format2, 0) == 0 && line.size() == format2.size() + kCommitIdDigits &&
        FromHex(line.substr(format2.size()))) {
        journal.commitId = line.substr(format2.size());
    } else if (line != kFirstJournalFormat) {
        return journal;
    }
    size_t entries = 0;
    for (size_t lineStart = at; nextLine(line); lineStart = at) {
        if (journal.commitId.empty() ? line == "end" : line.rfind("end ", 0) == 0) {
            // Format 2 counts its entries and checks every byte before its end.
            journal.whole = journal.commitId.empty() ||
                            line == "end " + std::to_string(entries) + " " +
                                        Hex64(Fnv1a(std::string_view(text).substr(0, lineStart)));
            break;
        }
        std::istringstream fields(line);
        std::string tag, target, temp, aside;
        if (!(fields >> tag >> target >> temp >> aside) || tag != "F") break;
        auto t = FromHex(target), p = FromHex(temp), a = FromHex(aside);
        if (!t || !p || !a || t->empty() || p->empty()) break;
        ++entries;
        // Only names below the root, and our temporary names for the staged
        // and kept files: a journal is input like any other file.
        for (const std::string* name : {&*t, &*p, &*a}) {
            if (!name->empty() && detail::SafeRelativePath(*name) != *name) {
                journal.refused = "it names a file outside the program folder";
            }
        }
        for (const std::string* name : {&*p, &*a}) {
            if (!name->empty() && !IsTempName(name->substr(name->rfind('/') + 1))) {
                journal.refused = "it names files that are not temporary";
            }
        }
        // Read on all the same: whether it is whole decides what counts.
        if (!journal.refused.empty()) continue;
        journal.files.push_back(
            {*t, *p, *a,
             journal.commitId.empty() || !a->empty() ? "" : AddedMarkName(journal.commitId, *t)});
    }
    return journal;
}

std::optional<std::vector<ResolvedFile>> ResolveAll(int rootFd,
                                                    const std::vector<CommitFile>& files) {
    std::vector<ResolvedFile> resolved;
    for (const CommitFile& file : files) {
        std::optional<Place> target = Resolve(rootFd, file.target);
        std::optional<Place> temp = Resolve(rootFd, file.temp);
        if (!target || !temp) return std::nullopt;
        ResolvedFile entry{std::move(*target), std::move(*temp), std::nullopt};
        if (!file.aside.empty()) {
            entry.aside = Resolve(rootFd, file.aside);
            if (!entry.aside) return std::nullopt;
        }
        resolved.push_back(std::move(entry));
    }
    return resolved;
}

// Puts back what the commit changed, newest first. A file still staged was
// never renamed: its target holds the old content, so only the link kept
// aside goes.
void Undo(const std::vector<ResolvedFile>& files) {
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (file->temp.Exists()) {
            if (file->aside) file->aside->Unlink();
        } else if (!file->aside) {
            file->target.Unlink();
        } else if (file->aside->Exists()) {
            file->aside->RenameTo(file->target);
        }
    }
}

// A journal that cannot be acted on whole stays for whoever looks, and while
// it is there no temporary file is removed: one may be the only old copy.
constexpr char kKeptJournalPrefix[] = ".kelbo-commit.";

bool KeptJournalThere(const std::string& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (entry.path().filename().string().rfind(kKeptJournalPrefix, 0) == 0) return true;
    }
    return false;
}

std::string KeepJournal(const std::string& root) {
    const std::string aside = SetAsideRefused(Path(root, kCommitJournal));
    return aside.empty() ? std::string() : aside.substr(root.size() + 1);
}

// Reads the whole of one of our small files; nullopt when it cannot be read.
std::optional<std::string> ReadOwn(OwnFile& file, uint64_t maxBytes) {
    if (!file.IsOpen() || file.Size() > maxBytes) return std::nullopt;
    std::string text(file.Size(), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = read(file.Descriptor(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    text.resize(done);
    return text;
}

constexpr char kTimeUp[] = "the time allowed ran out";

// A journal cut short has lost the names of some targets, but what its commit
// kept beside each one it reached names it still: a kept old copy goes back
// over the one name in its folder it was made for, and a target marked added
// goes, so the old tree is whole again. Returns why it could not be, if so
// (a kept copy no name proves, time up): then what is kept stays. Doing it
// again is harmless, so time up leaves the journal for the next start.
std::optional<std::string> UndoFromKept(const std::string& root, int rootFd,
                                        const std::string& commitId,
                                        std::chrono::steady_clock::time_point deadline,
                                        size_t& putBack) {
    namespace fs = std::filesystem;
    const std::string prefix = ".kelbo-" + commitId + "-";
    const size_t keptNameSize = prefix.size() + 2 + 16 + 5;  // "o-" + hash + ".part"
    struct Kept {
        std::string name;
        char kind;
        std::string hash;
    };
    std::map<std::string, std::vector<Kept>> byFolder;  // relative folder, "" for the root
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (std::chrono::steady_clock::now() > deadline) return kTimeUp;
        const std::string name = it->path().filename().string();
        if (name.size() != keptNameSize || !IsTempName(name) || name[prefix.size() + 1] != '-') {
            continue;
        }
        if (name.rfind(prefix, 0) != 0) {
            // An old copy another commit kept: this journal's id may be what is damaged.
            if (name[prefix.size()] == 'o' && name[prefix.size() - 1] == '-' &&
                FromHex(name.substr(7, kCommitIdDigits))) {
                return "an old copy kept aside belongs to another commit";
            }
            continue;
        }
        std::string folder = it->path().parent_path().lexically_relative(root).string();
        if (folder == ".") folder.clear();
        byFolder[folder].push_back({name, name[prefix.size()], name.substr(prefix.size() + 2, 16)});
    }
    if (error) return "cannot read the program folder: " + error.message();
    for (const auto& [folder, kept] : byFolder) {
        std::optional<Place> place = Resolve(rootFd, folder.empty() ? "x" : folder + "/x");
        if (!place || !place->folder) return "a folder of kept files is behind a link";
        // The names of the folder by their hash, read through the folder opened.
        std::map<std::string, std::string> names;
        DIR* listing = fdopendir(dup(place->folder->Get()));
        if (!listing) return "cannot read a folder of kept files";
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && !IsTempName(name)) names[Hex64(Fnv1a(name))] = name;
        }
        closedir(listing);
        const int fd = place->folder->Get();
        for (const Kept& k : kept) {
            const auto target = names.find(k.hash);
            if (k.kind == 'o') {
                if (target == names.end()) return "an old copy kept aside matches no file";
                if (renameat(fd, k.name.c_str(), fd, target->second.c_str()) != 0) {
                    return "cannot put back " + target->second + ": " + std::strerror(errno);
                }
                ++putBack;
            } else if (k.kind == 'n' && target != names.end()) {
                unlinkat(fd, target->second.c_str(), 0);
                ++putBack;
            }
        }
    }
    return std::nullopt;
}

// Settles the journal; returns what was done, and whether the temporary files
// may go.
std::string SettleJournal(const std::string& root, int rootFd,
                          std::chrono::steady_clock::time_point deadline, bool& temporariesMayGo) {
    const std::string path = Path(root, kCommitJournal);
    OwnFile file = OwnFile::Open(path, O_RDONLY);
    if (!file.SetAside().empty()) {
        temporariesMayGo = false;
        return "the update journal was not a regular file and is kept aside as " +
               file.SetAside().substr(root.size() + 1) + "; temporary files are kept";
    }
    if (!file.IsOpen()) {
        if (file.Error() == ENOENT) return {};
        temporariesMayGo = false;
        return "cannot read the update journal: " + std::string(std::strerror(file.Error()));
    }
    std::optional<std::string> text = ReadOwn(file, kMaxJournalBytes);
    Journal journal = text ? ParseJournal(*text) : Journal{};
    if (!text) journal.refused = "it is larger than " + std::to_string(kMaxJournalBytes) + " bytes";
    // A format 2 journal that fails its own check is not acted on at all: what
    // its commit kept beside the files tells what to put back.
    const bool byKept = !journal.commitId.empty() && !journal.whole;
    std::optional<std::vector<ResolvedFile>> files;
    if (journal.refused.empty() && !byKept) {
        files = ResolveAll(rootFd, journal.files);
        if (!files) journal.refused = "it names a path through a link";
    }
    if (!journal.refused.empty() && !byKept) {
        temporariesMayGo = false;
        return "the update journal was refused (" + journal.refused +
               "), nothing was changed; kept as " + KeepJournal(root) + " with the temporary files";
    }
    std::string done;
    if (journal.whole) {
        // Forward when every new file is there, renamed or not; else back.
        bool forward = true;
        for (const ResolvedFile& entry : *files) {
            if (!entry.temp.Exists() && !entry.target.Exists()) forward = false;
        }
        if (forward) {
            for (const ResolvedFile& entry : *files) {
                if (entry.temp.Exists()) entry.temp.RenameTo(entry.target);
            }
            done = "an interrupted update was finished";
        } else {
            Undo(*files);
            done = "an interrupted update was undone";
        }
    } else if (byKept) {
        size_t putBack = 0;
        if (std::optional<std::string> why =
                UndoFromKept(root, rootFd, journal.commitId, deadline, putBack)) {
            temporariesMayGo = false;
            if (*why == kTimeUp) return "undoing an interrupted update goes on at the next start";
            return "the update journal was cut short and the update could not be undone (" + *why +
                   "); " + std::to_string(putBack) + " files were put back, and it is kept as " +
                   KeepJournal(root) + " with the temporary files";
        }
        done = "an interrupted update was undone (its journal was cut short; " +
               std::to_string(putBack) + " files were put back from what it kept beside them)";
    } else {
        // Cut short: only the files named can be put back. Files are renamed
        // in the journal's order, so one still staged means none after it was
        // touched and the old tree is whole again; otherwise some unnamed file
        // may be new, and its old copy must stay.
        Undo(*files);
        bool settled = false;
        for (const ResolvedFile& entry : *files) settled = settled || entry.temp.Exists();
        if (!settled) {
            temporariesMayGo = false;
            return "the update journal was cut short; " + std::to_string(files->size()) +
                   " files it names were put back, and it is kept as " + KeepJournal(root) +
                   " with the temporary files";
        }
        done = "an interrupted update was undone (its journal was cut short)";
    }
    unlinkat(rootFd, kCommitJournal, 0);
    SyncFolder(root);
    return done;
}

// Removes the folders a commit that never began made, innermost first and
// only when empty, then the log itself.
void SettleFolderLog(const std::string& root, int rootFd, const std::string& name, bool committing,
                     std::string& done) {
    OwnFile file = OwnFile::Open(Path(root, name), O_RDONLY);
    if (!file.SetAside().empty()) {
        done += (done.empty() ? "" : "; ") + name + " was not a regular file and is kept aside";
        return;
    }
    std::optional<std::string> text = ReadOwn(file, kMaxFolderLogBytes);
    if (text && !committing) {
        std::vector<std::string> made;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            std::optional<std::string> relative = FromHex(line);
            if (relative && !relative->empty() &&
                detail::SafeRelativePath(*relative) == *relative) {
                made.push_back(*relative);
            }
        }
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
            if (std::optional<Place> place = Resolve(rootFd, *folder); place && place->folder) {
                unlinkat(place->folder->Get(), place->name.c_str(), AT_REMOVEDIR);
            }
        }
    }
    if (file.IsOpen()) unlinkat(rootFd, name.c_str(), 0);
}

}  // namespace

std::string RecoverInterruptedInstall(const std::string& destDir,
                                      std::chrono::milliseconds sweepBudget) {
    namespace fs = std::filesystem;
    const auto deadline = std::chrono::steady_clock::now() + sweepBudget;
    std::error_code error;
    const std::string root = fs::absolute(destDir, error).lexically_normal().string();
    FileDescriptor rootFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.Get() < 0) return {};
    bool temporariesMayGo = true;
    std::string done = SettleJournal(root, rootFd.Get(), deadline, temporariesMayGo);
    // Temporary files of runs that ended early: staged files, kept old ones.
    // Links are not followed; what is left past the time allowed waits for the next start.
    if (temporariesMayGo && !KeptJournalThere(root)) {
        size_t removed = 0;
        bool cut = false;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            if (std::chrono::steady_clock::now() > deadline) {
                cut = true;
                break;
            }
            if (it->is_symlink(error)) {
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            const std::string name = it->path().filename().string();
            if (name.rfind(".kelbo-folders-", 0) == 0) continue;  // read below
            if (IsTempName(name) && it->is_regular_file(error) && unlink(it->path().c_str()) == 0) {
                ++removed;
            }
        }
        if (removed > 0) {
            if (!done.empty()) done += "; ";
            done += std::to_string(removed) + " temporary files of earlier runs were removed";
        }
        if (cut) {
            if (!done.empty()) done += "; ";
            done += "the search for temporary files stopped after " +
                    std::to_string(sweepBudget.count()) + " ms";
        }
    }
    // Then the folders made for a commit that never began go again; with a
    // journal the commit is finished (or kept) and they stay.
    const bool committing = !temporariesMayGo;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".kelbo-folders-", 0) == 0 && IsTempName(name)) {
            SettleFolderLog(root, rootFd.Get(), name, committing, done);
        }
    }
    return done;
}

}  // namespace kelbo::zip
