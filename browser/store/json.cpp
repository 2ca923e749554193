/*
 * Parses outside JSON text into a JsonValue tree by recursive descent. ParseJson first rejects
 * oversized or non-UTF-8 text, then a Parser walks the bytes with a single cursor, `at_`. Each
 * parsing method starts on the first byte of its construct and leaves the cursor just past it.
 * `values_` counts every value parsed so far against `maxValues`, and the depth passed down bounds
 * nesting. Any fault throws StoreError naming the problem and the cursor's byte offset.
 */
#include "browser/store/json.h"

#include <charconv>

#include "browser/store/sqlite.h"
#include "common/text.h"

namespace kelbo::store {

const std::string* JsonValue::String() const { return std::get_if<std::string>(&value); }
// Arrays and objects are held through unique_ptr, so these accessors unwrap it and hand back a
// plain pointer into the tree. The pointer is valid while the owning JsonValue lives.
const JsonValue::Array* JsonValue::Items() const {
    const auto* items = std::get_if<std::unique_ptr<Array>>(&value);
    return items != nullptr ? items->get() : nullptr;
}

const JsonValue::Object* JsonValue::Members() const {
    const auto* members = std::get_if<std::unique_ptr<Object>>(&value);
    return members != nullptr ? members->get() : nullptr;
}

// A linear scan in file order, so each lookup costs time in proportion to the object's member
// count.
const JsonValue* JsonValue::Member(std::string_view key) const {
    const Object* members = Members();
    if (members == nullptr) return nullptr;
    for (const auto& [name, member] : *members) {
        if (name == key) return &member;
    }
    return nullptr;
}

namespace {

// Holds only a view of the text and a reference to the limits, so both must outlive the parser.
// ParseJson keeps it as a temporary within its own call.
class Parser {
  public:
    Parser(std::string_view text, const JsonLimits& limits) : text_(text), limits_(limits) {}

    // After the value only whitespace may follow. For "[1] x", the array ends with at_ = 3,
    // SkipSpace moves to 4, and 4 is not the size 5, so parsing fails at byte 4.
    JsonValue Document() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        JsonValue value = Value(0);
        SkipSpace();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

  private:
    // The reported offset is where the cursor stands when the fault is found, which can be past
    // the offending byte, as in Hex4.
    [[noreturn]] void Fail(const std::string& what) const {
        throw StoreError("not valid JSON: " + what + " at byte " + std::to_string(at_));
    }

    bool AtEnd() const { return at_ >= text_.size(); }
    // Returning '\0' at the end lets callers compare without bounds checks, since '\0' matches no
    // expected character. For empty text, Value falls to Number, which fails with "unexpected
    // character".
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++at_;
        }
    }

    // substr clamps at the end of the text, so a truncated "tru" compares unequal and fails
    // instead of reading past the text.
    void Expect(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) Fail("unexpected character");
        at_ += word.size();
    }

    // Depth is raised only on entering a container, so the outermost array is depth 1. With
    // maxDepth 200, 200 nested arrays parse and the 201st fails. Member names are not counted as
    // values.
    JsonValue Value(size_t depth) {
        if (++values_ > limits_.maxValues) Fail("too many values");
        SkipSpace();
        switch (Peek()) {
            case '{':
                return Object(depth + 1);
            case '[':
                return Array(depth + 1);
            case '"':
                return {String()};
            case 't':
                Expect("true");
                return {true};
            case 'f':
                Expect("false");
                return {false};
            case 'n':
                Expect("null");
                return {nullptr};
            default:
                // Number accepts only '-' or a digit here; any other byte fails there.
                return {Number()};
        }
    }

    JsonValue Object(size_t depth) {
        if (depth > limits_.maxDepth) Fail("nested too deep");
        ++at_;
        JsonValue::Object members;
        SkipSpace();
        if (Peek() == '}') {
            ++at_;
            return {std::make_unique<JsonValue::Object>(std::move(members))};
        }
        for (;;) {
            // After a ',' a name must follow, so a trailing comma as in {"a":1,} fails with
            // "expected a member name".
            SkipSpace();
            if (Peek() != '"') Fail("expected a member name");
            std::string name = String();
            SkipSpace();
            if (Peek() != ':') Fail("expected ':'");
            ++at_;
            // Children share this container's depth; only a nested container adds one.
            members.emplace_back(std::move(name), Value(depth));
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            if (Peek() == '}') {
                ++at_;
                return {std::make_unique<JsonValue::Object>(std::move(members))};
            }
            Fail("expected ',' or '}'");
        }
    }

    JsonValue Array(size_t depth) {
        if (depth > limits_.maxDepth) Fail("nested too deep");
        ++at_;
        JsonValue::Array items;
        SkipSpace();
        if (Peek() == ']') {
            ++at_;
            return {std::make_unique<JsonValue::Array>(std::move(items))};
        }
        for (;;) {
            // A trailing comma as in [1,] sends ']' to Value, where Number fails.
            items.push_back(Value(depth));
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            if (Peek() == ']') {
                ++at_;
                return {std::make_unique<JsonValue::Array>(std::move(items))};
            }
            Fail("expected ',' or ']'");
        }
    }

    unsigned Hex4() {
        // The four bytes are checked to remain before any are consumed; at_ then advances past
        // each digit.
        if (text_.size() - at_ < 4) Fail("short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                Fail("bad \\u escape");
            }
        }
        return code;
    }

    // Takes code points up to 0x10FFFF, as Escaped produces. For example, 0xE9 becomes 0xC3 0xA9.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    unsigned Escaped() {
        unsigned code = Hex4();
        if (code >= 0xDC00 && code <= 0xDFFF) Fail("lone low surrogate");
        if (code < 0xD800 || code > 0xDBFF) return code;
        if (text_.substr(at_, 2) != "\\u") Fail("lone high surrogate");
        at_ += 2;
        const unsigned low = Hex4();
        if (low < 0xDC00 || low > 0xDFFF) Fail("lone high surrogate");
        return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }

    // Unescaped bytes are copied as they stand, because ParseJson has already checked that the
    // whole text is UTF-8.
    std::string String() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) Fail("unterminated string");
            switch (text_[at_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    AppendUtf8(out, Escaped());
                    break;
                default:
                    Fail("bad escape");
            }
        }
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // The grammar is scanned first, so from_chars sees exactly the number's span. A leading zero
    // ends the integer part: for "[01]", 0 is returned with the cursor on '1', and Array then
    // fails with "expected ',' or ']'".
    double Number() {
        const size_t start = at_;
        if (Peek() == '-') ++at_;
        if (Peek() == '0') {
            ++at_;
        } else if (Digit(Peek())) {
            while (Digit(Peek())) ++at_;
        } else {
            Fail("unexpected character");
        }
        if (Peek() == '.') {
            ++at_;
            if (!Digit(Peek())) Fail("bad number");
            while (Digit(Peek())) ++at_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!Digit(Peek())) Fail("bad number");
            while (Digit(Peek())) ++at_;
        }
        // from_chars ignores the process locale, unlike strtod.
        double number = 0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, number);
        // The end check rejects a span that from_chars read only in part.
        if (error == std::errc::invalid_argument || end != text_.data() + at_) Fail("bad number");
        return number;  // out of range: from_chars leaves 0, which is as good as any
    }

    std::string_view text_;
    const JsonLimits& limits_;
    size_t at_ = 0;
    size_t values_ = 0;
};

}  // namespace

// The size is checked before the UTF-8 scan, so oversized text is never scanned.
JsonValue ParseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes) throw StoreError("the JSON file is too large");
    if (!IsValidUtf8(text)) throw StoreError("not valid JSON: the text is not UTF-8");
    return Parser(text, limits).Document();
}

}  // namespace kelbo::store
