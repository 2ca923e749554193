// The software extended type against the x87 unit: every step of the cashback
// arithmetic must give the very same value.
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/cashback/cashback_math.h"
#include "browser/services/signing.h"
#include "common/extended.h"
#include "common/number.h"

namespace kelbo {
namespace {

// The shares the service has used, and the commission texts every sweep includes.
constexpr float kShopShares[] = {0.3f, 0.35f, 0.5f, 0.88f, 0.1f, 0.6f, 1.0f};

std::vector<std::string> EdgeCommissions() {
    std::vector<std::string> texts = {
        // zero, signs, forms
        "0",
        "-0",
        "0.000",
        "0e99999",
        "+0.0",
        ".5",
        "5.",
        "-3.33",
        "+12.50",
        "0012.5000",
        // half-cent ties
        "0.005",
        "0.015",
        "0.125",
        "0.375",
        "1.005",
        "2.675",
        "1.045",
        "10.005",
        "12.345",
        "-0.125",
        "0.0050000000000000000000000000000000000001",
        "0.00499999999999999999999999",
        // near single precision's limits
        "3.4028234e38",
        "3.40282346638528859811704183484516925440e38",
        "3.4028235677973366e38",
        "3.4028236e38",
        "1.17549435e-38",
        "1.1754942e-38",
        "1.4e-45",
        "7e-46",
        "7.006e-46",
        "16777216.5",
        "16777217",
        "0.1",
        "0.2",
        "0.3",
        // near double precision's limits
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "2.2250738585072014e-308",
        "4.9e-324",
        "2.4703282292062327e-324",
        "9007199254740993",
        "9007199254740993.0000001",
        // huge and tiny, beyond and at the extended limits
        "1e4932",
        "1.18973149535723176502e4932",
        "1.18973149535723176508e4932",
        "1.2e4932",
        "1e999999999999999999999999",
        "3.3621031431120935063e-4932",
        "3.36210314311209350626267781732175260e-4932",
        "3.3621031431120935062e-4932",
        "3.362103143112093506e-4932",
        "1e-4931",
        "1e-4940",
        "1e-5000",
        "-1e-99999999999999",
        "1e-30",
        "-1e30",
        "123456789012345678901234567890",
    };
    // Many digits: the nonzero tail decides the rounding far past the 20th digit.
    texts.push_back("0.125" + std::string(12000, '0') + "1");
    texts.push_back("1" + std::string(5000, '0') + "e-4990");
    texts.push_back("0." + std::string(4000, '0') + "3e4010");
    return texts;
}

// The value exactly halfway between significand * 2^exponent and the next
// extended value up, moved by nudge units of its 20th decimal place after the
// exact digits, as decimal text: M * 2^k = M * 5^-k / 10^-k.
std::string HalfwayText(uint64_t significand, int exponent, int nudge) {
    namespace mp = boost::multiprecision;
    mp::cpp_int m = (mp::cpp_int(significand) << 1) + 1;
    int k = exponent - 1;
    int decimals = 20;
    if (k >= 0) {
        m <<= k;
    } else {
        m *= mp::pow(mp::cpp_int(5), static_cast<unsigned>(-k));
        decimals -= k;
    }
    m = m * mp::pow(mp::cpp_int(10), 20) + nudge;
    return m.str() + "e-" + std::to_string(decimals);
}

struct Mismatches {
    int count = 0;
    void Check(bool same, const std::string& what) {
        if (same) return;
        if (++count <= 20) ADD_FAILURE() << what.substr(0, 200);
    }
};

// A generator of its own: the same commissions on every build.
struct SplitMix {
    uint64_t state = 0x9E3779B97F4A7C15u;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint64_t Below(uint64_t n) { return Next() % n; }
};

// One draw a statement: the order of arguments differs between compilers.
std::string GeneratedCommission(SplitMix& rng) {
    char text[64];
    uint64_t form = rng.Below(8);
    uint64_t draw = rng.Next();
    int scale = static_cast<int>(rng.Below(40));
    if (form < 3) {  // cents, the usual answer
        uint64_t cents = draw % (form == 0 ? 30000 : form == 1 ? 1000000 : 100000000);
        std::snprintf(text, sizeof text, "%llu.%02llu",
                      static_cast<unsigned long long>(cents / 100),
                      static_cast<unsigned long long>(cents % 100));
    } else if (form < 5) {  // thousandths: half-cent ties among them
        uint64_t mills = draw % (form == 3 ? 100000 : 10000000);
        std::snprintf(text, sizeof text, "%llu.%03llu",
                      static_cast<unsigned long long>(mills / 1000),
                      static_cast<unsigned long long>(mills % 1000));
    } else if (form == 5) {  // any double, written exactly enough to come back
        double value = std::ldexp(static_cast<double>(draw >> 11), -63 + scale);
        std::snprintf(text, sizeof text, "%.17g", value);
    } else if (form == 6) {  // near a single-precision value, 6 to 11 digits
        float value = std::ldexp(static_cast<float>(draw >> 40), -24 + scale % 30);
        std::snprintf(text, sizeof text, "%.*g", 6 + scale % 6, value);
    } else {  // mantissa and exponent
        std::snprintf(text, sizeof text, "%llu%se%d",
                      static_cast<unsigned long long>(draw % 100000), scale % 2 ? ".5" : "",
                      scale % 20 - 12);
    }
    std::string commission = text;
    if (rng.Below(16) == 0) commission.insert(0, "-");
    return commission;
}

float GeneratedShare(SplitMix& rng, int i) {
    if (i % 64 == 0) return static_cast<float>(rng.Below(1u << 24)) / float(1u << 24);
    return kShopShares[i % 4];
}

#if KELBO_X87_LONG_DOUBLE

// Bit for bit, the sign of zero included.
bool Same(long double hard, const SoftExtended& soft) {
    long double converted = soft.convert_to<long double>();
    return (hard == converted && std::signbit(hard) == std::signbit(converted)) ||
           (std::isnan(hard) && std::isnan(converted));
}

bool SameParse(const std::string& text) {
    long double hard = 0;
    SoftExtended soft = 0;
    bool hardOk = ParseDecimal(text, hard);
    bool softOk = ParseDecimal(text, soft);
    return hardOk == softOk && (!hardOk || Same(hard, soft));
}

#endif

// Halfway points go to the even neighbour; a far nonzero digit or a hair less
// moves them up or down. Significands near the bottom and top of a binade,
// exponents near one and (fewer: thousands of digits) across the whole range.
TEST(SoftExtended, ReadsHalfwayPointsCorrectlyRounded) {
    namespace mp = boost::multiprecision;
    Mismatches mismatches;
    SplitMix rng;
    for (int i = 0; i < 1800; ++i) {
        uint64_t significand = (uint64_t{1} << 63) | (rng.Next() >> 1);
        if (i % 3 == 1) significand = (uint64_t{1} << 63) + rng.Below(2);
        if (i % 3 == 2) significand = ~uint64_t{0} - 1 - rng.Below(2);
        int exponent = i < 1500 ? int(rng.Below(200)) - 140 : int(rng.Below(32700)) - 16445;
        SoftExtended below = mp::ldexp(SoftExtended(significand), exponent);
        SoftExtended above = mp::ldexp(SoftExtended(significand + 1), exponent);
        SoftExtended even = significand % 2 == 0 ? below : above;
        for (auto [nudge, expected] :
             {std::pair{0, even}, std::pair{1, above}, std::pair{-1, below}}) {
            std::string text = HalfwayText(significand, exponent, nudge);
            SoftExtended value = 0;
            mismatches.Check(ParseDecimal(text, value) && value == expected, text);
#if KELBO_X87_LONG_DOUBLE
            mismatches.Check(SameParse(text), text);
#endif
        }
    }
    EXPECT_EQ(mismatches.count, 0);
}

#if KELBO_X87_LONG_DOUBLE
TEST(SoftExtended, StepsMatchTheX87Unit) {
    Mismatches mismatches;
    SplitMix rng;
    for (int i = 0; i < 200000; ++i) {
        // Division by the hundredth and rounding to an integer, near ties too.
        uint64_t draw = rng.Next();
        double value = std::ldexp(static_cast<double>(draw >> 11), -73 + int(rng.Below(60)));
        if (i % 4 == 1) value = (double(rng.Below(1000000)) + 0.5) * 0.01;
        if (i % 4 == 2) value = double(rng.Below(2000000)) / 2 - 500000;
        char what[64];
        std::snprintf(what, sizeof what, "%.17g", value);
        mismatches.Check(RoundTo2In<long double>(value) == RoundTo2In<SoftExtended>(value), what);
        long double hardHalf = static_cast<long double>(value) * 0.5L;
        mismatches.Check(Same(NearestInteger(hardHalf), NearestInteger(SoftExtended(value) * 0.5)),
                         what);
        // Conversions: an extended value between two floats or two doubles,
        // exactly halfway ones included.
        uint64_t bits = rng.Next() | (uint64_t{1} << 63);
        if (i % 3 == 0) bits = (bits & ~((uint64_t{1} << 40) - 1)) | (uint64_t{1} << 39);
        if (i % 3 == 1) bits = (bits & ~uint64_t{0x7FF}) | 0x400;
        int exponent = int(rng.Below(400)) - 200 - 63;
        if (i % 50 == 0) exponent = int(rng.Below(2400)) - 1200 - 63;
        long double hard = std::ldexp(static_cast<long double>(bits), exponent);
        SoftExtended soft = boost::multiprecision::ldexp(SoftExtended(bits), exponent);
        mismatches.Check(ToFloat(hard) == ToFloat(soft), what);
        mismatches.Check(ToDouble(hard) == ToDouble(soft), what);
        // Products of a rounded commission and a share.
        float share = static_cast<float>(rng.Below(1u << 24)) / float(1u << 24);
        mismatches.Check(Same(static_cast<long double>(value) * share, SoftExtended(value) * share),
                         what);
    }
    EXPECT_EQ(mismatches.count, 0);
}
#endif

// The edge cases at every share and generated commissions at the usual
// shares: on x87 each result is the x87 path's (a million of them); on every
// build the software path's results have the digests pinned here.
TEST(SoftExtended, CashbackSweepMatchesTheX87Path) {
    Mismatches mismatches;
    std::string edges;
    for (const std::string& text : EdgeCommissions()) {
        for (float share : kShopShares) {
            std::string soft = CashbackIn<SoftExtended>(text, share);
            edges += soft + "\n";
#if KELBO_X87_LONG_DOUBLE
            mismatches.Check(SameParse(text), text);
            mismatches.Check(CashbackIn<long double>(text, share) == soft, text);
#endif
        }
    }
    EXPECT_EQ(Md5Hex(edges), "1C01553752B4C5ABA370CDE176A133A3");
    std::string generated;
    SplitMix rng;
    constexpr int kPinned = 100000;
#if KELBO_X87_LONG_DOUBLE && defined(NDEBUG)
    constexpr int kCompared = 1000000;
#else
    constexpr int kCompared = kPinned;  // unoptimized (sanitizer) builds: the pinned part only
#endif
    for (int i = 0; i < kCompared; ++i) {
        std::string text = GeneratedCommission(rng);
        float share = GeneratedShare(rng, i);
        std::string soft = CashbackIn<SoftExtended>(text, share);
        if (i < kPinned) generated += soft + "\n";
#if KELBO_X87_LONG_DOUBLE
        mismatches.Check(SameParse(text), text);
        mismatches.Check(CashbackIn<long double>(text, share) == soft, text);
#endif
    }
    EXPECT_EQ(Md5Hex(generated), "9683089AE5E832E0B315B4CEC9DED852");
    EXPECT_EQ(mismatches.count, 0);
}

}  // namespace
}  // namespace kelbo
