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

// A test program that includes this header has the world up before its first test.
[[maybe_unused]] inline ::testing::Environment* const kSandboxWorld =
    ::testing::AddGlobalTestEnvironment(new SandboxWorldEnvironment);

}  // namespace kelbo::test
