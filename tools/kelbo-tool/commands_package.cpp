// Commands for releases: the update package and the updater's hand-off argument.
#include "common/text.h"
#include "common/zip.h"
#include "tools/kelbo-tool/cli.h"
#include "updater/handoff.h"
#include "updater/release_files.h"

namespace kelbo::tool {
namespace {

// File names are bytes of the file system, not program text: undo the
// terminal conversion that every argument went through.
std::string PathArgument(const std::string& inner, const TextMode& mode) {
    return mode.raw ? inner : GbkToUtf8(inner);
}

}  // namespace

void AddPackageCommands(std::vector<Command>& commands) {
    commands.push_back(
        {"make-package",
         "--out FILE [--zipcrypto] DIR",
         "Packs every file and folder under DIR, with paths relative to DIR, into the\n"
         "update package that renova installs over the program folder, encrypted with\n"
         "the package password.\n"
         "  --out FILE   the package to write (the server offers it as renova.zip)\n"
         "  --zipcrypto  the traditional PKWARE encryption instead of AES-256\n",
         {"--out"},
         {"--zipcrypto"},
         1,
         1,
         [](const Args& a, const TextMode& m, std::ostream& out) {
             std::string target = PathArgument(a.Require("--out"), m);
             std::vector<zip::NewEntry> entries =
                 zip::EntriesFromFolder(PathArgument(a.positional[0], m));
             zip::WriteArchive(
                 target, renova::kPackagePassword, entries,
                 a.Has("--zipcrypto") ? zip::Encryption::ZipCrypto : zip::Encryption::Aes256);
             out << m.OutBytes(target) << ": " << entries.size() << " entries\n";
             return 0;
         }});
    commands.push_back({"handoff",
                        "ARGUMENT",
                        "Prints the tokens renova reads from its hand-off argument, one a line\n"
                        "(an empty token is an empty line), and exits with 1 when renova would\n"
                        "refuse the argument: token 1 not \"kelbo\" or fewer than three tokens.\n",
                        {},
                        {},
                        1,
                        1,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            for (const std::string& token : renova::SplitHandOff(a.positional[0]))
                                out << m.Out(token) << "\n";
                            return renova::ReadHandOffArgument(a.positional[0]) ? 0 : 1;
                        }});
}

}  // namespace kelbo::tool
