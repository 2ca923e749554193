// Linux implementation of the platform layer.

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/platform.h"

namespace fs = std::filesystem;

namespace kelbo::platform {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// The lock lives as long as the descriptor: the kernel drops a flock when the
// process ends in any way, so a crashed instance never blocks the next start.
class FlockInstance : public SingleInstance {
  public:
    explicit FlockInstance(int fd) : fd_(fd) {}

  private:
    FileDescriptor fd_;
};

// Never follows a link and never waits on a FIFO's other end.
int OpenLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                  0600);
}

// Held by another process: null; a file that takes no lock: a guard of nothing.
std::unique_ptr<SingleInstance> Lock(FileDescriptor fd) {
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        const int descriptor = fd.Get();
        fd.Release();
        return std::make_unique<FlockInstance>(descriptor);
    }
    if (errno == EWOULDBLOCK) return nullptr;
    return std::make_unique<SingleInstance>();
}

std::string RuntimeFolder() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return "/tmp";
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) return entry->pw_dir;
    return {};
}

// Starts `file` with `argv` (argv[0] included) detached: a short-lived middle
// child forks the real one and exits at once, so no zombie is left behind and
// the caller never waits on the program. Exec failures come back through a
// close-on-exec pipe. Everything the children need is prepared before fork.
bool Spawn(const std::string& file, const std::vector<std::string>& args,
           const std::string& workingDir, bool searchPath) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    FileDescriptor readEnd(pipeFds[0]);
    FileDescriptor writeEnd(pipeFds[1]);

    const pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) {
        const pid_t child = ::fork();
        if (child != 0) ::_exit(child < 0 ? 1 : 0);
        ::setsid();
        int error = 0;
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            error = errno;
        } else {
            if (searchPath) {
                ::execvp(file.c_str(), argv.data());
            } else {
                ::execv(file.c_str(), argv.data());
            }
            error = errno;
        }
        ssize_t ignored = ::write(writeEnd.Get(), &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }

    writeEnd.Reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;

    int error = 0;
    ssize_t got;
    do {
        got = ::read(readEnd.Get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == 0;  // end of pipe without a report: exec succeeded
}

// One typed address with its last visit, microseconds since the Unix epoch.
struct TypedEntry {
    std::string url;
    long long time = 0;
};

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kelbo-history-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

class Database {
  public:
    explicit Database(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Rows of (text, integer); nothing when the database or the query fails,
    // or the rows so far when `goOn` calls it off.
    void Query(const char* sql, long long timeOffset, const std::function<bool()>& goOn,
               std::vector<TypedEntry>& out) const {
        if (db_ == nullptr) return;
        if (goOn) {
            sqlite3_progress_handler(
                db_, 10000,
                [](void* goOnPointer) {
                    return (*static_cast<const std::function<bool()>*>(goOnPointer))() ? 0 : 1;
                },
                const_cast<std::function<bool()>*>(&goOn));
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            if (text == nullptr) continue;
            out.push_back({reinterpret_cast<const char*>(text),
                           sqlite3_column_int64(statement, 1) - timeOffset});
        }
        sqlite3_finalize(statement);
    }

  private:
    sqlite3* db_ = nullptr;
};

// A running browser holds its history locked and half in its write-ahead log,
// so the database (and its log, when there is one) is read from a copy.
void ReadHistoryCopy(const fs::path& database, const char* sql, long long timeOffset,
                     const std::function<bool()>& goOn, std::vector<TypedEntry>& out) {
    if (goOn && !goOn()) return;
    std::error_code error;
    if (!fs::is_regular_file(database, error)) return;
    TempFolder temp;
    if (temp.Path().empty()) return;
    const fs::path copy = temp.Path() / "history.sqlite";
    if (!fs::copy_file(database, copy, error)) return;
    fs::path wal = database;
    wal += "-wal";
    if (fs::is_regular_file(wal, error)) {
        fs::path walCopy = copy;
        walCopy += "-wal";
        fs::copy_file(wal, walCopy, error);
    }
    Database(copy).Query(sql, timeOffset, goOn, out);
}

std::vector<fs::path> Subfolders(const fs::path& folder) {
    std::vector<fs::path> result;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) result.push_back(it->path());
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Firefox: typed places, timed by their latest typed visit (visit type 2).
constexpr const char* kFirefoxSql =
    "SELECT p.url, COALESCE(MAX(v.visit_date), p.last_visit_date, 0) "
    "FROM moz_places p LEFT JOIN moz_historyvisits v ON v.place_id = p.id AND v.visit_type = 2 "
    "WHERE p.typed = 1 OR v.id IS NOT NULL GROUP BY p.id";

// Chromium and Chrome: addresses typed at least once; times count from 1601.
constexpr const char* kChromiumSql = "SELECT url, last_visit_time FROM urls WHERE typed_count > 0";
constexpr long long kChromiumEpochOffset = 11644473600LL * 1000000LL;

}  // namespace

std::unique_ptr<SingleInstance> AcquireSingleInstance(const std::string& name) {
    const std::string path =
        RuntimeFolder() + "/kelbo-" + name + "-" + std::to_string(::getuid()) + ".lock";
    // The folder may be /tmp: nothing anyone else put there is opened or followed.
    FileDescriptor fd(OpenLockFile(path));
    struct stat status {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::getuid()) {
        return std::make_unique<SingleInstance>();  // no lock possible: start anyway
    }
    return Lock(std::move(fd));
}

std::unique_ptr<SingleInstance> AcquireFolderLock(const std::string& path, std::string* setAside) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileDescriptor fd(OpenLockFile(path));
        struct stat status {};
        const bool opened = fd.Get() >= 0 && ::fstat(fd.Get(), &status) == 0;
        if (opened && S_ISREG(status.st_mode)) return Lock(std::move(fd));
        // A link (refused by O_NOFOLLOW), FIFO or device is not ours to use.
        const bool foreign = opened || errno == ELOOP;
        if (!foreign || attempt > 0) break;
        fd.Reset();
        const std::string aside = path + ".set-aside-" + std::to_string(::time(nullptr));
        if (::rename(path.c_str(), aside.c_str()) != 0) break;
        if (setAside != nullptr) *setAside = aside;
    }
    return std::make_unique<SingleInstance>();  // no lock possible: run anyway
}

bool PeerIsThisUser(intptr_t descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
        0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

bool StartProgram(const std::string& program, const std::string& parameters,
                  const std::string& workingDir) {
    std::vector<std::string> args{program};
    for (std::string& arg : SplitCommandLine(parameters)) args.push_back(std::move(arg));
    return Spawn(program, args, workingDir, false);
}

bool OpenExternally(const std::string& url) {
    return Spawn("xdg-open", {"xdg-open", url}, {}, true);
}

std::vector<std::string> TypedUrls(const std::function<bool()>& goOn) {
    std::vector<TypedEntry> entries;
    const fs::path home = HomeFolder();
    if (!home.empty()) {
        for (const fs::path& root :
             {home / ".mozilla/firefox", home / "snap/firefox/common/.mozilla/firefox"}) {
            for (const fs::path& profile : Subfolders(root)) {
                ReadHistoryCopy(profile / "places.sqlite", kFirefoxSql, 0, goOn, entries);
            }
        }
        for (const fs::path& root : {home / ".config/chromium", home / ".config/google-chrome"}) {
            for (const fs::path& profile : Subfolders(root)) {
                ReadHistoryCopy(profile / "History", kChromiumSql, kChromiumEpochOffset, goOn,
                                entries);
            }
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TypedEntry& a, const TypedEntry& b) { return a.time > b.time; });
    std::vector<std::string> urls;
    std::set<std::string> seen;
    for (TypedEntry& entry : entries) {
        if (entry.url.empty() || !seen.insert(entry.url).second) continue;
        urls.push_back(std::move(entry.url));
    }
    return urls;
}

void LowerThisThreadsPriority() {
    // On Linux the nice value belongs to the thread.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 19);
}

std::string ProgramFolder() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string ProgramFileName() {
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.filename().string();
}

}  // namespace kelbo::platform
