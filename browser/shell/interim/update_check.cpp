/*
 * Reports no update and downloads no configuration. An archive opens only when its path is a
 * regular file, and reading any member from it gives nothing.
 */
#include "browser/shell/interim/update_check.h"

#include <filesystem>

#include "common/text.h"

namespace kelbo {

bool CheckUpdate(const TCommon&) { return false; }

std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName) {
    // Fields are joined by '|', and only the address goes through Trim.
    return "kelbo|" + Trim(renovaUrl) + "|" + programFileName;
}

void DownloadAppConfig(TCommon&) {}

TZipFile::TZipFile(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) throw KelboError("Cannot open " + path);
}

bool TZipFile::ReadMember(const std::string&, std::string& out) {
    out.clear();
    return false;
}

}  // namespace kelbo
