#include "model/PhyloUtilities.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "common/TreeSupports.h"
#include "model/LeafCutSequence.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"
#include "model/SplitTable.h"

namespace {

using tarnvel::RunFailure;

const char* const MISSING_LENGTHS =
    "Could not execute due to a source tree with missing branch lengths \n"
    "(reminder: a source tree must either have no branch length, either length for all branches";
const char* const CANNOT_ROOT_ON_TAXON =
    "Sorry but I can't root your tree ; or none of the taxa in your list is present in the tree or "
    "the outgroup is not monophyletic!";
const char* const CANNOT_ROOT_ON_GROUP = "Sorry but I can't root your tree ";
const char* const CUT_AT_ROOT =
    "CUTLEAVE : Need to reroot the tree -> done at the beginning...\n"
    "impossible : on a reracine par une feuille, qui a toujours un pere...";

std::string join(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : " ") + names[i];
  return text;
}

// Refuses a tree with lengths on some branches only.
void checkBranchLengths(const PhyloTree& tree) {
  if (!hasLengthsOnAllOrNone(tree))
    throw RunFailure(MISSING_LENGTHS);
}

// The first leaf named `name`, in leaf order; null when none.
bpp::Node* firstLeafNamed(PhyloTree& tree, const std::string& name) {
  // The leaves in the order getLeaves lists them (each node before its sons,
  // sons in order), stopping at the first match.
  std::vector<bpp::Node*> pending{tree.getRootNode()};
  while (!pending.empty()) {
    bpp::Node* node = pending.back();
    pending.pop_back();
    if (node->isLeaf() && node->getName() == name)
      return node;
    for (size_t i = node->getNumberOfSons(); i > 0; --i)
      pending.push_back(node->getSon(i - 1));
  }
  return nullptr;
}

// The nodes of `tree`, sons before fathers, each given its position as id.
std::vector<bpp::Node*> numberNodes(PhyloTree& tree) {
  std::vector<bpp::Node*> nodes = tree.getNodes();
  for (size_t i = 0; i < nodes.size(); ++i)
    nodes[i]->setId(static_cast<int>(i));
  return nodes;
}

// Roots `copy` (already checked for lengths) on the smallest clade holding
// `outgroup`, a non-empty set of its leaf names, or throws `failure`.
// TreeTemplate::newOutGroup, with the same result, but without its search for
// an unused id on an unrooted tree, which costs O(n^2): the new root takes the
// largest id plus one (callers reset the ids afterwards anyway).
void newOutGroup(PhyloTree& tree, bpp::Node* outGroup) {
  if (tree.isRooted() || tree.getRootNode() == outGroup) {
    tree.newOutGroup(outGroup);
    return;
  }
  int largestId = 0;
  for (const bpp::Node* node : tree.getNodes())
    largestId = std::max(largestId, node->getId());
  tree.rootAt(outGroup->getFather());
  bpp::Node* oldRoot = tree.getRootNode();
  oldRoot->removeSon(outGroup);
  bpp::Node* root = new bpp::Node(largestId + 1);
  root->addSon(oldRoot);
  root->addSon(outGroup);
  tree.setRootNode(root);
  if (outGroup->hasDistanceToFather()) {
    const double half = outGroup->getDistanceToFather() / 2.;
    outGroup->setDistanceToFather(half);
    oldRoot->setDistanceToFather(half);
  }
}

// Roots `copy` on the smallest clade holding the names of `wanted` that are
// leaves of it, or throws `failure` when there are none, when they cover every
// leaf or when they are no clade. One pass over the leaves finds the leaves
// needed, without copying their names.
void rootOnOutgroupInPlace(PhyloTree& tree, const std::set<std::string>& wanted,
                           const char* failure) {
  PhyloTree* const copy = &tree;
  // The outgroup: the wanted names found, with the first leaf of each; and
  // the first leaf of the alphabetically first name outside the outgroup.
  std::map<std::string, bpp::Node*> outgroup;
  bpp::Node* firstOutside = nullptr;
  for (bpp::Node* leaf : copy->getLeaves()) {
    const std::string& name = leaf->getName();
    if (wanted.count(name) != 0)
      outgroup.emplace(name, leaf);
    else if (firstOutside == nullptr || name < firstOutside->getName())
      firstOutside = leaf;
  }
  if (outgroup.empty() || firstOutside == nullptr)
    throw RunFailure(failure);

  // Pre-rooting on that leaf puts the whole outgroup under one son of the root.
  newOutGroup(*copy, firstOutside);

  // Leaves and outgroup leaves below each node (by id), sons before fathers.
  const std::vector<bpp::Node*> nodes = numberNodes(*copy);
  std::vector<std::pair<size_t, size_t>> below(nodes.size());
  for (const bpp::Node* node : nodes) {
    std::pair<size_t, size_t>& counts = below[static_cast<size_t>(node->getId())];
    if (node->getNumberOfSons() == 0) {
      counts.first += 1;
      counts.second += node->hasName() && outgroup.count(node->getName()) != 0 ? 1 : 0;
    }
    if (node->hasFather()) {
      std::pair<size_t, size_t>& up = below[static_cast<size_t>(node->getFather()->getId())];
      up.first += counts.first;
      up.second += counts.second;
    }
  }

  // From the first outgroup taxon up to the first node holding all of them.
  bpp::Node* clade = outgroup.begin()->second;
  const auto countsOf = [&below](const bpp::Node* node) {
    return below[static_cast<size_t>(node->getId())];
  };
  while (countsOf(clade).second < outgroup.size() && clade->hasFather())
    clade = clade->getFather();
  if (countsOf(clade).first != outgroup.size())
    throw RunFailure(failure);
  newOutGroup(*copy, clade);
  copy->resetNodesId();
}

// rootOnOutgroupInPlace with the one name of `outgroupLeaf`, the first leaf
// of that name among `leaves`, the tree's leaves in order: the smallest clade
// holding the outgroup is that leaf, so no clade is searched.
void rootOnLeafInPlace(PhyloTree& tree, const std::vector<bpp::Node*>& leaves,
                       bpp::Node* outgroupLeaf, const char* failure) {
  // A root with one son counts among the leaves; only a node without sons is
  // a clade of its own.
  if (outgroupLeaf->getNumberOfSons() != 0) {
    rootOnOutgroupInPlace(tree, {outgroupLeaf->getName()}, failure);
    return;
  }
  const std::string& outgroupName = outgroupLeaf->getName();
  bpp::Node* firstOutside = nullptr;
  for (bpp::Node* leaf : leaves) {
    const std::string& name = leaf->getName();
    if (name != outgroupName && (firstOutside == nullptr || name < firstOutside->getName()))
      firstOutside = leaf;
  }
  if (firstOutside == nullptr)
    throw RunFailure(failure);
  newOutGroup(tree, firstOutside);
  newOutGroup(tree, outgroupLeaf);
  tree.resetNodesId();
}

PhyloTreePtr rootOnOutgroup(PhyloTreePtr copy, const std::set<std::string>& wanted,
                            const char* failure) {
  rootOnOutgroupInPlace(*copy, wanted, failure);
  return copy;
}

double supportOf(const bpp::Node* node) {
  return dynamic_cast<const bpp::Number<double>&>(
             *node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
      .getValue();
}

// Cuts `leaf` from `tree`, already rooted next to another leaf: the leaf's
// father is merged into the remaining brother (lengths summed; with
// `keepMaxBP`, the larger support kept), or, when the father has other sons
// besides, only the leaf goes.
void cutLeafOfRootedTree(PhyloTree& tree, bpp::Node* leaf, bool keepMaxBP) {
  bpp::Node* father = leaf->getFather();
  if (!father->hasFather())
    throw RunFailure(CUT_AT_ROOT);
  if (father->getNumberOfSons() == 1)
    refuseSingleSonNodes(tree, "tree");
  if (father->getNumberOfSons() > 2) {
    // A multifurcation: the father keeps its other sons, with their lengths
    // and supports; only the leaf goes.
    father->removeSon(leaf);
    delete leaf;
    return;
  }

  bpp::Node* grandfather = father->getFather();
  bpp::Node* brother = father->getSon(0) == leaf ? father->getSon(1) : father->getSon(0);
  const bool sumLengths = brother->hasDistanceToFather() && father->hasDistanceToFather();
  const double length =
      sumLengths ? brother->getDistanceToFather() + father->getDistanceToFather() : 0.0;
  if (keepMaxBP && brother->hasBranchProperty(bpp::TreeTools::BOOTSTRAP) &&
      father->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
    brother->setBranchProperty(
        bpp::TreeTools::BOOTSTRAP,
        bpp::Number<double>(std::max(supportOf(brother), supportOf(father))));

  father->removeSon(leaf);
  grandfather->removeSon(father);
  father->removeSon(brother);
  grandfather->addSon(brother);
  delete leaf;
  if (sumLengths)
    brother->setDistanceToFather(length);
  delete father;
}

// cutLeave on `tree` itself of the first leaf named `name`: rooted next to
// the first leaf of another name, then the leaf cut. Saves the two copies of
// the tree that cutLeave makes.
void cutNamedLeafInPlace(PhyloTree& tree, const std::string& name, bool keepMaxBP) {
  // The first leaf of another name, in leaf order; every leaf's name is read,
  // as listing the names would.
  const std::vector<bpp::Node*> leaves = tree.getLeaves();
  bpp::Node* pivot = nullptr;
  for (bpp::Node* leaf : leaves) {
    const std::string& leafName = leaf->getName();
    if (pivot == nullptr && leafName != name)
      pivot = leaf;
  }
  if (pivot == nullptr)
    throw RunFailure(CUT_AT_ROOT);
  checkBranchLengths(tree);
  rootOnLeafInPlace(tree, leaves, pivot, CANNOT_ROOT_ON_TAXON);
  cutLeafOfRootedTree(tree, firstLeafNamed(tree, name), keepMaxBP);
}

// From this many cuts on, cutLeaves replays them on a light copy of the tree:
// below, building that copy costs more than it saves.
constexpr size_t LIGHT_COPY_FROM = 4;

void cutLeaveInPlace(PhyloTree& tree, int leafId, bool keepMaxBP) {
  cutNamedLeafInPlace(tree, tree.getNode(leafId)->getName(), keepMaxBP);
}

std::vector<int> idsOf(const std::vector<const bpp::Node*>& nodes) {
  std::vector<int> ids;
  ids.reserve(nodes.size());
  for (const bpp::Node* node : nodes)
    ids.push_back(node->getId());
  return ids;
}

}  // namespace

namespace {

void appendLeafNames(const bpp::Node& node, std::vector<std::string>& names) {
  if (node.isLeaf())
    names.push_back(node.getName());
  for (size_t i = 0; i < node.getNumberOfSons(); ++i)
    appendLeafNames(*node.getSon(i), names);
}

}  // namespace

std::vector<std::string> leafNamesBelow(const bpp::Node& node) {
  std::vector<std::string> names;
  appendLeafNames(node, names);
  return names;
}

bool hasLengthsOnAllOrNone(const PhyloTree& tree) {
  size_t withLength = 0;
  size_t branches = 0;
  for (const bpp::Node* node : tree.getNodes()) {
    if (!node->hasFather())
      continue;
    ++branches;
    if (node->hasDistanceToFather())
      ++withLength;
  }
  return withLength == 0 || withLength == branches;
}

PhyloTreePtr bppReRoot(const PhyloTree& tree, const std::string& taxon) {
  PhyloTreePtr copy(tree.clone());
  checkBranchLengths(*copy);
  return rootOnOutgroup(std::move(copy), {taxon}, CANNOT_ROOT_ON_TAXON);
}

PhyloTreePtr bppReRoot(const PhyloTree& tree, const std::vector<std::string>& outgroup) {
  PhyloTreePtr copy(tree.clone());
  checkBranchLengths(*copy);
  return rootOnOutgroup(std::move(copy), std::set<std::string>(outgroup.begin(), outgroup.end()),
                        CANNOT_ROOT_ON_GROUP);
}

PhyloTreePtr cutLeave(const PhyloTree& tree, int leafId, bool keepMaxBP) {
  PhyloTreePtr copy(tree.clone());
  cutLeaveInPlace(*copy, leafId, keepMaxBP);
  return copy;
}

PhyloTreePtr cutLeaveRmBp(const PhyloTree& tree, int leafId, bool rmBP) {
  if (rmBP)
    return cutLeave(*rmBootstrapValues(tree), leafId, false);
  return cutLeave(tree, leafId, true);
}

PhyloTreePtr cutLeaves(const PhyloTree& tree, const std::vector<std::string>& names, bool rmBP) {
  // Many cuts replay the Bio++ steps on a light copy of the tree; a few, or a
  // tree that copy does not handle, are cut on one Bio++ copy, leaf by leaf
  // as cutLeaveRmBp cuts a copy each time.
  const std::unique_ptr<tarnvel::LeafCutSequence> sequence =
      names.size() < LIGHT_COPY_FROM ? nullptr : tarnvel::LeafCutSequence::of(tree, !rmBP);
  if (sequence != nullptr) {
    for (size_t i = 0; i < names.size(); ++i) {
      switch (sequence->cut(names[i], !rmBP, i + 1 == names.size())) {
        case tarnvel::LeafCutSequence::Outcome::Cut:
          break;
        case tarnvel::LeafCutSequence::Outcome::NoSuchLeaf:
          // Bio++'s exception, as the tree's getLeafId throws it
          throw bpp::NodeNotFoundException("TreeTemplateTools::getLeafId().", names[i]);
        case tarnvel::LeafCutSequence::Outcome::LeafBelowRoot:
          throw RunFailure(CUT_AT_ROOT);
        case tarnvel::LeafCutSequence::Outcome::PartialLengths:
          throw RunFailure(MISSING_LENGTHS);
      }
    }
    return sequence->result();
  }
  PhyloTreePtr current(tree.clone());
  if (rmBP && !names.empty())
    for (bpp::Node* node : current->getNodes())
      if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
        node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
  for (const std::string& name : names) {
    current->getLeafId(name);  // Bio++'s exception for a name that is no leaf
    cutNamedLeafInPlace(*current, name, !rmBP);
  }
  return current;
}

std::string newickText(const PhyloTree& tree) {
  if (!tree.getRootNode()->hasDistanceToFather())
    return bpp::TreeTemplateTools::treeToParenthesis(tree, false);
  PhyloTree copy(tree);
  copy.getRootNode()->deleteDistanceToFather();
  return bpp::TreeTemplateTools::treeToParenthesis(copy, false);
}

PhyloTreePtr rmBootstrapValues(const PhyloTree& tree) { return tarnvel::withoutSupports(tree); }

void refuseSingleSonNodes(const PhyloTree& tree, const std::string& treeLabel) {
  for (const bpp::Node* node : tree.getNodes()) {
    if (node->getNumberOfSons() != 1)
      continue;
    std::vector<std::string> species;
    for (const bpp::Node* leaf : bpp::TreeTemplateTools::getLeaves(*node))
      if (leaf->hasName())
        species.push_back(leaf->getName());
    std::sort(species.begin(), species.end());
    std::string listed;
    for (size_t i = 0; i < species.size() && i < 3; ++i)
      listed += (i == 0 ? "" : ", ") + species[i];
    if (species.size() > 3)
      listed += " and " + std::to_string(species.size() - 3) + " more";
    throw RunFailure("Error: the " + treeLabel +
                     " has a node with a single son, above the species " + listed +
                     ". Such a tree is refused: remove the extra pair of parentheses around "
                     "that subtree.");
  }
}

int whichBipart(const bpp::BipartitionList& list, const std::vector<std::string>& taxa) {
  return SplitTable(list).findSide(taxa);
}

std::vector<std::string> getAnOutgroupBipart(const bpp::BipartitionList& list, unsigned int index) {
  const SpeciesBitset side0 = readSide0(list, index);
  std::vector<std::string> names;
  for (size_t pos : side0.positions())
    names.push_back(list.getElementNames()[pos]);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::vector<std::string>> getBipartSpList(const bpp::BipartitionList& list,
                                                      unsigned int index) {
  const SpeciesBitset side0 = readSide0(list, index);
  std::vector<std::string> names0;
  std::vector<std::string> names1;
  for (size_t pos = 0; pos < side0.size(); ++pos)
    (side0.test(pos) ? names0 : names1).push_back(list.getElementNames()[pos]);
  std::sort(names1.begin(), names1.end());
  names1.erase(std::unique(names1.begin(), names1.end()), names1.end());
  return {names0, names1};
}

void printBipart(const bpp::BipartitionList& list, unsigned int index) {
  const std::map<std::string, bool> flags = list.getBipartition(index);
  const std::vector<std::vector<std::string>> sides = getBipartSpList(list, index);
  std::cout << "PhyloUtilies::printBipart" << std::endl;
  std::cout << "Val de taille " << list.getNumberOfElements() << ": ";
  bool first = true;
  for (const auto& flag : flags) {
    std::cout << (first ? "" : " ") << (flag.second ? 1 : 0);
    first = false;
  }
  std::cout << std::endl;
  std::cout << join(sides[0]) << std::endl;
  std::cout << join(sides[1]) << std::endl;
  std::cout << "END PhyloUtilies::printBipart" << std::endl;
}

std::map<unsigned int, unsigned int> getCommonBiparts(const bpp::BipartitionList& list1,
                                                      const bpp::BipartitionList& list2) {
  unsigned int taken = 0;
  const std::map<unsigned int, unsigned int> pairs =
      pairIdenticalSplits(SplitTable(list1), SplitTable(list2), &taken);
  std::cout << taken << " bipartitions communes sur " << list1.getNumberOfBipartitions()
            << " possibles." << std::endl;
  return pairs;
}

bpp::BipartitionList getBipartBranchLengths(const PhyloTree& tree, std::vector<int>& ids,
                                            std::vector<double>& lengths) {
  const TreeSplits splits = computeTreeSplits(tree);
  ids.insert(ids.end(), splits.nodeIds.begin(), splits.nodeIds.end());
  for (const bpp::Node* node : splits.nodes)
    lengths.push_back(node->getDistanceToFather());
  return toBipartitionList(splits.table);
}

std::vector<bpp::Node*> getSons(bpp::Node* node) {
  std::vector<bpp::Node*> sons;
  for (size_t i = 0; i < node->getNumberOfSons(); ++i)
    sons.push_back(node->getSon(i));
  return sons;
}

std::vector<const bpp::Node*> getSons(const bpp::Node* node) {
  std::vector<const bpp::Node*> sons;
  for (size_t i = 0; i < node->getNumberOfSons(); ++i)
    sons.push_back(node->getSon(i));
  return sons;
}

std::vector<int> getSons(const PhyloTree& tree, int nodeId, bool verbose) {
  const bpp::Node* node = tree.getNode(nodeId);
  const std::vector<int> sons = node->getSonsId();
  if (verbose) {
    if (sons.empty()) {
      std::cout << "Node " << nodeId << " has no son";
      if (node->isLeaf())
        std::cout << " cause is the leaf " << node->getName();
      std::cout << std::endl;
    } else {
      std::cout << "Sons of node " << nodeId << " : ";
      for (size_t i = 0; i < sons.size(); ++i)
        std::cout << (i == 0 ? "" : " ") << sons[i];
      std::cout << std::endl;
    }
  }
  return sons;
}

std::vector<int> nodesToIds(const std::vector<bpp::Node*>& nodes) {
  return idsOf(std::vector<const bpp::Node*>(nodes.begin(), nodes.end()));
}

std::vector<int> nodesToIds(const std::vector<const bpp::Node*>& nodes) { return idsOf(nodes); }

std::vector<int> leavesToIds(const PhyloTree& tree, const std::vector<std::string>& names) {
  std::vector<int> ids;
  for (const std::string& name : names)
    ids.push_back(tree.getLeafId(name));
  return ids;
}

std::vector<const bpp::Node*> getNodes(const PhyloTree& tree,
                                       const std::vector<std::string>& names) {
  std::vector<const bpp::Node*> nodes;
  for (const std::string& name : names)
    nodes.push_back(tree.getNode(name));
  return nodes;
}

std::vector<std::string> getLabels(const PhyloTree& /*tree*/,
                                   const std::vector<const bpp::Node*>& nodes) {
  std::vector<std::string> labels;
  for (const bpp::Node* node : nodes)
    if (node->hasName())
      labels.push_back(node->getName());
  return labels;
}

bool hasLeave(const PhyloTree& tree, const std::string& name) {
  const std::vector<std::string> names = tree.getLeavesNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<int> getNeighbors(int nodeId, const PhyloTree& tree) {
  return idsOf(tree.getNode(nodeId)->getNeighbors());
}

int getCommonDad(const bpp::Node* first, const bpp::Node* second) {
  const std::vector<const bpp::Node*> neighbors1 = first->getNeighbors();
  const std::vector<const bpp::Node*> neighbors2 = second->getNeighbors();
  const bool firstOutside = neighbors1.size() >= neighbors2.size();
  const std::vector<const bpp::Node*>& outer = firstOutside ? neighbors1 : neighbors2;
  const std::vector<const bpp::Node*>& inner = firstOutside ? neighbors2 : neighbors1;
  for (const bpp::Node* candidate : outer)
    if (std::find(inner.begin(), inner.end(), candidate) != inner.end())
      return candidate->getId();
  return -1;
}

int getCommonDadViaRoot(const bpp::Node* first, const bpp::Node* second, const PhyloTree& tree) {
  const int dad = getCommonDad(first, second);
  if (dad != -1)
    return dad;
  const bpp::Node* root = tree.getRootNode();
  if (bpp::TreeTools::getLastCommonAncestor(tree, {first->getId(), second->getId()}) !=
      root->getId())
    return -1;
  const std::vector<const bpp::Node*> rootNeighbors = root->getNeighbors();
  const bool firstNextToRoot =
      std::find(rootNeighbors.begin(), rootNeighbors.end(), first) != rootNeighbors.end();
  const std::vector<const bpp::Node*> otherNeighbors =
      (firstNextToRoot ? second : first)->getNeighbors();
  std::vector<int> shared;
  for (const bpp::Node* node : rootNeighbors)
    if (std::find(otherNeighbors.begin(), otherNeighbors.end(), node) != otherNeighbors.end())
      shared.push_back(node->getId());
  return shared.size() == 1 ? shared[0] : -1;
}

void printNeighborsTMP(const bpp::Node* node) {
  const std::vector<const bpp::Node*> neighbors = node->getNeighbors();
  if (neighbors.empty()) {
    std::cout << "Le noeud " << node->getId() << " n'a pas de voisins." << std::endl;
    return;
  }
  std::cout << "Voisins du noeud " << node->getId() << " : ";
  for (const bpp::Node* neighbor : neighbors)
    std::cout << neighbor->getId() << " ";
  std::cout << std::endl;
}
