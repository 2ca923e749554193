/*
 * Keeps per-site permission answers in a map ordered by site, then permission, and converts them
 * to and from text with one answer per line. Parse feeds each line that parses through Set, so
 * loaded answers pass the same site check and the same answer limit as new ones. Serialize writes
 * the answers back in map order, sorted by site.
 */
#include "browser/shell/permissions/logic/permission_answers.h"

#include <algorithm>
#include <array>

namespace kelbo::shell {

namespace {

// Both name lookups scan this table in order, so a value missing here has no stored name and
// cannot be read back.
constexpr std::array<std::pair<SitePermission, std::string_view>, 10> kNames = {{
    {SitePermission::Notifications, "notifications"},
    {SitePermission::Location, "location"},
    {SitePermission::Microphone, "microphone"},
    {SitePermission::Camera, "camera"},
    {SitePermission::CameraAndMicrophone, "camera+microphone"},
    {SitePermission::PointerLock, "pointer-lock"},
    {SitePermission::Screen, "screen"},
    {SitePermission::ScreenWithAudio, "screen+audio"},
    {SitePermission::Popups, "popups"},
    {SitePermission::AutomaticDownloads, "downloads"},
}};

// A site is written on one line between spaces: printable, no blanks.
bool ValidSite(std::string_view site) {
    // The check keeps a serialized line parseable: a space or a newline inside a site would shift
    // or split its fields.
    return !site.empty() && site.size() <= PermissionAnswers::kMaxSiteLength &&
           std::all_of(site.begin(), site.end(), [](char c) { return c > ' ' && c != '\x7f'; });
}

// Cuts the text up to the first space and moves past it. With no space, the whole rest is the
// field and line becomes empty. Two spaces in a row give an empty field.
std::string_view NextField(std::string_view& line) {
    const size_t space = line.find(' ');
    const std::string_view field = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return field;
}

}  // namespace

std::string_view PermissionName(SitePermission permission) {
    for (const auto& [value, name] : kNames) {
        if (value == permission) return name;
    }
    return {};
}

std::optional<SitePermission> PermissionFromName(std::string_view name) {
    for (const auto& [value, known] : kNames) {
        if (known == name) return value;
    }
    return std::nullopt;
}

PermissionAnswers PermissionAnswers::Parse(std::string_view text) {
    PermissionAnswers answers;
    // Stops once kMaxAnswers are kept, so the later lines of a large file are not looked at.
    while (!text.empty() && answers.Size() < kMaxAnswers) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Accepts CRLF line endings.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view site = NextField(line);
        const auto permission = PermissionFromName(NextField(line));
        const std::string_view answer = NextField(line);
        // Anything after the answer leaves line non-empty, so such a line is skipped, as are an
        // unknown permission or an answer other than allow/deny. A bad site is left to Set, which
        // refuses it.
        if (!permission || !line.empty() || (answer != "allow" && answer != "deny")) continue;
        answers.Set(std::string(site), *permission, answer == "allow");
    }
    return answers;
}

std::string PermissionAnswers::Serialize() const {
    std::string text;
    for (const auto& [key, allowed] : answers_) {
        text += key.first + " " + std::string(PermissionName(key.second)) +
                (allowed ? " allow\n" : " deny\n");
    }
    return text;
}

std::optional<bool> PermissionAnswers::Find(const std::string& site,
                                            SitePermission permission) const {
    auto found = answers_.find({site, permission});
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

bool PermissionAnswers::Set(const std::string& site, SitePermission permission, bool allowed) {
    if (!ValidSite(site)) return false;
    auto found = answers_.find({site, permission});
    if (found != answers_.end()) {
        found->second = allowed;
        return true;
    }
    // Changing an existing answer works even at the limit; only new keys are refused.
    if (answers_.size() >= kMaxAnswers) return false;
    answers_.emplace(std::pair{site, permission}, allowed);
    return true;
}

size_t PermissionAnswers::Forget(const std::string& site) {
    return std::erase_if(answers_, [&](const auto& entry) { return entry.first.first == site; });
}

bool PermissionAnswers::Knows(const std::string& site) const {
    // SitePermission{} is Notifications, the first enumerator, so lower_bound lands on the site's
    // first answer if it has any.
    auto next = answers_.lower_bound({site, SitePermission{}});
    return next != answers_.end() && next->first.first == site;
}

}  // namespace kelbo::shell
