/*
 * Builds the texts a program prints for --version and --help from its ProgramAbout;
 * AnswerAboutSwitch picks which of the two, if any, a command line asks for.
 */
#include "common/program_about.h"

#include <algorithm>

namespace kelbo {

const char* ProgramVersion() { return KELBO_VERSION; }

std::string VersionText(const ProgramAbout& about) {
    return about.name + " " + ProgramVersion() + "\n" + about.summary + "\n";
}

std::string HelpText(const ProgramAbout& about) {
    std::string text = about.usage + "\n\n" + about.summary + "\n\n";
    if (about.environment.empty()) return text + "It reads no environment variables.\n";
    // Effects line up in one column two spaces past the longest name: for names of 3 and 6 bytes,
    // width is 6 and they get 5 and 2 spaces.
    size_t width = 0;
    for (const auto& [variable, effect] : about.environment) {
        width = std::max(width, variable.size());
    }
    text += "Environment variables:\n";
    for (const auto& [variable, effect] : about.environment) {
        text += "  " + variable + std::string(width - variable.size() + 2, ' ') + effect + "\n";
    }
    return text;
}

std::optional<std::string> AnswerAboutSwitch(const ProgramAbout& about,
                                             const std::vector<std::string>& args) {
    // Any count other than one argument, including none, gives nothing.
    if (args.size() != 1) return std::nullopt;
    if (args[0] == "--version") return VersionText(about);
    if (args[0] == "--help" || args[0] == "-h") return HelpText(about);
    return std::nullopt;
}

}  // namespace kelbo
