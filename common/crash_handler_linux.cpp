/*
 * Installs handlers for the fatal signals that write one plain-text crash report and then let the
 * signal end the process. InstallHandler copies the settings into fixed static buffers, makes the
 * crash folder, warms up the unwinder and registers OnFatalSignal to run on an alternate stack.
 * After a crash, OnFatalSignal lets only one thread write, opens a new file named by ReportPath
 * and has WriteReport fill it through the buffered Out writer. WriteReport writes the header
 * fields, walks the loaded modules into the static modules table, then writes the stack frames
 * resolved against that table, the module list and the log tail. When no file can be opened, the
 * same report goes to standard error, and DieOf ends the process either way.
 */
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "common/crash_handler.h"
#include "common/crash_report.h"

// Everything below the handler's entry runs after a crash: no heap, no locks
// of ours, no stdio; only system calls and string routines on fixed buffers.
namespace kelbo::crash {
namespace {

// The signals OnFatalSignal is registered for; SignalName has a name for each of them.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Unwinding and the module walk need a few kilobytes; a stack overflow leaves
// none on the thread's own stack.
constexpr size_t kAltStackBytes = 256 * 1024;
// At most this many return addresses come from backtrace; deeper frames are left out of the
// report.
constexpr int kMaxStackDepth = 128;
// At most the last 16 KiB of the log are read in one pread, at most 40 of their lines are written,
// and each line is cut to 1000 bytes.
constexpr size_t kLogTailBytes = 16 * 1024;
constexpr int kLogTailLines = 40;
constexpr size_t kLogLineBytes = 1000;
// A handler stuck in the loader's lock must not hang the process for good.
constexpr unsigned kReportSeconds = 10;

// A string copied into static storage at installation, so the handler can read it without touching
// the heap; texts of 1024 bytes or more are cut.
struct FixedText {
    char bytes[1024] = {};
    void Set(const std::string& text) {
        // The terminator always fits: a 1500-byte text keeps 1023 bytes and bytes[1023] becomes
        // the terminator.
        const size_t size = text.size() < sizeof bytes ? text.size() : sizeof bytes - 1;
        std::memcpy(bytes, text.data(), size);
        bytes[size] = '\0';
    }
    // A field of the report: a line end in it would start a line of its own.
    void SetField(const std::string& text) {
        Set(text);
        // Control bytes become blanks; the terminator is left in place, so the text still ends
        // where Set ended it.
        for (char& c : bytes) {
            if (c != '\0' && static_cast<unsigned char>(c) < ' ') c = ' ';
        }
    }
};

// Filled once by InstallHandler. executable holds the running program's file name and names the
// main program's module, whose dlpi_name is empty.
struct Settings {
    FixedText program, version, release, folder, logFile, executable;
};
Settings settings;
// Static, so the handler has room even after the thread's own stack has overflowed; sigaltstack
// gives it only to the installing thread.
alignas(16) char altStack[kAltStackBytes];
// Thread id of the thread writing the report, 0 until a fatal signal arrives; the atomic exchange
// lets only one thread take it.
std::atomic<pid_t> handlingThread{0};

// One loaded object: bias is its load address, [start, end) spans its PT_LOAD segments, and name
// points into the loader's strings or into settings.executable.
struct ModuleInfo {
    uintptr_t bias = 0;
    uintptr_t start = 0;
    uintptr_t end = 0;
    const char* name = nullptr;
    unsigned char buildId[kMaxBuildIdBytes] = {};
    size_t buildIdSize = 0;
};
// Static tables filled at crash time, so the module walk allocates nothing; kMaxModules is the
// same limit ParseReport accepts.
ModuleInfo modules[kMaxModules];
size_t moduleCount = 0;
void* stack[kMaxStackDepth];
char logTail[kLogTailBytes];

// Buffered writes to one descriptor.
class Out {
  public:
    // The descriptor is not owned: the destructor flushes but never closes it.
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { Flush(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    // Copies into the 4096-byte buffer and flushes whenever it is full, so a text of any size goes
    // out in pieces.
    Out& Put(const char* text, size_t size) {
        while (size > 0) {
            if (used_ == sizeof buffer_) Flush();
            const size_t room = sizeof buffer_ - used_;
            const size_t take = size < room ? size : room;
            std::memcpy(buffer_ + used_, text, take);
            used_ += take;
            text += take;
            size -= take;
        }
        return *this;
    }
    Out& Put(const char* text) { return Put(text, std::strlen(text)); }
    Out& Decimal(int64_t value) {
        char digits[24];
        size_t at = sizeof digits;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the most negative int64_t free of overflow; -42
        // gives "42" from the right, then the '-'.
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : value;
        do {
            digits[--at] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) digits[--at] = '-';
        return Put(digits + at, sizeof digits - at);
    }
    Out& Hex(uint64_t value) {
        // 16 hex digits plus "0x" fill the 18 bytes; there are no leading zeros, so 255 comes out
        // as "0xff" and 0 as "0x0".
        char digits[18];
        size_t at = sizeof digits;
        do {
            digits[--at] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        digits[--at] = 'x';
        digits[--at] = '0';
        return Put(digits + at, sizeof digits - at);
    }
    Out& BuildId(const unsigned char* bytes, size_t size) {
        // "-" is what LineReader::Word reads back as an empty field.
        if (size == 0) return Put("-");
        for (size_t i = 0; i < size; ++i) {
            const char pair[2] = {"0123456789abcdef"[bytes[i] >> 4],
                                  "0123456789abcdef"[bytes[i] & 0xF]};
            Put(pair, 2);
        }
        return *this;
    }
    // Control bytes and blanks would break the report's lines and fields.
    Out& Word(const char* text) {
        if (text == nullptr || *text == '\0') return Put("-");
        for (; *text != '\0'; ++text) {
            // A blank inside a name turns into '_', so "my lib.so" is written as "my_lib.so" and
            // still reads as one word.
            const char c = static_cast<unsigned char>(*text) <= ' ' ? '_' : *text;
            Put(&c, 1);
        }
        return *this;
    }
    // Retries after EINTR. Any other failure, or a write of zero bytes, drops the rest of the
    // buffer, so a report may be cut short but the loop cannot spin.
    void Flush() {
        size_t done = 0;
        while (done < used_) {
            const ssize_t written = write(fd_, buffer_ + done, used_ - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            done += static_cast<size_t>(written);
        }
        used_ = 0;
    }

  private:
    int fd_;
    char buffer_[4096];
    size_t used_ = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
    }
    return "-";
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Looks through the module's PT_NOTE segments for the GNU build-id note. A note is a header, a
// name and a descriptor, each padded to 4 bytes: namesz 4 ("GNU" and its NUL) and descsz 20 put
// desc 4 bytes after name, and the next note 20 bytes after desc.
void ReadBuildId(const dl_phdr_info& info, ModuleInfo& module) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        auto at = info.dlpi_addr + header.p_vaddr;
        const auto end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const uintptr_t name = at + sizeof(ElfW(Nhdr));
            const uintptr_t desc = name + ((note->n_namesz + 3) & ~uintptr_t{3});
            const uintptr_t next = desc + ((note->n_descsz + 3) & ~uintptr_t{3});
            // Stops at a note that runs past its segment or whose sizes wrap the address around.
            if (next > end || next <= at) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 &&
                std::memcmp(reinterpret_cast<const char*>(name), "GNU", 4) == 0) {
                // Ids longer than kMaxBuildIdBytes are cut to that length; a module with no such
                // note keeps size 0 and is written as "-".
                module.buildIdSize =
                    note->n_descsz < kMaxBuildIdBytes ? note->n_descsz : kMaxBuildIdBytes;
                std::memcpy(module.buildId, reinterpret_cast<const void*>(desc),
                            module.buildIdSize);
                return;
            }
            at = next;
        }
    }
}

// Called by dl_iterate_phdr for each loaded object; returning 1 once the table is full stops the
// walk, and the remaining modules go unlisted.
int AddModule(dl_phdr_info* info, size_t, void*) {
    if (moduleCount == kMaxModules) return 1;
    ModuleInfo& module = modules[moduleCount];
    module = ModuleInfo{};
    module.bias = info->dlpi_addr;
    module.name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0'
                      ? BaseName(info->dlpi_name)
                      : settings.executable.bytes;
    bool first = true;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        const uintptr_t end = start + header.p_memsz;
        // The range becomes the lowest start and highest end over the PT_LOAD segments; a module
        // without any keeps 0..0, and no address falls inside it.
        if (first || start < module.start) module.start = start;
        if (first || end > module.end) module.end = end;
        first = false;
    }
    ReadBuildId(*info, module);
    ++moduleCount;
    return 0;
}

// Linear search in load order; the first module whose range holds the address wins, and null means
// no module does.
const ModuleInfo* ModuleOf(uintptr_t address) {
    for (size_t i = 0; i < moduleCount; ++i) {
        if (address >= modules[i].start && address < modules[i].end) return &modules[i];
    }
    return nullptr;
}

// The program counter at the fault, taken from the machine context the kernel saved; it is 0 on
// any other architecture.
uintptr_t ContextPc(const void* context) {
    const auto* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(state->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(state->uc_mcontext.pc);
#elif defined(__arm__)
    return static_cast<uintptr_t>(state->uc_mcontext.arm_pc);
#else
    (void)state;
    return 0;
#endif
}

// Writes "frame INDEX PC MODULE OFFSET BUILDID". A pc of 0x7f0000001234 in a module with bias
// 0x7f0000000000 gets offset 0x1234; outside every module, the name and id are "-" and the offset
// is the pc itself, as Frame documents.
void WriteFrame(Out& out, int index, uintptr_t pc) {
    const ModuleInfo* module = ModuleOf(pc);
    out.Put("frame ").Decimal(index).Put(" ").Hex(pc).Put(" ");
    if (module == nullptr) {
        out.Put("- ").Hex(pc).Put(" -\n");
        return;
    }
    out.Word(module->name).Put(" ").Hex(pc - module->bias).Put(" ");
    out.BuildId(module->buildId, module->buildIdSize).Put("\n");
}

// The crashing thread's stack from the faulting instruction on: the
// unwinder's frames above it are the handler's own.
void WriteStack(Out& out, const void* context) {
    // backtrace starts inside the handler, so the frames before the first one equal to the
    // faulting pc are dropped. When no frame matches, the pc is written as frame 0, followed by
    // every frame backtrace returned.
    const uintptr_t pc = ContextPc(context);
    const int depth = backtrace(stack, kMaxStackDepth);
    int from = -1;
    for (int i = 0; i < depth; ++i) {
        if (reinterpret_cast<uintptr_t>(stack[i]) == pc) {
            from = i;
            break;
        }
    }
    int index = 0;
    if (from < 0) {
        WriteFrame(out, index++, pc);
        from = 0;
    }
    for (int i = from; i < depth; ++i)
        WriteFrame(out, index++, reinterpret_cast<uintptr_t>(stack[i]));
}

void WriteLogTail(Out& out) {
    if (settings.logFile.bytes[0] == '\0') return;
    // Opened non-blocking and without following a symlink, and only a regular file is read, so a
    // FIFO or device in its place cannot stall the handler.
    const int fd = open(settings.logFile.bytes, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    ssize_t got = -1;
    off_t from = 0;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        from = status.st_size > static_cast<off_t>(kLogTailBytes)
                   ? status.st_size - static_cast<off_t>(kLogTailBytes)
                   : 0;
        got = pread(fd, logTail, kLogTailBytes, from);
    }
    close(fd);
    if (got <= 0) return;
    size_t begin = 0;
    const size_t size = static_cast<size_t>(got);
    // A read that starts mid-file begins inside a line; everything up to and including the first
    // newline is skipped, and a tail with no newline writes nothing.
    if (from > 0) {  // the first line is cut: skip it
        while (begin < size && logTail[begin] != '\n') ++begin;
        ++begin;
    }
    if (begin >= size) return;
    // The last lines only; the file's final line end starts no line.
    size_t start = size;
    if (start > begin && logTail[start - 1] == '\n') --start;
    // Walks back until the 40th newline before the end, so start is the first byte of the last 40
    // lines; with fewer lines, start stops at begin.
    for (int lines = 0; start > begin; --start) {
        if (logTail[start - 1] == '\n' && ++lines == kLogTailLines) break;
    }
    size_t lineStart = start;
    // Treating i == size as a line end still writes a final line without a newline; empty lines
    // are skipped.
    for (size_t i = start; i <= size; ++i) {
        if (i < size && logTail[i] != '\n') continue;
        if (i > lineStart) {
            out.Put("log ");
            const size_t length = i - lineStart < kLogLineBytes ? i - lineStart : kLogLineBytes;
            for (size_t k = 0; k < length; ++k) {
                const unsigned char c = static_cast<unsigned char>(logTail[lineStart + k]);
                // Control bytes and DEL become blanks, so a log line cannot add lines of its own
                // to the report.
                const char shown = c < ' ' || c == 0x7F ? ' ' : static_cast<char>(c);
                out.Put(&shown, 1);
            }
            out.Put("\n");
        }
        lineStart = i + 1;
    }
}

void WriteReport(Out& out, int signal, const siginfo_t* info, const void* context) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    out.Put(kReportHeader.data(), kReportHeader.size()).Put("\n");
    out.Put("program ").Word(settings.program.bytes).Put("\n");
    // Written as they are: SetField already replaced their control bytes, and the reader takes the
    // rest of the line, blanks included.
    out.Put("version ").Put(settings.version.bytes).Put("\n");
    out.Put("release ").Put(settings.release.bytes).Put("\n");
    out.Put("time ").Decimal(now.tv_sec).Put("\n");
    out.Put("pid ").Decimal(getpid()).Put("\n");
    out.Put("thread ").Decimal(static_cast<int64_t>(syscall(SYS_gettid))).Put("\n");
    out.Put("signal ").Decimal(signal).Put(" ").Put(SignalName(signal)).Put("\n");
    out.Put("code ").Decimal(info != nullptr ? info->si_code : 0).Put("\n");
    // Only a fault the kernel raised has an address; kill() and abort() fill the field otherwise.
    const bool fault = info != nullptr && info->si_code > 0 && signal != SIGABRT;
    out.Put("address ").Hex(fault ? reinterpret_cast<uintptr_t>(info->si_addr) : 0).Put("\n");
    out.Flush();  // what is known so far survives a fault in the walks below
    // The table is rebuilt at crash time, so libraries loaded after installation are included too.
    moduleCount = 0;
    dl_iterate_phdr(AddModule, nullptr);
    WriteStack(out, context);
    for (size_t i = 0; i < moduleCount; ++i) {
        out.Put("module ").Hex(modules[i].bias).Put(" ");
        out.BuildId(modules[i].buildId, modules[i].buildIdSize).Put(" ");
        out.Word(modules[i].name).Put("\n");
    }
    // Flushed before the log is opened, so the stack and module lines are already on disk if
    // reading the log goes wrong.
    out.Flush();
    WriteLogTail(out);
    // A report without this last line is read back with complete false; the caller's Out flushes
    // it.
    out.Put("end\n");
}

// "FOLDER/PROGRAM-TIME-PID.crash"
void ReportPath(char (&path)[2048]) {
    // Appends stop at 2047 characters, and the path always ends in a terminator.
    char* at = path;
    char* const end = path + sizeof path - 1;
    auto append = [&](const char* text) {
        while (*text != '\0' && at < end) *at++ = *text++;
    };
    auto number = [&](int64_t value) {
        char digits[24];
        size_t n = sizeof digits;
        digits[--n] = '\0';
        do {
            digits[--n] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && n > 0);
        append(digits + n);
    };
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    append(settings.folder.bytes);
    append("/");
    append(settings.program.bytes);
    append("-");
    number(now.tv_sec);
    append("-");
    number(getpid());
    append(kReportExtension.data());
    *at = '\0';
}

// Restores the default action, so the raised signal ends the process the way it would have without
// this handler.
void DieOf(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    // Blocked while the handler runs: delivered, with its default action, as it returns.
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    // Restored before returning, so the interrupted code sees the errno it had.
    const int savedErrno = errno;
    const auto self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t expected = 0;
    // The first thread to arrive stores its id and writes the report; any later fatal signal finds
    // the id already set.
    if (!handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {  // the handler itself failed: no second report
            DieOf(signal);
            errno = savedErrno;
            return;
        }
        // The process ends when the reporting thread's DieOf takes effect, and this thread with
        // it.
        for (;;) pause();  // another thread writes the report and ends the process
    }
    // SIGALRM's default action ends the process 10 seconds from now if writing the report hangs.
    alarm(kReportSeconds);
    char path[2048];
    ReportPath(path);
    // Made again in case it vanished after installation; a failure here shows up when open fails.
    mkdir(settings.folder.bytes, 0700);
    // O_EXCL never overwrites an existing report, and O_NOFOLLOW refuses a symlink placed at the
    // path.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Saved at once, since the writes that follow can change errno.
    const int openError = errno;
    if (fd >= 0) {
        {
            // The inner scope makes Out's destructor flush the report before the descriptor is
            // closed.
            Out file(fd);
            WriteReport(file, signal, info, context);
        }
        close(fd);
        Out err(STDERR_FILENO);
        err.Put(settings.program.bytes).Put(": fatal signal ").Decimal(signal).Put(" (");
        err.Put(SignalName(signal)).Put("), crash report written to ").Put(path).Put("\n");
    } else {
        // Nowhere to keep it: the report goes to standard error alone.
        Out err(STDERR_FILENO);
        err.Put(settings.program.bytes).Put(": fatal signal ").Decimal(signal);
        err.Put(", crash report not written to ").Put(settings.folder.bytes);
        err.Put(" (errno ").Decimal(openError).Put("):\n");
        WriteReport(err, signal, info, context);
    }
    DieOf(signal);
    errno = savedErrno;
}

// Parents included, each the user's alone when made here; an existing crash
// folder is narrowed to the user.
void MakeFolder(const char* folder) {
    // A copy, so separators can be cut in place; the folder always fits, as it comes from a
    // FixedText.
    char path[sizeof FixedText::bytes];
    std::strcpy(path, folder);
    // Starting past the first byte keeps a leading '/' from making an empty name; each parent is
    // made 0700, and existing ones are left untouched.
    for (char* at = path + 1; *at != '\0'; ++at) {
        if (*at != '/') continue;
        *at = '\0';
        mkdir(path, 0700);
        *at = '/';
    }
    if (mkdir(path, 0700) != 0 && errno == EEXIST) {
        struct stat status {};
        // lstat rejects a symlink, so only a real directory owned by the effective user has its
        // mode narrowed to 0700.
        if (lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid()) {
            chmod(path, 0700);
        }
    }
}

}  // namespace

std::string FolderIn(const std::string& dataFolder) { return dataFolder + "/crashes"; }

bool InstallHandler(const HandlerSettings& wanted) {
    // Everything the handler reads is copied now, so it never touches the std::string settings
    // after a crash.
    settings.program.Set(wanted.program);
    settings.version.SetField(wanted.version.empty() ? "-" : wanted.version);
    settings.release.SetField(wanted.release.empty() ? "-" : wanted.release);
    settings.folder.Set(wanted.folder);
    settings.logFile.Set(wanted.logFile);
    char executable[sizeof FixedText::bytes] = {};
    // readlink writes no terminator; the zeroed buffer and the length limit keep the result
    // terminated, and the program name stands in when the link cannot be read.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    settings.executable.Set(length > 0 ? BaseName(executable) : wanted.program.c_str());
    MakeFolder(settings.folder.bytes);
    // The first unwind loads the unwinder: done now, not after the crash.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t alternate{};
    alternate.ss_sp = altStack;
    alternate.ss_size = sizeof altStack;
    // When a later sigaction fails, false comes back while the handlers already registered stay in
    // place.
    if (sigaltstack(&alternate, nullptr) != 0) return false;
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_ONSTACK runs the handler on altStack; the empty mask leaves only the signal being handled
    // blocked while it runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) {
        if (sigaction(signal, &action, nullptr) != 0) return false;
    }
    return true;
}

}  // namespace kelbo::crash
