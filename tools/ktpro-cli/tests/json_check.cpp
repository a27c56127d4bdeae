/*
 * Reads one JSON document into a tree of JsonValue and offers lookups on that tree that tolerate
 * missing entries. The parser is a recursive descent over a single text: Value picks a method by
 * the first character, and Object and Array call Value again for their contents. All of them share
 * one read position, which only moves forward. The first failure ends the parse, and its message,
 * with the byte position, is what ParseJson hands back. Strictness is the point: bad UTF-8,
 * trailing text or a trailing comma is an error.
 */
#include "json_check.h"

#include <charconv>

namespace {

// Good for one document, as the position is never reset. It holds only a view, so the text must
// outlive the parser; the values it builds own their strings.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    // White space may surround the value, but nothing else may follow it: "{} x" fails with "text
    // after the document at byte 3".
    std::optional<JsonValue> Document() {
        JsonValue v;
        Space();
        if (!Value(v, 0)) {
            return std::nullopt;
        }
        Space();
        if (p_ != s_.size()) {
            return Fail("text after the document");
        }
        return v;
    }

    std::string error;

private:
    // Keeps only the first message, which is the most precise one. A bad escape inside a key is
    // reported as such, and the "expected a key" that Object adds on the way out is dropped.
    std::nullopt_t Fail(const char* why) {
        if (error.empty()) {
            error = std::string(why) + " at byte " + std::to_string(p_);
        }
        return std::nullopt;
    }
    bool Failed(const char* why) {
        Fail(why);
        return false;
    }
    void Space() {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) {
            ++p_;
        }
    }
    bool Literal(std::string_view word) {
        // substr shortens itself at the end of the text, so a cut-off "tru" simply compares
        // unequal.
        if (s_.substr(p_, word.size()) != word) {
            return Failed("bad literal");
        }
        p_ += word.size();
        return true;
    }

    bool Value(JsonValue& v, int depth) {
        // Bounds the recursion so that deep input cannot exhaust the stack. The outermost value
        // has depth 0, so 65 arrays inside each other are accepted and a 66th is not.
        if (depth > 64) {
            return Failed("nested too deeply");
        }
        if (p_ >= s_.size()) {
            return Failed("unexpected end");
        }
        switch (s_[p_]) {
        case '{':
            return Object(v, depth);
        case '[':
            return Array(v, depth);
        case '"':
            v.type = JsonValue::Type::String;
            return String(v.text);
        case 't':
            v.type = JsonValue::Type::Bool;
            v.boolean = true;
            return Literal("true");
        // Only the type is set; the boolean keeps the value of a fresh JsonValue. In the same way
        // null sets nothing at all.
        case 'f':
            v.type = JsonValue::Type::Bool;
            return Literal("false");
        case 'n':
            return Literal("null");
        // Stray characters end up here too: in "[1,]" the closing bracket is taken for the start
        // of a value and Number reports "bad value".
        default:
            return Number(v);
        }
    }

    // Members are stored in document order and repeated keys are all kept, which keys() shows and
    // operator[] settles in favour of the first.
    bool Object(JsonValue& v, int depth) {
        v.type = JsonValue::Type::Object;
        ++p_;
        Space();
        // The empty object needs its own test, because the loop insists on a key each time round;
        // that is also what refuses a comma before the closing brace.
        if (p_ < s_.size() && s_[p_] == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            Space();
            std::string key;
            // String skips the opening quote without looking at it, so the quote has to be checked
            // first.
            if (p_ >= s_.size() || s_[p_] != '"' || !String(key)) {
                return Failed("expected a key");
            }
            Space();
            if (p_ >= s_.size() || s_[p_] != ':') {
                return Failed("expected ':'");
            }
            ++p_;
            Space();
            JsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            v.members.push_back(JsonMember{std::move(key), std::move(member)});
            Space();
            if (p_ < s_.size() && s_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < s_.size() && s_[p_] == '}') {
                ++p_;
                return true;
            }
            return Failed("expected ',' or '}'");
        }
    }

    bool Array(JsonValue& v, int depth) {
        v.type = JsonValue::Type::Array;
        ++p_;
        Space();
        if (p_ < s_.size() && s_[p_] == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            Space();
            JsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            v.items.push_back(std::move(item));
            Space();
            if (p_ < s_.size() && s_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < s_.size() && s_[p_] == ']') {
                ++p_;
                return true;
            }
            return Failed("expected ',' or ']'");
        }
    }

    // Encodes one code point in one to four bytes: U+0411 becomes 0xD0 (0xC0 | 0x10) and 0x91
    // (0x80 | 0x11). Surrogates are not checked here; String rejects lone ones and joins pairs
    // before the call.
    static void PutUtf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool Hex4(char32_t& cp) {
        if (p_ + 4 > s_.size()) {
            return Failed("short \\u escape");
        }
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[p_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') {
                cp |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                cp |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                cp |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return Failed("bad \\u escape");
            }
        }
        return true;
    }

    // Starts at the opening quote and ends behind the closing one. The decoded text is appended to
    // out, so callers pass an empty string.
    bool String(std::string& out) {
        ++p_; // opening quote
        for (;;) {
            if (p_ >= s_.size()) {
                return Failed("unterminated string");
            }
            const unsigned char c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) {
                return Failed("raw control character in a string");
            }
            if (c == '\\') {
                ++p_;
                if (p_ >= s_.size()) {
                    return Failed("unterminated escape");
                }
                const char e = s_[p_++];
                switch (e) {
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
                case 'u': {
                    char32_t cp;
                    if (!Hex4(cp)) {
                        return false;
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        char32_t low;
                        if (s_.substr(p_, 2) != "\\u" || (p_ += 2, !Hex4(low)) || low < 0xDC00 ||
                            low > 0xDFFF) {
                            return Failed("lone surrogate");
                        }
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return Failed("lone surrogate");
                    }
                    PutUtf8(out, cp);
                    break;
                }
                default:
                    return Failed("bad escape");
                }
                continue;
            }
            // One UTF-8 sequence, validated.
            std::size_t n = c < 0x80                 ? 1
                            : c >= 0xC2 && c <= 0xDF ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
            // A length of 0 marks bytes that cannot begin a sequence: continuation bytes, 0xC0 and
            // 0xC1, which could only start overlong forms, and everything above 0xF4.
            if (n == 0 || p_ + n > s_.size()) {
                return Failed("invalid UTF-8");
            }
            // The shifted mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F
            // for three, 0x07 for four.
            char32_t cp = n == 1 ? c : c & (0x7F >> n);
            for (std::size_t i = 1; i < n; ++i) {
                const unsigned char t = static_cast<unsigned char>(s_[p_ + i]);
                if ((t & 0xC0) != 0x80) {
                    return Failed("invalid UTF-8");
                }
                cp = (cp << 6) | (t & 0x3F);
            }
            // Refuses overlong forms such as E0 80 80, values above U+10FFFF and encoded
            // surrogates such as ED A0 80. Two-byte forms need no test, since their lead byte
            // starts at 0xC2.
            if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF)) {
                return Failed("invalid UTF-8");
            }
            out.append(s_.substr(p_, n));
            p_ += n;
        }
    }

    bool Digits() {
        const std::size_t start = p_;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
            ++p_;
        }
        return p_ > start;
    }

    // A leading zero ends the integer part, as JSON demands: of "012" only the 0 is taken, and the
    // caller then trips over the "12".
    bool Number(JsonValue& v) {
        const std::size_t start = p_;
        if (p_ < s_.size() && s_[p_] == '-') {
            ++p_;
        }
        if (p_ < s_.size() && s_[p_] == '0') {
            ++p_;
        } else if (!Digits()) {
            return Failed("bad value");
        }
        if (p_ < s_.size() && s_[p_] == '.') {
            ++p_;
            if (!Digits()) {
                return Failed("bad fraction");
            }
        }
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) {
                ++p_;
            }
            if (!Digits()) {
                return Failed("bad exponent");
            }
        }
        v.type = JsonValue::Type::Number;
        // The number is kept as written too, so that tests can compare its exact form and integers
        // do not depend on the precision of a double.
        v.text = std::string(s_.substr(start, p_ - start));
        // from_chars ignores the locale, so the decimal separator is a point everywhere.
        std::from_chars(v.text.data(), v.text.data() + v.text.size(), v.number);
        return true;
    }

    std::string_view s_;
    // Never goes beyond s_.size(), which the substr calls rely on: they would throw for a start
    // past the end.
    std::size_t p_ = 0;
};

// One shared object that lives until the program ends, so a reference to it stays valid and
// lookups can be chained through missing keys.
const JsonValue& NullValue() {
    static const JsonValue null;
    return null;
}

} // namespace

// A missing key gives the shared null value instead of an error; a test then fails on its
// comparison and not with a crash.
const JsonValue& JsonValue::operator[](std::string_view key) const {
    for (const auto& [k, v] : members) {
        if (k == key) {
            return v;
        }
    }
    return NullValue();
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < items.size() ? items[index] : NullValue();
}

// Tells a missing key from one whose value is null, which operator[] cannot.
bool JsonValue::has(std::string_view key) const {
    for (const auto& m : members) {
        if (m.first == key) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> JsonValue::keys() const {
    std::vector<std::string> k;
    for (const auto& m : members) {
        k.push_back(m.first);
    }
    return k;
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
    Parser p(text);
    auto v = p.Document();
    // The caller's string is written only on failure; after a success it keeps what it held
    // before.
    if (!v && error) {
        *error = p.error;
    }
    return v;
}
