#include "common/ini.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelbo {
namespace {

TEST(IniText, WindowsProfileRules) {
    IniText ini(
        "top=outside\r\n"
        "[Config]\r\n"
        "; comment=1\n"
        "  HomePage  =  http://a  \n"
        "homepage=second\r"
        "Empty=\n"
        "noequals\n"
        "[other]\n"
        "HomePage=other\n");
    EXPECT_EQ(ini.ReadString("config", "HOMEPAGE"), "http://a");  // case, blanks, first wins
    EXPECT_EQ(ini.ReadString("CONFIG", "empty", "dflt"), "");
    EXPECT_EQ(ini.ReadString("config", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("config", "; comment", "none"), "none");
    EXPECT_EQ(ini.ReadString("", "top", "none"), "none");  // outside any section
    EXPECT_EQ(ini.ReadString("other", "homepage"), "other");
}

TEST(IniText, IntegerForms) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"3", true, 3},
        {"-7", true, -7},
        {"$10", true, 16},
        {"0x10", true, 16},
        {"0X1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, INT32_MIN},
        {"-2147483649", false, 0},
        {"-$80000000", true, INT32_MIN},  // wraps without overflow
        {"-$FFFFFFFF", true, 1},
        {"$100000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"--1", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"0x", false, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(ParseIniInteger(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    IniText ini("[k]\nAppCount=zz\n");
    EXPECT_EQ(ini.ReadInteger("k", "AppCount", 0), 0);
}

}  // namespace
}  // namespace kelbo
