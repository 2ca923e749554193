#pragma once

namespace kelbo::renova {

// The public key (PEM) this renova checks update packages with; empty for a
// build that installs unsigned packages.
const char* TrustedUpdateKey();

}  // namespace kelbo::renova
