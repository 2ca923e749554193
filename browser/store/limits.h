#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the store keeps at most: pages and import files are outside input.
namespace kelbo::store {

// A longer address is not kept (cut short it would be another address).
inline constexpr size_t kMaxUrlBytes = 8 * 1024;
// A longer title is cut at a character boundary.
inline constexpr size_t kMaxTitleBytes = 1024;
inline constexpr size_t kMaxPathBytes = 4096;

inline constexpr int64_t kMaxHistoryEntries = 1'000'000;  // the oldest go first
inline constexpr int64_t kMaxBookmarks = 100'000;
inline constexpr int kMaxFolderDepth = 32;
inline constexpr size_t kMaxSessionTabs = 500;
// An engine history larger than this is not kept; the tab comes back by its address.
inline constexpr size_t kMaxTabHistoryBytes = 4 * 1024 * 1024;
// All engine histories read back at a start together; tabs past it come back by address.
inline constexpr size_t kMaxSessionHistoryBytes = 64 * 1024 * 1024;
inline constexpr int64_t kMaxClosedTabs = 25;
inline constexpr int64_t kMaxDownloads = 1000;  // the oldest finished go first

// Import files.
inline constexpr uintmax_t kMaxChromiumBookmarksBytes = 32 * 1024 * 1024;
inline constexpr uintmax_t kMaxPlacesBytes = 512ull * 1024 * 1024;

// `text` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t limit);

}  // namespace kelbo::store
