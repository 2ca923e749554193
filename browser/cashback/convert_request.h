#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kelbo {

class TAffiliateKeys;
class TCommon;
class TTabRecords;

// "yyyy-mm-dd hh:mm:ss" of a local time.
std::string FormatTimestamp(const std::tm& local);
std::string NowTimestamp();

// The ten parameter texts of taobao.taobaoke.items.convert, in request order,
// with an empty "&sign=" element at index 6. Values go in as they are.
std::vector<std::string> BuildConvertParams(std::string_view plainAppKey, std::string_view nickUtf8,
                                            std::string_view itemId, std::string_view timestamp);

// Signs the parameters with the plain secret and joins them to the gateway address.
std::string BuildSignedUrl(std::vector<std::string> params, std::string_view plainSecret);

// The browser's request for one item: chooses one of the settings' keys into
// `keys`, deciphers key, secret and nick, signs and joins.
std::string BuildConvertUrl(const TCommon& common, TAffiliateKeys& keys, std::string_view itemId,
                            std::string_view timestamp);
std::string BuildConvertUrl(const TCommon& common, TAffiliateKeys& keys, std::string_view itemId);

// Item ids longer than this start no lookup.
inline constexpr size_t kMaxItemIdBytes = 20;

// The item id (as GetItemId gives it) whose lookup a page address starts, or
// empty for none: no item id, one over 20 bytes, or one that a tab's record
// already holds.
std::string CommissionItemFor(const TTabRecords& records, std::string_view url);
// The same for an item id already cut from its address.
std::string CommissionItemId(const TTabRecords& records, std::string itemId);

}  // namespace kelbo
