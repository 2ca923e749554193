// Reading of the gateway's answer beyond the cases the lookup test runs over
// HTTP: XML details and the text conversion.
#include "browser/cashback/commission_answer.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(CommissionAnswer, XmlDetails) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<ItemStore> stores;
    } cases[] = {
        {"self-closing root", "<r/>", {{"0", "0", "0", ""}}},
        {"white space only is no child", "<r>  \n\t </r>", {{"0", "0", "0", ""}}},
        {"comment is no child", "<r><!-- nothing --></r>", {{"0", "0", "0", ""}}},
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
        EXPECT_EQ(ParseCommissionAnswer(c.body, 0.3f), c.stores) << c.name;
    }
}

TEST(CommissionAnswer, NoConfigurationMeansZeroCashback) {
    EXPECT_EQ(ParseCommissionAnswer("<r><taobaoke_items><taobaoke_item><num_iid>123</num_iid>"
                                    "<commission>12.50</commission></taobaoke_item>"
                                    "</taobaoke_items></r>",
                                    0.0f),
              (std::vector<ItemStore>{{"123", "", "0", ""}}));
}

}  // namespace
}  // namespace kelbo
