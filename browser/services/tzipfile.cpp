#include "browser/services/tzipfile.h"

#include "common/files.h"

namespace kelbo {

std::string TZipFile::ArchivePassword() {
    // Picked out of a table so the password never stands whole in the program.
    static constexpr char kTable[] = "q7Lm2ZxV9cRt4BnW8kHs3JdF6gYp5AeUo1Ti0Ka";
    static constexpr unsigned char kPicks[24] = {4, 18, 1,  27, 35, 9,  22, 12, 30, 3,  16, 25,
                                                 7, 33, 20, 0,  28, 14, 37, 5,  24, 11, 31, 19};
    std::string password;
    password.reserve(24);
    for (unsigned char pick : kPicks) password += kTable[pick];
    return password;
}

namespace {

// Settings are small: a huge file in st.dat's place is refused before it is read.
const std::string& WithinSize(const std::string& path) {
    try {
        InputFile::OpenIfPresent(path, TZipFile::kMaxArchiveBytes);
    } catch (const KelboError& e) {
        throw zip::ZipError(e.what());
    }
    return path;
}

}  // namespace

TZipFile::TZipFile(const std::string& path) : archive_(WithinSize(path), ArchivePassword()) {
    archive_.List();  // fails now, not at the first read, when the file is no archive
}

bool TZipFile::ReadMember(const std::string& name, std::string& out) {
    out.clear();
    return archive_.ReadMember(name, out, kMaxMemberBytes);
}

}  // namespace kelbo
