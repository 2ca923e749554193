/*
 * Recognises marketplace addresses by a substring test and cuts the item id out of them by trying
 * a fixed list of query markers in order.
 */
#include "browser/cashback/item_id.h"

namespace kelbo {

bool IsMarketplaceUrl(std::string_view url) {
    return url.find(kTaobaoDomain) != std::string_view::npos ||
           url.find(kTmallDomain) != std::string_view::npos;
}

std::string GetItemId(std::string_view url) {
    if (!IsMarketplaceUrl(url)) return {};

    // Markers in priority order: the first one present decides, wherever it stands.
    struct Marker {
        std::string_view text;
        bool endsAtFirstAmpersand;  // the "item.htm" forms end at the address's first "&"
    };
    static constexpr Marker kMarkers[] = {
        {"item.htm?id=", true}, {"item.htm?item_id=", true}, {"&id=", false},
        {"ItemId=", false},     {"htm?item_num_id=", false},
    };
    for (const Marker& marker : kMarkers) {
        size_t found = url.find(marker.text);
        if (found == std::string_view::npos) continue;
        size_t start = found + marker.text.size();
        if (marker.endsAtFirstAmpersand) {
            size_t amp = url.find('&');
            if (amp == std::string_view::npos) return std::string(url.substr(start));
            // When another parameter comes first, as in "list?a=1&u=item.htm?id=5", the first "&"
            // lies before the id and no id is given.
            if (amp <= start) return {};
            return std::string(url.substr(start, amp - start));
        }
        std::string_view rest = url.substr(start);
        // find gives npos without a later "&", and substr then keeps the rest, so "...&id=42&x=1"
        // and "...&id=42" both give "42".
        return std::string(rest.substr(0, rest.find('&')));
    }
    return {};
}

}  // namespace kelbo
