#include "kt/counted_string.h"
#include "kt/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Cp1251, EveryByteSurvivesARoundTripThroughUtf8AndUtf16) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(kt::cp1251::FromUtf8(kt::cp1251::ToUtf8(all)), all);
    EXPECT_EQ(kt::cp1251::FromUtf16(kt::cp1251::ToUtf16(all)), all);
}

TEST(Cp1251, ConvertsCyrillicAndMarksWhatTheCodePageLacks) {
    struct Case {
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"Русский", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9"},
        {"Українська", "\xD3\xEA\xF0\xE0\xBF\xED\xF1\xFC\xEA\xE0"},
        {"\xE2\x82\xAC \xE2\x84\x96", "\x88 \xB9"},   // euro sign, numero sign
        {"Gr\xC3\xBC\xC3\x9F", "Gr??"},               // u-umlaut and sharp s are missing
        {"\xF0\x9F\x94\x8B", "?"},                    // a character outside the basic plane
        {"a\xFF" "b", "a?b"},                         // a byte that starts nothing
        {"a\xE2\x82", "a?"},                          // a sequence cut at the end
        {"\xC0\xAF", "?"},                            // an overlong form
        {"\xED\xA0\x80", "?"},                        // a surrogate written as UTF-8
        {"x\xD0y", "x?y"},                            // a lead byte without continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kt::cp1251::FromUtf8(c.utf8), c.expected) << c.utf8;
    }
}

TEST(CountedString, CutsToCapacityAndIgnoresTheBytesAfterTheLength) {
    std::uint8_t field[5];
    std::memset(field, 'x', sizeof field);
    kt::StoreCounted(field, "abcdefg");
    EXPECT_EQ(field[0], 4);
    EXPECT_EQ(kt::ReadCounted(field), "abcd");

    kt::StoreCounted(field, "z");
    EXPECT_EQ(kt::ReadCounted(field), "z");
    EXPECT_EQ(field[2], 'b'); // the rest of the field is left as it was

    field[0] = 200; // a damaged length never reads past the field
    EXPECT_EQ(kt::ReadCounted(field).size(), 4u);

    kt::StoreCounted(field, "\0\0\0\0"s);
    EXPECT_EQ(kt::ReadCounted(field).size(), 4u);
    EXPECT_EQ(kt::ReadCountedText(field), "");
}

} // namespace
