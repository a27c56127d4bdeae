#include "reading_text.h"

#include <gtest/gtest.h>

namespace kt::assets {
namespace {

TEST(ToShippedText, ConvertsToWindows1251WithCrLf) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb", "a\r\nb"}, // a Windows checkout gives the same bytes
        {"tab\there\n", "tab\there\r\n"},
        {"25 \u00B0C \u2014 \u041F\u0440\u0438\u0432\u0435\u0442 \u20AC\n",
         "25 \xB0"
         "C \x97 \xCF\xF0\xE8\xE2\xE5\xF2 \x88\r\n"},
    };
    for (const auto& c : cases) {
        const ShippedText t = ToShippedText(c.in);
        EXPECT_EQ(t.error, "") << c.in;
        EXPECT_EQ(t.bytes, c.out) << c.in;
    }
}

TEST(ToShippedText, RefusesWhatWouldTurnIntoQuestionMarks) {
    const struct {
        std::string in;
        std::string line;
    } cases[] = {
        {"fine\n\u2713 check\n", "line 2:"}, // not in the code page
        {"\xFF\n", "line 1:"},               // malformed UTF-8
        {"a\n\nb\x01\n", "line 3:"},         // control character
        {"a\rb\n", "line 1:"},               // a lone CR is no line end
        {"\u0098\n", "line 1:"},             // the code page's unassigned byte
    };
    for (const auto& c : cases) {
        const ShippedText t = ToShippedText(c.in);
        EXPECT_EQ(t.bytes, "");
        EXPECT_EQ(t.error.rfind(c.line, 0), 0u) << t.error;
    }
}

} // namespace
} // namespace kt::assets
