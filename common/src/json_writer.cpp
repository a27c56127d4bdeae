#include "kt/json_writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

namespace {

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// Printable ASCII that a JSON text holds as it is.
bool IsPlain(char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// The number of decimal digits of v, and how many of them end it as zeros.
void Digits(std::uint64_t v, int& digits, int& zeros) {
    digits = 0;
    zeros = 0;
    bool trailing = true;
    do {
        trailing = trailing && v % 10 == 0;
        zeros += trailing ? 1 : 0;
        ++digits;
        v /= 10;
    } while (v != 0);
}

// Whether the shortest text of a whole number `v` (0 < |v| < 1e15) is its
// digits: to_chars picks the shorter of "1200" and "1.2e+03", the plain
// digits on a tie, and printing an integer is many times cheaper.
bool ShortestIsDigits(std::uint64_t v) {
    int digits = 0;
    int zeros = 0;
    Digits(v, digits, zeros);
    const int significant = digits - zeros;
    const int scientific = significant + (significant > 1 ? 1 : 0) + 4; // "e+NN"
    return digits <= scientific;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!s.empty()) {
        // Printable ASCII goes over in one piece: keys and most texts hold
        // nothing else, and a long result is mostly keys.
        std::size_t plain = 0;
        while (plain < s.size() && IsPlain(s[plain])) {
            ++plain;
        }
        if (plain > 0) {
            out.append(s.data(), plain);
            s.remove_prefix(plain);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[0]);
        const std::size_t n = Utf8SequenceLength(s);
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            s.remove_prefix(1);
            continue;
        }
        if (n > 1) {
            out.append(s.substr(0, n));
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        s.remove_prefix(n);
    }
    out += '"';
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A value inside an object needs its key first.
    assert(levels_.empty() || !levels_.back().object);
    if (!levels_.empty()) {
        if (!levels_.back().empty) {
            out_ += ", ";
        }
        levels_.back().empty = false;
    }
}

void JsonWriter::Raw(std::string_view text) {
    BeforeValue();
    out_ += text;
}

void JsonWriter::BeginObject() {
    Raw("{");
    levels_.push_back({true});
}

void JsonWriter::EndObject() {
    assert(!levels_.empty() && levels_.back().object && !afterKey_);
    levels_.pop_back();
    out_ += '}';
}

void JsonWriter::BeginArray() {
    Raw("[");
    levels_.push_back({false});
}

void JsonWriter::EndArray() {
    assert(!levels_.empty() && !levels_.back().object);
    levels_.pop_back();
    out_ += ']';
}

void JsonWriter::Key(std::string_view utf8) {
    assert(!levels_.empty() && levels_.back().object && !afterKey_);
    const bool first = levels_.back().empty;
    levels_.back().empty = false;
    afterKey_ = true;
    // A key is nearly always a short name in plain ASCII: one append for
    // all of it, as a long result writes hundreds of thousands of them.
    char text[64];
    if (utf8.size() <= sizeof text - 6 &&
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return IsPlain(c); })) {
        char* p = text;
        if (!first) {
            *p++ = ',';
            *p++ = ' ';
        }
        *p++ = '"';
        p = std::copy(utf8.begin(), utf8.end(), p);
        *p++ = '"';
        *p++ = ':';
        *p++ = ' ';
        out_.append(text, static_cast<std::size_t>(p - text));
        return;
    }
    if (!first) {
        out_ += ", ";
    }
    AppendJsonString(out_, utf8);
    out_ += ": ";
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    AppendJsonString(out_, utf8);
}

void JsonWriter::Int(std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Raw({buf, static_cast<std::size_t>(r.ptr - buf)});
}

void JsonWriter::UInt(std::uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Raw({buf, static_cast<std::size_t>(r.ptr - buf)});
}

void JsonWriter::Double(double v) {
    if (!std::isfinite(v)) {
        Null();
        return;
    }
    // Times and energies are mostly whole numbers.
    if (v == std::trunc(v) && std::fabs(v) < 1e15 && v != 0) {
        const auto whole = static_cast<std::int64_t>(v);
        if (ShortestIsDigits(static_cast<std::uint64_t>(whole < 0 ? -whole : whole))) {
            Int(whole);
            return;
        }
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Raw({buf, static_cast<std::size_t>(r.ptr - buf)});
}

void JsonWriter::Float(float v) {
    if (!std::isfinite(v)) {
        Null();
        return;
    }
    // Shortest text of the float itself, so 65.905f prints as 65.905 and not
    // as the digits of its widened double.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Raw({buf, static_cast<std::size_t>(r.ptr - buf)});
}

void JsonWriter::Bool(bool v) {
    Raw(v ? "true" : "false");
}

void JsonWriter::Null() {
    Raw("null");
}
