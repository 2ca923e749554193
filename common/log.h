#pragma once

#include <functional>
#include <string_view>

// Lines about failures the programs deliberately live with. The core has no
// Qt; a program installs a sink that hands the lines to its log. Without a
// sink they go nowhere.
namespace kelbo::log {

enum class Area { Browser, Cashback, Updater, Http };

// A failure that is expected in ordinary use (network down, page without an
// item), or one that should not happen but is survivable.
enum class Level { Info, Warning };

using Sink = std::function<void(Area, Level, std::string_view message)>;

// Replaces the sink (empty: none). Lines come from any thread, so the sink
// must be safe to call from any thread.
void SetSink(Sink sink);

void Write(Area area, Level level, std::string_view message);
inline void Info(Area area, std::string_view message) { Write(area, Level::Info, message); }
inline void Warning(Area area, std::string_view message) { Write(area, Level::Warning, message); }

}  // namespace kelbo::log
