#include "search/check_candidate.h"

#include <Bpp/Exceptions.h>
#include <Bpp/Phyl/TreeTemplateTools.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "common/FileNumbers.h"
#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"
#include "search/Trace.h"

namespace {

// Quartet checks made in this run, from every caller.
std::uint32_t appels = 0;

const char* const SPECIES_SUBTREE_PROBLEM =
    "Problème avec le sous-arbre de la partie candidate dans l'arbre d'espèce.";
const char* const GENE_SUBTREE_PROBLEM =
    "Problème avec le sous-arbre de la partie candidate dans l'arbre de gène.";

// ---- Species groups over the root sides ----------------------------------------

// Names read over the species of a split table: the bits of those that are
// species of the table, how many names were given (a repeated name counted
// each time) and whether every name is a species of the table.
struct NameSet {
  SpeciesBitset bits;
  size_t size = 0;
  bool allKnown = true;
};

NameSet readNames(const SplitTable& table, const std::vector<std::string>& names) {
  NameSet set;
  set.size = names.size();
  if (table.toBits(names, set.bits))
    return set;
  // A repeated name or one that is no species: one lookup per name.
  const std::vector<std::string>& elements = table.getElementNames();
  std::unordered_map<std::string, size_t> positions;
  for (size_t p = 0; p < elements.size(); ++p)
    positions.emplace(elements[p], p);
  set.bits = SpeciesBitset(elements.size());
  for (const std::string& name : names) {
    const auto found = positions.find(name);
    if (found == positions.end())
      set.allKnown = false;
    else
      set.bits.set(found->second);
  }
  return set;
}

// Whether a side holds every name of `set`, as containsAll answers it: side 0
// of a bipartition when `otherSide` is false, else its complement; `sideSize`
// is the number of species of that side.
bool sideHolds(const SpeciesBitset& side0, bool otherSide, size_t sideSize, const NameSet& set) {
  if (sideSize < set.size || !set.allKnown)
    return false;
  return otherSide ? !set.bits.intersects(side0) : set.bits.isSubsetOf(side0);
}

RootVerdict compatibleRoots(const RootSides& rootSides, const std::vector<unsigned int>& roots,
                            const NameSet& group, const SpeciesBitset& excluded) {
  const size_t n = rootSides.getElementNames().size();

  // The sister: the smallest side holding the group and no excluded species,
  // minus the group.
  size_t best = std::numeric_limits<std::uint32_t>::max();
  SpeciesBitset sister(n);
  for (size_t i = 0; i < rootSides.getNumberOfBipartitions(); ++i) {
    const SpeciesBitset& side0 = rootSides.getSide0(i);
    const size_t size0 = side0.count();
    size_t size = 0;
    bool otherSide = false;
    if (sideHolds(side0, false, size0, group) && !excluded.intersects(side0)) {
      size = size0;
    } else if (sideHolds(side0, true, n - size0, group) && excluded.isSubsetOf(side0)) {
      size = n - size0;
      otherSide = true;
    } else {
      continue;
    }
    if (size >= best)
      continue;
    best = size;
    if (size == group.size) {
      sister = SpeciesBitset(n);
      break;  // the group is a side itself: no smaller side can hold it
    }
    sister = otherSide ? side0.complement() : side0;
    sister -= group.bits;
  }

  NameSet united = group;
  united.bits |= sister;
  united.size += sister.count();

  RootVerdict verdict{{true, {}}, {false, {}}};
  if (united.size <= 1) {
    verdict[true] = roots;
    return verdict;
  }
  for (unsigned int root : roots) {
    const SpeciesBitset& side0 = rootSides.getSide0(root);
    const size_t size0 = side0.count();
    const bool holds =
        sideHolds(side0, false, size0, united) || sideHolds(side0, true, n - size0, united);
    verdict[holds].push_back(root);
  }
  return verdict;
}

// ---- Quartet check ---------------------------------------------------------------

// The root son of a re-rooted tree whose leaves are the group's names (as a
// set), the first in son order; null when none.
const bpp::Node* groupTop(const PhyloTree& rooted, const std::unordered_set<std::string>& group) {
  for (const bpp::Node* son : getSons(rooted.getRootNode())) {
    const std::vector<std::string> leaves = leafNamesBelow(*son);
    if (std::unordered_set<std::string>(leaves.begin(), leaves.end()) == group)
      return son;
  }
  return nullptr;
}

// The name of the fictive leaf that stands for every species outside the
// group: "root_" and a number drawn from the run's generator, lengthened
// until it is no species of the group (the sets it joins).
std::string drawFictiveLeaf(const std::unordered_set<std::string>& group) {
  std::string name = "root_" + std::to_string(tarnvel::drawFileNumber());
  while (group.count(name) != 0)
    name += "_";
  return name;
}

// The positions of the quartet's sets: the group's species in name order,
// then the fictive leaf.
class QuartetSpecies {
 public:
  QuartetSpecies(const std::vector<std::string>& species, const std::string& fictiveLeaf)
      : names_(species) {
    names_.push_back(fictiveLeaf);
    for (size_t p = 0; p < names_.size(); ++p)
      positions_.emplace(names_[p], p);
  }

  size_t size() const { return names_.size(); }
  size_t fictive() const { return names_.size() - 1; }

  // The bits of `names`; a name outside the quartet's species is a fault of
  // the trees given.
  SpeciesBitset bitsOf(const std::vector<std::string>& names) const {
    SpeciesBitset bits(size());
    for (const std::string& name : names) {
      const auto found = positions_.find(name);
      if (found == positions_.end())
        throw bpp::Exception(GENE_SUBTREE_PROBLEM);
      bits.set(found->second);
    }
    return bits;
  }

  // A set over the group's species alone (the fictive leaf left out), given
  // as bits over the same species in the same order.
  SpeciesBitset fromSpeciesBits(const SpeciesBitset& speciesBits) const {
    SpeciesBitset bits(size());
    for (size_t p : speciesBits.positions())
      bits.set(p);
    return bits;
  }

  // The group's species that `bits` leaves out (the fictive leaf never).
  SpeciesBitset otherSpecies(const SpeciesBitset& bits) const {
    SpeciesBitset others = bits.complement();
    SpeciesBitset fictiveOnly(size());
    fictiveOnly.set(fictive());
    others -= fictiveOnly;
    return others;
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> positions_;
};

// A split [first | second] of the group's species and the fictive leaf.
struct Split {
  SpeciesBitset first;
  SpeciesBitset second;
};

bool areCompatible(const Split& split, const Split& species) {
  const SpeciesBitset& x = split.first;
  const SpeciesBitset& y = split.second;
  const SpeciesBitset& f = species.first;
  const SpeciesBitset& h = species.second;
  return (f.isSubsetOf(x) && y.isSubsetOf(h)) || (h.isSubsetOf(x) && y.isSubsetOf(f)) ||
         (x.isSubsetOf(f) && h.isSubsetOf(y)) || (x.isSubsetOf(h) && f.isSubsetOf(y));
}

struct WeightedSplit {
  Split split;
  double weight;
};

// The splits of the gene subtree below `top`, seen from the rest of the tree:
// each non-trivial bipartition of the subtree (unrooted when its top has two
// sons) with the fictive leaf on the side that holds the most whole clades of
// the top, on both sides when they hold as many, and the support of its
// branch as weight.
std::vector<WeightedSplit> geneSplits(const bpp::Node& top, const QuartetSpecies& quartet,
                                      const MyBipart& subtreeBiparts, bool noBP, double dflt) {
  std::vector<SpeciesBitset> clades;
  for (const bpp::Node* son : getSons(&top))
    clades.push_back(quartet.bitsOf(leafNamesBelow(*son)));
  const auto wholeClades = [&clades](const SpeciesBitset& side) {
    size_t count = 0;
    for (const SpeciesBitset& clade : clades)
      count += clade.isSubsetOf(side) ? 1 : 0;
    return count;
  };

  // The subtree's species are the quartet's, in the same order.
  const SplitTable& table = subtreeBiparts.getSplitTable();
  std::vector<WeightedSplit> splits;
  for (unsigned int m = 0; m < subtreeBiparts.getNumberOfBipartitions(); ++m) {
    if (subtreeBiparts.isTrivialBipartition(m))
      continue;
    const SpeciesBitset a = quartet.fromSpeciesBits(table.getSide0(m));
    const SpeciesBitset b = quartet.otherSpecies(a);
    const double weight = subtreeBiparts.getBipartBP(m, noBP, dflt);
    const size_t inA = wholeClades(a);
    const size_t inB = wholeClades(b);
    SpeciesBitset fictive(quartet.size());
    fictive.set(quartet.fictive());
    if (inA >= inB) {
      SpeciesBitset withFictive = a;
      withFictive |= fictive;
      splits.push_back({{withFictive, b}, weight});
    }
    if (inB >= inA) {
      SpeciesBitset withFictive = b;
      withFictive |= fictive;
      splits.push_back({{a, withFictive}, weight});
    }
  }
  return splits;
}

// The species splits of the group's top in the reference tree: for each
// clade D meeting there, [the rest of the group plus the fictive leaf | D].
// With two clades D0 and D1 they are [D1 + R | D0] and [D0 + R | D1].
std::vector<Split> speciesSplits(const std::vector<std::vector<std::string>>& clades,
                                 const QuartetSpecies& quartet) {
  std::vector<Split> splits;
  for (const std::vector<std::string>& names : clades) {
    const SpeciesBitset clade = quartet.bitsOf(names);
    SpeciesBitset rest = quartet.otherSpecies(clade);
    rest.set(quartet.fictive());
    splits.push_back({rest, clade});
  }
  return splits;
}

std::vector<std::vector<std::string>> sonClades(const bpp::Node& top) {
  std::vector<std::vector<std::string>> clades;
  for (const bpp::Node* son : getSons(&top))
    clades.push_back(leafNamesBelow(*son));
  return clades;
}

bool quartetVerdict(const std::vector<WeightedSplit>& gene, const std::vector<Split>& species,
                    double threshold) {
  for (const WeightedSplit& split : gene) {
    if (split.weight < threshold)
      continue;
    for (const Split& speciesSplit : species)
      if (!areCompatible(split.split, speciesSplit))
        return false;
  }
  return true;
}

// The check once the group's top is known in both trees: the leaf names of
// the clades that meet at the reference top, and the gene top as a node of a
// tree in which the group is the clade below it, its sons in the order a
// rooting on the group's bipartition gives them.
bool quartetOnTops(const std::vector<std::vector<std::string>>& speciesClades,
                   const bpp::Node& geneTop, const std::unordered_set<std::string>& groupSet,
                   bool noBP, double dflt, double threshold) {
  const std::string fictiveLeaf = drawFictiveLeaf(groupSet);

  // The gene subtree as a tree of its own, unrooted when its top has two sons.
  PhyloTree subtree(bpp::TreeTemplateTools::cloneSubtree<bpp::Node>(geneTop));
  if (subtree.getRootNode()->getNumberOfSons() == 2)
    subtree.unroot();
  const MyBipart subtreeBiparts(subtree);

  const QuartetSpecies quartet(subtreeBiparts.getSplitTable().getElementNames(), fictiveLeaf);
  const std::vector<WeightedSplit> gene = geneSplits(geneTop, quartet, subtreeBiparts, noBP, dflt);
  return quartetVerdict(gene, speciesSplits(speciesClades, quartet), threshold);
}

// Both trees rooted on side 0 of the group's bipartition (copies): the
// group's top is then a son of each root.
bool quartetOnReRootedTrees(const PhyloTree& refTree, const PhyloTree& geneTree,
                            const std::vector<std::string>& outgroup,
                            const std::unordered_set<std::string>& groupSet, bool noBP,
                            double dflt, double threshold) {
  const PhyloTreePtr refRooted = bppReRoot(refTree, outgroup);
  const PhyloTreePtr geneRooted = bppReRoot(geneTree, outgroup);
  const bpp::Node* speciesTop = groupTop(*refRooted, groupSet);
  if (speciesTop == nullptr || speciesTop->getNumberOfSons() < 2)
    throw bpp::Exception(SPECIES_SUBTREE_PROBLEM);
  const bpp::Node* geneTop = groupTop(*geneRooted, groupSet);
  if (geneTop == nullptr)
    throw bpp::Exception(GENE_SUBTREE_PROBLEM);
  return quartetOnTops(sonClades(*speciesTop), *geneTop, groupSet, noBP, dflt, threshold);
}

// ---- The group's top without re-rooting ----------------------------------------------

// The node whose leaves are exactly the group, and the node whose leaves are
// exactly the rest of the tree, in the tree as rooted (null when none).
struct GroupNodes {
  const bpp::Node* group = nullptr;
  const bpp::Node* rest = nullptr;
};

class GroupNodeFinder {
 public:
  GroupNodeFinder(const std::unordered_set<std::string>& group, size_t leaves)
      : group_(group), leaves_(leaves) {}

  GroupNodes find(const bpp::Node& root) {
    count(root);
    return found_;
  }

 private:
  // Leaves below `node`, and how many of them are group species.
  std::pair<size_t, size_t> count(const bpp::Node& node) {
    std::pair<size_t, size_t> below(0, 0);
    if (node.getNumberOfSons() == 0) {
      below.first = 1;
      below.second = node.hasName() && group_.count(node.getName()) != 0 ? 1 : 0;
    }
    for (size_t i = 0; i < node.getNumberOfSons(); ++i) {
      const std::pair<size_t, size_t> son = count(*node.getSon(i));
      below.first += son.first;
      below.second += son.second;
    }
    if (found_.group == nullptr && below.first == group_.size() && below.second == group_.size())
      found_.group = &node;
    if (found_.rest == nullptr && below.second == 0 && below.first + group_.size() == leaves_)
      found_.rest = &node;
    return below;
  }

  const std::unordered_set<std::string>& group_;
  size_t leaves_;
  GroupNodes found_;
};

// The leaf names of the clades that meet at the group's top in the
// reference tree, seen unrooted; empty when the group is no clade of it.
std::vector<std::vector<std::string>> speciesTopClades(
    const PhyloTree& refTree, const std::unordered_set<std::string>& groupSet) {
  const GroupNodes nodes =
      GroupNodeFinder(groupSet, refTree.getNumberOfLeaves()).find(*refTree.getRootNode());
  if (nodes.group != nullptr)
    return sonClades(*nodes.group);
  if (nodes.rest == nullptr || !nodes.rest->hasFather())
    return {};
  // The rest hangs below the top: the top's other sons, and the species above it.
  const bpp::Node* top = nodes.rest->getFather();
  std::vector<std::vector<std::string>> clades;
  std::unordered_set<std::string> below;
  for (const bpp::Node* son : getSons(top)) {
    if (son == nodes.rest)
      continue;
    clades.push_back(leafNamesBelow(*son));
    below.insert(clades.back().begin(), clades.back().end());
  }
  if (top->hasFather()) {
    std::vector<std::string> above;
    for (const std::string& name : groupSet)
      if (below.count(name) == 0)
        above.push_back(name);
    clades.push_back(above);
  }
  return clades;
}

// The group's top node in the gene tree as the copy rooted on side 0 of the
// group's bipartition shows it. Without re-rooting when that copy would keep
// the subtree as it stands: the group is side 0 itself and the clade below a
// node of the gene tree (`skipCopy`). Otherwise `rooted` receives the copy.
const bpp::Node* geneGroupTop(const PhyloTree& geneTree, const std::vector<std::string>& outgroup,
                              const std::unordered_set<std::string>& groupSet, bool skipCopy,
                              PhyloTreePtr& rooted) {
  if (skipCopy) {
    const bpp::Node* top =
        GroupNodeFinder(groupSet, geneTree.getNumberOfLeaves()).find(*geneTree.getRootNode()).group;
    if (top != nullptr)
      return top;
  }
  rooted = bppReRoot(geneTree, outgroup);
  const bpp::Node* top = groupTop(*rooted, groupSet);
  if (top == nullptr)
    throw bpp::Exception(GENE_SUBTREE_PROBLEM);
  return top;
}

bool quartetCheck(const PhyloTree& refTree, const PhyloTree& geneTree, const MyBipart& refBiparts,
                  unsigned int index, const std::vector<std::string>& group, bool noBP,
                  double dflt, double threshold) {
  const std::unordered_set<std::string> groupSet(group.begin(), group.end());
  const std::vector<std::string> outgroup = getAnOutgroupBipart(refBiparts, index);

  // The re-rooted copies give the clades at the group's top as the tree seen
  // unrooted gives them, when the group is a side of the bipartition and the
  // trees carry lengths on all branches or none (the copies refuse others).
  SpeciesBitset groupBits;
  const SpeciesBitset& side0 = refBiparts.getSide0Bits(index);
  const bool named = refBiparts.getSplitTable().toBits(group, groupBits);
  const bool groupIsSide0 = named && side0 == groupBits;
  const bool groupIsSide = groupIsSide0 || (named && side0 == groupBits.complement());
  if (!groupIsSide || !hasLengthsOnAllOrNone(refTree) || !hasLengthsOnAllOrNone(geneTree))
    return quartetOnReRootedTrees(refTree, geneTree, outgroup, groupSet, noBP, dflt, threshold);
  const std::vector<std::vector<std::string>> speciesClades = speciesTopClades(refTree, groupSet);
  if (speciesClades.size() < 2)
    return quartetOnReRootedTrees(refTree, geneTree, outgroup, groupSet, noBP, dflt, threshold);

  PhyloTreePtr geneRooted;
  const bpp::Node* geneTop = geneGroupTop(geneTree, outgroup, groupSet, groupIsSide0, geneRooted);
  if (geneRooted != nullptr)
    return quartetOnTops(speciesClades, *geneTop, groupSet, noBP, dflt, threshold);
  try {
    return quartetOnTops(speciesClades, *geneTop, groupSet, noBP, dflt, threshold);
  } catch (const tarnvel::RunFailure&) {
    // A missing support: the re-rooted copy names its node as it numbers it.
    geneTop = geneGroupTop(geneTree, outgroup, groupSet, false, geneRooted);
    return quartetOnTops(speciesClades, *geneTop, groupSet, noBP, dflt, threshold);
  }
}

}  // namespace

bool isQuartetBuenBPCheck(const PhyloTree& refTree, const PhyloTree& geneTree,
                          const MyBipart& refBiparts, unsigned int index,
                          const std::vector<std::string>& group, bool noBP, double dflt,
                          double threshold) {
  ++appels;
  debug::traceLine("isQuartetBuenBPCheck #", appels);
  const debug::TraceLevel level;
  if (group.size() <= 2) {
    debug::traceLine("groupe <=2 sp");
    return true;
  }
  const bool passes =
      quartetCheck(refTree, geneTree, refBiparts, index, group, noBP, dflt, threshold);
  debug::traceLine("resultat : ", passes ? 1 : 0);
  return passes;
}

std::uint32_t getQuartetCheckCount() { return appels; }

RootVerdict getCompatibleRoots(const RootSides& rootSides, const std::vector<unsigned int>& roots,
                               const std::vector<std::string>& group,
                               const std::vector<std::string>& excluded) {
  return compatibleRoots(rootSides, roots, readNames(rootSides, group),
                         readNames(rootSides, excluded).bits);
}

RootVerdict getCompatibleRoots(const RootSides& rootSides, const std::vector<unsigned int>& roots,
                               const SpeciesBitset& group, const SpeciesBitset& excluded) {
  NameSet set;
  set.bits = group;
  set.size = group.count();
  return compatibleRoots(rootSides, roots, set, excluded);
}

std::map<int, std::vector<std::string>> getQuartetDefBipart(const PhyloTree& tree,
                                                            const bpp::BipartitionList& bipartitions,
                                                            unsigned int index,
                                                            std::vector<std::string>* outgroup) {
  const std::vector<std::string> side0 = getAnOutgroupBipart(bipartitions, index);
  if (outgroup != nullptr)
    outgroup->insert(outgroup->end(), side0.begin(), side0.end());
  const PhyloTreePtr rooted = bppReRoot(tree, side0);

  std::map<int, std::vector<std::string>> subtrees;
  for (const bpp::Node* son : getSons(rooted->getRootNode())) {
    if (son->getNumberOfSons() == 0) {
      subtrees[son->getId()].push_back(son->getName());
      continue;
    }
    for (const bpp::Node* grandson : getSons(son)) {
      std::vector<std::string> leaves = leafNamesBelow(*grandson);
      std::sort(leaves.begin(), leaves.end());
      subtrees[grandson->getId()] = leaves;
    }
  }
  return subtrees;
}

bool hasGhostSisterGroup(const RootSides& rootSides, const std::vector<std::string>& group) {
  if (rootSides.getNumberOfBipartitions() == 0)
    return false;
  const size_t n = rootSides.getElementNames().size();
  const NameSet set = readNames(rootSides, group);
  size_t best = n;  // the species of root 0, both sides together
  SpeciesBitset sister(n);
  for (size_t i = 0; i < rootSides.getNumberOfBipartitions(); ++i) {
    const SpeciesBitset& side0 = rootSides.getSide0(i);
    const size_t size0 = side0.count();
    if (sideHolds(side0, false, size0, set) && size0 < best) {
      best = size0;
      sister = side0;
    } else if (sideHolds(side0, true, n - size0, set) && n - size0 < best) {
      best = n - size0;
      sister = side0.complement();
    } else {
      continue;
    }
    sister -= set.bits;
  }
  return sister.count() > 0;
}
