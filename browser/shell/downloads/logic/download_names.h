#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where downloads go and what they are called. Names are UTF-8.
namespace kelbo::shell {

// The folder for downloads: XDG_DOWNLOAD_DIR when set to an absolute folder,
// else the answer of `xdg-user-dir DOWNLOAD` unless it is empty, relative or
// only the home folder (its answer when no folder is configured), else
// ~/Downloads.
std::filesystem::path ChooseDownloadFolder(std::string_view environmentValue,
                                           std::string_view xdgUserDirAnswer,
                                           const std::filesystem::path& home);

// A name a site suggested, made safe to create in the download folder: no
// folder part, no control or invisible format characters (bidirectional
// overrides, zero-width spaces...), not hidden, not "." or "..", at most 200
// bytes (cut on a character boundary, the extension kept). Empty: "download".
std::string SafeFileName(std::string_view suggested);

// The file a saved page goes to: its title made safe (the host when the
// title is blank) with ".mhtml", e.g. "Kelbo 返利网 - 首页.mhtml".
std::string SavedPageFileName(std::string_view title, std::string_view host);

// "report.pdf", 2 -> "report (2).pdf"; "a.tar.gz" keeps its double extension.
std::string NumberedFileName(std::string_view name, int number);

// The first of name, "name (1)", "name (2)"... that `taken` refuses; none
// after 9999 tries.
std::optional<std::string> FreeFileName(std::string_view name,
                                        const std::function<bool(const std::string&)>& taken);

// A download is written under this name and renamed when complete, so its
// final name never holds a partial file.
std::string PartialFileName(std::string_view finalName);

// "1.5 MB" and the like.
std::string ByteSizeText(int64_t bytes);

// What a running download's row says: "300 KB / 1.5 MB, 120 KB/s"; the total
// is left out when unknown (not positive).
std::string ProgressText(int64_t received, int64_t total, int64_t bytesPerSecond);

// Bytes per second over the last few seconds of samples.
class SpeedMeter {
  public:
    void Add(int64_t milliseconds, int64_t receivedBytes);
    int64_t BytesPerSecond() const;

  private:
    struct Sample {
        int64_t milliseconds;
        int64_t bytes;
    };
    std::deque<Sample> samples_;
};

}  // namespace kelbo::shell
