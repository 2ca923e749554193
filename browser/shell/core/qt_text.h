#pragma once

#include <QString>
#include <string>

#include "common/text.h"

// The program's text is GBK; Qt's is UTF-16. These are the edges.
namespace kelbo::shell {

inline std::string ToGbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }
inline QString FromGbk(const std::string& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }

}  // namespace kelbo::shell
