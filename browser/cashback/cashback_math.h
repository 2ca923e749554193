#pragma once

#include <string>
#include <string_view>

namespace kelbo {

// Rounds to two decimals: widened to double, divided by the double 0.01 in
// extended precision, nearest integer (ties to even), times 0.01, held in double.
double RoundTo2(double value);

// The user's cashback for a commission text: the commission in single
// precision, rounded; times ShopFan in extended precision, held in single;
// rounded; written in the shortest form with up to 15 significant digits.
// Text that is not a decimal number counts as 0.
std::string CashbackFromCommission(std::string_view commission, float shopFan);

// The same steps in a chosen extended type: SoftExtended, or long double where
// it is x87's (see common/extended.h). The two above use the build's Extended.
template <class Ext>
double RoundTo2In(double value);
template <class Ext>
std::string CashbackIn(std::string_view commission, float shopFan);

// Shortest general decimal form, at most 15 significant digits, "." as point.
std::string FormatGeneral(double value);

}  // namespace kelbo
