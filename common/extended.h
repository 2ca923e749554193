#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cfloat>
#include <cstdint>
#include <string_view>

// The cashback arithmetic works in the x87 extended format. Where long double
// is that format (x86 with GCC or clang) the processor does it; elsewhere (MSVC,
// where long double is double; 64-bit ARM, where it is a quad) a software type
// of the same format does every step, so the cents come out the same.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381
#define KELBO_X87_LONG_DOUBLE 1
#else
#define KELBO_X87_LONG_DOUBLE 0
#endif

#ifndef KELBO_SOFT_EXTENDED
#define KELBO_SOFT_EXTENDED (!KELBO_X87_LONG_DOUBLE)
#endif
#if !KELBO_SOFT_EXTENDED && !KELBO_X87_LONG_DOUBLE
#error "long double is not the x87 extended type here: build with KELBO_SOFT_EXTENDED"
#endif

namespace kelbo {

// x87's extended format in software: 64-bit significand with the leading bit,
// exponents of normal x87 numbers, every operation rounded to nearest, ties to
// even. No subnormals: the arithmetic never comes near them, and the decimal
// readers of both types refuse them.
using SoftExtended = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2, void,
                                         std::int16_t, -16382, 16383>,
    boost::multiprecision::et_off>;

#if KELBO_SOFT_EXTENDED
using Extended = SoftExtended;
#else
using Extended = long double;
#endif

// Rounding to an integer, ties to even; and to single or double precision.
SoftExtended NearestInteger(const SoftExtended& value);
float ToFloat(const SoftExtended& value);
double ToDouble(const SoftExtended& value);

#if KELBO_X87_LONG_DOUBLE
long double NearestInteger(long double value);
inline float ToFloat(long double value) { return static_cast<float>(value); }
inline double ToDouble(long double value) { return static_cast<double>(value); }
#endif

// The nearest extended value (ties to even) of an unsigned decimal number
// (digits, optional "." and digits, optional exponent; checked by the caller).
// False when it lies outside the normal extended range: too large, or nonzero
// but below the smallest normal value (x87's reader refuses both).
bool DecimalToExtended(std::string_view digits, bool negative, SoftExtended& value);
#if KELBO_X87_LONG_DOUBLE
bool DecimalToExtended(std::string_view digits, bool negative, long double& value);
#endif

}  // namespace kelbo
