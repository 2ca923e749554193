// Hot paths of the cashback engine: every title change runs GetItemId, every
// lookup builds and signs a request, start-up deciphers the settings.
#include <benchmark/benchmark.h>

#include "browser/cashback/cashback_math.h"
#include "browser/cashback/convert_request.h"
#include "browser/cashback/item_id.h"
#include "browser/services/keys.h"
#include "browser/services/signing.h"
#include "browser/services/value_cipher.h"
#include "common/extended.h"

namespace {

void BM_DecipherSetting(benchmark::State& state) {
    kelbo::CipherKey key{};
    kelbo::TClientKey().GetKey(key);
    std::string cipher = kelbo::EncipherText("http://www.kelbo.example/qzConfig/appkey.ini", key);
    for (auto _ : state) benchmark::DoNotOptimize(kelbo::ClientDecipherText(cipher));
}
BENCHMARK(BM_DecipherSetting);

void BM_SignConvertRequest(benchmark::State& state) {
    auto params = kelbo::BuildConvertParams("12345678", "\xE5\x8F\xAF\xE4\xB9\x90", "520136911234",
                                            "2012-03-03 09:05:07");
    for (auto _ : state) benchmark::DoNotOptimize(kelbo::SignParams(params, "secretsecret"));
}
BENCHMARK(BM_SignConvertRequest);

void BM_GetItemId(benchmark::State& state) {
    std::string url =
        "http://detail.tmall.com/item.htm?spm=a220o.1000855.0.0.5c3b&id=520136911234&skuId=1";
    for (auto _ : state) benchmark::DoNotOptimize(kelbo::GetItemId(url));
}
BENCHMARK(BM_GetItemId);

void BM_Cashback(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kelbo::CashbackFromCommission("12.35", 0.3f));
}
BENCHMARK(BM_Cashback);

// One cashback on each extended type: the software one, and the x87 unit's.
template <class Ext>
void BM_CashbackIn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kelbo::CashbackIn<Ext>("12.35", 0.3f));
}
BENCHMARK(BM_CashbackIn<kelbo::SoftExtended>)->Name("BM_Cashback/soft");
#if KELBO_X87_LONG_DOUBLE
BENCHMARK(BM_CashbackIn<long double>)->Name("BM_Cashback/x87");
#endif

}  // namespace
