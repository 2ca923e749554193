#include "common/zip_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "common/zip.h"
#include "common/zip_internal.h"

namespace kelbo::zip {

using detail::FileDescriptor;
using detail::Quoted;

namespace {

constexpr char kJournalFormat[] = "kelbo commit 1";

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

std::optional<std::vector<CommitFile>> ReadJournal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kJournalFormat) return std::nullopt;
    std::vector<CommitFile> files;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        std::istringstream fields(line);
        std::string tag, target, temp, aside;
        if (!(fields >> tag >> target >> temp >> aside) || tag != "F") return std::nullopt;
        auto t = FromHex(target), p = FromHex(temp), a = FromHex(aside);
        if (!t || !p || !a || t->empty() || p->empty()) return std::nullopt;
        // Only names below the root: a journal is input like any other file.
        for (const std::string* name : {&*t, &*p, &*a}) {
            if (!name->empty() && detail::SafeRelativePath(*name) != *name) return std::nullopt;
        }
        files.push_back({*t, *p, *a});
    }
    if (!ended) return std::nullopt;
    return files;
}

bool IsTempName(const std::string& name) {
    return name.size() > 11 && name.compare(0, 7, ".kelbo-") == 0 &&
           name.compare(name.size() - 5, 5, ".part") == 0;
}

}  // namespace

std::string FolderLogName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return ".kelbo-folders-" + std::to_string(random() % 1000000000) + ".part";
}

void LogMadeFolder(const std::string& logPath, const std::string& relative) {
    const std::string line = Hex(relative) + "\n";
    FileDescriptor fd(open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd.Get() < 0 ||
        write(fd.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        Failed("Cannot write", logPath, errno);
    }
}

void SetCommitStepHook(std::function<void()> hook) { StepHook() = std::move(hook); }

void CommitStep() {
    if (StepHook()) StepHook()();
}

void WriteCommitJournal(const std::string& root, const std::vector<CommitFile>& files) {
    std::string text = std::string(kJournalFormat) + "\n";
    for (const CommitFile& file : files) {
        text += "F " + Hex(file.target) + " " + Hex(file.temp) + " " + Hex(file.aside) + "\n";
    }
    text += "end\n";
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
            continue;
        }
        if (file->aside.empty()) {
            unlink(target.c_str());
        } else if (Exists(Path(root, file->aside))) {
            std::rename(Path(root, file->aside).c_str(), target.c_str());
        }
    }
}

std::string RecoverInterruptedInstall(const std::string& destDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string root = fs::absolute(destDir, error).lexically_normal().string();
    std::string done;
    const std::string journal = Path(root, kCommitJournal);
    const bool committing = Exists(journal);
    if (committing) {
        std::optional<std::vector<CommitFile>> files = ReadJournal(journal);
        if (!files) {
            done = "an unreadable update journal was removed";
        } else {
            // Forward when every new file is there, renamed or not; else back.
            bool forward = true;
            for (const CommitFile& file : *files) {
                if (!Exists(Path(root, file.temp)) && !Exists(Path(root, file.target))) {
                    forward = false;
                }
            }
            if (forward) {
                for (const CommitFile& file : *files) {
                    const std::string temp = Path(root, file.temp);
                    if (Exists(temp)) std::rename(temp.c_str(), Path(root, file.target).c_str());
                }
                done = "an interrupted update was finished";
            } else {
                UndoReplace(root, *files);
                done = "an interrupted update was undone";
            }
        }
        unlink(journal.c_str());
        SyncFolder(root);
    }
    // Temporary files of runs that ended early: staged files, kept old ones.
    size_t removed = 0;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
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
    // Then the folders made for a commit that never began go again (innermost first,
    // only when empty); with a journal the commit is finished and they stay.
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".kelbo-folders-", 0) != 0 || !IsTempName(name)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::string> made;
        for (std::string line; std::getline(in, line);) {
            std::optional<std::string> relative = FromHex(line);
            if (relative && !relative->empty() &&
                detail::SafeRelativePath(*relative) == *relative) {
                made.push_back(*relative);
            }
        }
        if (!committing) {
            for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
                rmdir(Path(root, *folder).c_str());
            }
        }
        unlink(entry.path().c_str());
    }
    if (removed > 0) {
        if (!done.empty()) done += "; ";
        done += std::to_string(removed) + " temporary files of earlier runs were removed";
    }
    return done;
}

}  // namespace kelbo::zip
