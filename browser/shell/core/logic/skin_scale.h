#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

// The skin's pictures come drawn for a few screen scales; the browser takes
// the set that suits its screen. Header only: the drawing tool uses it too.
namespace kelbo::shell {

// The scales every picture is drawn for, smallest first.
inline constexpr std::array<double, 4> kPictureScales{1, 1.25, 1.5, 2};

// The drawn scale for a screen's device pixel ratio: the smallest that is not
// less (a picture made smaller stays sharp, a larger one goes soft), else the
// largest there is.
inline double PictureScale(double screenRatio) {
    for (double scale : kPictureScales) {
        if (scale + 0.01 >= screenRatio) return scale;
    }
    return kPictureScales.back();
}

// "NAME.png" at scale 1, else "NAME@1.25x.png", "NAME@2x.png": Qt's own name
// for the whole-number scales, which its loaders find by themselves.
inline std::string PictureFileName(const std::string& name, double scale) {
    if (std::abs(scale - 1) < 0.001) return name + ".png";
    char number[32];
    std::snprintf(number, sizeof number, "%g", scale);
    return name + "@" + number + "x.png";
}

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// A picture of `width` by `height` window units drawn at `scale`.
inline PixelSize PicturePixels(int width, int height, double scale) {
    return {static_cast<int>(std::lround(width * scale)),
            static_cast<int>(std::lround(height * scale))};
}

}  // namespace kelbo::shell
