#pragma once

#include <map>
#include <string>
#include <utility>

#include "tests/support/local_site.h"
#include "tests/support/window_fixture.h"

namespace kelbo::test {

// The main window and a site of the test's own pages on loopback, which
// outlives the window.
class SiteWindowTest : public WindowTest {
  protected:
    explicit SiteWindowTest(std::map<std::string, std::string> pages) : site_(std::move(pages)) {}

    LocalSite site_;
};

}  // namespace kelbo::test
