// The stored zoom factors (zoom.txt in the data folder): any text reads, and
// what is written reads back the same.
#include "browser/shell/tabs/logic/zoom_levels.h"
#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const shell::ZoomLevels levels = shell::ZoomLevels::Parse(fuzz::Text(data, size));
    const std::string written = levels.Serialize();
    fuzz::Require(shell::ZoomLevels::Parse(written).Serialize() == written,
                  "what is written reads back");
    const double factor = levels.For("www.kelbo.com");
    fuzz::Require(factor >= 0.25 && factor <= 5, "factors stay in range");
    return 0;
}
