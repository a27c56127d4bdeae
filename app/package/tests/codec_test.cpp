/*
 * Tests the package codec from three entry points. Data sent through CompressMember and Expand
 * must come back unchanged, token streams sent through EncodeTokenStream pin the meaning of
 * literals and copies, and members assembled byte by byte with TMember reach tables and bit
 * streams that an encoder would not write. A TMember must be filled in the order the reader takes
 * it: token entries and EndTokens, length entries and EndBytes, distance entries and EndBytes,
 * then the bits through Raw. Refused members are matched by error text as well, so that each one
 * fails at the intended check.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kt/package/huffman.h"
#include "kt/package/packer.h"

using namespace kt::package;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A member written by hand: tables entry by entry, then the bit stream.
struct TMember {
    // The member as built so far. The methods append to it and return the same object, so calls
    // chain in stored order.
    Bytes bytes;
    // Five bytes per entry, both fields little-endian: Token(0x4100, 3) appends 00 41 03 00 00.
    // Bits of freq above the 24th are dropped, and Token(0, 0) would be read as the end of the
    // table.
    TMember& Token(std::uint16_t symbol, std::uint32_t freq) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(symbol >> 8),
                                   static_cast<std::uint8_t>(freq), static_cast<std::uint8_t>(freq >> 8),
                                   static_cast<std::uint8_t>(freq >> 16)});
        return *this;
    }
    // The four-byte entry shared by the length and distance tables; which table it lands in
    // depends only on how many end entries precede it.
    TMember& Byte(std::uint8_t symbol, std::uint32_t freq) {
        bytes.insert(bytes.end(), {symbol, static_cast<std::uint8_t>(freq), static_cast<std::uint8_t>(freq >> 8),
                                   static_cast<std::uint8_t>(freq >> 16)});
        return *this;
    }
    // An end mark is an entry whose symbol and count are both 0, hence five zero bytes here and
    // four in the byte tables.
    TMember& EndTokens() { return Raw(Bytes(5, 0)); }
    TMember& EndBytes() { return Raw(Bytes(4, 0)); }
    // Appends bytes unchecked: the bit stream, or a table entry cut short on purpose.
    TMember& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The standard fixes the output of mt19937 for a given seed, so every run tests the same bytes.
// Different seeds keep two blocks from being copies of each other.
Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

Bytes Prose(std::size_t n) {
    static const char* words[] = {"battery ", "charge ", "of the ", "cell ", "notebook ", "runs ", "longer ",
                                  "when ", "kept ", "cool", ", ", ". ", "Lithium-ion ", "cycles\r\n"};
    std::mt19937 rng(7);
    Bytes b;
    while (b.size() < n) {
        // The modulus has to equal the number of entries in words.
        const std::string w = words[rng() % 14];
        b.insert(b.end(), w.begin(), w.end());
    }
    // The loop stops at or past n, so the last word may have to be cut.
    b.resize(n);
    return b;
}

// A 24-bit bottom-up bitmap: file and info headers, then a gradient with a
// stripe pattern, rows a multiple of 4 bytes.
Bytes BmpLike(int w, int h) {
    // Only the low byte of width and height is stored, so both must stay below 256. Rows get no
    // padding, so w must be a multiple of 4: 200 pixels give 600 bytes.
    Bytes b = {'B', 'M'};
    b.resize(54, 0);
    b[10] = 54;
    b[14] = 40;
    b[18] = static_cast<std::uint8_t>(w);
    b[22] = static_cast<std::uint8_t>(h);
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            b.push_back(static_cast<std::uint8_t>(0xFF - y));
            // Switches between 0x66 and 0x86 every 8 pixels.
            b.push_back(static_cast<std::uint8_t>(0x66 + (x / 8) % 2 * 0x20));
            b.push_back(static_cast<std::uint8_t>(x));
        }
    }
    return b;
}

std::optional<Bytes> Expand(const Bytes& member, std::string* error = nullptr) {
    TCompressor c;
    auto out = c.Expand(member);
    // On success this stores an empty string, because TCompressor clears its error at the start of
    // each expansion.
    if (error != nullptr) {
        *error = c.Error();
    }
    return out;
}

// The vector parameter lets a test pass a braced list of token words.
std::optional<Bytes> Encode(const std::vector<std::uint16_t>& tokens) { return EncodeTokenStream(tokens); }

Bytes ExpandTokens(const std::vector<std::uint16_t>& tokens) {
    const auto member = EncodeTokenStream(tokens);
    // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(member.has_value());
    const auto out = Expand(*member);
    EXPECT_TRUE(out.has_value());
    return out.value_or(Bytes{});
}

} // namespace

TEST(Codec, RoundTripsManyInputs) {
    Bytes farRepeat = RandomBytes(100000, 1);
    const Bytes gap = RandomBytes(70000, 2);
    farRepeat.insert(farRepeat.end(), gap.begin(), gap.end());
    farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 100000);
    Bytes allValues;
    // 40 rounds of 256 values make 10,240 bytes. No byte value is more frequent than another, so
    // the 0.2 bound cannot be met by short literal codes alone; copies are needed.
    for (int r = 0; r < 40; ++r) {
        for (int v = 0; v < 256; ++v) {
            allValues.push_back(static_cast<std::uint8_t>(v));
        }
    }
    Bytes period3;
    for (int i = 0; i < 5000; ++i) {
        period3.push_back(static_cast<std::uint8_t>("xyz"[i % 3]));
    }
    struct Case {
        const char* what;
        Bytes data;
        double maxRatio;  // compressed size / size at most
    };
    // The random case may grow by 2 percent, about 5,242 bytes, because its tables have to be
    // stored too: 256 literals and the end token alone take 257 * 5 = 1,285 bytes.
    const std::vector<Case> cases = {
        {"empty", {}, 100},
        {"one byte", {0x00}, 100},
        {"two bytes", Text("ab"), 100},
        {"run of 1 MiB", Bytes(1 << 20, 'a'), 0.001},
        {"random bytes", RandomBytes(256 * 1024, 3), 1.02},
        {"text", Prose(200000), 0.4},
        {"bitmap", BmpLike(200, 100), 0.9},
        {"all byte values", allValues, 0.2},
        {"period of three", period3, 0.02},
        {"far repeat", farRepeat, 0.8},
    };
    for (const Case& c : cases) {
        const auto member = CompressMember(c.data);
        ASSERT_TRUE(member.has_value()) << c.what;
        const auto out = Expand(*member);
        ASSERT_TRUE(out.has_value()) << c.what;
        EXPECT_EQ(*out, c.data) << c.what;
        // Small inputs are exempt because the tables outweigh them: "ab" needs three token entries
        // and three end marks, 15 + 5 + 4 + 4 = 28 bytes, before the first bit.
        if (c.data.size() > 1000) {
            EXPECT_LE(static_cast<double>(member->size()), c.maxRatio * static_cast<double>(c.data.size()))
                << c.what;
        }
    }
}

TEST(Codec, MatchSearchUsesThreeByteDistancesAndLengths) {
    // A run longer than 65,535 needs a three-byte length; a repeat more than
    // 65,533 bytes back a three-byte distance.
    Bytes data = RandomBytes(1000, 4);
    const Bytes far = RandomBytes(70000, 5);
    data.insert(data.end(), far.begin(), far.end());
    data.insert(data.end(), data.begin(), data.begin() + 1000);
    data.insert(data.end(), 100000, 'z');
    // The tokens are inspected before they are encoded, since a round trip alone would also
    // succeed with shorter operands.
    const auto tokens = BuildTokenStream(data);
    bool longDistance = false;
    bool longLength = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const unsigned flag = tokens[i] & 0xFFu;
        if (flag != 0 && (tokens[i] & 0xFFu) != 0xFE && (tokens[i] & 0xFFu) != 0xFF) {
            longDistance |= (flag >> 4) == 3;
            longLength |= (flag & 0xF) == 3;
            // Skips the operand words, and the loop's own step passes the token: 0x0031 has 3 + 1
            // operands, so i moves on by 5 in all.
            i += (flag >> 4) + (flag & 0xF);
        }
    }
    EXPECT_TRUE(longDistance);
    EXPECT_TRUE(longLength);
    EXPECT_EQ(Expand(*EncodeTokenStream(tokens)), data);
}

TEST(Codec, EndTokenOnlyTableIsAnEmptyMember) {
    const Bytes member = TMember{}.Token(kEndToken, 1).EndTokens().EndBytes().EndBytes().bytes;
    // Comparing an optional with a value is false when the optional is empty, so a refused member
    // cannot pass for an empty result.
    EXPECT_EQ(Expand(member), Bytes{});
    // Bits after the end token's (empty) code are ignored.
    EXPECT_EQ(Expand(TMember{member}.Raw({0xFF, 0x12, 0x34}).bytes), Bytes{});
    // What the compressor writes for no data is exactly that.
    EXPECT_EQ(CompressMember({}), member);
}

TEST(Codec, SymbolZeroCountsAndLaterEntriesReplaceEarlierOnes) {
    // Literal of byte 0 is token symbol 0: with a count it is an entry, not
    // the end of the table. 'A' is listed and then removed again, so the tree
    // holds just 0x0000 (code 0) and the end token (code 1).
    const Bytes member = TMember{}
                             .Token(0x0000, 2)
                             .Token(0x4100, 9)
                             .Token(kEndToken, 1)
                             .Token(0x4100, 0)
                             .EndTokens()
                             .EndBytes()
                             .EndBytes()
                             .Raw({0b00100000})
                             .bytes;
    // The bits 0, 0, 1 give two literals of byte 0 and the end token. The extra parentheses keep
    // the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(Expand(member), (Bytes{0, 0}));
}

TEST(Codec, OddLengthBitStreamReadsMissingByteAsZero) {
    // End token heavier, so its code is 0 and 'A' is 1. The last unit's
    // missing low byte supplies the end token's code.
    for (const Bytes& bits : {Bytes{0xFF}, Bytes{0xFF, 0xFF, 0xFF}}) {
        const Bytes member =
            TMember{}.Token(0x4100, 1).Token(kEndToken, 3).EndTokens().EndBytes().EndBytes().Raw(bits).bytes;
        // With one byte, eight 1 bits give eight 'A's. The reader's unit counter is then 1 + 1 - 2
        // = 0, not yet below 0, so one more token is decoded, from the zeros past the end.
        EXPECT_EQ(Expand(member), Bytes(bits.size() * 8, 'A'));
    }
}

TEST(Codec, CopiesMayOverlapTheirOwnOutput) {
    // A literal word holds its byte in the high half and flag 0 in the low half.
    const std::uint16_t a = 0x6100;
    const std::uint16_t b = 0x6200;
    // D is the distance back plus 2.
    EXPECT_EQ(ExpandTokens({a, b, 0x0011, 0x03FE, 0x04FF}), Text("abbbbb"));
    // D = 4 means 2 back, and length 3 exceeds that, so the third byte copied is one this same
    // copy has just written.
    EXPECT_EQ(ExpandTokens({a, b, 0x0011, 0x04FE, 0x03FF}), Text("ababa"));
    EXPECT_EQ(ExpandTokens({a, b, 0x0011, 0x04FE, 0x00FF}), Text("ab")) << "length 0 copies nothing";
    Bytes abab = Text("ab");
    // The 256 bytes that a copy from 2 back adds by repeating "ab".
    for (int i = 0; i < 256; ++i) {
        abab.push_back(i % 2 ? 'b' : 'a');
    }
    // Flag 0x12 asks for one distance word and two length words. The length bytes 01 and 00 make
    // 256; read in the other order they would make 1.
    EXPECT_EQ(ExpandTokens({a, b, 0x0012, 0x04FE, 0x01FF, 0x00FF}), abab)
        << "two-byte length, big-endian";
}

TEST(Codec, RejectsMembersThatBreakTheFormat) {
    const auto tables = [](std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> tokens) {
        TMember m;
        for (const auto& [s, f] : tokens) {
            m.Token(s, f);
        }
        // The lambda's deduced return type drops the reference, so the caller gets a copy and not
        // a reference to the local m.
        return m.EndTokens();
    };
    TMember manyLiterals;
    TMember manyLengths = tables({{kEndToken, 1}});
    // 128 weights of 16,777,215 add up to 2,147,483,520 and still fit in 31 bits; the 129th brings
    // the sum to 2,164,260,735.
    for (int i = 0; i < 129; ++i) {
        manyLiterals.Token(static_cast<std::uint16_t>(i << 8), 0xFFFFFF);
        manyLengths.Byte(static_cast<std::uint8_t>(i), 0xFFFFFF);
    }
    manyLiterals.Token(kEndToken, 1).EndTokens().EndBytes().EndBytes().Raw({0});
    manyLengths.EndBytes().EndBytes().Raw({0});

    struct Case {
        const char* what;
        Bytes member;
        const char* error;
    };
    // Ordered by the stage that refuses them: tables, end token, bit stream, copy stage. The last
    // three can come from the encoder because their flags and operand counts are valid and only
    // the distance is wrong. D = 3 is 1 back with no output yet, D = 2 is 0 back, and D = 5 is 3
    // back with two bytes written.
    const std::vector<Case> cases = {
        {"token entry cut short", TMember{}.Raw({0xEE, 0xEE, 1, 0}).bytes, "token table runs past"},
        {"token table without its end", TMember{}.Token(kEndToken, 1).bytes, "token table runs past"},
        {"length table cut short", tables({{kEndToken, 1}}).Raw({1, 1}).bytes, "length table runs past"},
        {"distance table cut short", tables({{kEndToken, 1}}).EndBytes().Byte(4, 1).bytes,
         "distance table runs past"},
        {"0xFFFF", tables({{0xFFFF, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes, "no member can hold"},
        {"reserved 0xD0", tables({{0x00D0, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes, "no member can hold"},
        {"reserved 0xD1", tables({{0x41D1, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes, "no member can hold"},
        {"no length words", tables({{0x0010, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes,
         "no member can hold"},
        {"no distance words", tables({{0x0001, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes,
         "no member can hold"},
        {"four distance words", tables({{0x0041, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes,
         "no member can hold"},
        {"four length words", tables({{0x0014, 1}, {kEndToken, 1}}).EndBytes().EndBytes().bytes,
         "no member can hold"},
        {"a listed symbol with count 0 still counts",
         tables({{0xFFFF, 0}, {kEndToken, 1}}).EndBytes().EndBytes().bytes, "no member can hold"},
        {"token weights past 31 bits", manyLiterals.bytes, "add up past"},
        {"length weights past 31 bits", manyLengths.bytes, "add up past"},
        {"no end token", tables({{0x4100, 1}, {0x4200, 1}}).EndBytes().EndBytes().Raw({0x55}).bytes,
         "lacks the end token"},
        {"single literal leaf", tables({{0x4100, 1}}).EndBytes().EndBytes().bytes, "lacks the end token"},
        // Match token 0x0011 (code 0) needs a distance byte; that tree is empty.
        {"empty distance tree", tables({{0x0011, 2}, {kEndToken, 1}}).EndBytes().EndBytes().Raw({0x00}).bytes,
         "has no symbols"},
        // 'A' has code 0, the end token 1: the zeros never reach it.
        {"bit stream ends before the end token",
         tables({{0x4100, 3}, {kEndToken, 1}}).EndBytes().EndBytes().Raw({0, 0}).bytes, "ends before the end token"},
        {"copy from before the start", *Encode({0x0011, 0x03FE, 0x01FF}), "before the first output byte"},
        {"distance back of 0", *Encode({0x6100, 0x0011, 0x02FE, 0x01FF}), "before the first output byte"},
        {"distance back past the output", *Encode({0x6100, 0x6100, 0x0011, 0x05FE, 0x01FF}),
         "before the first output byte"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Expand(c.member, &error).has_value()) << c.what;
        // Checks the reason too; a member refused by some earlier check would otherwise pass
        // unnoticed.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Codec, WeightsMayAddUpToExactly31Bits) {
    // 128 literals at the 24-bit maximum plus the end token at 127 make
    // 2,147,483,647: allowed. The end token's code is then found in the tree.
    std::vector<std::int32_t> counts(65536, 0);
    TMember m;
    for (int i = 0; i < 128; ++i) {
        m.Token(static_cast<std::uint16_t>(i << 8), 0xFFFFFF);
        // Mirrors the stored table, so that the tree built below has the same shape as the
        // reader's.
        counts[static_cast<std::size_t>(i) << 8] = 0xFFFFFF;
    }
    m.Token(kEndToken, 127).EndTokens().EndBytes().EndBytes();
    counts[kEndToken] = 127;
    TCodingTree tree;
    tree.Build(counts);
    const auto code = tree.Codes(65536)[kEndToken];
    // Length 0 would mean that the end token has no leaf or is the only one, and there would be no
    // bits to write.
    ASSERT_GT(code.Length, 0);
    Bytes bits((static_cast<std::size_t>(code.Length) + 7) / 8, 0);
    // The code's first step is its most significant bit and the reader takes the top bit of each
    // byte first, so step k goes to byte k / 8 under mask 0x80 >> (k % 8); step 9 sets 0x40 in
    // byte 1.
    for (int k = 0; k < code.Length; ++k) {
        if ((code.Bits >> (code.Length - 1 - k)) & 1) {
            bits[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
        }
    }
    EXPECT_EQ(Expand(m.Raw(bits).bytes), Bytes{});
}

TEST(Codec, OutputLimits) {
    // One literal and two copies of 16,777,215 bytes fill the expanded member
    // to exactly 33,554,431 bytes; a third copy passes the limit.
    const std::vector<std::uint16_t> copy = {0x0013, 0x03FE, 0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<std::uint16_t> tokens = {0x6100};
    for (int i = 0; i < 2; ++i) {
        tokens.insert(tokens.end(), copy.begin(), copy.end());
    }
    const auto full = Expand(*EncodeTokenStream(tokens));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), kMaxStreamBytes);
    tokens.insert(tokens.end(), copy.begin(), copy.end());
    std::string error;
    EXPECT_FALSE(Expand(*EncodeTokenStream(tokens), &error).has_value());
    EXPECT_NE(error.find("output passes"), std::string::npos) << error;

    // 16,777,216 one-bit literals overflow the token stream (16,777,215 words).
    const Bytes member =
        TMember{}.Token(0x4100, 3).Token(kEndToken, 1).EndTokens().EndBytes().EndBytes().Raw(Bytes(1 << 21, 0)).bytes;
    // The zeros are 2,097,152 * 8 = 16,777,216 codes of 'A'. The last of them finds the token
    // buffer full, before the bit stream runs out.
    EXPECT_FALSE(Expand(member, &error).has_value());
    EXPECT_NE(error.find("token stream passes"), std::string::npos) << error;
}

TEST(Codec, MembersBeyondTheLimitsAreNotCompressed) {
    // A run of one value needs few tokens, so the output limit is tested here without the token
    // stream limit getting in the way.
    const Bytes atLimit(kMaxStreamBytes, 0);
    const auto member = CompressMember(atLimit);
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(Expand(*member), atLimit);

    EXPECT_FALSE(CompressMember(Bytes(kMaxStreamBytes + 1, 0)).has_value());
    // Random bytes take two token bytes each: 17 MiB of them overflow the
    // token stream.
    EXPECT_FALSE(EncodeTokenStream(std::vector<std::uint16_t>(kMaxTokenWords + 1, 0x4100)).has_value());
}

TEST(Codec, CopyStageRejectsTokensWithoutMeaning) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> words;
    };
    // Calls the copy stage directly, because ReadTables refuses such flags before they could get
    // this far. The 0x0041 case supplies all five operands, so only its nibble is at fault; 0x0011
    // needs two operand words and has one.
    const std::vector<Case> cases = {
        {"reserved 0xD0", {0x6100, 0x00D0, 0x01FF}},
        {"reserved 0xD1", {0x6100, 0x00D1, 0x03FE, 0x01FF}},
        {"nibble above 3", {0x6100, 0x0041, 0x03FE, 0x03FE, 0x03FE, 0x03FE, 0x01FF}},
        {"operands missing", {0x6100, 0x0011, 0x03FE}},
    };
    for (const Case& c : cases) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(CopyStage(c.words.data(), c.words.size(), out, error)) << c.what;
    }
}

TEST(Codec, TwoExpansionsRunAtOnce) {
    const Bytes text = Prose(300000);
    // The inputs differ, so state shared between the two expansions would show up as wrong bytes
    // or a refused member.
    const Bytes random = RandomBytes(300000, 9);
    const Bytes m1 = *CompressMember(text);
    const Bytes m2 = *CompressMember(random);
    // Each counter is written by one thread only and read after the joins, so neither has to be
    // atomic.
    int ok1 = 0;
    int ok2 = 0;
    std::thread t1([&] {
        for (int i = 0; i < 20; ++i) {
            // Adds 1 for a correct result; a refused member compares unequal and adds 0.
            ok1 += TCompressor{}.Expand(m1) == text;
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < 20; ++i) {
            ok2 += TCompressor{}.Expand(m2) == random;
        }
    });
    t1.join();
    t2.join();
    EXPECT_EQ(ok1, 20);
    EXPECT_EQ(ok2, 20);
}
