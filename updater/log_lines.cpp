/*
 * Builds the updater's log lines by converting UTF-8 texts to GBK, the encoding the log holds.
 */
#include "updater/log_lines.h"

#include <algorithm>

#include "common/text.h"

namespace kelbo::renova {

std::string LogText(std::string_view utf8) { return Utf8ToGbk(utf8); }

std::vector<std::string> VersionLogLines(const update::InstalledVersion& installed,
                                         const std::string& newVersion) {
    return {LogText(texts::kCurrentVersion) + installed.version,
            LogText(texts::kNewestVersion) + newVersion,
            LogText(texts::kLastUpdateTime) + installed.time};
}

std::string EntryLogName(std::string_view utf8EntryName) {
    std::string name = Utf8ToGbk(utf8EntryName);
    // Runs after the GBK conversion, so folder separators in archive names show as backslashes:
    // a/b.dll becomes a\b.dll.
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

}  // namespace kelbo::renova
