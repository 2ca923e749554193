#pragma once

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
