#pragma once

#include <string>

// Names and addresses of a release, shared by the updater and the operator tool.
namespace kelbo::renova {

// Every entry of the update package is encrypted with it.
inline constexpr char kPackagePassword[] = "plumvine";
// The version record beside the programs.
inline constexpr char kVersionRecord[] = "Beta.ini";
// The package as stored in the program folder while it is installed.
inline constexpr char kPackageFileName[] = "renova.bug";

inline std::string VersionFileUrl(const std::string& updateBase) {
    return updateBase + "/qzConfig/renova/Beta.txt";
}

inline std::string PackageUrl(const std::string& updateBase) {
    return updateBase + "/qzConfig/renova/renova.zip";
}

}  // namespace kelbo::renova
