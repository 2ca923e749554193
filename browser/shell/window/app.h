#pragma once

namespace kelbo::shell {

// The whole browser program: single instance, start-up, the main window's
// message loop. Returns the process exit code.
int RunBrowser(int argc, char** argv);

}  // namespace kelbo::shell
