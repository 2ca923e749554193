#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelbo {

// The Taobao Open Platform REST gateway; the request's parameters follow the "?".
inline constexpr std::string_view kGatewayPrefix = "http://gw.api.taobao.com/router/rest?";

// Case-insensitive ordering in the manner of the Windows locale comparison:
// punctuation and symbols before digits, digits before letters, letters without
// regard to case, bytes from 0x80 (GBK) after them; a proper prefix sorts first.
// Returns <0, 0 or >0.
int CompareParamText(std::string_view a, std::string_view b);

// Exchange sort from the top with the "&" -> "Z#" substitution on the way,
// undone at the end; keeps the order of "app_key=..., &name=..." lists.
void SortParams(std::vector<std::string>& params);

// MD5 over the plain secret followed by the parameters but "sign" sorted, each
// without its separators (the leading "&" and the "=" after the name); 32
// upper-case hex digits. No trailing secret. An "=", "&" or the letters "sign"
// inside a value are signed as they stand, as the gateway decodes them.
std::string SignParams(std::vector<std::string> params, std::string_view plainSecret);

// The parameter ("name=value" or "&name=value") with its value escaped by
// EscapeQueryValue, so the gateway decodes the very bytes that were signed.
std::string EscapeParamValue(std::string_view param);

// Gateway prefix followed by the sorted parameters, joined as they stand.
std::string BuildApiUrl(std::vector<std::string> params);

// 32 upper-case hex digits of the MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);

}  // namespace kelbo
