#pragma once

#include <QStringList>

#include "common/log.h"

namespace kelbo {

// Qt's own texts in Chinese for this process, whatever the system's language:
// the default locale becomes zh_CN (the web engine takes its language from it
// when it starts) and each of Qt's catalogues ("qtbase", "qtwebengine") is
// installed from Qt's translations folder. Call after the application object
// exists and before the first window. A missing catalogue leaves its texts in
// English and is logged; the catalogues that loaded are returned.
QStringList UseChineseQtTexts(const QStringList& catalogues, log::Area area);

}  // namespace kelbo
