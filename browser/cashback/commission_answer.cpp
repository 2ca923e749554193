#include "browser/cashback/commission_answer.h"

#include <cstring>
#include <pugixml.hpp>

#include "browser/cashback/cashback_math.h"
#include "browser/services/tab_data.h"
#include "common/log.h"
#include "common/text.h"

namespace kelbo {
namespace {

struct Unreadable {};

// The text of an element whose content is one text or CDATA node, or nothing.
std::string ElementText(const pugi::xml_node& element) {
    pugi::xml_node first = element.first_child();
    if (!first) return {};
    if (first.next_sibling() ||
        (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) {
        throw Unreadable{};
    }
    return Utf8ToGbk(first.value());
}

}  // namespace

std::vector<ItemStore> ParseCommissionAnswer(const std::string& body, float shopFan) {
    std::vector<ItemStore> stores;
    pugi::xml_document document;
    // Default parsing drops white-space-only text, comments and processing instructions.
    if (!document.load_buffer(body.data(), body.size())) return stores;
    pugi::xml_node root = document.document_element();
    if (!root) return stores;
    if (!root.first_child()) {
        stores.push_back({"0", "0", "0", ""});
        return stores;
    }
    TGetXmlShopInfo scratch;
    try {
        for (pugi::xml_node items : root.children("taobaoke_items")) {
            for (pugi::xml_node item : items.children("taobaoke_item")) {
                for (pugi::xml_node field : item.children()) {
                    if (field.type() != pugi::node_element) continue;
                    const char* name = field.name();
                    if (std::strcmp(name, "num_iid") == 0) {
                        scratch.NumIid = ElementText(field);
                    } else if (std::strcmp(name, "title") == 0) {
                        scratch.Title = ElementText(field);
                    } else if (std::strcmp(name, "price") == 0) {
                        scratch.Price = ElementText(field);
                    } else if (std::strcmp(name, "commission") == 0) {
                        scratch.Commission = CashbackFromCommission(ElementText(field), shopFan);
                    }
                }
                stores.push_back(
                    {scratch.NumIid, scratch.Price, scratch.Commission, scratch.Title});
            }
        }
    } catch (const Unreadable&) {
        // The rest of the answer is abandoned; what was stored stays.
        log::Info(log::Area::Cashback,
                  "gateway answer unreadable after " + std::to_string(stores.size()) + " items");
    }
    return stores;
}

}  // namespace kelbo
