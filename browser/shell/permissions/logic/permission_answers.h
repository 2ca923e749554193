#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What the user answered when a site asked for a permission, kept per site.
namespace kelbo::shell {

enum class SitePermission {
    Notifications,
    Location,
    Microphone,
    Camera,
    CameraAndMicrophone,
    PointerLock,
    Screen,
    ScreenWithAudio,
    // Windows a page opens without the user's click.
    Popups,
    // More than one download a page starts without the user's click.
    AutomaticDownloads,
};

// The name it is stored under ("notifications", "location", …).
std::string_view PermissionName(SitePermission permission);
std::optional<SitePermission> PermissionFromName(std::string_view name);

// Answers by site (scheme://host[:port]) and permission.
class PermissionAnswers {
  public:
    // At most this many answers are kept; further ones are asked every time.
    static constexpr size_t kMaxAnswers = 2000;
    static constexpr size_t kMaxSiteLength = 512;

    // From the stored text ("site permission allow|deny" lines); lines that
    // do not parse are skipped.
    static PermissionAnswers Parse(std::string_view text);
    std::string Serialize() const;

    // None when the user has not answered yet.
    std::optional<bool> Find(const std::string& site, SitePermission permission) const;
    // False when the answer cannot be kept (a malformed site, or too many).
    bool Set(const std::string& site, SitePermission permission, bool allowed);
    // How many answers of the site were dropped.
    size_t Forget(const std::string& site);
    bool Knows(const std::string& site) const;
    size_t Size() const { return answers_.size(); }

  private:
    std::map<std::pair<std::string, SitePermission>, bool> answers_;
};

}  // namespace kelbo::shell
