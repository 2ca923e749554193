/*
 * Tests StepZoom and ZoomLevels, a per-host table of zoom factors written to and read back from
 * host=factor text lines.
 */
#include "browser/shell/tabs/logic/zoom_levels.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelbo::shell;

TEST(Zoom, StepsUpDownAndBack) {
    // Steps are 0.1 apart and clamped to 0.25..5.0. A factor between steps moves to the next step
    // in the asked direction, and a step of 0 resets to 1.0.
    EXPECT_DOUBLE_EQ(StepZoom(1.0, 1), 1.1);
    EXPECT_DOUBLE_EQ(StepZoom(1.0, -1), 0.9);
    EXPECT_DOUBLE_EQ(StepZoom(1.05, 1), 1.1);  // off-step factors join the steps
    EXPECT_DOUBLE_EQ(StepZoom(5.0, 1), 5.0);
    EXPECT_DOUBLE_EQ(StepZoom(0.25, -1), 0.25);
    EXPECT_DOUBLE_EQ(StepZoom(2.5, 0), 1.0);
}

TEST(Zoom, LevelsPerHostSurviveTheirTextAndHostileLinesAreSkipped) {
    ZoomLevels levels;
    levels.Set("www.kelbo.com", 1.25);
    levels.Set("item.taobao.com", 0.8);
    levels.Set("other.com", 1.0);  // the default is not kept
    const ZoomLevels read = ZoomLevels::Parse(levels.Serialize());
    EXPECT_DOUBLE_EQ(read.For("www.kelbo.com"), 1.25);
    EXPECT_DOUBLE_EQ(read.For("item.taobao.com"), 0.8);
    EXPECT_DOUBLE_EQ(read.For("other.com"), 1.0);
    EXPECT_EQ(levels.Serialize().find("other.com"), std::string::npos);

    const ZoomLevels hostile = ZoomLevels::Parse(
        "a.com=99\nb.com=abc\n=1.5\nc.com=1.5x\nd.com=0.5\r\nno equals\ne.com=-2");
    // Only d.com survives. Lines are dropped when out of range, not a number, with an empty host,
    // with trailing characters, negative, or without '='. A trailing \r is accepted, and factors
    // are written with two decimals.
    EXPECT_EQ(hostile.Serialize(), "d.com=0.50\n");

    // Kept in the hundredths it is stored in, so what is written reads back.
    const ZoomLevels near = ZoomLevels::Parse("a.com=1.004\nb.com=1.337\n");
    // 1.004 rounds to 1.00, the default, so a.com is not kept; 1.337 rounds to 1.34, which then
    // reads back unchanged.
    EXPECT_EQ(near.Serialize(), "b.com=1.34\n");
    EXPECT_EQ(ZoomLevels::Parse(near.Serialize()).Serialize(), near.Serialize());
}
