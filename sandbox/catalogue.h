#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbo::sandbox {

enum class Market { Taobao, Tmall };

// One product the gateway and the marketplace pages know. Texts are UTF-8.
struct CatalogueItem {
    std::string numIid;
    Market market = Market::Taobao;
    std::string title;
    std::string price;       // yuan, e.g. "59.00"
    std::string commission;  // yuan, e.g. "12.50"
    std::string commissionRate;
    std::string commissionNum;
    std::string commissionVolume;
    std::string clickUrl;  // affiliate address carrying the service's pid
    std::string picUrl;

    // Platform field name -> value, in answer order; empty values left out.
    std::vector<std::pair<std::string_view, const std::string*>> ApiFields() const;
};

// The catalogue file: INI sections "item1", "item2", ... (read until the first
// missing one) with keys num_iid, market (taobao|tmall), title, price,
// commission, click_url, pic_url and optional commission_rate, commission_num,
// commission_volume.
class Catalogue {
  public:
    Catalogue() = default;
    // Throws KelboError naming the section for a missing or malformed value,
    // or a num_iid given twice.
    static Catalogue Parse(std::string_view iniText);

    const std::vector<CatalogueItem>& Items() const { return items_; }
    const CatalogueItem* Find(std::string_view numIid) const;
    // Items whose title holds every blank-separated term (ASCII letters without
    // regard to case); an empty keyword matches all.
    std::vector<const CatalogueItem*> Search(std::string_view keyword) const;

  private:
    std::vector<CatalogueItem> items_;
};

// The item's plain product page ("http://item.taobao.com/item.htm?id=..." or
// "http://detail.tmall.com/item.htm?id=...").
std::string ItemPageUrl(const CatalogueItem& item);

std::string_view MarketName(Market market);  // "淘宝网" / "天猫"

}  // namespace kelbo::sandbox
