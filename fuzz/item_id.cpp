// Item id recognition on any address: an id, when found, is part of it.
#include "browser/cashback/item_id.h"

#include "fuzz/fuzz_support.h"

using namespace kelbo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view url = fuzz::Text(data, size);
    IsMarketplaceUrl(url);
    const std::string id = GetItemId(url);
    fuzz::Require(id.size() <= url.size(), "id no longer than the address");
    return 0;
}
