#pragma once

#include <string>

#include "browser/services/tcommon.h"
#include "common/zip.h"

namespace kelbo {

// Read access to the packaged settings archive "st.dat". Other programs may
// keep reading the file while the browser runs.
class TZipFile : public IMemberReader {
  public:
    // Throws zip::ZipError when the archive is missing, cannot be opened, is
    // no regular file or is larger than kMaxArchiveBytes.
    explicit TZipFile(const std::string& path);

    // Settings are a few hundred bytes; no member is unpacked past this, and
    // no archive larger than this is opened.
    static constexpr uint64_t kMaxMemberBytes = 1024 * 1024;
    static constexpr uint64_t kMaxArchiveBytes = 1024 * 1024;

    // The member's bytes; false on any failure (missing, wrong password,
    // damaged, larger than kMaxMemberBytes).
    bool ReadMember(const std::string& name, std::string& out) override;

    const zip::Archive& Archive() const { return archive_; }

    // The 24-character archive password, assembled at run time.
    static std::string ArchivePassword();

  private:
    zip::Archive archive_;
};

}  // namespace kelbo
