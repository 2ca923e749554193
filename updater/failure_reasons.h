#pragma once

#include <string_view>

namespace kelbo::renova {

// Why an update did not go through, as far as the user can act on it. The
// technical reason goes to the log file; the window shows the sentence.
enum class FailureKind {
    Network,         // no connection to the update server, or it broke off
    TimedOut,        // the server stopped answering, or far too slowly
    ServerRefused,   // the server answered with an error (no package there)
    DiskFull,        // not enough free space for the package and its files
    WriteRefused,    // the program folder cannot be written
    TooLarge,        // the package is larger than any release may be
    BadSignature,    // not signed with the operator's key, or for another version
    OlderRelease,    // not newer than the installed release
    ArchiveDamaged,  // not a package, a wrong password, a damaged entry
    Other,
};

// The Chinese sentence the window shows for a failure (UTF-8).
std::string_view FailureSentence(FailureKind kind);

}  // namespace kelbo::renova
