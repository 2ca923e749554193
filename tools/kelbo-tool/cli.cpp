/*
 * Turns the tool's argument list into one command's run. RunTool calls RunCommandLine, which reads
 * an optional leading --raw, then the command name or a help/version request. ParseArgs then
 * splits the rest into options and positionals, each kept twice: as converted text and as
 * file-name bytes under the chosen TextMode. The command's run function gets that result, and
 * commands come from AllCommands, built once from the four registrars. A UsageError gives its
 * message plus the command's help and exit 2, another std::exception gives exit 1, and a failed
 * flush of out turns any result into 1.
 */
#include "tools/kelbo-tool/cli.h"

#include <algorithm>
#include <cstdint>

#include "common/error.h"
#include "common/program_about.h"
#include "common/text.h"

namespace kelbo::tool {

// A flag is stored with the empty string as its value, so Get on a present flag returns "" rather
// than the fallback; Has is the test for flags.
std::string Args::Get(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

// A present flag passes and yields "".
std::string Args::Require(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) throw UsageError{"missing option " + name};
    return it->second;
}

// Require runs first so a missing option is a UsageError; ParseArgs fills optionBytes only for
// value options, in the same step as options.
std::string Args::RequirePath(const std::string& name) const {
    Require(name);
    return optionBytes.at(name);
}

// Raw mode only undoes the escapes; otherwise the terminal's bytes pass unchanged, unlike In,
// which converts UTF-8 to GBK.
std::string TextMode::Bytes(std::string_view terminal) const {
    return raw ? Unescape(terminal) : std::string(terminal);
}

std::string TextMode::In(std::string_view terminal) const {
    return raw ? Unescape(terminal) : Utf8ToGbk(terminal);
}

// The inverse of In: GBK text back to UTF-8, or escaped bytes in raw mode.
std::string TextMode::Out(std::string_view inner) const {
    return raw ? Escape(inner) : GbkToUtf8(inner);
}

std::string TextMode::OutBytes(std::string_view bytes) const {
    return raw ? Escape(bytes) : std::string(bytes);
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // The check i + 3 < size makes sure both hex digits exist before they are read.
        if (i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) >= 0 &&
            hex(text[i + 3]) >= 0) {
            out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
            continue;
        }
        throw UsageError{"bad escape in raw argument (use \\xHH or \\\\)"};
    }
    return out;
}

// The backslash is doubled before the printable test because it is itself printable ASCII. Bytes
// below 32 and from 127 up become \xHH with uppercase digits, so byte 0xE4 gives \xE4, which
// Unescape turns back into the same byte.
std::string Escape(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (b >= 32 && b < 127) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Options are read until the first argument not starting with "--", or until a "--", which is
// consumed. Everything after is positional, even when it starts with "--". For a command with
// value option --out, the list --out f -- --x gives options {--out: f} and positional [--x]. A
// repeated option keeps its last value, and a single-dash argument such as -5 ends the options.
Args ParseArgs(const Command& command, const std::vector<std::string>& rawArgs,
               const TextMode& mode) {
    Args args;
    size_t i = 0;
    auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (; i < rawArgs.size(); ++i) {
        const std::string& arg = rawArgs[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.rfind("--", 0) != 0) break;
        if (has(command.flagOptions, arg)) {
            args.options[arg] = "";
        } else if (has(command.valueOptions, arg)) {
            // A value option as the last argument has no value to take.
            if (i + 1 >= rawArgs.size()) throw UsageError{"option " + arg + " needs a value"};
            ++i;
            args.options[arg] = mode.In(rawArgs[i]);
            args.optionBytes[arg] = mode.Bytes(rawArgs[i]);
        } else {
            throw UsageError{"unknown option " + arg};
        }
    }
    // Each positional is kept converted for text use and as bytes for PathAt.
    for (; i < rawArgs.size(); ++i) {
        args.positional.push_back(mode.In(rawArgs[i]));
        args.positionalBytes.push_back(mode.Bytes(rawArgs[i]));
    }
    if (args.positional.size() < command.minPositional) throw UsageError{"missing argument"};
    if (args.positional.size() > command.maxPositional) throw UsageError{"too many arguments"};
    return args;
}

// The static local is built on the first call only. The order of the registrar calls is the help
// order, and FindCommand returns the first command with a matching name.
const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = [] {
        std::vector<Command> list;
        AddValueCommands(list);
        AddSettingsCommands(list);
        AddPackageCommands(list);
        AddCrashCommands(list);
        return list;
    }();
    return commands;
}

namespace {

void PrintUsage(std::ostream& os) {
    os << "usage: kelbo-tool [--raw] COMMAND [OPTIONS] [--] ARGUMENTS\n"
          "       kelbo-tool help COMMAND   (or COMMAND --help)\n\n"
          "Prepares and checks what KelboIE and renova read. Text arguments and output\n"
          "are UTF-8 and GBK inside; with --raw they are bytes, written with \\xHH escapes\n"
          "for anything outside printable ASCII and \\\\ for a backslash.\n\ncommands:\n";
    for (const Command& c : AllCommands()) os << "  " << c.name << " " << c.synopsis << "\n";
}

void PrintCommandHelp(const Command& c, std::ostream& os) {
    os << "usage: kelbo-tool [--raw] " << c.name << " " << c.synopsis << "\n\n" << c.help;
    if (!c.help.empty() && c.help.back() != '\n') os << "\n";
}

const Command* FindCommand(const std::string& name) {
    for (const Command& c : AllCommands()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// --raw counts only as the very first argument. Exit codes are 0 for a run that succeeds or for
// help, 2 for usage problems and 1 for other failures.
int RunCommandLine(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    TextMode mode;
    size_t i = 0;
    if (i < argv.size() && argv[i] == "--raw") {
        mode.raw = true;
        ++i;
    }
    if (i >= argv.size()) {
        PrintUsage(err);
        return 2;
    }
    std::string name = argv[i++];
    if (name == "--version") {
        out << VersionText({"kelbo-tool",
                            "The operator's tool: prepares and checks what KelboIE and renova "
                            "read.\nIt reads no environment variables.",
                            {},
                            {}});
        return 0;
    }
    // "help COMMAND" prints that command's help; a bare help request prints the general usage to
    // out with exit 0.
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && i < argv.size()) {
            if (const Command* c = FindCommand(argv[i])) {
                PrintCommandHelp(*c, out);
                return 0;
            }
            err << "kelbo-tool: unknown command " << argv[i] << "\n";
            return 2;
        }
        PrintUsage(out);
        return 0;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        err << "kelbo-tool: unknown command " << name << "\n";
        PrintUsage(err);
        return 2;
    }
    std::vector<std::string> rest(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    // --help is recognised only directly after the command name; anywhere later it reaches
    // ParseArgs as an ordinary option.
    if (!rest.empty() && rest[0] == "--help") {
        PrintCommandHelp(*command, out);
        return 0;
    }
    try {
        Args args = ParseArgs(*command, rest, mode);
        return command->run(args, mode, out);
    } catch (const UsageError& e) {
        err << "kelbo-tool " << name << ": " << e.message << "\n";
        PrintCommandHelp(*command, err);
        return 2;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace

// The command's exit code is returned only if everything written to out could be flushed.
int RunTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    const int code = RunCommandLine(argv, out, err);
    // Output that never reached its reader is a failure (a full disk, a closed pipe).
    if (!out.flush()) {
        err << "kelbo-tool: cannot write the output\n";
        return 1;
    }
    return code;
}

}  // namespace kelbo::tool
