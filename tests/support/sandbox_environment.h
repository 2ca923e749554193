#pragma once

#include <gtest/gtest.h>

#include "tests/support/sandbox_world.h"

namespace kelbo::test {

// The outside world for every test of a program, started before the first
// page: the web engine reads its proxy only once.
class SandboxWorldEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { SandboxWorld::Instance(); }
};

}  // namespace kelbo::test
