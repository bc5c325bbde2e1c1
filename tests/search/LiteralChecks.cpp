/*
 * Gives step-by-step versions, on plain name lists, of three candidate checks: which rootings fit
 * a group, whether a group passes the quartet check, and which rootings a group's conflict zone
 * accepts. rootSideLists turns a RootSides into the map that the rooting checks read.
 * literalConflictZone calls literalCompatibleRoots once for each shared node on each path it
 * walks. literalQuartetCheck reads only the two trees and the reference MyBipart. Every helper
 * works on copies, or reads its arguments without changing them.
 */
#include "search/LiteralChecks.h"

#include <Bpp/Exceptions.h>
#include <Bpp/Phyl/TreeTemplateTools.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/MiscUtilities.h"
#include "model/PhyloUtilities.h"

namespace tarnvel_test {

namespace {

using Names = std::vector<std::string>;

// containsAll on copies: the arguments stay as they are.
bool holdsAll(Names a, Names b) { return containsAll(a, b); }

// Both copies are sorted before set_difference, so the result comes out sorted, and a name present
// in both lists is dropped once per copy it has in b.
Names minus(Names a, Names b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  Names rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
  return rest;
}

Names plus(Names a, const std::string& name) {
  a.push_back(name);
  return a;
}

bool holdsNone(const Names& side, const Names& excluded) {
  for (const std::string& name : excluded)
    if (std::find(side.begin(), side.end(), name) != side.end())
      return false;
  return true;
}

// The first root son whose leaves are the group as a set, as a tree of its own.
PhyloTreePtr subtreeOf(const PhyloTree& rooted, const Names& group) {
  // Duplicates are removed on both sides before comparing, so the group matches a son whose leaf
  // set equals the group, whatever the order or repeats.
  Names wanted = group;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (const bpp::Node* son : getSons(rooted.getRootNode())) {
    Names leaves = bpp::TreeTemplateTools::getLeavesNames(*son);
    std::sort(leaves.begin(), leaves.end());
    leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
    if (leaves == wanted)
      return PhyloTreePtr(new PhyloTree(bpp::TreeTemplateTools::cloneSubtree<bpp::Node>(*son)));
  }
  // Only the sons of the root are tried, so a group that sits deeper in the tree also ends here.
  throw bpp::Exception("no subtree for the group");
}

std::vector<Names> sonClades(const PhyloTree& tree) {
  std::vector<Names> clades;
  for (const bpp::Node* son : getSons(tree.getRootNode()))
    clades.push_back(bpp::TreeTemplateTools::getLeavesNames(*son));
  return clades;
}

struct NameSplit {
  Names x;
  Names y;
};

// x|y is judged against f|h by four pairings of sides, each needing containsAll to hold both ways
// listed; any one pairing is enough.
bool compatible(const NameSplit& split, const NameSplit& species) {
  const Names& x = split.x;
  const Names& y = split.y;
  const Names& f = species.x;
  const Names& h = species.y;
  return (holdsAll(x, f) && holdsAll(h, y)) || (holdsAll(x, h) && holdsAll(f, y)) ||
         (holdsAll(f, x) && holdsAll(y, h)) || (holdsAll(h, x) && holdsAll(y, f));
}

// Counts the clades that containsAll finds inside this side; literalQuartetCheck uses the count to
// decide where the fictive leaf goes.
size_t wholeClades(const Names& side, const std::vector<Names>& clades) {
  size_t count = 0;
  for (const Names& clade : clades)
    count += holdsAll(side, clade) ? 1 : 0;
  return count;
}

}  // namespace

// Keys are the bipartition indices 0 to n-1; the rooting checks look roots up in this map with
// at(), so a root number outside that range throws.
RootSideLists rootSideLists(const RootSides& rootSides) {
  RootSideLists lists;
  for (unsigned int i = 0; i < rootSides.getNumberOfBipartitions(); ++i)
    lists[i] = rootSides.getSides(i);
  return lists;
}

std::map<bool, std::vector<unsigned int>> literalCompatibleRoots(
    const RootSideLists& rootSides, const std::vector<unsigned int>& roots, const Names& group,
    const Names& excluded) {
  // Keeps the smallest qualifying side; a later side of equal size does not replace it, so the
  // earliest one wins ties.
  size_t best = std::numeric_limits<std::uint32_t>::max();
  Names sister;
  for (unsigned int i = 0; i < rootSides.size(); ++i) {
    const Names& s0 = rootSides.at(i)[0];
    const Names& s1 = rootSides.at(i)[1];
    const Names* side = nullptr;
    if (holdsAll(s0, group) && holdsNone(s0, excluded))
      side = &s0;
    else if (holdsAll(s1, group) && holdsNone(s1, excluded))
      side = &s1;
    if (side == nullptr || side->size() >= best)
      continue;
    best = side->size();
    // The group is itself a side, so no smaller side can exist and there is no sister: the search
    // stops.
    if (side->size() == group.size()) {
      sister.clear();
      break;
    }
    // Example: a smallest side of 3 names around a group of 2 gives a sister of 1 name, so united
    // has 3 names.
    sister = minus(*side, group);
  }
  Names united = group;
  united.insert(united.end(), sister.begin(), sister.end());

  // Both keys exist from the start, so callers can use at(false) or at(true) even when one list
  // stays empty.
  std::map<bool, std::vector<unsigned int>> verdict{{true, {}}, {false, {}}};
  // A single name, or none (no qualifying side and a one-name group, or an empty group), puts
  // every root in the true list without reading its sides.
  if (united.size() <= 1) {
    verdict[true] = roots;
    return verdict;
  }
  for (unsigned int root : roots) {
    const bool holds =
        holdsAll(rootSides.at(root)[0], united) || holdsAll(rootSides.at(root)[1], united);
    verdict[holds].push_back(root);
  }
  return verdict;
}

bool literalQuartetCheck(const PhyloTree& refTree, const PhyloTree& geneTree,
                         const MyBipart& refBiparts, unsigned int index, const Names& group,
                         bool noBP, double dflt, double threshold) {
  // Groups of one or two species pass without re-rooting or reading either tree.
  if (group.size() <= 2)
    return true;
  const Names outgroup = getAnOutgroupBipart(refBiparts, index);
  const PhyloTreePtr refRooted = bppReRoot(refTree, outgroup);
  const PhyloTreePtr geneRooted = bppReRoot(geneTree, outgroup);
  const PhyloTreePtr speciesSubtree = subtreeOf(*refRooted, group);
  const PhyloTreePtr geneSubtree = subtreeOf(*geneRooted, group);

  const std::vector<Names> c = sonClades(*geneSubtree);
  const std::vector<Names> d = sonClades(*speciesSubtree);
  if (d.size() < 2)
    throw bpp::Exception("species subtree");
  // This name stands for everything outside the group; the tests build species names that differ
  // from it.
  const std::string r = "root_fictive";

  std::vector<NameSplit> speciesSplits;
  // Two species clades give one split per orientation of the fictive leaf. With more clades, each
  // clade is split from the rest of the group plus the fictive leaf.
  if (d.size() == 2) {
    speciesSplits.push_back({plus(d[0], r), d[1]});
    speciesSplits.push_back({plus(d[1], r), d[0]});
  } else {
    for (const Names& clade : d)
      speciesSplits.push_back({plus(minus(group, clade), r), clade});
  }

  // With two top sons the gene subtree is unrooted, so that its root does not add a split between
  // the two sons.
  if (c.size() == 2)
    geneSubtree->unroot();
  const MyBipart splits(*geneSubtree);
  std::vector<std::pair<NameSplit, double>> geneSplits;
  for (unsigned int m = 0; m < splits.getNumberOfBipartitions(); ++m) {
    if (splits.isTrivialBipartition(m))
      continue;
    const std::vector<Names> sides = splits.getBipartSides(m);
    const Names& a = sides[0];
    const Names& b = sides[1];
    const double w = splits.getBipartBP(m, noBP, dflt);
    bool fictiveWithA = false;
    bool fictiveWithB = false;
    if (c.size() == 2) {
      fictiveWithA = holdsAll(a, c[0]) || holdsAll(a, c[1]);
      fictiveWithB = holdsAll(b, c[0]) || holdsAll(b, c[1]);
    } else {
      // With three or more top sons, the fictive leaf joins the side holding more whole sons; on a
      // tie both placements are kept.
      fictiveWithA = wholeClades(a, c) >= wholeClades(b, c);
      fictiveWithB = wholeClades(b, c) >= wholeClades(a, c);
    }
    if (fictiveWithA)
      geneSplits.push_back({{plus(a, r), b}, w});
    if (fictiveWithB)
      geneSplits.push_back({{a, plus(b, r)}, w});
  }

  for (const auto& split : geneSplits) {
    // A weight equal to the threshold still counts as strong and is checked.
    if (split.second < threshold)
      continue;
    for (const NameSplit& species : speciesSplits)
      if (!compatible(split.first, species))
        return false;
  }
  return true;
}

std::map<bool, std::vector<unsigned int>> literalConflictZone(
    const PhyloTree& geneTree, const Names& group, const CommonBipart& common,
    const MyBipart& geneBiparts, const RootSideLists& rootSides,
    const std::vector<unsigned int>& roots, double threshold, bool noBP, double dflt) {
  std::vector<unsigned int> accepted;
  const int groupIndex = geneBiparts.whichBipart(group);
  if (groupIndex >= 0) {
    const int groupNode = geneBiparts.getBipartNodeId(static_cast<unsigned int>(groupIndex));
    std::map<int, unsigned int> sharedNodes;
    for (const auto& pair : common.getCommonBiparts()) {
      const int node = geneBiparts.getBipartNodeId(pair.second);
      if (node != groupNode)
        sharedNodes[node] = pair.second;
    }
    // Only gene-only splits whose support reaches the threshold define a zone; weaker ones are
    // skipped.
    for (unsigned int k : common.getDiffBipart("gene")) {
      if (geneBiparts.getBipartBP(k, noBP, dflt) < threshold)
        continue;
      const int conflictNode = geneBiparts.getBipartNodeId(k);
      const std::vector<const bpp::Node*> path = bpp::TreeTemplateTools::getPathBetweenAnyTwoNodes(
          *geneTree.getNode(groupNode), *geneTree.getNode(conflictNode), false);
      std::map<unsigned int, size_t> votes;
      for (unsigned int root : roots)
        votes[root] = 0;
      // n counts the path's inner nodes; a root is accepted only when every inner node voted for
      // it. With no inner node, n is 0 and every root is accepted.
      size_t n = 0;
      for (const bpp::Node* p : path) {
        if (p->getId() == groupNode || p->getId() == conflictNode)
          continue;
        ++n;
        const auto shared = sharedNodes.find(p->getId());
        // A node that matches no common bipartition votes for every root.
        if (shared == sharedNodes.end()) {
          for (unsigned int root : roots)
            ++votes[root];
          continue;
        }
        const std::vector<Names> sides = geneBiparts.getBipartSides(shared->second);
        const bool side0HoldsGroup = holdsAll(sides[0], group);
        const Names& w = side0HoldsGroup ? sides[0] : sides[1];
        const Names& a = side0HoldsGroup ? sides[1] : sides[0];
        const auto verdict = literalCompatibleRoots(rootSides, roots, w, a);
        for (unsigned int root : verdict.at(false))
          ++votes[root];
      }
      for (const auto& entry : votes) {
        if (entry.second != n)
          continue;
        if (std::find(accepted.begin(), accepted.end(), entry.first) == accepted.end())
          accepted.push_back(entry.first);
        if (accepted.size() == roots.size())
          break;
      }
      // Stops scanning further conflicts once every root is accepted.
      if (!accepted.empty() && accepted.size() == roots.size())
        break;
    }
  }
  std::map<bool, std::vector<unsigned int>> verdict{{true, accepted}, {false, {}}};
  // An empty accepted list returns the roots in their given order. Otherwise the rejected roots
  // come back sorted and without repeats.
  if (accepted.empty()) {
    verdict[false] = roots;
    return verdict;
  }
  std::vector<unsigned int> others;
  for (unsigned int root : roots)
    if (std::find(accepted.begin(), accepted.end(), root) == accepted.end())
      others.push_back(root);
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  verdict[false] = others;
  return verdict;
}

}  // namespace tarnvel_test
