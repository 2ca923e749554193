#include "browser/shell/tabs/logic/page_dialog_rules.h"

#include <gtest/gtest.h>

using namespace kelbo::shell;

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
    const struct {
        PageDialogKind kind;
        bool accepted;
    } answers[] = {{PageDialogKind::Alert, true},
                   {PageDialogKind::Confirm, false},
                   {PageDialogKind::Prompt, false},
                   {PageDialogKind::LeavePage, true}};
    for (const auto& answer : answers) {
        plan = rules.Next(answer.kind);
        EXPECT_FALSE(plan.show);
        EXPECT_EQ(plan.accepted, answer.accepted) << static_cast<int>(answer.kind);
    }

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
