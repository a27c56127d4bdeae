#include "kt/package/huffman.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kt::package {

namespace {

// Codes up to this many bits resolve with one table lookup.
constexpr int kTableBits = 11;

constexpr std::int64_t kMaxWeightSum = std::numeric_limits<std::int32_t>::max();

std::uint32_t Get24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}

// The 64 bits of the stream from bit position pos on; bytes past the end of
// the member read as 0.
inline std::uint64_t PeekBits(const std::uint8_t* data, std::size_t size, std::uint64_t pos) {
    const std::uint64_t byte = pos >> 3;
    std::uint64_t v = 0;
    if (byte + 8 <= size) {
        std::memcpy(&v, data + byte, 8);
        v = __builtin_bswap64(v);
    } else {
        for (std::uint64_t k = 0; k < 8; ++k) {
            v = (v << 8) | (byte + k < size ? data[byte + k] : 0u);
        }
    }
    return v << (pos & 7);
}

std::int64_t Sum(const std::vector<std::int32_t>& counts) {
    std::int64_t sum = 0;
    for (const std::int32_t c : counts) {
        sum += c;
    }
    return sum;
}

} // namespace

THuffmanMethod::THuffmanMethod() {
    counts_[0].assign(kTokenAlphabet, 0);
    counts_[1].assign(kByteAlphabet, 0);
    counts_[2].assign(kByteAlphabet, 0);
}

bool THuffmanMethod::Fail(const char* why) {
    error_ = why;
    return false;
}

bool THuffmanMethod::ReadTables(std::span<const std::uint8_t> source) {
    for (auto& c : counts_) {
        std::fill(c.begin(), c.end(), 0);
    }
    std::size_t pos = 0;
    const std::size_t size = source.size();
    for (;;) {
        if (size - pos < 5) {
            return Fail("token table runs past the end of the member");
        }
        const std::uint8_t* e = source.data() + pos;
        pos += 5;
        const auto symbol = static_cast<std::uint16_t>(e[0] | (e[1] << 8));
        const std::uint32_t freq = Get24(e + 2);
        if (symbol == 0 && freq == 0) {
            break;
        }
        if (!IsValidTokenSymbol(symbol)) {
            return Fail("token table lists a symbol that no member can hold");
        }
        counts_[0][symbol] = static_cast<std::int32_t>(freq);
    }
    for (int t = 1; t <= 2; ++t) {
        for (;;) {
            if (size - pos < 4) {
                return Fail(t == 1 ? "length table runs past the end of the member"
                                   : "distance table runs past the end of the member");
            }
            const std::uint8_t* e = source.data() + pos;
            pos += 4;
            const std::uint32_t freq = Get24(e + 1);
            if (e[0] == 0 && freq == 0) {
                break;
            }
            counts_[t][e[0]] = static_cast<std::int32_t>(freq);
        }
    }
    for (const auto& c : counts_) {
        if (Sum(c) > kMaxWeightSum) {
            return Fail("table weights add up past 2,147,483,647");
        }
    }
    bitsOffset_ = pos;
    BuildTrees();
    return true;
}

void THuffmanMethod::BuildTrees() {
    for (int t = 0; t < 3; ++t) {
        trees_[t].Build(counts_[t]);
        BuildDecoder(t);
    }
}

void THuffmanMethod::BuildDecoder(int which) {
    const TCodingTree& tree = trees_[which];
    TDecoder& dec = decoders_[which];
    dec.Table.clear();
    dec.Bits = 0;
    if (tree.Root() == kNoNode || tree.Node(tree.Root()).Left == kNoNode) {
        return;
    }
    dec.Bits = std::min(tree.Depth(), kTableBits);
    dec.Table.assign(std::size_t{1} << dec.Bits, TLookup{});
    struct Item {
        int node;
        std::uint32_t code;
        int length;
    };
    std::vector<Item> stack{{tree.Root(), 0, 0}};
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        const TTreeNode& nd = tree.Node(it.node);
        const bool leaf = nd.Left == kNoNode;
        if (leaf || it.length == dec.Bits) {
            const int spare = dec.Bits - it.length;
            const std::size_t first = static_cast<std::size_t>(it.code) << spare;
            const std::size_t count = std::size_t{1} << spare;
            TLookup entry;
            entry.Length = static_cast<std::uint8_t>(it.length);
            if (leaf) {
                entry.Symbol = nd.Symbol;
            } else {
                entry.Node = it.node;
            }
            std::fill_n(dec.Table.begin() + static_cast<std::ptrdiff_t>(first), count, entry);
            continue;
        }
        stack.push_back({nd.Left, it.code << 1, it.length + 1});
        stack.push_back({nd.Right, (it.code << 1) | 1u, it.length + 1});
    }
}

inline int THuffmanMethod::DecodeWith(const TDecoder& dec, const TCodingTree& tree, const std::uint8_t* data,
                                      std::size_t size, std::uint64_t& pos) {
    if (dec.Bits != 0) [[likely]] {
        const TLookup& e = dec.Table[static_cast<std::size_t>(PeekBits(data, size, pos) >> (64 - dec.Bits))];
        pos += e.Length;
        if (e.Node == kNoNode) [[likely]] {
            return e.Symbol;
        }
        int node = e.Node;
        while (tree.Node(node).Left != kNoNode) {
            const bool one = (PeekBits(data, size, pos) >> 63) != 0;
            ++pos;
            node = one ? tree.Node(node).Right : tree.Node(node).Left;
        }
        return tree.Node(node).Symbol;
    }
    if (tree.Root() == kNoNode) {
        return -1;
    }
    // A lone leaf has the empty code.
    return tree.Node(tree.Root()).Symbol;
}

bool THuffmanMethod::DecodeTokens(std::span<const std::uint8_t> source, TTokenStream& tokens) {
    error_.clear();
    tokens.Count = 0;
    if (source.empty()) {
        return Fail("empty member");
    }
    if (!ReadTables(source)) {
        return false;
    }
    // Without the end token decoding can never end where a valid member
    // ends; checking it here also spares a run to the output limit when the
    // token tree is a lone leaf, which decodes without taking a bit.
    if (counts_[0][kEndToken] <= 0) {
        return Fail("token table lacks the end token");
    }
    bits_ = source.data() + bitsOffset_;
    bitBytes_ = source.size() - bitsOffset_;
    bitPos_ = 0;

    // The buffer is reserved once, before decoding, and never grows: at the
    // limit, or less when the member is too short to reach it. Every token
    // takes at least one bit (the token tree is not a lone leaf here), and
    // decoding stops once the unit counter runs below 0, that is within
    // 8 * (bytes + 1) + 16 bits; a token brings at most six operand words.
    const std::uint64_t maxTokens = 8 * (static_cast<std::uint64_t>(bitBytes_) + 1) + 16 + 1;
    const std::size_t capacity =
        static_cast<std::size_t>(std::min<std::uint64_t>(kMaxTokenWords, maxTokens * 7));
    tokens.Words.reset(new std::uint16_t[capacity]);
    std::uint16_t* const out = tokens.Words.get();
    std::size_t n = 0;
    if (decoders_[0].Bits == 0) {
        // The token tree is the end token alone: an empty member, read
        // without taking a bit.
        return true;
    }
    const std::uint8_t* const data = bits_;
    const std::size_t size = bitBytes_;
    const auto limit = static_cast<std::int64_t>(size) + 1;
    std::uint64_t pos = 0;
    const TDecoder& tokenDec = decoders_[0];
    const TDecoder& lengthDec = decoders_[1];
    const TDecoder& distanceDec = decoders_[2];
    bool ok = true;
    for (;;) {
        // The unit counter: bytes plus 1, less 2 per 16-bit unit loaded.
        if (limit - 2 * static_cast<std::int64_t>((pos + 15) / 16) < 0) {
            ok = Fail("bit stream ends before the end token");
            break;
        }
        const int t = DecodeWith(tokenDec, trees_[0], data, size, pos);
        if (t == kEndToken) {
            break;
        }
        if (n == capacity) {
            ok = Fail("token stream passes 33,554,431 bytes");
            break;
        }
        out[n++] = static_cast<std::uint16_t>(t);
        const unsigned flag = static_cast<unsigned>(t) & 0xFFu;
        if (flag == 0) {
            continue;
        }
        // Only valid match flags reach here (ReadTables refuses the rest).
        const unsigned nd = flag >> 4;
        const unsigned nl = flag & 0xFu;
        if (capacity - n < nd + nl) {
            ok = Fail("token stream passes 33,554,431 bytes");
            break;
        }
        for (unsigned k = 0; k < nd && ok; ++k) {
            const int s = DecodeWith(distanceDec, trees_[2], data, size, pos);
            ok = s >= 0 || Fail("the bit stream needs a tree that has no symbols");
            out[n++] = static_cast<std::uint16_t>((s << 8) | 0xFE);
        }
        for (unsigned k = 0; k < nl && ok; ++k) {
            const int s = DecodeWith(lengthDec, trees_[1], data, size, pos);
            ok = s >= 0 || Fail("the bit stream needs a tree that has no symbols");
            out[n++] = static_cast<std::uint16_t>((s << 8) | 0xFF);
        }
        if (!ok) {
            break;
        }
    }
    bitPos_ = pos;
    tokens.Count = n;
    return ok;
}

bool CopyStage(const std::uint16_t* words, std::size_t count, std::vector<std::uint8_t>& result,
               std::string& error) {
    // First pass: check every token and find the exact output size, so that
    // the output is reserved once, at its final size, and the second pass
    // writes without a check.
    std::size_t len = 0;
    for (std::size_t i = 0; i < count;) {
        const unsigned flag = words[i++] & 0xFFu;
        if (flag == 0) {
            if (len == kMaxStreamBytes) {
                error = "output passes 33,554,431 bytes";
                return false;
            }
            ++len;
            continue;
        }
        const unsigned nd = flag >> 4;
        const unsigned nl = flag & 0xFu;
        if (nd < 1 || nd > 3 || nl < 1 || nl > 3) {
            error = "token has no meaning";
            return false;
        }
        if (count - i < nd + nl) {
            error = "match operands run past the token stream";
            return false;
        }
        std::size_t d = 0;
        for (unsigned k = 0; k < nd; ++k) {
            d = (d << 8) | (words[i++] >> 8);
        }
        std::size_t l = 0;
        for (unsigned k = 0; k < nl; ++k) {
            l = (l << 8) | (words[i++] >> 8);
        }
        // D is the distance back plus 2.
        if (d < 3 || d - 2 > len) {
            error = "copy starts before the first output byte";
            return false;
        }
        if (l > kMaxStreamBytes - len) {
            error = "output passes 33,554,431 bytes";
            return false;
        }
        len += l;
    }

    result.resize(len);
    std::uint8_t* out = result.data();
    std::size_t at = 0;
    for (std::size_t i = 0; i < count;) {
        const std::uint16_t w = words[i++];
        const unsigned flag = w & 0xFFu;
        if (flag == 0) {
            out[at++] = static_cast<std::uint8_t>(w >> 8);
            continue;
        }
        std::size_t d = 0;
        for (unsigned k = 0; k < (flag >> 4); ++k) {
            d = (d << 8) | (words[i++] >> 8);
        }
        std::size_t l = 0;
        for (unsigned k = 0; k < (flag & 0xFu); ++k) {
            l = (l << 8) | (words[i++] >> 8);
        }
        const std::size_t back = d - 2;
        std::uint8_t* dst = out + at;
        const std::uint8_t* src = dst - back;
        if (back >= l) {
            std::memcpy(dst, src, l);
        } else {
            // The source overlaps the bytes being written: a short pattern
            // repeats.
            for (std::size_t k = 0; k < l; ++k) {
                dst[k] = src[k];
            }
        }
        at += l;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> TCompressor::Expand(std::span<const std::uint8_t> source) {
    error_.clear();
    if (source.empty()) {
        error_ = "empty member";
        return std::nullopt;
    }
    TTokenStream tokens;
    {
        THuffmanMethod method;
        if (!method.DecodeTokens(source, tokens)) {
            error_ = method.Error();
            return std::nullopt;
        }
    }
    std::vector<std::uint8_t> out;
    if (!CopyStage(tokens.Words.get(), tokens.Count, out, error_)) {
        return std::nullopt;
    }
    return out;
}

} // namespace kt::package
