#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo::tool {

// A usage error: the tool prints the message and the command's usage, exit 2.
struct UsageError {
    std::string message;
};

// Arguments of one command after option parsing. Texts are already in the
// program's inner form (GBK bytes), whatever the terminal mode; file names are
// bytes of the file system and are taken from the untouched forms.
struct Args {
    std::map<std::string, std::string> options;  // "--key" -> value ("" for flags)
    std::vector<std::string> positional;
    std::map<std::string, std::string> optionBytes;  // the same, as the terminal gave them
    std::vector<std::string> positionalBytes;

    // A required option or a positional argument naming a file, unconverted
    // (only --raw's escapes undone), so any name on disk can be given.
    std::string RequirePath(const std::string& name) const;
    std::string PathAt(size_t index) const { return positionalBytes.at(index); }

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const;
    // The value of a required option; UsageError when it is missing.
    std::string Require(const std::string& name) const;
};

// How the terminal meets the program's GBK text.
struct TextMode {
    bool raw = false;  // bytes with \xHH escapes instead of UTF-8 <-> GBK
    std::string In(std::string_view terminal) const;
    // A file name: bytes as they stand (raw mode: escapes undone).
    std::string Bytes(std::string_view terminal) const;
    std::string Out(std::string_view inner) const;
    // For output that is already terminal bytes (an address with UTF-8 in it).
    std::string OutBytes(std::string_view bytes) const;
};

struct Command {
    std::string name;
    std::string synopsis;  // arguments after the name, for usage lines
    std::string help;      // what it does, options explained
    std::vector<std::string> valueOptions;
    std::vector<std::string> flagOptions;
    size_t minPositional = 0;
    size_t maxPositional = 0;  // SIZE_MAX for any number
    // Writes its result to `out` (already through TextMode) and returns the exit code.
    std::function<int(const Args&, const TextMode&, std::ostream& out)> run;
};

// Options first; "--" ends them. Throws UsageError.
Args ParseArgs(const Command& command, const std::vector<std::string>& rawArgs,
               const TextMode& mode);

// "\xHH" and "\\" escapes -> bytes; throws UsageError on a malformed escape.
std::string Unescape(std::string_view text);
// Bytes -> printable ASCII with "\xHH" and "\\".
std::string Escape(std::string_view bytes);

// Every command of the tool, in help order.
const std::vector<Command>& AllCommands();
void AddValueCommands(std::vector<Command>& commands);
void AddSettingsCommands(std::vector<Command>& commands);
void AddPackageCommands(std::vector<Command>& commands);
void AddCrashCommands(std::vector<Command>& commands);

// The whole tool: returns the exit code.
int RunTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

}  // namespace kelbo::tool
