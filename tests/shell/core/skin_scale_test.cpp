/*
 * PictureScale maps a screen's scale to one of the drawn scales 1, 1.25, 1.5 or 2: the smallest
 * not below the screen's, and 2 above that. PictureFileName and PicturePixels give each scale's
 * file and pixel size.
 */
#include "browser/shell/core/logic/skin_scale.h"

#include <gtest/gtest.h>

using namespace kelbo::shell;

TEST(SkinScale, AScreenGetsTheSmallestDrawnScaleNotBelowItsOwn) {
    const struct {
        double screen;
        double pictures;
    } cases[] = {{1, 1},     {0.75, 1}, {1.1, 1.25}, {1.25, 1.25}, {1.3, 1.5},
                 {1.5, 1.5}, {1.75, 2}, {2, 2},      {3, 2}};
    for (const auto& c : cases) EXPECT_EQ(PictureScale(c.screen), c.pictures) << c.screen;
}

TEST(SkinScale, FileNamesAndPixelsOfEachScale) {
    EXPECT_EQ(PictureFileName("backbutton", 1), "backbutton.png");
    EXPECT_EQ(PictureFileName("backbutton", 1.25), "backbutton@1.25x.png");
    EXPECT_EQ(PictureFileName("backbutton", 1.5), "backbutton@1.5x.png");
    EXPECT_EQ(PictureFileName("backbutton", 2), "backbutton@2x.png");  // Qt's own name
    EXPECT_EQ(PicturePixels(35, 37, 1), (PixelSize{35, 37}));
    // At 1.25, 35 gives 43.75 and rounds to 44, while 37 gives 46.25 and rounds to 46.
    EXPECT_EQ(PicturePixels(35, 37, 1.25), (PixelSize{44, 46}));
    // Halves round up: 52.5 becomes 53 and 55.5 becomes 56.
    EXPECT_EQ(PicturePixels(35, 37, 1.5), (PixelSize{53, 56}));
    EXPECT_EQ(PicturePixels(35, 37, 2), (PixelSize{70, 74}));
}
