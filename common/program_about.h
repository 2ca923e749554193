#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelbo {

// What a program says of itself when asked with --version or --help.
struct ProgramAbout {
    std::string name;
    std::string summary;  // one line: what it does
    std::string usage;    // the usage lines, without a trailing line end
    // Variable and its effect; an empty list says that none is read.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The release all programs of this build belong to, "2.0".
const char* ProgramVersion();

std::string VersionText(const ProgramAbout& about);
std::string HelpText(const ProgramAbout& about);

// The text to print when the command line is exactly one --version, --help or
// -h; nothing for any other command line, which the program handles itself.
std::optional<std::string> AnswerAboutSwitch(const ProgramAbout& about,
                                             const std::vector<std::string>& args);

}  // namespace kelbo
