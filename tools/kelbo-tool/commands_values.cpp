// Commands on single values: cipher, item id, cashback, signing, URL coding.
#include <cstdint>
#include <ctime>

#include "browser/cashback/cashback_math.h"
#include "browser/cashback/convert_request.h"
#include "browser/cashback/item_id.h"
#include "browser/services/keys.h"
#include "browser/services/signing.h"
#include "browser/services/url_codec.h"
#include "browser/services/value_cipher.h"
#include "common/number.h"
#include "common/text.h"
#include "tools/kelbo-tool/cli.h"

namespace kelbo::tool {
namespace {

// Appended to the help of encipher and decipher, the two commands that take --key.
const char kKeyHelp[] =
    "  --key client|server|HEX32  the key: the client key (settings in st.dat, the\n"
    "                             default), the server key (affiliate keys and secrets\n"
    "                             of the application configuration), or 16 bytes\n"
    "                             written as 32 hexadecimal digits\n";

CipherKey KeyFromOption(const Args& args) {
    // Without --key the client key is used.
    std::string name = args.Get("--key", "client");
    // The key starts zeroed; on the hex path all 16 bytes are then overwritten.
    CipherKey key{};
    if (name == "client") {
        TClientKey().GetKey(key);
        return key;
    }
    if (name == "server") {
        TServerKey().GetKey(key);
        return key;
    }
    // Any other text must be exactly 32 hex digits in either case, read pairwise into the 16 bytes
    // in order: a key beginning "1F" gives key[0] = 1 * 16 + 15 = 31. A wrong length or a non-hex
    // character raises the same UsageError.
    if (name.size() != 32) throw UsageError{"--key takes client, server or 32 hex digits"};
    for (size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        for (size_t j = 0; j < 2; ++j) {
            char c = name[2 * i + j];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) throw UsageError{"--key takes client, server or 32 hex digits"};
            value = value * 16 + static_cast<unsigned>(digit);
        }
        key[i] = static_cast<uint8_t>(value);
    }
    return key;
}

// "yyyy-mm-dd hh:mm:ss", checked field by field.
std::string CheckedTimestamp(const std::string& text) {
    // t is only range-checked and never passed to a time function, so tm_year and tm_mon hold the
    // year and month as written (month 1 to 12, not 0 to 11), and the text is returned unchanged.
    std::tm t{};
    // tail catches anything after the seconds: the 19-byte text "1234-1-01 00:00:001" parses all
    // six numbers, then '1' into tail, so sscanf returns 7 and the text is refused.
    char tail = 0;
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &tail) != 6 ||
        t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
        t.tm_min > 59 || t.tm_sec > 59) {
        throw UsageError{"--timestamp takes \"yyyy-mm-dd hh:mm:ss\""};
    }
    return text;
}

}  // namespace

// Every handler prints exactly one line; the positional bounds below make TEXT, URL and similar
// arguments exactly one and PARAM lists any length, including none.
void AddValueCommands(std::vector<Command>& commands) {
    commands.push_back(
        {"encipher",
         "[--key client|server|HEX32] TEXT",
         std::string("Prints the cipher text of TEXT as the programs store it.\n") + kKeyHelp,
         {"--key"},
         {},
         1,
         1,
         [](const Args& a, const TextMode& m, std::ostream& out) {
             // A bad --key throws from KeyFromOption while the argument is built, before anything
             // reaches the stream.
             out << m.Out(EncipherText(a.positional[0], KeyFromOption(a))) << "\n";
             return 0;
         }});
    commands.push_back({"decipher",
                        "[--key client|server|HEX32] CIPHERTEXT",
                        std::string("Prints the plain text of an enciphered value.\n") + kKeyHelp,
                        {"--key"},
                        {},
                        1,
                        1,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            // Unlike show-settings, a text that does not decipher is not caught
                            // here; the error leaves the handler and nothing is printed.
                            out << m.Out(DecipherText(a.positional[0], KeyFromOption(a))) << "\n";
                            return 0;
                        }});
    commands.push_back({"itemid",
                        "URL",
                        "Prints the marketplace item id the browser takes from URL\n"
                        "(an empty line when there is none).\n",
                        {},
                        {},
                        1,
                        1,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            out << m.Out(GetItemId(a.positional[0])) << "\n";
                            return 0;
                        }});
    commands.push_back(
        {"cashback",
         "[--ratio R] COMMISSION",
         "Prints the cashback the browser shows for a commission text.\n"
         "  --ratio R  the shop ratio (Shop_Fan), held in single precision; default 0.3\n",
         {"--ratio"},
         {},
         1,
         1,
         [](const Args& a, const TextMode& m, std::ostream& out) {
             float shopFan = 0.3f;
             // shopFan stays 0.3f only when --ratio is absent; a ratio that ParseDecimalFloat
             // refuses is a usage error, never a silent fall back to the default.
             if (a.Has("--ratio") && !ParseDecimalFloat(a.Get("--ratio"), shopFan))
                 throw UsageError{"--ratio takes a decimal number"};
             out << m.Out(CashbackFromCommission(a.positional[0], shopFan)) << "\n";
             return 0;
         }});
    commands.push_back({"sign",
                        "--secret SECRET PARAM...",
                        "Prints the MD5 sign of the parameter texts as given, each in its URL\n"
                        "form (\"app_key=K\", \"&v=2.0\", ...), signed with the plain SECRET.\n",
                        {"--secret"},
                        {},
                        0,
                        SIZE_MAX,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            // The parameter texts reach SignParams in the order given, with the
                            // secret as typed, not enciphered.
                            out << m.Out(SignParams(a.positional, a.Require("--secret"))) << "\n";
                            return 0;
                        }});
    commands.push_back({"api-url",
                        "PARAM...",
                        "Prints the gateway address the browser builds from the parameter texts.\n",
                        {},
                        {},
                        0,
                        SIZE_MAX,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            // The same parameter texts as for sign, passed in the order given.
                            out << m.Out(BuildApiUrl(a.positional)) << "\n";
                            return 0;
                        }});
    commands.push_back(
        {"convert-url",
         "--key K --secret S --nick N --item ID [--timestamp \"yyyy-mm-dd hh:mm:ss\"]",
         "Prints the signed taobao.taobaoke.items.convert request for one plain\n"
         "(not enciphered) application key and secret, nick and item id.\n"
         "  --timestamp T  the request time; default now, local time\n",
         {"--key", "--secret", "--nick", "--item", "--timestamp"},
         {},
         0,
         0,
         [](const Args& a, const TextMode& m, std::ostream& out) {
             // The timestamp is checked first, so a malformed one is reported ahead of any missing
             // option.
             std::string timestamp =
                 a.Has("--timestamp") ? CheckedTimestamp(a.Get("--timestamp")) : NowTimestamp();
             // One option a statement: the first one missing is named on every compiler.
             std::string key = a.Require("--key");
             // The nick is converted from GBK to UTF-8 before it enters the parameters; key, item
             // and secret go through as given.
             std::string nick = GbkToUtf8(a.Require("--nick"));
             std::string item = a.Require("--item");
             std::string secret = a.Require("--secret");
             // The secret is not among the parameters built here; it is used only by
             // BuildSignedUrl, which receives the parameters by move.
             auto params = BuildConvertParams(key, nick, item, timestamp);
             out << m.OutBytes(BuildSignedUrl(std::move(params), secret)) << "\n";
             return 0;
         }});
    commands.push_back({"urlencode",
                        "TEXT",
                        "Prints TEXT URL-encoded as the browser encodes it (every byte but the\n"
                        "blank as %HH, the blank as +).\n",
                        {},
                        {},
                        1,
                        1,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            out << m.Out(UrlEncode(a.positional[0])) << "\n";
                            return 0;
                        }});
    commands.push_back({"urldecode",
                        "TEXT",
                        "Prints TEXT URL-decoded (%HH and +).\n",
                        {},
                        {},
                        1,
                        1,
                        [](const Args& a, const TextMode& m, std::ostream& out) {
                            out << m.Out(UrlDecode(a.positional[0])) << "\n";
                            return 0;
                        }});
}

}  // namespace kelbo::tool
