// Tree shapes are part of the stored format: these cases pin the codes that
// the build procedure (sort by descending weight, merge the last two, the
// second-to-last becoming Left) must give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kt/package/packer.h"
#include "kt/package/simple_tree.h"

using namespace kt::package;

namespace {

std::string CodeText(const TCodingTree::TCode& c) {
    std::string s;
    for (int k = c.Length - 1; k >= 0; --k) {
        s += ((c.Bits >> k) & 1) ? '1' : '0';
    }
    return s;
}

std::map<int, std::string> CodesOf(const std::map<int, int>& freq, std::size_t alphabet = 65536) {
    std::vector<std::int32_t> counts(alphabet, 0);
    for (const auto& [s, f] : freq) {
        counts[static_cast<std::size_t>(s)] = f;
    }
    TCodingTree tree;
    tree.Build(counts);
    const auto codes = tree.Codes(alphabet);
    std::map<int, std::string> out;
    for (const auto& [s, f] : freq) {
        if (f > 0) {
            out[s] = CodeText(codes[static_cast<std::size_t>(s)]);
        }
    }
    return out;
}

} // namespace

TEST(CodingTree, CodesFollowTheStoredTreeShape) {
    struct Case {
        const char* what;
        std::map<int, int> freq;
        std::map<int, std::string> codes;
    };
    const std::vector<Case> cases = {
        {"three equal symbols", {{1, 1}, {2, 1}, {3, 1}}, {{1, "01"}, {2, "00"}, {3, "1"}}},
        {"four equal symbols", {{0, 5}, {1, 5}, {2, 5}, {3, 5}}, {{0, "10"}, {1, "11"}, {2, "01"}, {3, "00"}}},
        // The partition sort swaps equal weights: the merged node of 20 and
        // 30 ends up before 40, which a stable sort would not do.
        {"ties reorder", {{10, 8}, {20, 1}, {30, 1}, {40, 2}},
         {{10, "0"}, {20, "101"}, {30, "100"}, {40, "11"}}},
        {"one symbol has the empty code", {{0xEEEE, 7}}, {{0xEEEE, ""}}},
        {"zero counts make no leaf", {{5, 0}, {6, 3}, {7, 3}}, {{6, "1"}, {7, "0"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodesOf(c.freq), c.codes) << c.what;
    }
}

TEST(CodingTree, RootLinksAndWeights) {
    std::vector<std::int32_t> counts(256, 0);
    TCodingTree empty;
    empty.Build(counts);
    EXPECT_EQ(empty.Root(), kNoNode);

    counts[1] = 3;
    counts[2] = 4;
    TCodingTree tree;
    tree.Build(counts);
    const TTreeNode& root = tree.Node(tree.Root());
    EXPECT_EQ(root.Symbol, kInnerSymbol);
    EXPECT_EQ(root.Weight, 7);
    EXPECT_EQ(root.Parent, kNoNode);
    EXPECT_EQ(tree.Node(root.Left).Parent, tree.Root());
    EXPECT_EQ(tree.Node(root.Left).Symbol, 2);  // heavier first, so Left
    EXPECT_EQ(tree.Node(root.Right).Symbol, 1);
}

TEST(CodingTree, ManyEqualWeightsStayPrefixFree) {
    // 2,561 symbols (the most a valid token table holds) of equal weight:
    // the codes of a complete tree, no two alike, none a prefix of another.
    std::vector<std::int32_t> counts(65536, 0);
    std::vector<int> symbols;
    for (int s = 0; s < 2561; ++s) {
        symbols.push_back(s * 25);
        counts[static_cast<std::size_t>(s) * 25] = 1;
    }
    TCodingTree tree;
    tree.Build(counts);
    const auto codes = tree.Codes(65536);
    std::map<std::string, int> seen;
    for (const int s : symbols) {
        const std::string c = CodeText(codes[static_cast<std::size_t>(s)]);
        EXPECT_TRUE(c.size() == 11 || c.size() == 12) << c;
        EXPECT_TRUE(seen.emplace(c, s).second);
    }
    for (auto it = seen.begin(); std::next(it) != seen.end(); ++it) {
        const std::string& next = std::next(it)->first;
        EXPECT_NE(next.rfind(it->first, 0), 0u) << it->first << " prefixes " << next;
    }
}

TEST(ScaleFrequencies, KeepsCountsWithin24BitsAndNonzeroCountsAlive) {
    std::vector<std::int32_t> small = {0, 1, 16777215, 5};
    const auto before = small;
    ScaleFrequencies(small);
    EXPECT_EQ(small, before) << "counts within the limit stay as they are";

    std::vector<std::int32_t> big = {0, 1, 33554430, 16777215, 3};
    ScaleFrequencies(big);
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[1], 1) << "a rare symbol keeps a code";
    EXPECT_EQ(big[2], 16777215);
    EXPECT_EQ(big[3], 8388607);
    EXPECT_GE(big[4], 1);
}
