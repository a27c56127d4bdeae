/*
 * Checks the JSON writer from two sides: the exact text it produces, and whether the strict reader
 * ParseJson accepts that text and gives the values back. Strings are tested first, including bytes
 * that are not valid UTF-8, then nesting and numbers. The last test turns to the reader itself,
 * because a reader that let errors through would make the other checks worthless.
 */
#include "json_check.h"
#include "kt/json_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Quote(std::string_view s) {
    std::string out;
    AppendJsonString(out, s);
    return out;
}

TEST(JsonString, EscapesWhatJsonCannotHoldRaw) {
    using namespace std::string_literals;
    struct Case {
        std::string in;
        std::string out;
    };
    // An invalid byte becomes one U+FFFD (EF BF BD) each: C0 80 gives two, ED A0 80 three, the
    // lone D0 one. The s suffix keeps the text after an embedded NUL, which a plain literal would
    // lose.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir)", R"("C:\\dir")"},
        {"a\nb\r\tc\b\f", R"("a\nb\r\tc\b\f")"},
        {"\x01\x1f\x7f"s, R"("\u0001\u001f\u007f")"},
        {"nul\0in"s, R"("nul\u0000in")"},
        {"Батарея", "\"Батарея\""},                                   // valid UTF-8 passes as it is
        {"\xF0\x9F\x94\x8B", "\"\xF0\x9F\x94\x8B\""},                 // four-byte sequence
        {"a\xC0\x80z", "\"a\xEF\xBF\xBD\xEF\xBF\xBDz\""},             // overlong NUL
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
        {"end\xD0", "\"end\xEF\xBF\xBD\""},                           // cut sequence
        {"\xC8", "\"\xEF\xBF\xBD\""}, // a Windows-1251 byte that was never converted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quote(c.in), c.out) << c.in;
    }
}

TEST(JsonString, AnyBytesGiveAStringThatReadsBack) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    // The last stray byte, FF, must not swallow the start of this valid sequence.
    all += "\xE2\x82\xAC tail"; // € after the stray bytes
    std::string error;
    const auto v = ParseJson(Quote(all), &error);
    ASSERT_TRUE(v) << error;
    ASSERT_EQ(v->type, JsonValue::Type::String);
    // From byte 128 on, replacements of three bytes shift all offsets, so the tail is searched for
    // instead of compared by position.
    EXPECT_EQ(v->text.substr(0, 128), all.substr(0, 128)); // ASCII survives exactly
    EXPECT_NE(v->text.find("\xE2\x82\xAC tail"), std::string::npos);
}

TEST(JsonWriter, NestsWithCommasAndKeepsMemberOrder) {
    JsonWriter w;
    w.BeginObject();
    w.Member("b", 1);
    w.Key("list");
    w.BeginArray();
    w.BeginObject();
    w.EndObject();
    w.BeginArray();
    w.EndArray();
    w.Int(-3);
    w.Null();
    w.Bool(true);
    w.EndArray();
    w.Member("a", "x");
    w.EndObject();
    EXPECT_EQ(w.str(), R"({"b": 1, "list": [{}, [], -3, null, true], "a": "x"})");
    const auto v = ParseJson(w.str());
    ASSERT_TRUE(v);
    // Order as written, not sorted: "a" stays last.
    EXPECT_EQ(v->keys(), (std::vector<std::string>{"b", "list", "a"}));
}

TEST(JsonWriter, NumbersAreExactAndFreeOfTheLocale) {
    JsonWriter w;
    w.BeginArray();
    // Must be written as a float: widened to double, the same value would read 65.904998...
    w.Float(65.905f);
    w.Float(255.0f);
    w.Double(0.1);
    w.Double(-1e300);
    // JSON has no notation for NaN or infinity, so both become null.
    w.Double(std::numeric_limits<double>::quiet_NaN());
    w.Float(std::numeric_limits<float>::infinity());
    w.Int(std::numeric_limits<std::int64_t>::min());
    w.UInt(std::numeric_limits<std::uint64_t>::max());
    w.UInt(std::uint32_t{4294967295u});
    w.EndArray();
    EXPECT_EQ(w.str(), "[65.905, 255, 0.1, -1e+300, null, null, -9223372036854775808, "
                       "18446744073709551615, 4294967295]");
    EXPECT_TRUE(ParseJson(w.str()));
}

TEST(JsonWriter, AWholeDoubleIsTheShortestTextOfItself) {
    // Whole numbers take a quicker way than to_chars; the text must not
    // change, "1e+05" included.
    std::vector<double> values = {0.0, -0.0, 0.5, -2.5, 1e15, 1e16, 123456789012345.0,
                                  9007199254740993.0};
    // Covers the change of notation: 100000 is shorter as "1e+05", while 120000 stays as it is.
    for (double v = 1; v < 300000; ++v) {
        values.push_back(v);
    }
    // Round multiples, where the two notations are close in length, up to 12345 x 1e15, which no
    // longer fits a signed 64-bit integer.
    for (double scale = 1; scale < 1e16; scale *= 10) {
        for (double m : {1.0, 2.0, 10.0, 12.0, 99.0, 100.0, 101.0, 120.0, 1000.0, 12345.0}) {
            values.push_back(m * scale);
            values.push_back(-m * scale);
        }
    }
    for (double v : values) {
        JsonWriter w;
        w.Double(v);
        char text[32];
        // to_chars writes no terminating NUL, so the length comes from r.ptr. The longest shortest
        // form of a double has 24 characters, so 32 are enough.
        const auto r = std::to_chars(text, text + sizeof text, v);
        ASSERT_EQ(w.str(), std::string(text, r.ptr)) << v;
    }
}

TEST(JsonCheck, RejectsMalformedDocuments) {
    const char* const bad[] = {
        "",        "{",        "{\"a\" 1}",  "{\"a\": 1,}",  "[1 2]",   "[01]",        "[1.]",
        "[.5]",    "[-]",      "[1e]",       "\"a\nb\"",     "\"\\x\"", "\"\\ud800\"", "nan",
        "[1] [2]", "{'a': 1}", "[\"\xff\"]", "[true false]",
    };
    for (const char* b : bad) {
        EXPECT_FALSE(ParseJson(b)) << b;
    }
    // Shows that the reader is not simply refusing everything: an exponent with a sign, a proper
    // surrogate pair and trailing space are all allowed.
    EXPECT_TRUE(ParseJson(R"({"a": [1, -0.5e+3, "\ud83d\udd0b", null]} )"));
}

} // namespace
