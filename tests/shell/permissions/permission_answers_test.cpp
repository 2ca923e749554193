/*
 * Checks the per-site permission answers that are stored as text lines of site, permission name
 * and allow or deny. Parse skips malformed lines, and Serialize writes what Parse reads back. Set
 * refuses sites that would break the line format and new entries beyond kMaxAnswers. Find reports
 * a kept answer or nullopt, Knows checks for a site, and Forget drops a site's answers.
 */
#include "browser/shell/permissions/logic/permission_answers.h"

#include <gtest/gtest.h>

using namespace kelbo::shell;

TEST(PermissionAnswers, StoredAnswersComeBackAndBadLinesAreSkipped) {
    // Only the first three lines and the last survive. CRLF endings and a final line without a
    // newline are accepted. Unknown names or answers, extra fields, a missing field and a missing
    // site are skipped.
    const auto answers = PermissionAnswers::Parse(
        "https://a.example notifications allow\r\n"
        "https://a.example location deny\n"
        "http://127.0.0.1:8080 camera+microphone allow\n"
        "https://b.example telepathy allow\n"     // unknown permission
        "https://b.example camera maybe\n"        // unknown answer
        "https://b.example camera allow extra\n"  // trailing field
        "https://b.example\n"
        "\n"
        " notifications allow\n"           // no site
        "https://c.example screen deny");  // last line without newline
    EXPECT_EQ(answers.Size(), 4u);
    EXPECT_EQ(answers.Find("https://a.example", SitePermission::Notifications), true);
    EXPECT_EQ(answers.Find("https://a.example", SitePermission::Location), false);
    EXPECT_EQ(answers.Find("https://a.example", SitePermission::Camera), std::nullopt);
    EXPECT_EQ(answers.Find("http://127.0.0.1:8080", SitePermission::CameraAndMicrophone), true);
    EXPECT_EQ(answers.Find("https://c.example", SitePermission::Screen), false);
    // Every b.example line was rejected, so the site is unknown.
    EXPECT_FALSE(answers.Knows("https://b.example"));

    // Written and read again, the same answers.
    const auto again = PermissionAnswers::Parse(answers.Serialize());
    EXPECT_EQ(again.Serialize(), answers.Serialize());
}

TEST(PermissionAnswers, EveryPermissionHasARoundTrippingName) {
    for (auto permission :
         {SitePermission::Notifications, SitePermission::Location, SitePermission::Microphone,
          SitePermission::Camera, SitePermission::CameraAndMicrophone, SitePermission::PointerLock,
          SitePermission::Screen, SitePermission::ScreenWithAudio}) {
        EXPECT_EQ(PermissionFromName(PermissionName(permission)), permission);
    }
}

TEST(PermissionAnswers, SitesThatWouldBreakTheFileAreNotKept) {
    PermissionAnswers answers;
    for (const std::string& site :
         {std::string(), std::string("https://a b"),
          std::string("https://a\nb notifications allow"), std::string("https://\x7f"),
          "https://" + std::string(PermissionAnswers::kMaxSiteLength, 'a')}) {
        EXPECT_FALSE(answers.Set(site, SitePermission::Notifications, true)) << site;
    }
    EXPECT_EQ(answers.Size(), 0u);
}

TEST(PermissionAnswers, ForgettingASiteDropsOnlyItsAnswers) {
    PermissionAnswers answers;
    answers.Set("https://a.example", SitePermission::Notifications, true);
    answers.Set("https://a.example", SitePermission::Camera, false);
    // Sites are compared as whole strings, so the :8443 origin is separate. Setting an existing
    // pair replaces its answer, leaving three entries.
    answers.Set("https://a.example:8443", SitePermission::Camera, true);
    answers.Set("https://a.example", SitePermission::Camera, true);  // changed, not added
    EXPECT_EQ(answers.Size(), 3u);
    EXPECT_EQ(answers.Forget("https://a.example"), 2u);
    EXPECT_FALSE(answers.Knows("https://a.example"));
    EXPECT_TRUE(answers.Knows("https://a.example:8443"));
    EXPECT_EQ(answers.Forget("https://a.example"), 0u);
}

// Parsing kMaxAnswers + 10 distinct lines keeps exactly kMaxAnswers. After that a new site is
// refused, while an existing one may still change.
TEST(PermissionAnswers, TheNumberKeptIsBounded) {
    std::string text;
    for (size_t i = 0; i < PermissionAnswers::kMaxAnswers + 10; ++i) {
        text += "https://s";
        text += std::to_string(i);
        text += ".example location allow\n";
    }
    auto answers = PermissionAnswers::Parse(text);
    EXPECT_EQ(answers.Size(), PermissionAnswers::kMaxAnswers);
    EXPECT_FALSE(answers.Set("https://new.example", SitePermission::Location, true));
    // A site already known may still change its answer.
    EXPECT_TRUE(answers.Set("https://s0.example", SitePermission::Location, false));
    EXPECT_EQ(answers.Find("https://s0.example", SitePermission::Location), false);
}
