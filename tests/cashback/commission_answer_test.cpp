// Reading of the gateway's answer beyond the cases the lookup test runs over
// HTTP: XML details and the text conversion.
#include "browser/cashback/commission_answer.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

// Each case feeds a body to ParseCommissionAnswer at a share of 0.3 and compares the whole list of
// stores; a store lists item id, price, cashback and title in that order, so {"0","0","0",""} is
// the no-item answer a root without child nodes gives, and an empty list is what an unreadable
// answer gives.
TEST(CommissionAnswer, XmlDetails) {
    struct Case {
        const char* name;
        std::string body;
        // No case has a commission element, so the share never shows in these expectations; the
        // GBK ones are byte strings compared as they stand.
        std::vector<ItemStore> stores;
    } cases[] = {
        {"self-closing root", "<r/>", {{"0", "0", "0", ""}}},
        {"white space only is no child", "<r>  \n\t </r>", {{"0", "0", "0", ""}}},
        // A comment or processing instruction is a child node: not the no-item answer.
        {"comment is a child", "<r><!-- nothing --></r>", {}},
        {"processing instruction is a child", "<r><?pi x?></r>", {}},
        {"comment beside a title's text cannot be read",
         "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid></taobaoke_item>"
         "<taobaoke_item><title>a<!-- c --></title></taobaoke_item></taobaoke_items></r>",
         {{"1", "", "", ""}}},
        {"GBK declared and sent",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><r><taobaoke_items><taobaoke_item>"
         "<title>\xD6\xD0\xCE\xC4</title></taobaoke_item></taobaoke_items></r>",
         {{"", "", "", "\xD6\xD0\xCE\xC4"}}},
        {"UTF-8 declared",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><taobaoke_items><taobaoke_item>"
         "<title>\xE4\xB8\xAD</title></taobaoke_item></taobaoke_items></r>",
         {{"", "", "", "\xD6\xD0"}}},
        {"not xml", "<html><body>oops", {}},
        {"empty body", "", {}},
        {"CDATA title and Chinese text in GBK",
         "<r><taobaoke_items><taobaoke_item><title><![CDATA[\xE4\xB8\xAD<x>]]></title>"
         "</taobaoke_item></taobaoke_items></r>",
         {{"", "", "", "\xD6\xD0<x>"}}},
        {"text and CDATA side by side cannot be read",
         "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><title>a<![CDATA[b]]></title>"
         "</taobaoke_item></taobaoke_items></r>",
         {}},
        {"other children of the root and items are skipped",
         "<r><x><taobaoke_item><num_iid>9</num_iid></taobaoke_item></x>"
         "<taobaoke_items><other/><taobaoke_item><num_iid>4</num_iid><pic_url>p</pic_url>"
         "</taobaoke_item></taobaoke_items></r>",
         {{"4", "", "", ""}}},
        {"empty element gives empty text",
         "<r><taobaoke_items><taobaoke_item><num_iid>4</num_iid><price/></taobaoke_item>"
         "</taobaoke_items></r>",
         {{"4", "", "", ""}}},
    };
    for (const Case& c : cases) {
        // The case name goes into the failure message, since the loop otherwise gives no sign of
        // which body failed.
        EXPECT_EQ(ParseCommissionAnswer(c.body, 0.3f), c.stores) << c.name;
    }
}

// A huge answer of empty items costs no more than the cap.
TEST(CommissionAnswer, ItemsPastTheCapAreNotRead) {
    std::string body = "<r><taobaoke_items>";
    // 5000 copies of the same non-empty item, so the list's size equalling kMaxAnswerItems rather
    // than 5000 shows reading stops at the cap.
    for (int i = 0; i < 5000; ++i) body += "<taobaoke_item><num_iid>7</num_iid></taobaoke_item>";
    body += "</taobaoke_items></r>";
    EXPECT_EQ(ParseCommissionAnswer(body, 0.3f).size(), kMaxAnswerItems);
}

TEST(CommissionAnswer, NoConfigurationMeansZeroCashback) {
    // A share of 0.0 turns the 12.50 commission into the text "0", while the id is still kept and
    // the price stays empty because the item has no price element.
    EXPECT_EQ(ParseCommissionAnswer("<r><taobaoke_items><taobaoke_item><num_iid>123</num_iid>"
                                    "<commission>12.50</commission></taobaoke_item>"
                                    "</taobaoke_items></r>",
                                    0.0f),
              (std::vector<ItemStore>{{"123", "", "0", ""}}));
}

}  // namespace
}  // namespace kelbo
