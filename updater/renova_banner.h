#pragma once

#include <QPixmap>

namespace kelbo::renova {

// The updater's 433 x 55 banner, painted here rather than shipped as a bitmap.
QPixmap MakeBanner();

}  // namespace kelbo::renova
