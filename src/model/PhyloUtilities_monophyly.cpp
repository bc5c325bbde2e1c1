// Nodal distances between leaves, the merge search that groups sister
// entries, the monophyly tests built on them, and every rooting of a tree.
#include <Bpp/Exceptions.h>
#include <Bpp/Numeric/VectorExceptions.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <set>

#include "model/PhyloUtilities.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::RunFailure;

const char* const UNROOTED_TREE = "areMonophyleticRooted : \nThe given tree is unrooted. ";
const char* const SUB_MATRIX_ALLOCATION =
    "Error allocating memory. DistanceMatrix* new_mat=new DistanceMatrix(keep_names.size()) IN "
    "getSubDistanceMatrix.";

// Removes every occurrence of `node` from `region`.
void eraseFromRegion(std::vector<bpp::Node*>& region, const bpp::Node* node) {
  region.erase(std::remove(region.begin(), region.end(), node), region.end());
}

// The last common ancestor of `nodes` (at least one), climbing fathers.
// O(k depth).
const bpp::Node* lastCommonAncestor(const std::vector<const bpp::Node*>& nodes) {
  // The path from the first node up to the root; each further node cuts it
  // at the first of its own ancestors found on it.
  std::vector<const bpp::Node*> path;
  for (const bpp::Node* node = nodes.front(); node != nullptr;
       node = node->hasFather() ? node->getFather() : nullptr)
    path.push_back(node);
  std::set<const bpp::Node*> onPath(path.begin(), path.end());
  size_t highest = 0;
  for (size_t k = 1; k < nodes.size(); ++k) {
    const bpp::Node* node = nodes[k];
    while (onPath.count(node) == 0)
      node = node->getFather();
    const size_t place =
        static_cast<size_t>(std::find(path.begin(), path.end(), node) - path.begin());
    highest = std::max(highest, place);
  }
  return path[highest];
}

// The smallest number above every group number and every number a node
// leads to: a new group never takes a number still in use.
int nextGroupNumber(const MonoGroups& groups, const NodeGroups& nodeGroups) {
  int next = groups.empty() ? 0 : groups.rbegin()->first + 1;
  for (const auto& entry : nodeGroups)
    next = std::max(next, entry.second + 1);
  return next;
}

int groupOfNode(const NodeGroups& nodeGroups, int nodeId) {
  const auto found = nodeGroups.find(nodeId);
  if (found == nodeGroups.end())
    throw bpp::Exception("findMonoGroups: the node " + std::to_string(nodeId) +
                         " stands for no group.");
  return found->second;
}

// Joins group `absorbed` into group `kept` (the names of `kept`, then those of
// `absorbed` not yet present); every node that led to `absorbed` now leads
// to `kept`.
void joinGroups(MonoGroups& groups, NodeGroups& nodeGroups, int kept, int absorbed) {
  if (kept == absorbed)
    return;
  std::vector<std::string>& names = groups[kept];
  for (const std::string& name : groups[absorbed])
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  groups.erase(absorbed);
  for (auto& entry : nodeGroups)
    if (entry.second == absorbed)
      entry.second = kept;
}

// The joining node of the pair that already placed matrix entry `index` in
// this pass, if any.
std::optional<int> joiningNodeInPass(int index, const std::vector<int>& firsts,
                                     const std::vector<int>& seconds,
                                     const std::vector<int>& joiningIds) {
  for (size_t p = 0; p < joiningIds.size(); ++p)
    if (firsts[p] == index || seconds[p] == index)
      return joiningIds[p];
  return std::nullopt;
}

// Replaces `matrix` by a copy without entry `dropped`, every distance
// truncated to a whole number. When `merged` is given, that entry takes the
// name `mergedName` and its distances to the others drop by one. The diagonal
// stays 0.
void rebuildWithout(bpp::DistanceMatrix& matrix, size_t dropped, std::optional<size_t> merged,
                    const std::string& mergedName) {
  std::vector<size_t> kept;
  std::vector<std::string> names;
  for (size_t k = 0; k < matrix.size(); ++k)
    if (k != dropped) {
      kept.push_back(k);
      names.push_back(merged == k ? mergedName : matrix.getName(k));
    }
  bpp::DistanceMatrix reduced(names);
  for (size_t ra = 0; ra < kept.size(); ++ra)
    for (size_t rb = 0; rb < kept.size(); ++rb) {
      if (ra == rb)
        continue;
      const size_t a = kept[ra];
      const size_t b = kept[rb];
      reduced(ra, rb) =
          std::trunc(matrix(a, b)) - (merged == a ? 1.0 : 0.0) - (merged == b ? 1.0 : 0.0);
    }
  matrix = reduced;
}

size_t checkedIndex(const bpp::DistanceMatrix& matrix, int index) {
  if (index < 0 || static_cast<size_t>(index) >= matrix.size())
    throw bpp::IndexOutOfBoundsException("reduceMonoGroupMatrix: no such matrix entry.",
                                         static_cast<size_t>(std::max(index, 0)), 0, matrix.size());
  return static_cast<size_t>(index);
}

// The merge search on the nodal distances of `tree` between `names`: passes
// until one finds no pair, merging the pairs of each pass. Leaves that join a
// group are erased from `region`.
MonoGroups mergeSearch(PhyloTree& tree, std::vector<bpp::Node*>& region,
                       const std::vector<std::string>& names, bool rootedCheck) {
  std::unique_ptr<bpp::DistanceMatrix> matrix;
  {
    const std::unique_ptr<bpp::DistanceMatrix> full = getNodalDistanceMatrix(tree);
    matrix = getSubDistanceMatrix(names, *full);
  }
  MonoGroups groups;
  NodeGroups nodeGroups;
  std::vector<int> firsts;
  std::vector<int> seconds;
  std::vector<int> joiningIds;
  findMonoGroups(region, tree, *matrix, firsts, seconds, joiningIds, groups, nodeGroups,
                 rootedCheck);
  while (!firsts.empty()) {
    reduceMonoGroupsMatrix(*matrix, firsts, seconds, joiningIds);
    firsts.clear();
    seconds.clear();
    joiningIds.clear();
    findMonoGroups(region, tree, *matrix, firsts, seconds, joiningIds, groups, nodeGroups,
                   rootedCheck);
  }
  return groups;
}

std::vector<std::string> namesOf(const std::vector<bpp::Node*>& region) {
  std::vector<std::string> names;
  names.reserve(region.size());
  for (const bpp::Node* node : region)
    names.push_back(node->getName());
  return names;
}

void requireWritten(std::ofstream& out, const std::string& fileName) {
  if (!out)
    throw RunFailure("Error: could not write the file \"" + fileName + "\".");
}

}  // namespace

std::unique_ptr<bpp::DistanceMatrix> getNodalDistanceMatrix(const PhyloTree& tree) {
  const PhyloTreePtr unrooted(tree.clone());
  if (unrooted->isRooted())
    unrooted->unroot();

  // Each node of the copy numbered by its place, with its neighbours.
  const std::vector<bpp::Node*> nodes = unrooted->getNodes();
  for (size_t i = 0; i < nodes.size(); ++i)
    nodes[i]->setId(static_cast<int>(i));
  std::vector<std::vector<size_t>> neighbours(nodes.size());
  for (const bpp::Node* node : nodes)
    if (node->hasFather()) {
      const size_t son = static_cast<size_t>(node->getId());
      const size_t father = static_cast<size_t>(node->getFather()->getId());
      neighbours[son].push_back(father);
      neighbours[father].push_back(son);
    }

  const std::vector<bpp::Node*> leaves = unrooted->getLeaves();
  std::vector<std::string> names;
  std::vector<long> leafIndex(nodes.size(), -1);
  for (size_t k = 0; k < leaves.size(); ++k) {
    names.push_back(leaves[k]->getName());
    leafIndex[static_cast<size_t>(leaves[k]->getId())] = static_cast<long>(k);
  }

  // A breadth-first walk from each leaf counts the branches to every other
  // leaf; the inner nodes on the path are one fewer.
  auto matrix = std::make_unique<bpp::DistanceMatrix>(names);
  std::vector<long> branches(nodes.size());
  std::vector<size_t> queue;
  queue.reserve(nodes.size());
  for (size_t k = 0; k < leaves.size(); ++k) {
    std::fill(branches.begin(), branches.end(), -1);
    queue.clear();
    const size_t start = static_cast<size_t>(leaves[k]->getId());
    branches[start] = 0;
    queue.push_back(start);
    for (size_t head = 0; head < queue.size(); ++head) {
      const size_t current = queue[head];
      if (leafIndex[current] >= 0 && current != start)
        (*matrix)(k, static_cast<size_t>(leafIndex[current])) =
            static_cast<double>(branches[current] - 1);
      for (size_t next : neighbours[current])
        if (branches[next] < 0) {
          branches[next] = branches[current] + 1;
          queue.push_back(next);
        }
    }
  }
  return matrix;
}

std::unique_ptr<bpp::DistanceMatrix> newDistanceMatrix(const std::vector<std::string>& names) {
  return std::make_unique<bpp::DistanceMatrix>(names);
}

std::unique_ptr<bpp::DistanceMatrix> getSubDistanceMatrix(const std::vector<std::string>& names,
                                                          const bpp::DistanceMatrix& matrix,
                                                          const DistanceMatrixMaker& makeMatrix) {
  // Without its matrix the search could only go on with a wrong answer: a
  // failed allocation ends the run with its message.
  std::unique_ptr<bpp::DistanceMatrix> restricted;
  try {
    restricted = makeMatrix(names);
  } catch (const std::bad_alloc&) {
    throw RunFailure(SUB_MATRIX_ALLOCATION);
  }
  if (!restricted)
    throw RunFailure(SUB_MATRIX_ALLOCATION);

  std::vector<size_t> indices;
  indices.reserve(names.size());
  for (const std::string& name : names)
    indices.push_back(matrix.getNameIndex(name));
  for (size_t j = 0; j < names.size(); ++j)
    for (size_t k = 0; k < names.size(); ++k)
      (*restricted)(j, k) = matrix(indices[j], indices[k]);
  return restricted;
}

bool areMonophyleticRooted(const PhyloTree& tree, const std::vector<std::string>& names) {
  if (!tree.isRooted())
    throw RunFailure(UNROOTED_TREE);
  const std::vector<int> ids = leavesToIds(tree, names);
  if (ids.empty()) {
    bpp::TreeTools::getLastCommonAncestor(tree, ids);  // refuses an empty list
    throw bpp::Exception("areMonophyleticRooted: no name given.");
  }
  std::vector<const bpp::Node*> leaves;
  for (int id : ids)
    leaves.push_back(tree.getNode(id));
  const bpp::Node* ancestor = lastCommonAncestor(leaves);
  const std::set<std::string> wanted(names.begin(), names.end());
  for (const std::string& leaf : bpp::TreeTemplateTools::getLeavesNames(*ancestor))
    if (wanted.count(leaf) == 0)
      return false;
  return true;
}

bool areInMonoGroup(const std::vector<std::string>& names, const MonoGroups& groups) {
  for (const auto& group : groups) {
    const std::set<std::string> members(group.second.begin(), group.second.end());
    if (std::all_of(names.begin(), names.end(),
                    [&members](const std::string& name) { return members.count(name) != 0; }))
      return true;
  }
  return false;
}

void findMonoGroups(std::vector<bpp::Node*>& region, PhyloTree& tree,
                    const bpp::DistanceMatrix& matrix, std::vector<int>& firsts,
                    std::vector<int>& seconds, std::vector<int>& joiningIds, MonoGroups& groups,
                    NodeGroups& nodeGroups, bool rootedCheck) {
  const size_t n = matrix.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (matrix(i, j) != 1.0)
        continue;
      const std::string& nameI = matrix.getName(i);
      const std::string& nameJ = matrix.getName(j);
      bpp::Node* nodeI = tree.getNode(nameI);
      bpp::Node* nodeJ = tree.getNode(nameJ);
      const bool leafI = nodeI->isLeaf();
      const bool leafJ = nodeJ->isLeaf();
      if (leafI && leafJ && rootedCheck && !areMonophyleticRooted(tree, {nameI, nameJ}))
        continue;

      // An entry already placed in this pass hangs on one node only: the pair
      // belongs to the group formed there, or waits for the next pass when
      // it is joined through another node (entries at a polytomy).
      const int first = static_cast<int>(i);
      const int second = static_cast<int>(j);
      const std::optional<int> viaI = joiningNodeInPass(first, firsts, seconds, joiningIds);
      const std::optional<int> viaJ = joiningNodeInPass(second, firsts, seconds, joiningIds);
      if (viaI && viaJ)
        continue;
      // No node next to both: an entry standing for part of a polytomy only,
      // whose distances do not make the pair sisters.
      const int joiningId = getCommonDadViaRoot(nodeI, nodeJ, tree);
      if (joiningId == -1)
        continue;
      if ((viaI && *viaI != joiningId) || (viaJ && *viaJ != joiningId))
        continue;

      tree.getNode(joiningId)->setName(std::to_string(joiningId));
      firsts.push_back(first);
      seconds.push_back(second);
      joiningIds.push_back(joiningId);

      if (viaI || viaJ) {
        const int group = groupOfNode(nodeGroups, joiningId);
        bpp::Node* newcomer = viaI ? nodeJ : nodeI;
        if (newcomer->isLeaf()) {
          groups[group].push_back(newcomer->getName());
          eraseFromRegion(region, newcomer);
        } else {
          joinGroups(groups, nodeGroups, group, groupOfNode(nodeGroups, newcomer->getId()));
        }
      } else if (leafI && leafJ) {
        const int group = nextGroupNumber(groups, nodeGroups);
        groups[group] = {nameI, nameJ};
        nodeGroups[joiningId] = group;
        eraseFromRegion(region, nodeI);
        eraseFromRegion(region, nodeJ);
      } else if (leafI || leafJ) {
        bpp::Node* leaf = leafI ? nodeI : nodeJ;
        const int group = groupOfNode(nodeGroups, (leafI ? nodeJ : nodeI)->getId());
        groups[group].push_back(leaf->getName());
        nodeGroups[joiningId] = group;
        eraseFromRegion(region, leaf);
      } else {
        // The merged entry goes by the joining node's name in later passes:
        // that node must lead to the joined group.
        const int group = groupOfNode(nodeGroups, nodeI->getId());
        joinGroups(groups, nodeGroups, group, groupOfNode(nodeGroups, nodeJ->getId()));
        nodeGroups[joiningId] = group;
      }
    }
  }
}

void reduceMonoGroupMatrix(bpp::DistanceMatrix& matrix, int first, int second, int nodeId) {
  const size_t kept = checkedIndex(matrix, first);
  const size_t dropped = checkedIndex(matrix, second);
  if (kept == dropped)
    throw bpp::Exception("reduceMonoGroupMatrix: an entry cannot be merged with itself.");
  rebuildWithout(matrix, dropped, kept, std::to_string(nodeId));
}

void reduceMonoGroupsMatrix(bpp::DistanceMatrix& matrix, std::vector<int> firsts,
                            std::vector<int> seconds, std::vector<int> joiningIds) {
  if (seconds.size() != firsts.size() || joiningIds.size() != firsts.size())
    throw bpp::Exception("reduceMonoGroupsMatrix: the pair lists differ in length.");
  // place[e]: where the entry that held entry e of the pass now stands, so
  // that a pair naming an entry already merged finds the merged one;
  // formedBy[k]: the joining node of entry k when this call merged it.
  const size_t entries = matrix.size();
  std::vector<size_t> place(entries);
  for (size_t e = 0; e < entries; ++e)
    place[e] = e;
  std::vector<std::optional<int>> formedBy(entries);
  const auto placeOf = [&place, entries](int index) {
    if (index < 0 || static_cast<size_t>(index) >= entries)
      throw bpp::IndexOutOfBoundsException("reduceMonoGroupsMatrix: no such matrix entry.",
                                           static_cast<size_t>(std::max(index, 0)), 0, entries);
    return place[static_cast<size_t>(index)];
  };

  for (size_t p = 0; p < joiningIds.size(); ++p) {
    size_t kept = placeOf(firsts[p]);
    size_t dropped = placeOf(seconds[p]);
    const int joiningId = joiningIds[p];
    if (kept == dropped)
      continue;
    if (formedBy[dropped] == joiningId && formedBy[kept] != joiningId)
      std::swap(kept, dropped);
    if (formedBy[kept] == joiningId) {
      // Another entry hanging on the same node: the merged entry already
      // stands for it, with the same distances.
      rebuildWithout(matrix, dropped, std::nullopt, "");
    } else {
      reduceMonoGroupMatrix(matrix, static_cast<int>(kept), static_cast<int>(dropped), joiningId);
      formedBy[kept] = joiningId;
    }
    for (size_t& at : place) {
      if (at == dropped)
        at = kept;
      if (at > dropped)
        --at;
    }
    formedBy.erase(formedBy.begin() + static_cast<long>(dropped));
  }
}

bool areMonophyleticUnrooted(PhyloTree& tree, const std::vector<std::string>& names) {
  if (names.size() < 2)
    return true;
  std::vector<bpp::Node*> region;
  for (const std::string& name : names)
    region.push_back(tree.getNode(name));
  return areInMonoGroup(names, mergeSearch(tree, region, names, false));
}

MonoGroups findRegionalMonophyly(PhyloTree& tree, std::vector<bpp::Node*> region,
                                 bool rootedCheck) {
  const std::vector<std::string> names = namesOf(region);
  return mergeSearch(tree, region, names, rootedCheck);
}

std::vector<std::vector<std::string>> findRegionalMonophyly_old(PhyloTree& tree,
                                                                std::vector<bpp::Node*> region,
                                                                bool rootedCheck) {
  const std::vector<std::string> names = namesOf(region);
  const MonoGroups groups = mergeSearch(tree, region, names, rootedCheck);
  std::vector<std::vector<std::string>> ordered;
  for (const auto& group : groups) {
    std::cout << "Region mono " << group.first << " : ";
    for (size_t k = 0; k < group.second.size(); ++k)
      std::cout << (k == 0 ? "" : " ") << group.second[k];
    std::cout << std::endl;
    ordered.push_back(group.second);
  }
  for (const bpp::Node* node : region)
    std::cout << "Noeud " << node->getName() << " seul dans la region. " << std::endl;
  return ordered;
}

std::vector<PhyloTreePtr> getAllRootedTrees(const PhyloTree& tree, const std::string& fileName) {
  const PhyloTreePtr model(tree.clone());
  if (model->isRooted()) {
    model->unroot();
    std::cout << "try to unroot the rooted tree..." << std::endl;
    std::cout << (model->isRooted() ? "arbre non deracine..." : "arbre deracine ! ") << std::endl;
  }
  const std::vector<int> ids = model->getNodesId();
  const int rootId = model->getRootId();

  std::ofstream out;
  if (!fileName.empty()) {
    out.open(fileName.c_str(), std::ios::out | std::ios::trunc);
    requireWritten(out, fileName);
  }
  std::vector<PhyloTreePtr> rootings;
  for (int id : ids) {
    if (id == rootId) {
      std::cout << "c'est la root" << std::endl;
      continue;
    }
    PhyloTreePtr rooted(model->clone());
    rooted->newOutGroup(id);
    if (!rooted->isRooted())
      continue;
    if (out.is_open())
      out << bpp::TreeTemplateTools::treeToParenthesis(*rooted, true);
    rootings.push_back(std::move(rooted));
  }
  if (out.is_open()) {
    out.close();
    requireWritten(out, fileName);
  }
  return rootings;
}
