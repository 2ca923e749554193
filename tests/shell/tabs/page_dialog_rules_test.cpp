#include "browser/shell/tabs/logic/page_dialog_rules.h"

#include <gtest/gtest.h>

using namespace kelbo::shell;

namespace {

// Each kind is answered at once, with the answer of `accepted` for it: alert,
// confirm, prompt, leave-page.
void ExpectAnsweredAtOnce(PageDialogRules& rules, bool anotherWaits, const bool (&accepted)[4]) {
    const PageDialogKind kinds[] = {PageDialogKind::Alert, PageDialogKind::Confirm,
                                    PageDialogKind::Prompt, PageDialogKind::LeavePage};
    for (int index = 0; index < 4; ++index) {
        const PageDialogPlan plan = rules.Next(kinds[index], anotherWaits);
        EXPECT_FALSE(plan.show);
        EXPECT_FALSE(plan.offerSilence);
        EXPECT_EQ(plan.accepted, accepted[index]) << index;
    }
}

}  // namespace

TEST(PageDialogRulesTest, TheSecondDialogOffersSilenceAndASilencedPageIsAnsweredAtOnce) {
    PageDialogRules rules;
    PageDialogPlan plan = rules.Next(PageDialogKind::Alert);
    EXPECT_TRUE(plan.show);
    EXPECT_FALSE(plan.offerSilence);
    // Leaving is the user's step: shown, never counted, never silenced.
    EXPECT_FALSE(rules.Next(PageDialogKind::LeavePage).offerSilence);
    plan = rules.Next(PageDialogKind::Confirm);
    EXPECT_TRUE(plan.show);
    EXPECT_TRUE(plan.offerSilence);

    rules.Silence();
    ExpectAnsweredAtOnce(rules, false, {true, false, false, true});

    // Another document asks afresh.
    rules.NewDocument();
    plan = rules.Next(PageDialogKind::Prompt);
    EXPECT_TRUE(plan.show);
    EXPECT_FALSE(plan.offerSilence);
}

TEST(PageDialogRulesTest, TheTitleNamesTheSite) {
    EXPECT_EQ(PageDialogTitle("www.example.com"), "来自 www.example.com 的消息");
    EXPECT_EQ(PageDialogTitle(""), "来自此网页的消息");
}

TEST(PageDialogRulesTest, WhileAnotherWaitsTheAnswerLosesNothingAndIsNotCounted) {
    PageDialogRules rules;
    // Leaving could lose what the user typed: stay.
    ExpectAnsweredAtOnce(rules, true, {true, false, false, false});
    // None of them was the page's first shown one.
    EXPECT_FALSE(rules.Next(PageDialogKind::Alert).offerSilence);

    // A silenced page keeps its own answers: it may still be left.
    rules.Silence();
    EXPECT_TRUE(rules.Next(PageDialogKind::LeavePage, true).accepted);
}

TEST(PageDialogRulesTest, LongTextsAreCutWithAnEllipsisNeverInsideAPair) {
    const size_t limit = kPageDialogTextLimit;
    const std::u16string fits(limit, u'x');
    EXPECT_EQ(BoundPageDialogText(fits), fits);
    EXPECT_EQ(BoundPageDialogText(u""), u"");

    const std::u16string cut = BoundPageDialogText(std::u16string(100 * limit, u'字'));
    EXPECT_EQ(cut.size(), limit);
    EXPECT_EQ(cut.back(), u'\u2026');
    EXPECT_EQ(cut.substr(0, limit - 1), std::u16string(limit - 1, u'字'));

    // A pair (U+1F600) straddling the cut is left out whole; one before the cut stays.
    const auto xs = [](size_t count, std::u16string_view tail) {
        std::u16string text(count, u'x');
        text.append(tail);
        return text;
    };
    EXPECT_EQ(BoundPageDialogText(xs(limit - 2, u"\U0001F600\U0001F600")),
              xs(limit - 2, u"\u2026"));
    EXPECT_EQ(BoundPageDialogText(xs(limit - 3, u"\U0001F600\U0001F600")),
              xs(limit - 3, u"\U0001F600\u2026"));
}
