/*
 * Compresses member data and assembles whole package files in memory. BuildTokenStream turns bytes
 * into 16-bit words, literals or matches found by TMatchFinder, and EncodeTokenStream writes these
 * as three frequency tables followed by Huffman-coded bits; CompressMember joins the two.
 * BuildPackage puts the signature and header in front of the entries and stores a member raw when
 * compression yields nothing. The codes must come from the same scaled frequencies that are
 * stored, because the reader rebuilds its trees from them.
 */
#include "kt/package/packer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "kt/package/files_package.h"
#include "kt/package/huffman.h"
#include "kt/package/simple_tree.h"

namespace kt::package {

namespace {

// Tree weights are 32-bit signed and the root holds the sum of all counts, so the sum must stay
// within this.
constexpr std::int64_t kMaxWeightSum = std::numeric_limits<std::int32_t>::max();

// Match search parameters: the distance back is stored plus 2 in at most
// three bytes.
constexpr std::size_t kMaxBack = kMaxOperand - 2;
constexpr std::size_t kMaxLength = kMaxOperand;
// Limits the candidates tried per position, which bounds the time spent on repetitive data at the
// price of missing some older matches.
constexpr std::size_t kChainDepth = 96;
// A match this long ends the search; it is then extended as far as it goes.
constexpr std::size_t kNiceLength = 1024;

int OperandBytes(std::size_t v) {
    return v <= 0xFF ? 1 : (v <= 0xFFFF ? 2 : 3);
}

// The shortest match worth a token: a far match costs more operand words.
std::size_t MinLength(std::size_t back) {
    // A match costs one token word plus its operand words, so with a one-byte length these
    // minimums equal the words spent. A distance of 253 is stored as 255 in one byte and needs 3
    // bytes of match; 254 is stored as 256 in two and needs 4.
    const int nd = OperandBytes(back + 2);
    return nd == 1 ? 3 : (nd == 2 ? 4 : 5);
}

std::uint32_t Hash3(const std::uint8_t* p, int bits) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16);
    // The top bits of the product are kept because they depend on all three input bytes. Different
    // bytes can still share a hash, so Find compares the data itself.
    return (v * 2654435761u) >> (32 - bits);
}

// Hash table size grows with the input, so that chains stay short.
int HashBits(std::size_t n) {
    // Gives 1,024 to 1,048,576 slots; 5,000 bytes of input get 13 bits, or 8,192 slots.
    int bits = 10;
    while (bits < 20 && (std::size_t{1} << bits) < n) {
        ++bits;
    }
    return bits;
}

// Hash chains over the input: head_ holds the newest position for each hash, prev_ links each
// position to the one before it with the same hash, and -1 ends a chain. Position i must be
// searched before it is inserted, or it would find itself at distance 0. The data is only viewed,
// so it must outlive the finder.
class TMatchFinder {
public:
    explicit TMatchFinder(std::span<const std::uint8_t> data)
        : data_(data), bits_(HashBits(data.size())), head_(std::size_t{1} << bits_, -1), prev_(data.size(), -1) {}

    // Inserts position i into its hash chain (positions are inserted in order).
    void Insert(std::size_t i) {
        // The last two positions lack the three bytes a hash needs, so they join no chain.
        if (i + 3 > data_.size()) {
            return;
        }
        const std::uint32_t h = Hash3(data_.data() + i, bits_);
        prev_[i] = head_[h];
        head_[h] = static_cast<std::int32_t>(i);
    }

    // The longest earlier match at i (not yet inserted): its length and
    // distance back. Length 0 when none is worth a token.
    std::pair<std::size_t, std::size_t> Find(std::size_t i) const {
        const std::size_t n = data_.size();
        if (i + 3 > n) {
            return {0, 0};
        }
        const std::size_t limit = std::min(n - i, kMaxLength);
        const std::uint8_t* cur = data_.data() + i;
        std::size_t bestLen = 0;
        std::size_t bestBack = 0;
        std::int32_t cand = head_[Hash3(cur, bits_)];
        for (std::size_t depth = 0; cand >= 0 && depth < kChainDepth; ++depth) {
            const std::size_t c = static_cast<std::size_t>(cand);
            const std::size_t back = i - c;
            // Chains run from newest to oldest, so every later candidate would be farther away
            // still.
            if (back > kMaxBack) {
                break;
            }
            const std::uint8_t* p = data_.data() + c;
            const std::size_t cap = std::min(limit, kNiceLength);
            // To beat the best match so far, a candidate must also agree at index bestLen, so that
            // byte is tested first. After a match of 7, byte 7 rejects most losers without a full
            // comparison.
            if (p[bestLen < cap ? bestLen : 0] == cur[bestLen < cap ? bestLen : 0]) {
                std::size_t len = 0;
                // The compared range may run past i into bytes the match itself covers: in
                // "aaaaa", position 1 matches position 0 for 4 bytes. The copy stage repeats such
                // a pattern byte by byte.
                while (len < cap && p[len] == cur[len]) {
                    ++len;
                }
                // Only a strictly longer match replaces the best, so among equal lengths the
                // nearest stays.
                if (len > bestLen && len >= MinLength(back)) {
                    bestLen = len;
                    bestBack = back;
                    if (len >= cap) {
                        break;
                    }
                }
            }
            cand = prev_[c];
        }
        if (bestLen >= kNiceLength) {
            const std::uint8_t* p = cur - bestBack;
            while (bestLen < limit && p[bestLen] == cur[bestLen]) {
                ++bestLen;
            }
        }
        return {bestLen, bestBack};
    }

private:
    std::span<const std::uint8_t> data_;
    // Must be declared before head_: members are initialized in declaration order and the size of
    // head_ depends on it.
    int bits_;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> prev_;
};

// Writes the most significant byte first, one per word, in the high half with the marker in the
// low half: 0x0123 in two bytes with marker 0xFE gives 0x01FE, 0x23FE.
void PutOperand(std::vector<std::uint16_t>& out, std::size_t v, int bytes, unsigned low) {
    for (int k = bytes - 1; k >= 0; --k) {
        out.push_back(static_cast<std::uint16_t>((((v >> (8 * k)) & 0xFFu) << 8) | low));
    }
}

// A length of 4 at distance 1 becomes 0x0011, 0x03FE, 0x04FF: one distance byte and one length
// byte, then the distance plus 2, then the length.
void PutMatch(std::vector<std::uint16_t>& out, std::size_t len, std::size_t back) {
    const std::size_t d = back + 2;
    const int nd = OperandBytes(d);
    const int nl = OperandBytes(len);
    // The high byte of a match token means nothing to the copy stage; 0
    // keeps the token alphabet small.
    out.push_back(static_cast<std::uint16_t>((nd << 4) | nl));
    PutOperand(out, d, nd, 0xFE);
    PutOperand(out, len, nl, 0xFF);
}

// This and the two writers below store the low byte first, as the reading side expects.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put24(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
}

void PutDouble(std::vector<std::uint8_t>& out, double d) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof d);
    std::memcpy(&bits, &d, sizeof d);
    for (int k = 0; k < 8; ++k) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    }
}

// Packs codes with the first bit in the highest bit of each byte, the order in which the reader
// takes them. Codes 101 and 00110 make the byte 0xA6. Fewer than 8 bits stay pending between
// calls, so a code of up to 57 bits fits the accumulator.
class TBitWriter {
public:
    explicit TBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(const TCodingTree::TCode& code) {
        acc_ = (acc_ << code.Length) | code.Bits;
        bits_ += code.Length;
        while (bits_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_ >> (bits_ - 8)));
            bits_ -= 8;
        }
    }
    // Fills the last byte with zero bits on the right: a pending 101 becomes 0xA0. Must be called
    // once after the last code, or those bits are lost.
    void Finish() {
        if (bits_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
            bits_ = 0;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

} // namespace

void ScaleFrequencies(std::vector<std::int32_t>& counts) {
    for (;;) {
        std::int64_t max = 0;
        std::int64_t sum = 0;
        for (const std::int32_t c : counts) {
            max = std::max<std::int64_t>(max, c);
            sum += c;
        }
        if (max <= kMaxFrequency && sum <= kMaxWeightSum) {
            return;
        }
        // Scale so that the largest count lands on the limit; a second pass
        // halves further when many large counts still add up past 31 bits.
        const std::int64_t target = max > kMaxFrequency ? kMaxFrequency : max / 2;
        for (std::int32_t& c : counts) {
            if (c > 0) {
                // The product is formed in 64 bits before dividing. A nonzero count never drops to
                // 0, since its symbol would then lose its leaf and its code; zeros stay zero, so
                // no unused symbol enters the tree.
                c = static_cast<std::int32_t>(std::max<std::int64_t>(1, c * target / max));
            }
        }
    }
}

std::optional<std::vector<std::uint8_t>> EncodeTokenStream(std::span<const std::uint16_t> tokens) {
    if (tokens.size() > kMaxTokenWords) {
        return std::nullopt;
    }
    std::vector<std::int32_t> counts[3] = {std::vector<std::int32_t>(kTokenAlphabet, 0),
                                           std::vector<std::int32_t>(kByteAlphabet, 0),
                                           std::vector<std::int32_t>(kByteAlphabet, 0)};
    // Which tree codes each word: 0 token, 1 length byte, 2 distance byte.
    std::vector<std::uint8_t> tree(tokens.size());
    for (std::size_t i = 0; i < tokens.size();) {
        const std::uint16_t t = tokens[i];
        // An end token inside the stream would make the reader stop early.
        if (t == kEndToken || !IsValidTokenSymbol(t)) {
            return std::nullopt;
        }
        ++counts[0][t];
        tree[i++] = 0;
        const unsigned flag = t & 0xFFu;
        if (flag == 0) {
            continue;
        }
        const std::size_t nd = flag >> 4;
        const std::size_t nl = flag & 0xFu;
        if (tokens.size() - i < nd + nl) {
            return std::nullopt;
        }
        for (std::size_t k = 0; k < nd + nl; ++k, ++i) {
            const bool distance = k < nd;
            // Only the high byte of an operand is coded; the reader puts the marker back from the
            // operand's place, so a wrong marker could not survive the round trip.
            if ((tokens[i] & 0xFFu) != (distance ? 0xFEu : 0xFFu)) {
                return std::nullopt;
            }
            tree[i] = distance ? 2 : 1;
            ++counts[tree[i]][tokens[i] >> 8];
        }
    }
    // The reader refuses a token table without the end token. For an empty stream it is the only
    // leaf, with an empty code, and the member is just its tables, 18 bytes.
    counts[0][kEndToken] = 1;
    for (auto& c : counts) {
        ScaleFrequencies(c);
    }

    std::vector<std::uint8_t> out;
    for (std::size_t s = 0; s < kTokenAlphabet; ++s) {
        if (counts[0][s] > 0) {
            Put16(out, static_cast<std::uint32_t>(s));
            Put24(out, static_cast<std::uint32_t>(counts[0][s]));
        }
    }
    // An all-zero entry ends each table. It cannot be mistaken for symbol 0, because entries are
    // written only for counts above 0.
    out.insert(out.end(), 5, 0);
    for (int t : {1, 2}) {
        for (std::size_t s = 0; s < kByteAlphabet; ++s) {
            if (counts[t][s] > 0) {
                out.push_back(static_cast<std::uint8_t>(s));
                Put24(out, static_cast<std::uint32_t>(counts[t][s]));
            }
        }
        out.insert(out.end(), 4, 0);
    }

    // The codes come from the trees of the stored (scaled) frequencies.
    std::vector<TCodingTree::TCode> codes[3];
    for (int t = 0; t < 3; ++t) {
        TCodingTree ct;
        ct.Build(counts[t]);
        codes[t] = ct.Codes(t == 0 ? kTokenAlphabet : kByteAlphabet);
    }
    out.reserve(out.size() + tokens.size());
    TBitWriter bits(out);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::uint16_t w = tokens[i];
        // Tokens are looked up by the whole word, operands by their high byte: 0x03FE uses code 3
        // of the distance tree.
        bits.Put(codes[tree[i]][tree[i] == 0 ? w : (w >> 8)]);
    }
    // No token count is stored, so this code alone tells the reader where to stop before the
    // padding bits.
    bits.Put(codes[0][kEndToken]);
    bits.Finish();
    return out;
}

std::vector<std::uint16_t> BuildTokenStream(std::span<const std::uint8_t> data) {
    std::vector<std::uint16_t> out;
    out.reserve(data.size() / 2 + 16);
    TMatchFinder finder(data);
    const std::size_t n = data.size();
    std::size_t i = 0;
    // At the top of the loop, len and back describe the match at i, every position before i has
    // been offered to the finder, and i itself has not.
    auto [len, back] = finder.Find(0);
    while (i < n) {
        if (len == 0) {
            // A literal is the byte in the high half with a zero flag: 0x41 becomes 0x4100.
            out.push_back(static_cast<std::uint16_t>(data[i] << 8));
            finder.Insert(i);
            ++i;
            std::tie(len, back) = finder.Find(i);
            continue;
        }
        // One step of lazy matching: a longer match one byte later wins over
        // this one.
        finder.Insert(i);
        if (len < kNiceLength && i + 1 < n) {
            const auto [len2, back2] = finder.Find(i + 1);
            // Waiting costs one literal, so the later match must be at least two bytes longer, or
            // one byte longer with no more distance bytes. Against length 5 at distance 100,
            // length 6 at distance 300 loses (two distance bytes against one), while length 7
            // wins.
            if (len2 > len + 1 || (len2 > len && OperandBytes(back2 + 2) <= OperandBytes(back + 2))) {
                out.push_back(static_cast<std::uint16_t>(data[i] << 8));
                ++i;
                len = len2;
                back = back2;
                // The later match is weighed again in the same way, so a match can be put off
                // several times, each time for a longer one.
                continue;
            }
        }
        PutMatch(out, len, back);
        // Covered positions go in too, so that later matches can start inside this one. Position i
        // was inserted above, hence the start at 1.
        for (std::size_t k = 1; k < len; ++k) {
            finder.Insert(i + k);
        }
        i += len;
        std::tie(len, back) = finder.Find(i);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> CompressMember(std::span<const std::uint8_t> data) {
    // This limit also keeps every position within the finder's 32-bit links.
    if (data.size() > kMaxStreamBytes) {
        return std::nullopt;
    }
    const std::vector<std::uint16_t> tokens = BuildTokenStream(data);
    return EncodeTokenStream(tokens);
}

// An entry is a 2-byte name length, the name, a 4-byte payload size, the flag, the extra block and
// the data. A 5-byte name, an extra block of 20 and 79 data bytes give a payload of 100 and an
// entry of 111 bytes. When a later member fails, stored may already list the earlier ones.
std::optional<std::vector<std::uint8_t>> BuildPackage(const std::vector<TPackageMember>& members,
                                                      double creationTime, int extraSize,
                                                      std::vector<TStoredMember>* stored,
                                                      std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::vector<std::uint8_t>> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    if (extraSize < 0) {
        return fail("negative extra-block size");
    }
    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    // The header size comes first, since the reader uses it to find the first entry. The fields
    // from here to the 32 zero bytes add up to 64 bytes.
    Put32(out, kHeaderSize);
    Put32(out, 0);
    PutDouble(out, creationTime);
    PutDouble(out, kFormatVersion);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(extraSize));
    out.insert(out.end(), 32, 0);
    if (stored != nullptr) {
        stored->clear();
    }
    for (const TPackageMember& m : members) {
        if (m.Name.size() > kMaxNameLength) {
            return fail("member name longer than 512 bytes: " + m.Name);
        }
        std::optional<std::vector<std::uint8_t>> packed;
        if (m.Compress) {
            packed = CompressMember(m.Data);
        }
        // The packed form is used whenever there is one, even if it is longer than the raw data.
        const std::vector<std::uint8_t>& body = packed ? *packed : m.Data;
        // Summed in 64 bits so that it cannot wrap before the check; the limit is that of the
        // signed 32-bit size the reader expects.
        const std::uint64_t payload = 1 + static_cast<std::uint64_t>(extraSize) + body.size();
        if (payload > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return fail("member too large for a package entry: " + m.Name);
        }
        Put16(out, static_cast<std::uint32_t>(m.Name.size()));
        out.insert(out.end(), m.Name.begin(), m.Name.end());
        Put32(out, static_cast<std::uint32_t>(payload));
        out.push_back(packed ? 1 : 0);
        out.insert(out.end(), static_cast<std::size_t>(extraSize), ' ');
        out.insert(out.end(), body.begin(), body.end());
        if (stored != nullptr) {
            stored->push_back({packed.has_value(), body.size()});
        }
    }
    return out;
}

double PackageTimeNow() {
    constexpr double kUnixEpochDays = 25569.0;  // 1 January 1970
    if (const char* sde = std::getenv("SOURCE_DATE_EPOCH"); sde != nullptr && *sde != '\0') {
        long long secs = 0;
        const char* end = sde + std::strlen(sde);
        const auto [p, ec] = std::from_chars(sde, end, secs);
        // The whole value must be a number; otherwise the clock is used. A value of 86400 gives
        // 25570.0, with no time zone added, so the result is the same on every machine.
        if (ec == std::errc{} && p == end) {
            return kUnixEpochDays + static_cast<double>(secs) / 86400.0;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The zone offset shifts the moment to local time: three hours east of UTC adds 10,800
    // seconds, or 0.125 days.
    return kUnixEpochDays + static_cast<double>(now + local.tm_gmtoff) / 86400.0;
}

} // namespace kt::package
