#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelbo::platform {

// Held for the life of the process; the name is free again when the process
// ends in any way (a crashed instance never blocks the next start).
class SingleInstance {
  public:
    virtual ~SingleInstance() = default;
};

// The guard when this process is the first with `name`; null when another runs.
std::unique_ptr<SingleInstance> AcquireSingleInstance(const std::string& name);

// Locks the file `path` (made, owner-only, when missing) for the life of the
// process: one program at a time on a folder. Null when another process holds
// it. The file is opened without following a link and without blocking; a
// link, FIFO or device found there is renamed aside (`setAside` gets its new
// name) and a fresh file made. When no lock can be had at all (a read-only
// folder) the guard holds nothing and the caller runs.
std::unique_ptr<SingleInstance> AcquireFolderLock(const std::string& path,
                                                  std::string* setAside = nullptr);

// Whether the other end of the connected local socket `descriptor` runs as
// this process's user.
bool PeerIsThisUser(intptr_t descriptor);

// Splits a parameter string by the Windows command-line rules (blanks split
// unquoted text, quotes group, backslashes before quotes).
std::vector<std::string> SplitCommandLine(const std::string& parameters);

// Starts `program` with the parameter string (split as above), in `workingDir`
// (empty: the current folder), without waiting. Linux starts it without a
// shell; Windows through the shell, which splits the string itself. False when
// it could not be started.
bool StartProgram(const std::string& program, const std::string& parameters,
                  const std::string& workingDir);

// Hands an address to the desktop's handler for web addresses. Windows hands
// over only http and https addresses: the shell would run anything else.
bool OpenExternally(const std::string& url);

// The addresses the user typed in other browsers, UTF-8. Linux: Firefox and
// Chromium histories, newest first, without duplicates. Windows: every text
// value of Internet Explorer's TypedURLs key, in the registry's order, as stored.
// A read that `goOn` calls off ends soon with what it has.
std::vector<std::string> TypedUrls(const std::function<bool()>& goOn = {});

// The calling thread gives way to every other: background work on a machine
// with few cores must not slow down what the user waits for.
void LowerThisThreadsPriority();

// Folder of the running program file, ending in the separator ("/" or "\\").
std::string ProgramFolder();
// File name of the running program, without folder.
std::string ProgramFileName();

}  // namespace kelbo::platform
