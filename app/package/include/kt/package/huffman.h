// The expander of the package's compressed members.
//
// A compressed member holds three frequency tables (tokens, length bytes,
// distance bytes), each ending with an all-zero entry, and then a bit stream.
// The entropy stage decodes the bit stream with the three trees into a
// stream of 16-bit tokens; the copy stage turns the tokens into bytes, as
// literals or as copies of earlier output.
//
// All state of one expansion lives in its THuffmanMethod and TCompressor
// objects, so expansions on different threads run side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kt/package/simple_tree.h"

namespace kt::package {

// Each stage's output (token stream, expanded member) holds at most this many
// bytes.
inline constexpr std::size_t kMaxStreamBytes = 0x1FFFFFF;
// The token stream in 16-bit words.
inline constexpr std::size_t kMaxTokenWords = kMaxStreamBytes / 2;
// Largest frequency a table entry can store (24 bits).
inline constexpr std::uint32_t kMaxFrequency = 0xFFFFFF;
// Largest distance or length (three bytes).
inline constexpr std::uint32_t kMaxOperand = 0xFFFFFF;
// Ends the bit stream; never written to the token stream.
inline constexpr std::uint16_t kEndToken = 0xEEEE;
inline constexpr std::size_t kTokenAlphabet = 65536;
inline constexpr std::size_t kByteAlphabet = 256;

// Whether a valid member can list this token symbol: a literal (flag byte 0),
// the end token, or a match whose flag byte has 1 to 3 distance words in its
// high nibble and 1 to 3 length words in its low nibble. The reserved flag
// bytes 0xD0 and 0xD1 and 0xFFFF (the inner-node mark) fail. At most 2,561
// symbols pass.
constexpr bool IsValidTokenSymbol(std::uint16_t symbol) {
    if (symbol == kEndToken) {
        return true;
    }
    const unsigned flag = symbol & 0xFFu;
    if (flag == 0) {
        return true;
    }
    const unsigned nd = flag >> 4;
    const unsigned nl = flag & 0xFu;
    return nd >= 1 && nd <= 3 && nl >= 1 && nl <= 3;
}

// The token stream between the two stages.
struct TTokenStream {
    std::unique_ptr<std::uint16_t[]> Words;
    std::size_t Count = 0;  // words written
};

// The entropy stage: frequency tables, trees and the bit reader of one
// expansion.
class THuffmanMethod {
public:
    THuffmanMethod();

    // Decodes the token stream of a member. False when Source is empty or the
    // member breaks the format (Error() says how).
    bool DecodeTokens(std::span<const std::uint8_t> source, TTokenStream& tokens);

    // Reads the three tables from the start of Source and builds the trees.
    // False when a table runs past the end, lists a token symbol that no
    // valid member holds, or its weights add up past 2,147,483,647; no tree
    // is built then.
    bool ReadTables(std::span<const std::uint8_t> source);

    // Builds the three trees from the frequency tables.
    void BuildTrees();

    const TCodingTree& TokenTree() const { return trees_[0]; }
    const TCodingTree& LengthTree() const { return trees_[1]; }
    const TCodingTree& DistanceTree() const { return trees_[2]; }
    const std::vector<std::int32_t>& TokenCounts() const { return counts_[0]; }
    // Offset of the bit stream in the member, after ReadTables.
    std::size_t BitStreamOffset() const { return bitsOffset_; }

    const std::string& Error() const { return error_; }

private:
    // A lookup of the first kTableBits bits of a code; longer codes continue
    // bit by bit from the node the entry names.
    struct TLookup {
        int Node = kNoNode;        // inner node to continue from, or kNoNode
        std::uint16_t Symbol = 0;  // the leaf's symbol when Node is kNoNode
        std::uint8_t Length = 0;   // bits consumed by this entry
    };
    struct TDecoder {
        int Bits = 0;  // 0: empty tree or lone leaf
        std::vector<TLookup> Table;
    };

    void BuildDecoder(int which);
    // One symbol from bit position pos on, or -1 when the tree is empty.
    static int DecodeWith(const TDecoder& dec, const TCodingTree& tree, const std::uint8_t* data,
                          std::size_t size, std::uint64_t& pos);
    bool Fail(const char* why);

    std::vector<std::int32_t> counts_[3];
    TCodingTree trees_[3];
    TDecoder decoders_[3];
    std::size_t bitsOffset_ = 0;

    // Bit reader: units load lazily, so the units loaded are the bits taken
    // rounded up to 16, and the reader needs no more state than the bit
    // position.
    const std::uint8_t* bits_ = nullptr;
    std::size_t bitBytes_ = 0;
    std::uint64_t bitPos_ = 0;

    std::string error_;
};

// One expansion of a compressed member.
class TCompressor {
public:
    // The expanded bytes of a compressed member, or nothing when Source is
    // empty or the member is corrupt (Error() says how). Source is not
    // changed.
    std::optional<std::vector<std::uint8_t>> Expand(std::span<const std::uint8_t> source);

    const std::string& Error() const { return error_; }

private:
    std::string error_;
};

// The copy stage on its own: turns a token stream into bytes. False when a
// token has no meaning (reserved flag byte, a word count of 0 or above 3),
// its operands run past the stream, a copy starts before the first output
// byte or the output would pass kMaxStreamBytes.
bool CopyStage(const std::uint16_t* words, std::size_t count, std::vector<std::uint8_t>& out,
               std::string& error);

} // namespace kt::package
