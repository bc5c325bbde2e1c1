/*
 * Builds random trees and perturbs them by prune-and-regraft. A topology is grown through
 * insertAbove, which splits a branch under a new joint; finish, or the tail of pruneAndRegraft,
 * then unroots if asked, contracts branches and adds single-son nodes in reshape, fills in lengths
 * and supports in decorate, and resets node ids. Every choice draws from the one generator, so the
 * sequence of draws, including those skipped, fixes the tree.
 */
#include "support/RandomTrees.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

namespace tarnvel_test {

namespace {

double drawLength(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(0.01, 1.0)(rng);
}

bool chance(double p, std::mt19937& rng) {
  // A zero chance returns before drawing, so options set to zero consume no number.
  return p > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
}

void setSupport(bpp::Node* node, std::mt19937& rng) {
  // rng() % 101 gives an integer from 0 to 100.
  node->setBranchProperty(bpp::TreeTools::BOOTSTRAP,
                          bpp::Number<double>(static_cast<double>(rng() % 101)));
}

// Puts `inserted` on the branch above `below` (or above the root, making a
// new root), under a new node; returns the new node.
bpp::Node* insertAbove(PhyloTree& tree, bpp::Node* below, bpp::Node* inserted, std::mt19937& rng) {
  bpp::Node* joint = new bpp::Node();
  if (below->hasFather()) {
    bpp::Node* father = below->getFather();
    // -1 marks a missing length; a length of 0.6 is split into 0.3 above and 0.3 below the joint.
    // The inserted node gets no length here.
    const double length = below->hasDistanceToFather() ? below->getDistanceToFather() : -1;
    father->removeSon(below);
    father->addSon(joint);
    if (length >= 0) {
      joint->setDistanceToFather(length / 2);
      below->setDistanceToFather(length / 2);
    }
  } else {
    // Inserting above the root makes the joint the new root, with no branch above it.
    tree.setRootNode(joint);
  }
  // One draw decides whether the inserted node comes first or second among the joint's sons.
  if (rng() % 2 == 0) {
    joint->addSon(below);
    joint->addSon(inserted);
  } else {
    joint->addSon(inserted);
    joint->addSon(below);
  }
  return joint;
}

// Gives every branch a length and every internal branch a support, as asked.
void decorate(PhyloTree& tree, const RandomTreeOptions& options, std::mt19937& rng) {
  // Lengths are drawn only where missing, so lengths halved by insertAbove stay.
  for (bpp::Node* node : tree.getNodes()) {
    if (!node->hasFather())
      continue;
    if (options.lengths && !node->hasDistanceToFather())
      node->setDistanceToFather(drawLength(rng));
    if (!options.lengths && node->hasDistanceToFather())
      node->deleteDistanceToFather();
    // Only internal nodes lacking a support get one, so supports set in pruneAndRegraft are kept.
    if (options.supports && node->getNumberOfSons() > 0 &&
        !node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      setSupport(node, rng);
  }
}

// Contracts internal branches and adds single-son nodes, as asked.
void reshape(PhyloTree& tree, const RandomTreeOptions& options, std::mt19937& rng) {
  if (options.multifurcation > 0) {
    // Iterates a snapshot taken before any change; a contracted node's sons move up to its father
    // and its own length and support go with it.
    for (bpp::Node* node : tree.getNodes()) {
      if (!node->hasFather() || node->getNumberOfSons() == 0 ||
          !chance(options.multifurcation, rng))
        continue;
      bpp::Node* father = node->getFather();
      if (!father->hasFather() && father->getNumberOfSons() == 2)
        continue;  // keep a rooted tree rooted
      father->removeSon(node);
      while (node->getNumberOfSons() > 0) {
        bpp::Node* son = node->getSon(0);
        node->removeSon(son);
        father->addSon(son);
      }
      delete node;
    }
  }
  if (options.singleSonNodes > 0) {
    for (bpp::Node* node : tree.getNodes()) {
      if (!node->hasFather() || !chance(options.singleSonNodes, rng))
        continue;
      bpp::Node* father = node->getFather();
      bpp::Node* single = new bpp::Node();
      const size_t position = father->getSonPosition(node);
      // The single-son node takes the old node's position among the father's sons; nodes added
      // here are not in the snapshot and get no second one.
      father->setSon(position, single);
      single->addSon(node);
    }
  }
}

PhyloTreePtr finish(PhyloTreePtr tree, const RandomTreeOptions& options, std::mt19937& rng) {
  // A tree of two leaves stays rooted.
  if (!options.rooted && tree->isRooted() && tree->getNumberOfLeaves() > 2)
    tree->unroot();
  reshape(*tree, options, rng);
  decorate(*tree, options, rng);
  tree->resetNodesId();
  return tree;
}

PhyloTreePtr twoLeafTree(const std::string& a, const std::string& b) {
  bpp::Node* root = new bpp::Node();
  root->addSon(new bpp::Node(a));
  root->addSon(new bpp::Node(b));
  return PhyloTreePtr(new PhyloTree(root));
}

}  // namespace

std::vector<std::string> speciesNames(size_t n, const std::string& prefix) {
  std::vector<std::string> names;
  for (size_t i = 1; i <= n; ++i)
    names.push_back(prefix + std::to_string(i));
  return names;
}

PhyloTreePtr randomTree(const std::vector<std::string>& names, const RandomTreeOptions& options,
                        std::mt19937& rng) {
  std::vector<std::string> order(names);
  // Shuffling first makes the starting cherry random too.
  std::shuffle(order.begin(), order.end(), rng);
  PhyloTreePtr tree = twoLeafTree(order[0], order[1]);
  std::vector<bpp::Node*> nodes = tree->getNodes();
  for (size_t i = 2; i < order.size(); ++i) {
    // Any node may be drawn, the root included, so each branch and the place above the root are
    // equally likely; the joint and leaf become candidates for later leaves.
    bpp::Node* below = nodes[rng() % nodes.size()];
    bpp::Node* leaf = new bpp::Node(order[i]);
    nodes.push_back(insertAbove(*tree, below, leaf, rng));
    nodes.push_back(leaf);
  }
  return finish(std::move(tree), options, rng);
}

PhyloTreePtr caterpillarTree(const std::vector<std::string>& names,
                             const RandomTreeOptions& options, std::mt19937& rng) {
  PhyloTreePtr tree = twoLeafTree(names[0], names[1]);
  // Always inserting above the root keeps names[0] and names[1] deepest and each later name one
  // level higher.
  for (size_t i = 2; i < names.size(); ++i)
    insertAbove(*tree, tree->getRootNode(), new bpp::Node(names[i]), rng);
  return finish(std::move(tree), options, rng);
}

bpp::Node* cutOffSubtree(PhyloTree& tree, bpp::Node* moved) {
  bpp::Node* father = moved->getFather();
  father->removeSon(moved);
  if (father->getNumberOfSons() != 1)
    return nullptr;
  bpp::Node* sibling = father->getSon(0);
  father->removeSon(sibling);
  if (father->hasFather()) {
    bpp::Node* grandfather = father->getFather();
    if (sibling->hasDistanceToFather() && father->hasDistanceToFather())
      sibling->setDistanceToFather(sibling->getDistanceToFather() + father->getDistanceToFather());
    // The sibling takes the father's position among the grandfather's sons.
    grandfather->setSon(grandfather->getSonPosition(father), sibling);
  } else {
    sibling->deleteDistanceToFather();
    sibling->deleteBranchProperties();
    tree.setRootNode(sibling);
  }
  delete father;
  return sibling;
}

PhyloTreePtr pruneAndRegraft(const PhyloTree& tree, size_t moves, const RandomTreeOptions& options,
                             std::mt19937& rng) {
  PhyloTreePtr copy(tree.clone());
  const bool unrooted = !copy->isRooted();
  // Moves stop at three leaves or fewer; a drawn root counts as a move and does nothing.
  for (size_t move = 0; move < moves && copy->getNumberOfLeaves() > 3; ++move) {
    std::vector<bpp::Node*> nodes = copy->getNodes();
    bpp::Node* moved = nodes[rng() % nodes.size()];
    if (!moved->hasFather())
      continue;
    cutOffSubtree(*copy, moved);
    // Put it back above a node outside it.
    const std::vector<bpp::Node*> targets = copy->getNodes();
    bpp::Node* target = targets[rng() % targets.size()];
    bpp::Node* joint = insertAbove(*copy, target, moved, rng);
    if (options.supports && joint->hasFather())
      setSupport(joint, rng);
    // A joint that became the root has no branch, so the target gets a fresh length instead.
    if (!joint->hasFather())
      target->setDistanceToFather(drawLength(rng));
  }
  // Inserting above the root can make an unrooted copy rooted again.
  if (unrooted && copy->isRooted() && copy->getNumberOfLeaves() > 2)
    copy->unroot();
  reshape(*copy, options, rng);
  decorate(*copy, options, rng);
  copy->resetNodesId();
  return copy;
}

RandomTreeOptions variedTreeOptions(int i) {
  RandomTreeOptions options;
  // Options cycle with periods 2, 3, 5, 4 and 7: i = 0 gives rooted, no supports or lengths, 0.3
  // multifurcation and 0.1 single-son nodes; i = 1 gives unrooted with supports and lengths and no
  // reshaping.
  options.rooted = i % 2 == 0;
  options.supports = i % 3 != 0;
  options.lengths = i % 5 != 0;
  options.multifurcation = i % 4 == 0 ? 0.3 : 0.0;
  options.singleSonNodes = i % 7 == 0 ? 0.1 : 0.0;
  return options;
}

std::string toNewick(const PhyloTree& tree) {
  return bpp::TreeTemplateTools::treeToParenthesis(tree, true, bpp::TreeTools::BOOTSTRAP);
}

}  // namespace tarnvel_test
