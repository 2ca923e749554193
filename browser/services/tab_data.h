#pragma once

#include <cstdint>
#include <string>

namespace kelbo {

// One record per browser tab; kept until the browser ends, also after its tab closed.
struct TTabData {
    int32_t TabId = 0;
    std::string Url;
    std::string Title;
    std::string ItemId;  // "0" when the gateway answered without an item
    std::string Price;
    std::string Cashback;
    std::string ItemTitle;
};

// One affiliate application key; both texts enciphered with the server key.
struct TAppKeyInfo {
    std::string AppKey;
    std::string AppSecret;
};

// The commission worker's scratch record.
struct TGetXmlShopInfo {
    std::string NumIid;
    std::string Title;
    std::string Commission;
    std::string Price;
    std::string PicUrl;
    std::string ClickUrl;
};

}  // namespace kelbo
