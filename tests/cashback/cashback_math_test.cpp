#include "browser/cashback/cashback_math.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "browser/services/signing.h"
#include "common/extended.h"

namespace kelbo {
namespace {

TEST(Cashback, TableAtShopFanPointThree) {
    struct Case {
        const char* commission;
        const char* cashback;
    } cases[] = {
        {"12.50", "3.75"},      {"5.60", "1.68"},   {"7.77", "2.33"},  {"1.99", "0.6"},
        {"3.33", "1"},          {"12.35", "3.71"},  {"0.125", "0.04"}, {"0.05", "0.02"},
        {"0.01", "0"},          {"100", "30"},      {"", "0"},         {"abc", "0"},
        {" 12.50\r\n", "3.75"}, {"1,5", "0"},       {"0x10", "0"},     {"inf", "0"},
        {"1e999", "0"},         {"1.25e1", "3.75"}, {"-3.33", "-1"},   {".5", "0.15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CashbackFromCommission(c.commission, 0.3f), c.cashback) << c.commission;
    }
}

TEST(Cashback, OtherRatiosAndNoConfiguration) {
    EXPECT_EQ(CashbackFromCommission("3.33", 0.5f), "1.66");
    EXPECT_EQ(CashbackFromCommission("0.05", 0.5f), "0.03");
    EXPECT_EQ(CashbackFromCommission("12.50", 0.0f), "0");
}

// The double 0.01 lies just above one hundredth, so exact halves divide to just
// below .5 and round down.
TEST(Cashback, RoundingDividesByTheDoubleHundredthInExtendedPrecision) {
    EXPECT_EQ(RoundTo2(0.125), 0.12);
    EXPECT_EQ(RoundTo2(0.375), 0.37);
    EXPECT_EQ(RoundTo2(1.005), 1.0);
    EXPECT_EQ(RoundTo2(2.675), 2.67);  // 2.675 is below the half in binary
}

TEST(Cashback, GeneralFormat) {
    EXPECT_EQ(FormatGeneral(3.75), "3.75");
    EXPECT_EQ(FormatGeneral(30), "30");
    EXPECT_EQ(FormatGeneral(0.1 + 0.2), "0.3");
    EXPECT_EQ(FormatGeneral(1e20), "1E20");
    EXPECT_EQ(FormatGeneral(-0.0), "0");
}

// Every commission from 0.00 to 299.99 at the ratios the service has used: the
// digest of all results pins them, so that each build (x86-64 Linux, 32-bit
// Windows on the x87 unit, 64-bit ARM) must give these very bytes, on the
// build's own path and on the software extended type.
TEST(Cashback, SweepGivesTheSameBytesOnEveryBuild) {
    using Cashback = std::string (*)(std::string_view, float);
    for (Cashback cashback : {&CashbackFromCommission, &CashbackIn<SoftExtended>}) {
        std::string all;
        for (float ratio : {0.3f, 0.35f, 0.5f, 0.88f}) {
            for (int cents = 0; cents < 30000; ++cents) {
                char commission[16];
                std::snprintf(commission, sizeof commission, "%d.%02d", cents / 100, cents % 100);
                all += cashback(commission, ratio);
                all += '\n';
            }
        }
        EXPECT_EQ(Md5Hex(all), "A745A9D03707555A0AD6827EB86D4358");
    }
}

}  // namespace
}  // namespace kelbo
