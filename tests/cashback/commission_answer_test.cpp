#include "browser/cashback/commission_answer.h"

#include <gtest/gtest.h>

namespace kelbo {
namespace {

const char kOneItem[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<taobaoke_items_convert_response>\n"
    "  <taobaoke_items>\n"
    "    <taobaoke_item>\n"
    "      <num_iid>123</num_iid>\n"
    "      <title>T</title>\n"
    "      <price>50.00</price>\n"
    "      <commission>12.50</commission>\n"
    "      <click_url>http://s.click.taobao.com/x</click_url>\n"
    "    </taobaoke_item>\n"
    "  </taobaoke_items>\n"
    "  <total_results>1</total_results>\n"
    "</taobaoke_items_convert_response>";

TEST(CommissionAnswer, Cases) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<ItemStore> stores;
    } cases[] = {
        {"one item", kOneItem, {{"123", "50.00", "3.75", "T"}}},
        {"no child node",
         "<taobaoke_items_convert_response>  \n </taobaoke_items_convert_response>",
         {{"0", "0", "0", ""}}},
        {"self-closing root", "<r/>", {{"0", "0", "0", ""}}},
        {"count element only", "<r><total_results>0</total_results></r>", {}},
        {"error answer",
         "<error_response><code>25</code><msg>Invalid signature</msg></error_response>",
         {}},
        {"not xml", "<html><body>oops", {}},
        {"empty body", "", {}},
        {"capital C commission",
         "<r><taobaoke_items><taobaoke_item><num_iid>1</num_iid><price>9.00</price>"
         "<Commission>3.00</Commission></taobaoke_item></taobaoke_items></r>",
         {{"1", "9.00", "", ""}}},
        {"nested element in title abandons the rest",
         "<r><taobaoke_items>"
         "<taobaoke_item><num_iid>1</num_iid><price>1.00</price></taobaoke_item>"
         "<taobaoke_item><num_iid>2</num_iid><title>a<b>x</b></title></taobaoke_item>"
         "<taobaoke_item><num_iid>3</num_iid></taobaoke_item>"
         "</taobaoke_items></r>",
         {{"1", "1.00", "", ""}}},
        {"two items: second wins, missing fields carried over",
         "<r><taobaoke_items>"
         "<taobaoke_item><num_iid>1</num_iid><title>A</title><price>10.00</price>"
         "<commission>5.60</commission></taobaoke_item>"
         "<taobaoke_item><num_iid>2</num_iid><price>20.00</price></taobaoke_item>"
         "</taobaoke_items></r>",
         {{"1", "10.00", "1.68", "A"}, {"2", "20.00", "1.68", "A"}}},
        {"item without children",
         "<r><taobaoke_items><taobaoke_item/></taobaoke_items></r>",
         {{"", "", "", ""}}},
        {"CDATA title and Chinese text in GBK",
         "<r><taobaoke_items><taobaoke_item><title><![CDATA[\xE4\xB8\xAD<x>]]></title>"
         "</taobaoke_item></taobaoke_items></r>",
         {{"", "", "", "\xD6\xD0<x>"}}},
        {"other children of the root and items are skipped",
         "<r><x><taobaoke_item><num_iid>9</num_iid></taobaoke_item></x>"
         "<taobaoke_items><other/><taobaoke_item><num_iid>4</num_iid><pic_url>p</pic_url>"
         "</taobaoke_item></taobaoke_items></r>",
         {{"4", "", "", ""}}},
        {"comment is no child", "<r><!-- nothing --></r>", {{"0", "0", "0", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCommissionAnswer(c.body, 0.3f), c.stores) << c.name;
    }
}

TEST(CommissionAnswer, NoConfigurationMeansZeroCashback) {
    EXPECT_EQ(ParseCommissionAnswer(kOneItem, 0.0f),
              (std::vector<ItemStore>{{"123", "50.00", "0", "T"}}));
}

}  // namespace
}  // namespace kelbo
