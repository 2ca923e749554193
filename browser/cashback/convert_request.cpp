/*
 * Builds the signed request address that asks the affiliate gateway to convert one item id, and
 * decides whether a page address should start such a lookup. BuildConvertUrl picks a key into
 * TAffiliateKeys, deciphers key, secret and nick, and fills the ten parameters with a local
 * timestamp and the settings' outer code. BuildSignedUrl then signs the unescaped texts, escapes
 * each value and hands them to BuildApiUrl, which sorts and joins them.
 */
#include "browser/cashback/convert_request.h"

#include <chrono>
#include <cstdio>

#include "browser/cashback/item_id.h"
#include "browser/services/affiliate_keys.h"
#include "browser/services/signing.h"
#include "browser/services/tab_records.h"
#include "browser/services/tcommon.h"
#include "common/text.h"

namespace kelbo {

std::string FormatTimestamp(const std::tm& local) {
    // 96 bytes leave room for fields outside their usual ranges; snprintf cuts anything longer and
    // still terminates the text.
    char buffer[96];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::string NowTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The reentrant forms fill `local` instead of a shared static; the two platforms take their
    // arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return FormatTimestamp(local);
}

std::vector<std::string> BuildConvertParams(std::string_view plainAppKey, std::string_view nickUtf8,
                                            std::string_view itemId, std::string_view timestamp) {
    return {
        "app_key=" + std::string(plainAppKey),
        "&fields=title,pic_url,price,click_url,num_iid,commission,commission_rate,"
        "commission_num,commission_volume",
        "&format=xml",
        "&method=taobao.taobaoke.items.convert",
        "&nick=" + std::string(nickUtf8),
        "&num_iids=" + Trim(itemId),
        "&sign=",
        "&timestamp=" + std::string(timestamp),
        "&v=2.0",
        "&outer_code=1",
    };
}

std::string BuildSignedUrl(std::vector<std::string> params, std::string_view plainSecret) {
    // The signature is taken before the loop, over the unescaped texts, so escaping changes only
    // the address.
    std::string sign = SignParams(params, plainSecret);
    for (std::string& p : params) {
        if (p == "&sign=") p += sign;
        p = EscapeParamValue(p);
    }
    return BuildApiUrl(params);
}

std::string BuildConvertUrl(const TCommon& common, TAffiliateKeys& keys, std::string_view itemId,
                            std::string_view timestamp) {
    // When no key is chosen, the key and secret already held in `keys` are used.
    keys.ChooseAppKey(common.AppKeys, common.AppCount);
    std::string nick = GbkToUtf8(TCommon::ClientDecipher(common.NickName));
    std::vector<std::string> params =
        BuildConvertParams(TCommon::ServerDecipher(keys.CurrentAppKey), nick, itemId, timestamp);
    // Index 9 is the last element, so the default outer code is replaced by the settings' own.
    params[9] = "&outer_code=" + common.OuterCode;
    return BuildSignedUrl(std::move(params), TCommon::ServerDecipher(keys.CurrentAppSecret));
}

std::string BuildConvertUrl(const TCommon& common, TAffiliateKeys& keys, std::string_view itemId) {
    return BuildConvertUrl(common, keys, itemId, NowTimestamp());
}

std::string CommissionItemFor(const TTabRecords& records, std::string_view url) {
    return CommissionItemId(records, GetItemId(url));
}

std::string CommissionItemId(const TTabRecords& records, std::string itemId) {
    // The length check runs before the lookup in the tab records.
    if (itemId.size() > kMaxItemIdBytes) return {};
    if (records.IsItemKnown(itemId)) return {};
    return itemId;
}

}  // namespace kelbo
