// The static Huffman trees of the package's compressed members. The shape of
// a tree is part of the stored format: a writer takes its codes from the tree
// that this procedure builds from the frequencies it stores, and the reader
// decodes with the same tree, so both sides must build it identically.
#pragma once

#include <cstdint>
#include <vector>

namespace kt::package {

// Marks an inner node; the reader tells inner nodes from leaves by it, which
// is why 0xFFFF can never be a token.
inline constexpr std::uint16_t kInnerSymbol = 0xFFFF;
inline constexpr int kNoNode = -1;

// One node of a coding tree. Links are indices into the tree's node pool, so
// that freeing the pool frees the whole tree at once.
struct TTreeNode {
    int Parent = kNoNode;
    int Left = kNoNode;   // child taken on bit 0
    int Right = kNoNode;  // child taken on bit 1
    std::uint16_t Symbol = kInnerSymbol;
    std::int32_t Weight = 0;
};

// A coding tree over one alphabet, built from a frequency table.
class TCodingTree {
public:
    // Builds the tree from one count per symbol (65,536 or 256 of them).
    // Symbols with a count above 0 become leaves, taken in ascending order;
    // then, while more than one node is left, the work list is sorted by
    // descending weight (the whole list, every time) and its last two nodes
    // are merged, the second-to-last becoming the Left child. The caller
    // guarantees that the counts are non-negative and add up to at most
    // 2,147,483,647, so that no weight overflows.
    void Build(const std::vector<std::int32_t>& counts);

    // The root, kNoNode when no symbol has a count, a leaf when exactly one
    // has (its code is empty).
    int Root() const { return root_; }
    const std::vector<TTreeNode>& Nodes() const { return nodes_; }
    const TTreeNode& Node(int i) const { return nodes_[static_cast<std::size_t>(i)]; }
    int LeafCount() const { return leaves_; }

    // The code of every symbol as (bits, length): the path from the root,
    // first step in the most significant of the `length` low bits; 0 for
    // Left, 1 for Right. Symbols without a leaf get length 0, as does a lone
    // leaf.
    struct TCode {
        std::uint64_t Bits = 0;
        int Length = 0;
    };
    std::vector<TCode> Codes(std::size_t alphabetSize) const;

    // The length of the longest code.
    int Depth() const;

private:
    // Sorts positions l to r of the work list by descending weight. The order
    // of equal weights decides the shape of the tree, so this is exactly the
    // partition sort with the middle pivot that the stored format was made
    // with, not a library sort.
    void SortByWeight(int l, int r);

    std::vector<TTreeNode> nodes_;
    std::vector<int> work_;
    int root_ = kNoNode;
    int leaves_ = 0;
};

} // namespace kt::package
