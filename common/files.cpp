#include "common/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "common/error.h"

namespace kelbo {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw KelboError("cannot read " + path + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw KelboError("cannot read " + path);
    return bytes;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    std::random_device random;
    std::string temp = path + ".tmp" + std::to_string(random() % 1000000);
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) throw KelboError("cannot write " + path + ": " + std::strerror(errno));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.flush();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            throw KelboError("cannot write " + path);
        }
    }
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    if (error) {
        std::error_code ignored;  // the rename's reason is the one to tell
        std::filesystem::remove(temp, ignored);
        throw KelboError("cannot write " + path + ": " + error.message());
    }
}

bool IsFolderWritable(const std::string& folder) {
    std::random_device random;
    const std::filesystem::path probe =
        std::filesystem::path(folder) / (".write-probe" + std::to_string(random() % 1000000));
    bool created = false;
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        created = file.is_open();
    }
    std::error_code ignored;
    if (created) std::filesystem::remove(probe, ignored);
    return created;
}

}  // namespace kelbo
