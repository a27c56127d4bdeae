/*
 * Builds a binary prefix-code tree from symbol counts and reads codes and depth off it. Build
 * makes a leaf for each positive count and keeps joining the two lightest nodes, with SortByWeight
 * holding the work list in falling order; Codes and Depth then walk the finished tree from the
 * root without changing it. Build drops the previous tree first, so an object can be reused.
 */
#include "kt/package/simple_tree.h"

#include <utility>

namespace kt::package {

void TCodingTree::Build(const std::vector<std::int32_t>& counts) {
    nodes_.clear();
    work_.clear();
    root_ = kNoNode;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] > 0) {
            TTreeNode leaf;
            leaf.Symbol = static_cast<std::uint16_t>(s);
            leaf.Weight = counts[s];
            work_.push_back(static_cast<int>(nodes_.size()));
            nodes_.push_back(leaf);
        }
    }
    leaves_ = static_cast<int>(work_.size());
    // n leaves end up as 2n - 1 nodes, so the joins below never reallocate.
    nodes_.reserve(nodes_.size() * 2);
    int n = leaves_;
    while (n > 1) {
        // After sorting, the two lightest nodes stand last. The earlier one goes left and gets bit
        // 0, so counts of 3 and 1 give codes 0 and 1. All counts together must fit in 31 bits,
        // since the root's weight is their sum.
        SortByWeight(0, n - 1);
        const int a = work_[static_cast<std::size_t>(n - 2)];
        const int b = work_[static_cast<std::size_t>(n - 1)];
        TTreeNode inner;
        inner.Weight = nodes_[static_cast<std::size_t>(a)].Weight + nodes_[static_cast<std::size_t>(b)].Weight;
        inner.Left = a;
        inner.Right = b;
        const int id = static_cast<int>(nodes_.size());
        nodes_.push_back(inner);
        nodes_[static_cast<std::size_t>(a)].Parent = id;
        nodes_[static_cast<std::size_t>(b)].Parent = id;
        work_[static_cast<std::size_t>(n - 2)] = id;
        work_[static_cast<std::size_t>(n - 1)] = kNoNode;
        --n;
    }
    if (n == 1) {
        root_ = work_[0];
    }
    work_.clear();
}

void TCodingTree::SortByWeight(int l, int r) {
    // Recursion depth stays small: the list is sorted once from scratch and
    // after that holds one node out of place, and a table has at most a few
    // thousand symbols.
    auto weight = [this](int pos) {
        return nodes_[static_cast<std::size_t>(work_[static_cast<std::size_t>(pos)])].Weight;
    };
    int i = l;
    int j = r;
    // Equal weights stop both scans and get swapped, so ties do not keep symbol order: of two
    // symbols with weight 2, the second ends up with code 0. Another tie order would give other
    // codes, and streams written with the old ones would no longer decode.
    const std::int32_t p = weight((l + r) / 2);
    do {
        while (weight(i) > p && i < r) {
            ++i;
        }
        while (weight(j) < p && j > l) {
            --j;
        }
        if (i <= j) {
            std::swap(work_[static_cast<std::size_t>(i)], work_[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (l < j) {
        SortByWeight(l, j);
    }
    if (i < r) {
        SortByWeight(i, r);
    }
}

std::vector<TCodingTree::TCode> TCodingTree::Codes(std::size_t alphabetSize) const {
    std::vector<TCode> codes(alphabetSize);
    if (root_ == kNoNode) {
        return codes;
    }
    struct Item {
        int node;
        TCode code;
    };
    std::vector<Item> stack{{root_, {}}};
    while (!stack.empty()) {
        // Copied, because the pushes below may move the stack's storage.
        const Item it = stack.back();
        stack.pop_back();
        const TTreeNode& nd = Node(it.node);
        // A lone leaf at the root keeps the empty code, the same value that absent symbols have.
        if (nd.Left == kNoNode) {
            if (nd.Symbol < alphabetSize) {
                codes[nd.Symbol] = it.code;
            }
            continue;
        }
        stack.push_back({nd.Left, {it.code.Bits << 1, it.code.Length + 1}});
        stack.push_back({nd.Right, {(it.code.Bits << 1) | 1u, it.code.Length + 1}});
    }
    return codes;
}

// An empty tree and a single leaf both give 0.
int TCodingTree::Depth() const {
    if (root_ == kNoNode) {
        return 0;
    }
    int depth = 0;
    std::vector<std::pair<int, int>> stack{{root_, 0}};
    while (!stack.empty()) {
        const auto [node, d] = stack.back();
        stack.pop_back();
        const TTreeNode& nd = Node(node);
        if (nd.Left == kNoNode) {
            depth = d > depth ? d : depth;
            continue;
        }
        stack.push_back({nd.Left, d + 1});
        stack.push_back({nd.Right, d + 1});
    }
    return depth;
}

} // namespace kt::package
