#include "model/RootedNewickWriter.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Text/TextTools.h>

#include <algorithm>

RootedNewickWriter::RootedNewickWriter(const PhyloTree& tree,
                                       const std::vector<std::string>& names) {
  // Nodes numbered breadth-first from the root, sons in son order.
  std::vector<const bpp::Node*> nodes{tree.getRootNode()};
  std::vector<int> fathers{NONE};
  for (size_t k = 0; k < nodes.size(); ++k) {
    for (size_t s = 0; s < nodes[k]->getNumberOfSons(); ++s) {
      nodes.push_back(nodes[k]->getSon(s));
      fathers.push_back(static_cast<int>(k));
    }
  }
  nodeCount_ = nodes.size();
  const size_t slots = nodeCount_ + 2;

  // Re-rooting keeps the degree of every node, so its degree bounds its sons;
  // an added root has two.
  sonStart_.resize(slots + 1);
  sonStart_[0] = 0;
  for (size_t k = 0; k < slots; ++k) {
    const int degree =
        k < nodeCount_
            ? static_cast<int>(nodes[k]->getNumberOfSons()) + (fathers[k] == NONE ? 0 : 1)
            : 2;
    sonStart_[k + 1] = sonStart_[k] + degree;
  }

  State& state = initial_;
  state.root = 0;
  state.father.assign(slots, NONE);
  state.sonCount.assign(slots, 0);
  state.sons.assign(static_cast<size_t>(sonStart_[slots]), NONE);
  state.length.assign(slots, 0.0);
  state.lengthText.assign(slots, NONE);
  state.supportText.assign(slots, NONE);
  lengthText_.resize(nodeCount_);
  supportText_.resize(nodeCount_);
  nameText_.resize(nodeCount_);
  positionOf_.assign(nodeCount_, NONE);

  std::vector<std::string> leafNames;
  for (size_t k = 0; k < nodeCount_; ++k) {
    const bpp::Node* node = nodes[k];
    const int index = static_cast<int>(k);
    state.father[k] = fathers[k];
    if (fathers[k] != NONE) {
      const int father = fathers[k];
      state.sons[static_cast<size_t>(sonStart_[father] + state.sonCount[father]++)] = index;
    }
    if (node->hasDistanceToFather()) {
      state.length[k] = node->getDistanceToFather();
      state.lengthText[k] = index;
      lengthText_[k] = bpp::TextTools::toString(state.length[k]);
    }
    if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP)) {
      const auto* support = dynamic_cast<const bpp::Number<double>*>(
          node->getBranchProperty(bpp::TreeTools::BOOTSTRAP));
      if (support == nullptr)
        usable_ = false;
      else
        supportText_[k] = bpp::TextTools::toString(support->getValue());
      state.supportText[k] = index;
    }
    if (node->getNumberOfSons() == 0 && fathers[k] != NONE) {
      if (!node->hasName()) {
        usable_ = false;
        continue;
      }
      nameText_[k] = node->getName();
      leafNames.push_back(nameText_[k]);
    }
  }

  // The leaves must be `names`, each once; a root with fewer than two sons is
  // left to the literal procedure.
  std::sort(leafNames.begin(), leafNames.end());
  if (leafNames != names || std::adjacent_find(names.begin(), names.end()) != names.end() ||
      nodes[0]->getNumberOfSons() < 2)
    usable_ = false;
  if (!usable_)
    return;
  leafAt_.assign(names.size(), NONE);
  for (size_t k = 0; k < nodeCount_; ++k) {
    if (nodes[k]->getNumberOfSons() != 0 || fathers[k] == NONE)
      continue;
    const size_t position = static_cast<size_t>(
        std::lower_bound(names.begin(), names.end(), nameText_[k]) - names.begin());
    positionOf_[k] = static_cast<int>(position);
    leafAt_[position] = static_cast<int>(k);
  }
  work_ = initial_;
}

bool RootedNewickWriter::isLeaf(int node) const {
  return work_.sonCount[node] + (work_.father[node] == NONE ? 0 : 1) <= 1;
}

bool RootedNewickWriter::isRooted() const { return work_.sonCount[work_.root] == 2; }

void RootedNewickWriter::removeSon(int node, int child) {
  int* first = &work_.sons[static_cast<size_t>(sonStart_[node])];
  int* last = first + work_.sonCount[node];
  int* found = std::find(first, last, child);
  std::copy(found + 1, last, found);
  --work_.sonCount[node];
  work_.father[child] = NONE;
}

void RootedNewickWriter::addSon(int node, int child) {
  work_.sons[static_cast<size_t>(sonStart_[node] + work_.sonCount[node]++)] = child;
  work_.father[child] = node;
}

void RootedNewickWriter::copyLength(int from, int to) {
  work_.length[to] = work_.length[from];
  work_.lengthText[to] = work_.lengthText[from];
}

void RootedNewickWriter::setComputedLength(int node, double value) {
  work_.length[node] = value;
  work_.lengthText[node] = COMPUTED;
}

// TreeTemplate::unroot: the root's first son that is not a leaf takes the
// other son as its last son and becomes the root, keeping its support; the
// other son takes the sum of both lengths.
void RootedNewickWriter::unroot() {
  const int root = work_.root;
  int first = son(root, 0);
  int second = son(root, 1);
  if (isLeaf(first) && isLeaf(second))
    return;
  if (isLeaf(first))
    std::swap(first, second);
  if (work_.lengthText[first] != NONE) {
    if (work_.lengthText[second] != NONE)
      setComputedLength(second, work_.length[first] + work_.length[second]);
    else
      copyLength(first, second);
    work_.lengthText[first] = NONE;
  }
  work_.sonCount[root] = 0;
  work_.father[first] = NONE;
  work_.father[second] = NONE;
  addSon(first, second);
  work_.root = first;
}

// TreeTemplate::rootAt: along the path from the root, each father becomes the
// last son of its former son and takes that son's length and support; a
// father whose son had no support keeps its own.
void RootedNewickWriter::rootAt(int newRoot) {
  if (work_.root == newRoot)
    return;
  if (isRooted())
    unroot();
  path_.clear();
  for (int node = newRoot; node != NONE; node = work_.father[node])
    path_.push_back(node);
  std::reverse(path_.begin(), path_.end());
  for (size_t i = 0; i + 1 < path_.size(); ++i) {
    const int up = path_[i];
    const int down = path_[i + 1];
    if (work_.lengthText[down] != NONE)
      copyLength(down, up);
    else
      work_.lengthText[up] = NONE;
    removeSon(up, down);
    addSon(down, up);
    if (work_.supportText[down] != NONE)
      work_.supportText[up] = work_.supportText[down];
    work_.supportText[down] = NONE;
  }
  work_.lengthText[newRoot] = NONE;
  work_.supportText[newRoot] = NONE;
  work_.root = newRoot;
}

// TreeTemplate::newOutGroup: a new root whose sons are the rest of the tree
// and `outGroup`, the outgroup's length halved between the two.
void RootedNewickWriter::newOutGroup(int outGroup, int newRootIndex) {
  if (work_.root == outGroup)
    return;
  if (isRooted()) {
    if (son(work_.root, 0) == outGroup || son(work_.root, 1) == outGroup)
      return;
    unroot();
  }
  rootAt(work_.father[outGroup]);
  const int oldRoot = work_.root;
  removeSon(oldRoot, outGroup);
  // The added root is used once per rooting: still bare from the initial state.
  addSon(newRootIndex, oldRoot);
  addSon(newRootIndex, outGroup);
  work_.root = newRootIndex;
  if (work_.lengthText[outGroup] != NONE) {
    const double half = work_.length[outGroup] / 2.;
    setComputedLength(outGroup, half);
    setComputedLength(oldRoot, half);
  }
}

int RootedNewickWriter::smallestClade(const SpeciesBitset& group, size_t groupSize,
                                      int firstInside) {
  // Leaves and group leaves below each node, sons before fathers.
  order_.clear();
  order_.push_back(work_.root);
  for (size_t k = 0; k < order_.size(); ++k)
    for (int s = 0; s < work_.sonCount[order_[k]]; ++s)
      order_.push_back(son(order_[k], s));
  leavesBelow_.assign(work_.father.size(), 0);
  groupBelow_.assign(work_.father.size(), 0);
  for (size_t k = order_.size(); k-- > 0;) {
    const int node = order_[k];
    if (work_.sonCount[node] == 0) {
      leavesBelow_[node] += 1;
      const int position = node < static_cast<int>(nodeCount_) ? positionOf_[node] : NONE;
      groupBelow_[node] += position != NONE && group.test(static_cast<size_t>(position)) ? 1 : 0;
    }
    const int father = work_.father[node];
    if (father != NONE) {
      leavesBelow_[father] += leavesBelow_[node];
      groupBelow_[father] += groupBelow_[node];
    }
  }
  int clade = firstInside;
  while (groupBelow_[clade] < groupSize && work_.father[clade] != NONE)
    clade = work_.father[clade];
  return leavesBelow_[clade] == groupSize ? clade : NONE;
}

bool RootedNewickWriter::write(const SpeciesBitset& group, std::string& text) {
  if (!usable_ || group.size() != leafAt_.size())
    return false;
  size_t firstInside = group.size();
  size_t firstOutside = group.size();
  for (size_t position = 0; position < group.size(); ++position) {
    size_t& first = group.test(position) ? firstInside : firstOutside;
    if (first == group.size())
      first = position;
  }
  if (firstInside == group.size() || firstOutside == group.size())
    return false;

  work_ = initial_;
  const int firstAdded = static_cast<int>(nodeCount_);
  newOutGroup(leafAt_[firstOutside], firstAdded);
  const int clade = smallestClade(group, group.count(), leafAt_[firstInside]);
  if (clade == NONE)
    return false;
  newOutGroup(clade, firstAdded + 1);
  return appendNewick(text);
}

void RootedNewickWriter::appendBranch(int node, std::string& text) const {
  if (work_.supportText[node] != NONE)
    text += supportText_[static_cast<size_t>(work_.supportText[node])];
  const int length = work_.lengthText[node];
  if (length == NONE)
    return;
  text += ':';
  if (length == COMPUTED)
    text += bpp::TextTools::toString(work_.length[node]);
  else
    text += lengthText_[static_cast<size_t>(length)];
}

// TreeTemplateTools::treeToParenthesis without the root's length: a leaf is
// its name, any other node its sons in parentheses; then the support and the
// length of each branch. The root's own support is not written.
bool RootedNewickWriter::appendNewick(std::string& text) {
  text.clear();
  const int root = work_.root;
  if (work_.sonCount[root] < 2)
    return false;
  text += '(';
  stack_.clear();
  stack_.emplace_back(root, 0);
  while (!stack_.empty()) {
    const int node = stack_.back().first;
    int& next = stack_.back().second;
    if (next == work_.sonCount[node]) {
      text += ')';
      stack_.pop_back();
      if (node != root)
        appendBranch(node, text);
      continue;
    }
    if (next > 0)
      text += ',';
    const int child = son(node, next++);
    if (work_.sonCount[child] > 0) {
      text += '(';
      stack_.emplace_back(child, 0);
      continue;
    }
    if (child >= static_cast<int>(nodeCount_) || positionOf_[child] == NONE)
      return false;
    text += nameText_[static_cast<size_t>(child)];
    appendBranch(child, text);
  }
  text += ";\n";
  return true;
}
