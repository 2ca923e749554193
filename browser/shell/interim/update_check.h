#pragma once

// Stand-ins until the services' update check, configuration download and
// settings archive are in; same names and signatures.

#include <string>

#include "browser/services/tcommon.h"
#include "common/error.h"

namespace kelbo {

bool CheckUpdate(const TCommon& common);
std::string BuildHandOffParameters(const std::string& renovaUrl,
                                   const std::string& programFileName);
void DownloadAppConfig(TCommon& common);

class TZipFile : public IMemberReader {
  public:
    explicit TZipFile(const std::string& path);
    bool ReadMember(const std::string& name, std::string& out) override;
};

}  // namespace kelbo
