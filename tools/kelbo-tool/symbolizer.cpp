/*
 * Turns a crash report into readable text: a header, one line per stack frame with its function
 * and source line where symbols allow, then the report's log lines. SymbolizeReport first indexes
 * every ELF file in a symbols folder by its GNU build id, preferring files that carry DWARF, and
 * matches each frame's build id against that index. A module is opened offline through libdwfl the
 * first time a frame needs it and is kept for later frames with the same build id, even when it
 * could not be read.
 */
#include "tools/kelbo-tool/symbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "common/error.h"

namespace kelbo::tool {
namespace {

namespace fs = std::filesystem;

// A symbols folder holds a release's programs and debug files; anything far
// larger is the wrong folder.
constexpr size_t kMaxFilesLooked = 20000;

// Owns a file descriptor and closes it when it leaves scope; copying is deleted so no descriptor
// is closed twice. A negative value, as from a failed open, is never closed.
struct Descriptor {
    int fd;
    explicit Descriptor(int fd_) : fd(fd_) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Deleters that let unique_ptr release libelf and libdwfl handles through their own end calls.
struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfEnd>;

struct DwflEnd {
    void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};
using DwflHandle = std::unique_ptr<Dwfl, DwflEnd>;

// Two lowercase hex digits per byte, high nibble first: the bytes 0xab, 0x01 give "ab01".
std::string Hex(const void* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const unsigned char*>(bytes)[i];
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

// Finds a section named .debug_info through the section-name string table, and answers false when
// that table's index cannot be read. SHT_NOBITS sections take no bytes in the file, so a
// .debug_info of that type holds no debug data and is skipped.
bool HasDwarf(Elf* elf) {
    size_t names = 0;
    if (elf_getshdrstrndx(elf, &names) != 0) return false;
    for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr;
         section = elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr || header.sh_type == SHT_NOBITS) continue;
        const char* name = elf_strptr(elf, names, header.sh_name);
        if (name != nullptr && std::string_view(name) == ".debug_info") return true;
    }
    return false;
}

struct SymbolFile {
    std::string path;
    bool dwarf = false;
};

// Build id -> the file to read it from; one with DWARF beats one without.
std::map<std::string, SymbolFile> IndexFolder(const std::string& folder) {
    // Every filesystem call uses its error_code form, so a failure surfaces as KelboError naming
    // the folder rather than as a filesystem exception.
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw KelboError("not a folder: " + folder);
    std::map<std::string, SymbolFile> index;
    size_t looked = 0;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    if (error) throw KelboError("cannot read " + folder + ": " + error.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) throw KelboError("cannot read " + folder + ": " + error.message());
        // The count includes every entry visited, folders and unreadable files too, and ends the
        // walk with an error once it passes kMaxFilesLooked.
        if (++looked > kMaxFilesLooked) {
            throw KelboError(folder + " holds more than " + std::to_string(kMaxFilesLooked) +
                             " files: name the folder of one release's symbols");
        }
        // is_regular_file follows links, so links are rejected separately; a file reached only
        // through a link is not indexed.
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        const std::string path = it->path().string();
        // The descriptor is declared before the ELF handle, so elf_end runs before close whenever
        // both leave scope.
        Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (file.fd < 0) continue;
        ElfHandle elf(elf_begin(file.fd, ELF_C_READ_MMAP, nullptr));
        if (!elf || elf_kind(elf.get()) != ELF_K_ELF) continue;
        const void* id = nullptr;
        const ssize_t size = dwelf_elf_gnu_build_id(elf.get(), &id);
        // Files that fail to open, are not ELF or carry no build id are skipped without a message.
        if (size <= 0) continue;
        SymbolFile found{path, HasDwarf(elf.get())};
        // For a repeated build id the first file seen stays unless a later one has DWARF and the
        // kept one has not; of two with DWARF the first wins.
        auto [place, added] = index.emplace(Hex(id, static_cast<size_t>(size)), found);
        if (!added && found.dwarf && !place->second.dwarf) place->second = found;
    }
    return index;
}

// __cxa_demangle returns malloc'd memory, released here with free; a name it rejects (nonzero
// status) is returned as given.
std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// One module, read offline from its file.
class ModuleSymbols {
  public:
    // dwfl_begin receives the address of callbacks_, whose debuginfo_path points at debugPath_;
    // both are members, so they live as long as the session. debugPath_ stays null.
    explicit ModuleSymbols(const std::string& path) {
        callbacks_.find_elf = dwfl_build_id_find_elf;
        callbacks_.find_debuginfo = dwfl_standard_find_debuginfo;
        callbacks_.section_address = dwfl_offline_section_address;
        callbacks_.debuginfo_path = &debugPath_;
        dwfl_.reset(dwfl_begin(&callbacks_));
        if (!dwfl_) return;
        // With descriptor -1 libdwfl opens the file by its path. A failure at any step leaves
        // module_ null, which Usable reports.
        module_ = dwfl_report_offline(dwfl_.get(), path.c_str(), path.c_str(), -1);
        dwfl_report_end(dwfl_.get(), nullptr, nullptr);
        // dwfl_module_getelf also fills bias_, which Describe adds to file offsets.
        if (module_ != nullptr && dwfl_module_getelf(module_, &bias_) == nullptr) module_ = nullptr;
    }

    bool Usable() const { return module_ != nullptr; }

    // Function, and " at FILE:LINE" when the line table knows it.
    std::string Describe(uint64_t offset) const {
        const Dwarf_Addr address = offset + bias_;
        const char* name = dwfl_module_addrname(module_, address);
        std::string text = name != nullptr ? Demangled(name) : "??";
        if (Dwfl_Line* line = dwfl_module_getsrc(module_, address)) {
            int number = 0;
            if (const char* file =
                    dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
                text += " at " + std::string(file) + ":" + std::to_string(number);
            }
        }
        return text;
    }

  private:
    char* debugPath_ = nullptr;
    Dwfl_Callbacks callbacks_{};
    // Declared after callbacks_ and debugPath_, so the session ends before what it points at is
    // destroyed.
    DwflHandle dwfl_;
    Dwfl_Module* module_ = nullptr;
    Dwarf_Addr bias_ = 0;
};

// 255 gives "0xff".
std::string HexNumber(uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// Seconds since the epoch shown in UTC; if gmtime_r cannot convert them, the bare number is
// returned instead.
std::string UtcTime(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) return std::to_string(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

}  // namespace

std::string SymbolizeReport(const crash::Report& report, const std::string& symbolsFolder) {
    elf_version(EV_CURRENT);
    // The whole folder is indexed before any output, so a bad folder throws and no partial text is
    // returned.
    const std::map<std::string, SymbolFile> files = IndexFolder(symbolsFolder);
    std::map<std::string, std::unique_ptr<ModuleSymbols>> opened;
    std::ostringstream out;
    out << report.program << " " << report.version << " (release " << report.release << ")\n"
        << report.signalName << " (signal " << report.signal << ", code " << report.code
        << ") at address " << HexNumber(report.address) << ", thread " << report.thread << ", "
        << UtcTime(report.time) << "\n";
    if (!report.complete) out << "(the report ends early: the handler failed while writing it)\n";
    for (size_t i = 0; i < report.frames.size(); ++i) {
        const crash::Frame& frame = report.frames[i];
        const std::string where = (frame.module.empty() ? std::string("?") : frame.module) + "+" +
                                  HexNumber(frame.offset);
        out << "#" << i << " ";
        auto file = files.find(frame.buildId);
        if (frame.buildId.empty() || file == files.end()) {
            out << "?? (" << where
                << (frame.buildId.empty() ? ")"
                                          : ", no symbols for build id " + frame.buildId + ")")
                << "\n";
            continue;
        }
        // operator[] creates an empty slot on first use, so each module is built once; a failed
        // one stays cached and later frames report it without retrying.
        auto& symbols = opened[frame.buildId];
        if (!symbols) symbols = std::make_unique<ModuleSymbols>(file->second.path);
        if (!symbols->Usable()) {
            out << "?? (" << where << ", " << file->second.path << " cannot be read)\n";
            continue;
        }
        // Past the first frame the address is the one the call returns to,
        // which may already belong to the next line or function.
        const uint64_t offset = i == 0 || frame.offset == 0 ? frame.offset : frame.offset - 1;
        out << symbols->Describe(offset) << " (" << where << ")\n";
    }
    // The log section appears only when the report carries log lines.
    if (!report.logLines.empty()) {
        out << "log:\n";
        for (const std::string& line : report.logLines) out << "  " << line << "\n";
    }
    return out.str();
}

}  // namespace kelbo::tool
