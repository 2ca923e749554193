/*
 * Turns the gateway's XML answer into stores for a tab's record. LoadAnswer parses the body with
 * comments and processing instructions kept as nodes, and parses it again from converted UTF-8
 * when the declaration names a GBK encoding. ParseCommissionAnswer then walks taobaoke_items and
 * taobaoke_item under the document element and reads four named fields through ElementText.
 * ElementText gives GBK text and throws Unreadable for content that is not a single text node,
 * which ends the walk but keeps the stores already made.
 */
#include "browser/cashback/commission_answer.h"

#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "browser/cashback/cashback_math.h"
#include "browser/services/tab_data.h"
#include "common/log.h"
#include "common/text.h"

namespace kelbo {
namespace {

// Carries nothing; ElementText throws it and only ParseCommissionAnswer catches it.
struct Unreadable {};

// The text of an element whose content is one text or CDATA node, or nothing.
std::string ElementText(const pugi::xml_node& element) {
    pugi::xml_node first = element.first_child();
    if (!first) return {};
    // More than one child, or a single child that is an element, comment or processing
    // instruction, cannot be read as text.
    if (first.next_sibling() ||
        (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) {
        throw Unreadable{};
    }
    return Utf8ToGbk(first.value());
}

bool IsGbkName(std::string_view encoding) {
    const std::string name = AsciiLower(encoding);
    // Compared after lowering, so "GBK" and "gbk" both match.
    return name == "gbk" || name == "gb2312" || name == "gb18030" || name == "cp936";
}

// Comments and processing instructions are child nodes like any other; only
// white-space-only text is dropped. A declared GBK body is read as GBK (the
// parser itself knows only the Unicode encodings).
bool LoadAnswer(const std::string& body, pugi::xml_document& document) {
    constexpr unsigned kOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
    // The first pass keeps the declaration as a node only so that its encoding attribute can be
    // read.
    if (!document.load_buffer(body.data(), body.size(), kOptions | pugi::parse_declaration)) {
        return false;
    }
    pugi::xml_node declaration = document.first_child();
    if (declaration.type() == pugi::node_declaration &&
        IsGbkName(declaration.attribute("encoding").value())) {
        // The whole body, declaration included, is converted; the second pass leaves out
        // parse_declaration and names UTF-8 explicitly.
        const std::string utf8 = GbkToUtf8(body);
        return static_cast<bool>(
            document.load_buffer(utf8.data(), utf8.size(), kOptions, pugi::encoding_utf8));
    }
    return true;
}

}  // namespace

std::vector<ItemStore> ParseCommissionAnswer(const std::string& body, float shopFan) {
    std::vector<ItemStore> stores;
    pugi::xml_document document;
    if (!LoadAnswer(body, document)) return stores;
    pugi::xml_node root = document.document_element();
    if (!root) return stores;
    // Only a document element with no child at all, not even a comment, gives the no-item store;
    // one whose children hold no taobaoke_items gives an empty list.
    if (!root.first_child()) {
        stores.push_back({"0", "0", "0", ""});
        return stores;
    }
    // Shared by every item: a field missing from one item keeps the previous item's value, so an
    // item without <title> repeats the last title.
    TGetXmlShopInfo scratch;
    try {
        for (pugi::xml_node items : root.children("taobaoke_items")) {
            for (pugi::xml_node item : items.children("taobaoke_item")) {
                // Checked before each item is read, so at most kMaxAnswerItems stores come back.
                if (stores.size() == kMaxAnswerItems) return stores;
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
                        // The stored field is the cashback worked out with shopFan, not the
                        // commission itself.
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
