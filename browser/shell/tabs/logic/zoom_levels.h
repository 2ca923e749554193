#pragma once

#include <map>
#include <string>
#include <string_view>

// Page zoom: the steps Ctrl +/- go through and the factor remembered per site.
namespace kelbo::shell {

inline constexpr double kDefaultZoom = 1.0;

// The next step up (direction > 0) or down (< 0) from `current`; 0: the default.
double StepZoom(double current, int direction);

// Zoom factors by host; hosts at the default are not kept.
class ZoomLevels {
  public:
    // From the stored text ("host=factor" lines); bad lines and factors out
    // of range are skipped.
    static ZoomLevels Parse(std::string_view text);
    std::string Serialize() const;

    double For(const std::string& host) const;
    void Set(const std::string& host, double factor);

  private:
    std::map<std::string, double> factors_;
};

}  // namespace kelbo::shell
