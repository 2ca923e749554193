#include "sandbox/catalogue.h"

#include <algorithm>

#include "common/error.h"
#include "common/ini.h"
#include "common/number.h"
#include "common/text.h"
#include "sandbox/web_text.h"

namespace kelbo::sandbox {
namespace {

std::vector<std::string> SplitBlanks(std::string_view text) {
    std::vector<std::string> terms;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') ++i;
        if (i > start) terms.emplace_back(text.substr(start, i - start));
    }
    return terms;
}

}  // namespace

std::vector<std::pair<std::string_view, const std::string*>> CatalogueItem::ApiFields() const {
    std::vector<std::pair<std::string_view, const std::string*>> all = {
        {"num_iid", &numIid},
        {"title", &title},
        {"pic_url", &picUrl},
        {"price", &price},
        {"click_url", &clickUrl},
        {"commission", &commission},
        {"commission_rate", &commissionRate},
        {"commission_num", &commissionNum},
        {"commission_volume", &commissionVolume},
    };
    std::erase_if(all, [](const auto& field) { return field.second->empty(); });
    return all;
}

Catalogue Catalogue::Parse(std::string_view iniText) {
    IniText ini(iniText);
    Catalogue catalogue;
    for (int k = 1;; ++k) {
        std::string section = "item" + std::to_string(k);
        if (!ini.HasKey(section, "num_iid")) break;
        auto fail = [&](std::string_view what) {
            throw KelboError("catalogue [" + section + "]: " + std::string(what));
        };
        auto required = [&](std::string_view key) {
            std::string value = ini.ReadString(section, key);
            if (value.empty()) fail("missing " + std::string(key));
            return value;
        };
        CatalogueItem item;
        item.numIid = required("num_iid");
        if (!IsAllDigits(item.numIid) || item.numIid.size() > 20) fail("num_iid is not an item id");
        if (catalogue.Find(item.numIid)) fail("num_iid " + item.numIid + " given twice");
        std::string market = AsciiLower(required("market"));
        if (market == "tmall") {
            item.market = Market::Tmall;
        } else if (market != "taobao") {
            fail("market must be taobao or tmall");
        }
        item.title = required("title");
        item.price = required("price");
        item.commission = required("commission");
        float number = 0;
        if (!ParseDecimalFloat(item.price, number) || !ParseDecimalFloat(item.commission, number)) {
            fail("price and commission must be decimal numbers");
        }
        item.clickUrl = required("click_url");
        item.picUrl = required("pic_url");
        item.commissionRate = ini.ReadString(section, "commission_rate");
        item.commissionNum = ini.ReadString(section, "commission_num");
        item.commissionVolume = ini.ReadString(section, "commission_volume");
        catalogue.items_.push_back(std::move(item));
    }
    return catalogue;
}

const CatalogueItem* Catalogue::Find(std::string_view numIid) const {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const CatalogueItem& item) { return item.numIid == numIid; });
    return it == items_.end() ? nullptr : &*it;
}

std::vector<const CatalogueItem*> Catalogue::Search(std::string_view keyword) const {
    std::vector<std::string> terms = SplitBlanks(AsciiLower(keyword));
    std::vector<const CatalogueItem*> found;
    for (const CatalogueItem& item : items_) {
        std::string title = AsciiLower(item.title);
        bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
            return title.find(term) != std::string::npos;
        });
        if (all) found.push_back(&item);
    }
    return found;
}

std::string ItemPageUrl(const CatalogueItem& item) {
    std::string_view base = item.market == Market::Tmall ? "http://detail.tmall.com/item.htm?id="
                                                         : "http://item.taobao.com/item.htm?id=";
    return std::string(base) + item.numIid;
}

std::string_view MarketName(Market market) { return market == Market::Tmall ? "天猫" : "淘宝网"; }

}  // namespace kelbo::sandbox
