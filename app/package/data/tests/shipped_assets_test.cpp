// Checks the members that the build made for the data package, as the
// program will read them.
#include "kt/cp1251.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file that cannot be opened is recorded as a failure but still returns an empty string, so
// callers check the size before they index into it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first, by starting at the highest: 36 00 00 00 (hex) gives 54. The
// caller has to make sure that at + 3 is inside the string.
std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    }
    return v;
}

std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// v & (v - 1) clears the lowest set bit, so 256 gives 0 and 384 gives 256; zero has no set bit and
// is ruled out separately.
bool PowerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// The ASSERT checks end the whole test, so after one of them fails the pictures further down the
// table are not looked at.
TEST(ShippedPictures, AreUncompressed24BitBitmapsOfTheRightShape) {
    const struct {
        const char* name;
        std::int32_t width, height;
        bool texture; // read by the texture loader: no row padding, sides powers of two
    } cases[] = {
        {"Splash.bmp", 340, 290, false},
        {"Top.bmp", 401, 49, false},
        {"Top@2x.bmp", 802, 98, false},
        {"BatTex.bmp", 512, 256, true},
        {"MetalTex.bmp", 256, 256, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string b = ReadFile(std::string(KT_ASSETS_DIR) + "/" + c.name);
        // Fatal, because the header fields below are read by offset without a bounds check.
        ASSERT_GE(b.size(), 54u);
        // Rows are padded to a multiple of four bytes: a width of 401 has 1203 bytes of colour and
        // a stride of 1204, while 340 has 1020 and needs no padding.
        const std::uint32_t stride = (static_cast<std::uint32_t>(c.width) * 3 + 3) & ~3u;
        const std::uint32_t pixels = stride * static_cast<std::uint32_t>(c.height);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(U32(b, 2), b.size());
        // The pixels start right after the 14-byte file header and the 40-byte info header, with
        // no colour table between.
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(U32(b, 18)), c.width);
        EXPECT_EQ(static_cast<std::int32_t>(U32(b, 22)), c.height); // positive: bottom-up
        EXPECT_EQ(U16(b, 26), 1);
        EXPECT_EQ(U16(b, 28), 24);
        EXPECT_EQ(U32(b, 30), 0u);
        EXPECT_EQ(U32(b, 34), pixels);
        EXPECT_EQ(U32(b, 46), 0u);
        // An exact match, and fatal: it keeps the padding loop below inside the string.
        ASSERT_EQ(b.size(), 54u + pixels);
        for (std::uint32_t row = 0; row < static_cast<std::uint32_t>(c.height); ++row) {
            for (std::uint32_t i = static_cast<std::uint32_t>(c.width) * 3; i < stride; ++i) {
                ASSERT_EQ(b[54 + row * stride + i], 0) << "padding of row " << row;
            }
        }
        if (c.texture) {
            EXPECT_TRUE(PowerOfTwo(static_cast<std::uint32_t>(c.width)));
            EXPECT_TRUE(PowerOfTwo(static_cast<std::uint32_t>(c.height)));
            EXPECT_EQ(static_cast<std::uint32_t>(c.width) * 3 % 4, 0u);
        }
    }
}

TEST(ShippedText, IsALongWindows1251TextWithCrLfLineEnds) {
    const std::string text = ReadFile(std::string(KT_ASSETS_DIR) + "/Text.txt");
    ASSERT_FALSE(text.empty());

    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            // Together with the CR check below, this lets a line end pass only as the pair CR LF.
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        } else if (b == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        } else {
            // Control characters other than tab are refused, and so is 0x98, which Windows-1251
            // assigns to no character.
            ASSERT_FALSE((b < 0x20 && b != '\t') || b == 0x7F || b == 0x98)
                << "byte " << int(b) << " at " << i;
        }
        const bool space = b == ' ' || b == '\t' || b == '\r' || b == '\n';
        // Adds one where a non-space follows a space or the start, so a run of spaces does not
        // count twice.
        words += !space && !in_word;
        in_word = !space;
    }
    EXPECT_GE(words, 4000u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Read back as Unicode, it is the repository's source text, so nothing
    // was lost in the conversion.
    std::string back = kt::cp1251::ToUtf8(text);
    // Drops a CR only before an LF; a lone CR stays and would show up in the comparison.
    std::string lf;
    for (std::size_t i = 0; i < back.size(); ++i) {
        if (!(back[i] == '\r' && i + 1 < back.size() && back[i + 1] == '\n')) {
            lf += back[i];
        }
    }
    std::string source = ReadFile(KT_TEXT_SOURCE);
    // The source gets the same folding, so the comparison holds whether that file is stored with
    // LF or CR LF.
    std::string source_lf;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')) {
            source_lf += source[i];
        }
    }
    EXPECT_EQ(lf, source_lf);
}

} // namespace
