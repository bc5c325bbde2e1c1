#include "model/RootingsFileSize.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The length of a number's text as Bio++ writes it in Newick
// (bpp::TextTools::toString: an output stream's default format, "%g").
std::uintmax_t numberTextLength(double value) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%g", value);
  return length > 0 ? static_cast<std::uintmax_t>(length) : 0;
}

std::uintmax_t supportTextLength(const bpp::Node& node) {
  if (!node.hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
    return 0;
  const auto* support =
      dynamic_cast<const bpp::Number<double>*>(node.getBranchProperty(bpp::TreeTools::BOOTSTRAP));
  return support != nullptr ? numberTextLength(support->getValue()) : 0;
}

// The digits of 0, 1, ..., count - 1 written in decimal, all together.
std::uintmax_t digitsBelow(std::uintmax_t count) {
  std::uintmax_t digits = count > 0 ? 1 : 0;  // "0"
  std::uintmax_t total = digits;
  for (std::uintmax_t low = 1, width = 1; low < count; low *= 10, ++width) {
    const std::uintmax_t high = low > count / 10 ? count : low * 10;  // numbers [low, high)
    total += (high - low) * width;
  }
  return total;
}

// The text of one branch's length, ":" included, in the rootings on other
// branches. A leaf's branch (`resummed`) is written, in the rootings that
// first root the tree above that leaf, as the sum of the two halves made
// then: the same number unless halving it was inexact (a subnormal).
std::uintmax_t lengthElsewhere(double value, bool resummed) {
  std::uintmax_t text = numberTextLength(value);
  if (resummed) {
    const double half = value / 2.;
    text = std::max(text, numberTextLength(half + half));
  }
  return 1 + text;
}

// The texts of the halves of a branch's length on the two sides of the root,
// in the rooting on that branch.
std::uintmax_t lengthAsRoot(double value) { return 2 * (1 + numberTextLength(value / 2.)); }

}  // namespace

std::uintmax_t rootingsFileSize(const PhyloTree& tree) {
  const bpp::Node* root = tree.getRootNode();
  const size_t rootSons = root->getNumberOfSons();
  // A rooted tree's two root branches are one branch of its rootings.
  const bool rooted = rootSons == 2;

  std::uintmax_t leaves = 0;
  std::uintmax_t innerNodes = 0;  // but the root
  std::uintmax_t names = 0;
  std::uintmax_t supports = 0;
  bool hasLengths = false;
  std::vector<const bpp::Node*> nodes;
  std::vector<const bpp::Node*> pending{root};
  while (!pending.empty()) {
    const bpp::Node* node = pending.back();
    pending.pop_back();
    for (size_t s = 0; s < node->getNumberOfSons(); ++s)
      pending.push_back(node->getSon(s));
    if (node == root)
      continue;
    nodes.push_back(node);
    if (node->getNumberOfSons() == 0) {
      ++leaves;
      names += node->hasName() ? node->getName().size() : 0;
    } else {
      ++innerNodes;
    }
    supports += supportTextLength(*node);
    hasLengths = hasLengths || node->hasDistanceToFather();
  }

  const std::uintmax_t rootings = nodes.size() - (rooted ? 1 : 0);
  if (rootings == 0 || nodes.empty())
    return 0;

  // Each rooting: its header line, the leaves, a pair of parentheses around
  // every inner node of the unrooted tree and around the root, a comma
  // between sons, ";\n".
  const std::uintmax_t unrootedInner = rooted ? innerNodes : innerNodes + 1;
  const std::uintmax_t headers = rootings * std::uintmax_t{19} + digitsBelow(rootings);
  std::uintmax_t eachRooting = names + 2 * (unrootedInner + 1) + (leaves - 1) + 2;

  // Supports follow their branch through the re-rooting. The root's own is
  // dropped when the tree is rooted; the one that the root of an unrooted
  // tree, or the first inner son of a rooted root, carries is dropped in most
  // rootings: both are counted, as the rootings that keep them are not told.
  if (!rooted)
    supports += supportTextLength(*root);
  eachRooting += supports;

  // Every branch's length is written in every rooting but its own, where
  // its halves are written instead.
  std::uintmax_t elsewhere = 0;  // all branches, in a rooting on none of them
  std::uintmax_t asRoot = 0;     // all branches, each in its own rooting
  if (hasLengths) {
    const bool twoLeaves = rooted && root->getSon(0)->getNumberOfSons() == 0 &&
                           root->getSon(1)->getNumberOfSons() == 0;
    if (twoLeaves) {
      // Two leaves: the only rooting is the tree as it is.
      for (size_t s = 0; s < 2; ++s)
        eachRooting += 1 + numberTextLength(root->getSon(s)->getDistanceToFather());
    } else {
      for (const bpp::Node* node : nodes) {
        if (rooted && node->getFather() == root)
          continue;
        const double length = node->getDistanceToFather();
        elsewhere += lengthElsewhere(length, node->getNumberOfSons() == 0);
        asRoot += lengthAsRoot(length);
      }
      if (rooted) {
        // The root's two branches, joined: their lengths summed.
        const double length =
            root->getSon(0)->getDistanceToFather() + root->getSon(1)->getDistanceToFather();
        elsewhere += lengthElsewhere(length, false);
        asRoot += lengthAsRoot(length);
      }
    }
  } else if (!rooted && root->hasDistanceToFather()) {
    // Without branch lengths, the root's own may be written on one branch.
    eachRooting += 1 + numberTextLength(root->getDistanceToFather());
  }
  return headers + rootings * eachRooting + (rootings - 1) * elsewhere + asRoot;
}
