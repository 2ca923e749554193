#pragma once

#include <string>

namespace kelbo::shell {

// The whole browser program: single instance, start-up, the main window's
// message loop. Version statements are checked with `trustedKey` (PEM; empty:
// none). Returns the process exit code.
int RunBrowser(int argc, char** argv, const std::string& trustedKey);

}  // namespace kelbo::shell
