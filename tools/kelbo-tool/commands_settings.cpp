// Commands for what the browser reads at start-up: st.dat and the application configuration.
#include <cstdio>
#include <ctime>

#include "browser/services/keys.h"
#include "browser/services/tcommon.h"
#include "browser/services/tzipfile.h"
#include "browser/services/value_cipher.h"
#include "common/error.h"
#include "common/files.h"
#include "common/http.h"
#include "common/ini.h"
#include "common/text.h"
#include "common/zip.h"
#include "tools/kelbo-tool/cli.h"

namespace kelbo::tool {
namespace {

// The plain text of a value, or a note saying why it does not decipher.
std::string Shown(const std::string& cipher, bool server, bool& allGood) {
    // An empty value prints as an empty string without trying any key and leaves allGood
    // untouched.
    if (cipher.empty()) return "";
    CipherKey key;
    // The flag picks the built-in key: the server key for the application configuration's keys and
    // secrets, the client key for the values of st.dat.
    if (server) {
        TServerKey().GetKey(key);
    } else {
        TClientKey().GetKey(key);
    }
    // Only KelboError is caught; it becomes a note in the printed line and clears allGood, so the
    // caller prints every other value and still exits 1 at the end.
    try {
        return DecipherText(cipher, key);
    } catch (const KelboError& e) {
        allGood = false;
        return std::string("!! does not decipher (") + e.what() + ")";
    }
}

// Splits "  App_Key12 = value  " into its head (up to the value), the value and
// the trailing blanks, for the keys and secrets of the configuration only.
bool SplitKeyLine(const std::string& line, std::string& head, std::string& value,
                  std::string& tail) {
    // Only the first '=' splits the name from the value, so a value may itself hold '='.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string name = AsciiLower(Trim(line.substr(0, eq)));
    std::string digits;
    // The lowered name must be one of the two prefixes followed by one or more decimal digits:
    // "app_key12" gives digits "12", while "app_key" alone or "app_keyx" is refused and its line
    // is copied unchanged.
    if (name.rfind("app_key", 0) == 0) {
        digits = name.substr(7);
    } else if (name.rfind("app_secre", 0) == 0) {
        digits = name.substr(9);
    } else {
        return false;
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    // Bytes up to 32 (the blank, tab and other control bytes) count as blanks on both sides of the
    // value. For "  App_Key12 = v1  " head is "  App_Key12 = ", value "v1" and tail "  ", so head
    // + value + tail is the line again.
    size_t begin = eq + 1;
    while (begin < line.size() && static_cast<unsigned char>(line[begin]) <= 32) ++begin;
    size_t end = line.size();
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    head = line.substr(0, begin);
    value = line.substr(begin, end - begin);
    tail = line.substr(end);
    return true;
}

int MakeSettings(const Args& a, const TextMode& m, std::ostream& out) {
    // Builds config.ini in memory under [config] with CR LF line ends; each of the five options is
    // required and enciphered with the client key before it is added.
    std::string text = "[config]\r\n";
    text += "NickName=" + ClientEncipherText(a.Require("--nick")) + "\r\n";
    text += "HomePage=" + ClientEncipherText(a.Require("--home")) + "\r\n";
    text += "RenovaUrl=" + ClientEncipherText(a.Require("--renova")) + "\r\n";
    text += "AppkeyUrl=" + ClientEncipherText(a.Require("--appkey")) + "\r\n";
    text += "default=" + ClientEncipherText(a.Require("--default")) + "\r\n";
    std::string path = a.RequirePath("--out");
    // The target is checked before anything is written; the archive holds the single member
    // config.ini, locked with the program's archive password.
    RefuseNonRegularTarget(path);
    zip::WriteArchive(path, TZipFile::ArchivePassword(), {{"config.ini", text}});
    out << "wrote " << m.OutBytes(path) << "\n";
    return 0;
}

int ShowSettings(const Args& a, const TextMode& m, std::ostream& out) {
    TZipFile zip(a.PathAt(0));
    // The member is read through the browser's own TZipFile and its member size limit,
    // kMaxMemberBytes.
    IniText ini(zip.Archive().ReadMemberOrThrow("config.ini", TZipFile::kMaxMemberBytes));
    bool allGood = true;
    // These are the five names MakeSettings writes. A missing one is reported but does not change
    // the exit code; only a value that fails to decipher does.
    for (const char* name : {"NickName", "HomePage", "RenovaUrl", "AppkeyUrl", "default"}) {
        if (!ini.HasKey("config", name)) {
            out << name << " is missing\n";
            continue;
        }
        out << name << "=" << m.Out(Shown(ini.ReadString("config", name), false, allGood)) << "\n";
    }
    return allGood ? 0 : 1;
}

int MakeAppConfig(const Args& a, const TextMode& m, std::ostream& out) {
    // Both paths, the target check and the optional key file all come before the input is read or
    // anything is written.
    std::string in = a.RequirePath("--in");
    std::string path = a.RequirePath("--out");
    RefuseNonRegularTarget(path);
    // Keys are a few hundred bytes.
    const std::string privatePem =
        a.Has("--sign") ? ReadWholeFile(a.RequirePath("--sign"), 16 * 1024) : std::string();
    std::string plain = ReadWholeFile(in, http::kMaxAppConfigBytes);
    // Only the values of App_KeyN / App_SecreN in [keyconfig] are enciphered;
    // every other byte of the file stays as it is.
    std::string result;
    // section holds the current section name, trimmed and lowered; it starts empty, so keys above
    // the first header are never enciphered.
    std::string section;
    int enciphered = 0;
    size_t pos = 0;
    // Each pass takes one line and its own line end (CR LF, a lone LF or a lone CR) and copies
    // that end back unchanged. For "a\r\nb" the first pass has end 1 and next 3, the second has
    // end and next 4.
    while (pos < plain.size()) {
        size_t end = plain.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = plain.size();
        size_t next = end;
        if (next < plain.size() && plain[next] == '\r') ++next;
        if (next < plain.size() && plain[next] == '\n') ++next;
        std::string line = plain.substr(pos, end - pos);
        std::string trimmed = Trim(line);
        std::string head, value, tail;
        // A line whose first non-blank byte is '[' starts a section: "[ KeyConfig ]" sets section
        // to "keyconfig".
        if (!trimmed.empty() && trimmed[0] == '[') {
            section = AsciiLower(Trim(trimmed.substr(1, trimmed.find(']') - 1)));
        } else if (section == "keyconfig" && SplitKeyLine(line, head, value, tail)) {
            // Only the value is replaced; the name, the '=' and the blanks around them stay byte
            // for byte, and the count feeds the final message.
            line = head + ServerEncipherText(value) + tail;
            ++enciphered;
        }
        result += line + plain.substr(end, next - end);
        pos = next;
    }
    if (a.Has("--sign")) {
        // The signature covers the enciphered result, not the plain input, and is written beside
        // the target before the configuration itself.
        WriteStatementSignature(path + ".sig", result,
                                {signing::kAppConfigStatement, std::time(nullptr), 0}, privatePem);
    } else {
        // A signature of an earlier configuration beside this one would only mislead.
        std::remove((path + ".sig").c_str());
    }
    WriteFileAtomically(path, result);
    out << "wrote " << m.OutBytes(path) << " (" << enciphered << " values enciphered"
        << (a.Has("--sign") ? ", signed" : "") << ")\n";
    return 0;
}

int ShowAppConfig(const Args& a, const TextMode& m, std::ostream& out) {
    // The file is parsed by TCommon::LoadAppConfig, so the fields printed are exactly those it
    // fills.
    TCommon common("", nullptr);
    common.LoadAppConfig(ReadWholeFile(a.PathAt(0), http::kMaxAppConfigBytes));
    bool allGood = true;
    char fan[32];
    // ShopFan is printed with nine significant digits, enough for any float to read back as the
    // same value; plain stream output would stop at six.
    std::snprintf(fan, sizeof fan, "%.9g", static_cast<double>(common.ShopFan));
    out << "AppCount=" << common.AppCount << "\n"
        << "Shop_Fan=" << fan << "\n"
        << "sina_AppID=" << m.Out(common.SinaAppId) << "\n"
        << "qq_AppID=" << m.Out(common.QqAppId) << "\n"
        << "MyPid=" << m.Out(common.MyPid) << "\n"
        << "sharetxt=" << m.Out(common.ShareText) << "\n";
    // Shortcut addresses are numbered from 0 (url0 is ShortcutUrls[0]), while keys and secrets
    // below are numbered from 1 (App_Key1 is AppKeys[0]).
    for (size_t i = 0; i < common.ShortcutUrls.size(); ++i) {
        out << "url" << i << "=" << m.Out(common.ShortcutUrls[i]) << "\n";
    }
    for (size_t k = 0; k < common.AppKeys.size(); ++k) {
        // Both key and secret are deciphered with the server key; any failure clears allGood,
        // making the exit code 1 only after everything is printed.
        out << "App_Key" << k + 1 << "=" << m.Out(Shown(common.AppKeys[k].AppKey, true, allGood))
            << "\n";
        out << "App_Secre" << k + 1 << "="
            << m.Out(Shown(common.AppKeys[k].AppSecret, true, allGood)) << "\n";
    }
    return allGood ? 0 : 1;
}

}  // namespace

void AddSettingsCommands(std::vector<Command>& commands) {
    // Each entry gives the name, the usage line, the help text, the accepted options, a further
    // list left empty, the two bounds on positional arguments (none here, exactly one for the show
    // commands) and the handler.
    commands.push_back(
        {"make-settings",
         "--out st.dat --home URL --renova URL --appkey URL --default URL --nick NICK",
         "Writes the browser's packaged settings: st.dat, a ZIP with the program's\n"
         "archive password holding config.ini, every value enciphered with the client key.\n"
         "  --home URL     the service's web site (HomePage)\n"
         "  --renova URL   base address of the update files (RenovaUrl)\n"
         "  --appkey URL   address of the application configuration (AppkeyUrl)\n"
         "  --default URL  the first page opened at start-up\n"
         "  --nick NICK    the affiliate account's nick\n",
         {"--out", "--home", "--renova", "--appkey", "--default", "--nick"},
         {},
         0,
         0,
         MakeSettings});
    commands.push_back({"show-settings",
                        "st.dat",
                        "Prints what the browser reads from st.dat, deciphered. Exits 1 when the\n"
                        "archive or config.ini cannot be read or a value does not decipher.\n",
                        {},
                        {},
                        1,
                        1,
                        ShowSettings});
    // --sign is listed with the other options but stays optional: MakeAppConfig tests it with Has
    // and signs only then.
    commands.push_back(
        {"make-appconfig",
         "--in PLAIN.ini --out CONFIG.ini [--sign PRIVATE]",
         "Writes the application configuration the browser downloads: the same text as\n"
         "PLAIN.ini with every App_Key<n> and App_Secre<n> value of [keyconfig]\n"
         "enciphered with the server key.\n"
         "  --sign PRIVATE  signs it with the package key (from keygen) into\n"
         "                  CONFIG.ini.sig, which the server offers beside it: a browser\n"
         "                  built with the key takes no configuration without it\n",
         {"--in", "--out", "--sign"},
         {},
         0,
         0,
         MakeAppConfig});
    commands.push_back({"show-appconfig",
                        "CONFIG.ini",
                        "Prints what the browser reads from an application configuration, keys\n"
                        "and secrets deciphered. Exits 1 when a key or secret does not decipher.\n",
                        {},
                        {},
                        1,
                        1,
                        ShowAppConfig});
}

}  // namespace kelbo::tool
