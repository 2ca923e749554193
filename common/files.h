#pragma once

#include <string>

namespace kelbo {

// The whole file as bytes; throws KelboError naming the file when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Writes to a temporary file beside `path`, then renames it over: readers see
// the old file or the new one, never half of it. Throws KelboError.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// Whether this process can create files in `folder`: tried with a probe file,
// which also answers for read-only mounts and access lists.
bool IsFolderWritable(const std::string& folder);

}  // namespace kelbo
