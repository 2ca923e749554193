#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the window does when a download starts, ends a run or is left over
// from one. Texts are UTF-8.
namespace kelbo::shell {

// What the status line says once a download or a saved page has started.
std::string DownloadStartedText(std::string_view fileName, bool savedPage);
// ... and when it could not start at all.
std::string DownloadRefusedText(std::string_view fileName, std::string_view reason);

// The tab whose navigation turned into a download.
struct DownloadOrigin {
    bool fromATab = false;            // a tab's page asked for it (not a page gone since)
    bool current = false;             // that tab is the one the user is on
    bool tabHasPage = false;          // it has shown a page of its own (about:blank counts)
    int tabCount = 0;                 // tabs open now
    bool addressBeingEdited = false;  // the user is typing in the address bar
};

struct AfterDownloadStart {
    // The tab was opened only for the download (a link into a new tab): it
    // goes, as nothing would ever show in it. Never the last tab.
    bool closeTab = false;
    // The address bar shows the page the user is on again instead of the
    // file's address.
    bool showCurrentPage = false;
};

AfterDownloadStart DecideAfterDownloadStart(const DownloadOrigin& origin);

// The question before the window closes with downloads running; none when
// nothing runs.
std::optional<std::string> QuitQuestion(int running);

// What the web engine appends to the name it was given while it writes.
inline constexpr const char* kEngineIntermediateSuffix = ".download";

// The files an unfinished download of `finalPath` may have left: its partial
// file and the engine's own intermediate file beside it. Only names the
// browser itself gives its partial files; nothing for a path that is not
// absolute or has no file name.
std::vector<std::string> LeftoverFiles(std::string_view finalPath);

}  // namespace kelbo::shell
