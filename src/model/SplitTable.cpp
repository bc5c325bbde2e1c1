/*
 * Holds bipartitions as SpeciesBitset sides over a fixed element-name list, converts them from and
 * back to the Bio++ layout of 32-bit ints, and derives them from a tree. SplitTable keeps one side
 * per bipartition and a name-to-position map; SplitIndex sorts hashes that treat both sides of a
 * split alike, so lookups compare only splits whose hash matches. pairIdenticalSplits carries a
 * second table over to the first one's name order before looking its splits up. computeTreeSplits
 * and TreeBranches walk a tree in post-order and give one split per branch, counting the two
 * branches at a two-son root as one.
 */
#include "model/SplitTable.h"

#include <Bpp/Exceptions.h>

#include <algorithm>
#include <cstdint>

#include "model/PhyloUtilities.h"

namespace {

// Bio++ 2.4.1 keeps bit p of a bipartition in int p / 32, bit p % 32.
constexpr size_t INT_BITS = 32;

// 32 names fit one int; 33 need two.
size_t intCount(size_t names) { return (names + INT_BITS - 1) / INT_BITS; }

SpeciesBitset readBits(const int* bits, size_t names) {
  SpeciesBitset side(names);
  for (size_t k = 0; k < intCount(names); ++k) {
    uint32_t word = static_cast<uint32_t>(bits[k]);
    for (; word != 0; word &= word - 1) {
      const size_t pos = k * INT_BITS + static_cast<size_t>(__builtin_ctz(word));
      // With 40 names, bits 8 to 31 of int 1 stand for positions 40 to 63 and are dropped.
      if (pos < names)
        side.set(pos);
    }
  }
  return side;
}

const char* const INDEX_TOO_LARGE = "Bipartition index exceeds BipartitionList size";

// Sorts copies, so the callers' order is kept; repeated names count, so {a, a} differs from {a}.
bool sameNames(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Word w of `bits` as the side of its split that leaves position 0 out.
uint64_t canonicalWord(const SpeciesBitset& bits, size_t w, bool flip) {
  const std::vector<uint64_t>& words = bits.words();
  return flip ? complementWord(words.data(), words.size(), w, bits.size()) : words[w];
}

bool holdsFirstPosition(const SpeciesBitset& bits) { return bits.size() > 0 && bits.test(0); }

// A hash of the split `side` belongs to: both of its sides give the same.
uint64_t splitHash(const SpeciesBitset& side) {
  // Hashing the side without position 0 gives the same value as side.canonical().hash() without
  // building the copy, so both sides of a split hash alike.
  const bool flip = holdsFirstPosition(side);
  uint64_t h = 1469598103934665603ULL ^ side.size();
  for (size_t w = 0; w < side.words().size(); ++w) {
    h ^= canonicalWord(side, w, flip);
    h *= 1099511628211ULL;
    h ^= h >> 29;
  }
  return h;
}

// Whether `a` and `b` are sides of the same split (equal or complementary).
bool sameSplit(const SpeciesBitset& a, const SpeciesBitset& b) {
  // Over 3 names {0} and {1, 2} both compare as {1, 2}.
  if (a.size() != b.size())
    return false;
  const bool flipA = holdsFirstPosition(a);
  const bool flipB = holdsFirstPosition(b);
  for (size_t w = 0; w < a.words().size(); ++w)
    if (canonicalWord(a, w, flipA) != canonicalWord(b, w, flipB))
      return false;
  return true;
}

}  // namespace

SplitTable::SplitTable(const bpp::BipartitionList& list) : elements_(list.getElementNames()) {
  // emplace keeps the first position of a repeated name.
  for (size_t p = 0; p < elements_.size(); ++p)
    positions_.emplace(elements_[p], p);
  side0_.reserve(list.getNumberOfBipartitions());
  // One row per bipartition in the list's order, so index i names the same bipartition in both.
  for (const int* bits : list.getBitBipartitionList())
    side0_.push_back(readBits(bits, elements_.size()));
}

SplitTable::SplitTable(std::vector<std::string> elementNames, std::vector<SpeciesBitset> side0)
    : elements_(std::move(elementNames)), side0_(std::move(side0)) {
  for (size_t p = 0; p < elements_.size(); ++p)
    positions_.emplace(elements_[p], p);
}

const SpeciesBitset& SplitTable::getSide0(size_t index) const {
  if (index >= side0_.size())
    throw bpp::Exception(INDEX_TOO_LARGE);
  return side0_[index];
}

bool SplitTable::toBits(const std::vector<std::string>& names, SpeciesBitset& bits) const {
  // Starts from an empty set; on an unknown or repeated name it returns false with the names read
  // so far already set.
  bits = SpeciesBitset(elements_.size());
  for (const std::string& name : names) {
    const auto found = positions_.find(name);
    if (found == positions_.end() || bits.test(found->second))
      return false;
    bits.set(found->second);
  }
  return true;
}

std::vector<std::string> SplitTable::toNames(const SpeciesBitset& bits) const {
  std::vector<std::string> names;
  for (size_t pos : bits.positions())
    names.push_back(elements_[pos]);
  return names;
}

std::vector<std::vector<std::string>> SplitTable::getSides(size_t index) const {
  const SpeciesBitset& side0 = getSide0(index);
  // The other side: the names whose positions are not in side0, sorted and without repeats.
  std::vector<std::string> side1 = toNames(side0.complement());
  std::sort(side1.begin(), side1.end());
  side1.erase(std::unique(side1.begin(), side1.end()), side1.end());
  return {toNames(side0), side1};
}

int SplitTable::findSide(const std::vector<std::string>& names) const {
  SpeciesBitset group;
  if (!toBits(names, group))
    return -1;
  const SpeciesBitset other = group.complement();
  // A linear scan accepting either side; the first matching index in table order wins.
  for (size_t i = 0; i < side0_.size(); ++i)
    if (side0_[i] == group || side0_[i] == other)
      return static_cast<int>(i);
  return -1;
}

SplitIndex::SplitIndex(const SplitTable& table) {
  entries_.reserve(table.getNumberOfBipartitions());
  for (size_t i = 0; i < table.getNumberOfBipartitions(); ++i)
    entries_.push_back({splitHash(table.getSide0(i)), static_cast<unsigned int>(i)});
  // Ties in hash are ordered by index, so find reports matching indices ascending.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
  });
}

std::pair<std::vector<SplitIndex::Entry>::const_iterator,
          std::vector<SplitIndex::Entry>::const_iterator>
SplitIndex::withHashOf(const SpeciesBitset& side) const {
  const uint64_t hash = splitHash(side);
  // The first entry with this hash; the run of equal hashes follows it.
  const auto first = std::lower_bound(entries_.begin(), entries_.end(), hash,
                                      [](const Entry& e, uint64_t h) { return e.hash < h; });
  auto last = first;
  while (last != entries_.end() && last->hash == hash)
    ++last;
  return {first, last};
}

std::vector<unsigned int> SplitIndex::find(const SplitTable& table,
                                           const SpeciesBitset& side) const {
  std::vector<unsigned int> indices;
  const auto range = withHashOf(side);
  // Equal hashes need not be the same split; sameSplit filters them.
  for (auto entry = range.first; entry != range.second; ++entry)
    if (sameSplit(table.getSide0(entry->index), side))
      indices.push_back(entry->index);
  return indices;
}

int SplitIndex::findFirst(const SplitTable& table, const SpeciesBitset& side) const {
  const auto range = withHashOf(side);
  for (auto entry = range.first; entry != range.second; ++entry)
    if (sameSplit(table.getSide0(entry->index), side))
      return static_cast<int>(entry->index);
  return -1;
}

std::map<unsigned int, unsigned int> pairIdenticalSplits(const SplitTable& first,
                                                         const SplitTable& second,
                                                         unsigned int* takenCount) {
  std::map<unsigned int, unsigned int> pairs;
  if (takenCount != nullptr)
    *takenCount = 0;
  // An empty table on either side returns no pairs before the names are checked.
  if (first.getNumberOfBipartitions() == 0 || second.getNumberOfBipartitions() == 0)
    return pairs;
  if (!sameNames(first.getElementNames(), second.getElementNames()))
    throw bpp::Exception("Distinct bipartition element sets");

  // Same names in another order: carry the second list over to the first's positions.
  SplitTable moved;
  const SplitTable* aligned = &second;
  // Rows are rebuilt name by name in the first table's positions; row j stays row j, so the
  // indices still refer to `second`.
  if (first.getElementNames() != second.getElementNames()) {
    std::vector<SpeciesBitset> sides;
    for (size_t j = 0; j < second.getNumberOfBipartitions(); ++j) {
      SpeciesBitset side;
      first.toBits(second.toNames(second.getSide0(j)), side);
      sides.push_back(side);
    }
    moved = SplitTable(first.getElementNames(), sides);
    aligned = &moved;
  }

  const SplitIndex index(*aligned);
  std::vector<bool> taken(aligned->getNumberOfBipartitions(), false);
  for (size_t i = 0; i < first.getNumberOfBipartitions(); ++i) {
    // Every untaken match of split i is marked taken and counted, and pairs keeps the last of them
    // for i; a split of `second` already taken by an earlier i is passed over.
    for (unsigned int j : index.find(*aligned, first.getSide0(i))) {
      if (taken[j])
        continue;
      taken[j] = true;
      pairs[static_cast<unsigned int>(i)] = j;
      if (takenCount != nullptr)
        ++*takenCount;
    }
  }
  return pairs;
}

TreeSplits computeTreeSplits(const PhyloTree& tree) {
  const bpp::Node* root = tree.getRootNode();
  if (root->getNumberOfSons() == 1)
    refuseSingleSonNodes(tree, "tree");
  // Sorting makes a leaf's position its rank among the names; a repeated name keeps its first
  // position.
  std::vector<std::string> names = leafNamesBelow(*root);
  std::sort(names.begin(), names.end());
  const size_t n = names.size();
  std::unordered_map<std::string, size_t> positions;
  for (size_t p = 0; p < n; ++p)
    positions.emplace(names[p], p);

  TreeSplits result;
  std::vector<SpeciesBitset> side0;

  // Post-order walk without recursion: a frame per node on the current path,
  // holding the leaves gathered below it so far.
  struct Frame {
    const bpp::Node* node;
    size_t nextSon;
    SpeciesBitset below;
    size_t leaves;
  };
  std::vector<Frame> path;
  path.push_back({root, 0, SpeciesBitset(n), 0});
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.nextSon < frame.node->getNumberOfSons()) {
      const bpp::Node* son = frame.node->getSon(frame.nextSon++);
      // This push can move the path's storage, leaving `frame` dangling, so the loop starts over
      // at once.
      path.push_back({son, 0, SpeciesBitset(n), 0});
      continue;
    }
    const bpp::Node* node = frame.node;
    if (node->getNumberOfSons() == 0) {
      frame.below.set(positions.at(node->getName()));
      frame.leaves = 1;
    }
    const bpp::Node* father = node->hasFather() ? node->getFather() : nullptr;
    // The root has no branch; at a root with two sons, the second son's branch is the same split
    // as the first son's, so only the first counts.
    const bool skipped =
        father == nullptr ||
        (!father->hasFather() && father->getNumberOfSons() == 2 && father->getSon(1) == node);
    // Moved out before pop_back, since `frame` refers into the path.
    Frame done = std::move(frame);
    path.pop_back();
    if (!path.empty()) {
      path.back().below |= done.below;
      path.back().leaves += done.leaves;
    }
    if (!skipped) {
      // The clade's own bits become the side when it is the smaller one.
      side0.push_back(done.leaves <= n / 2 ? std::move(done.below) : done.below.complement());
      // nodeIds and nodes run parallel to the table's rows.
      result.nodeIds.push_back(node->getId());
      result.nodes.push_back(node);
    }
  }
  result.table = SplitTable(std::move(names), std::move(side0));
  return result;
}

TreeBranches::TreeBranches(const PhyloTree& tree) {
  const bpp::Node* root = tree.getRootNode();
  if (root->getNumberOfSons() == 1)
    refuseSingleSonNodes(tree, "tree");
  names_ = leafNamesBelow(*root);
  std::sort(names_.begin(), names_.end());
  std::unordered_map<std::string, size_t> positions;
  for (size_t p = 0; p < names_.size(); ++p)
    positions.emplace(names_[p], p);
  // Repeated leaf names make the map smaller than the list.
  plain_ = positions.size() == names_.size();

  // The walk of computeTreeSplits: sons before their father, in son order.
  struct Frame {
    const bpp::Node* node;
    size_t nextSon;
    size_t firstLeaf;
  };
  std::vector<Frame> path{{root, 0, 0}};
  while (!path.empty()) {
    Frame& frame = path.back();
    const bpp::Node* node = frame.node;
    if (frame.nextSon < node->getNumberOfSons()) {
      const bpp::Node* son = node->getSon(frame.nextSon++);
      // Leaves are appended in post-order, so those below a node form one run starting at the
      // count reached when it was entered.
      path.push_back({son, 0, leafPositions_.size()});
      continue;
    }
    if (node->getNumberOfSons() == 0)
      leafPositions_.push_back(positions.at(node->getName()));
    else if (node->getNumberOfSons() == 1)
      plain_ = false;
    const size_t firstLeaf = frame.firstLeaf;
    path.pop_back();
    const bpp::Node* father = node->hasFather() ? node->getFather() : nullptr;
    const bool skipped =
        father == nullptr ||
        (!father->hasFather() && father->getNumberOfSons() == 2 && father->getSon(1) == node);
    // The run's length is the number of leaves appended since the node was entered.
    if (!skipped)
      branches_.push_back({node, firstLeaf, leafPositions_.size() - firstLeaf});
  }
}

// With the same walk, the same skip and the same half rule as computeTreeSplits, index i gives the
// side that computeTreeSplits stores for the same branch.
void TreeBranches::fillSide0(size_t index, SpeciesBitset& side) const {
  const Branch& branch = branches_.at(index);
  side = SpeciesBitset(names_.size());
  for (size_t k = 0; k < branch.leafCount; ++k)
    side.set(leafPositions_[branch.firstLeaf + k]);
  // The clade below the branch when it holds at most half of the names.
  if (branch.leafCount > names_.size() / 2)
    side = side.complement();
}

std::vector<std::string> TreeBranches::side0Names(size_t index) const {
  SpeciesBitset side;
  fillSide0(index, side);
  std::vector<std::string> names;
  for (size_t pos : side.positions())
    names.push_back(names_[pos]);
  return names;
}

SpeciesBitset readSide0(const bpp::BipartitionList& list, size_t index) {
  if (index >= list.getNumberOfBipartitions())
    throw bpp::Exception(INDEX_TOO_LARGE);
  // The side is sized by the list's element count, in the list's own name order.
  return readBits(list.getBitBipartitionList()[index], list.getNumberOfElements());
}

BioppBitRows::BioppBitRows(const SplitTable& table) {
  const size_t n = table.getElementNames().size();
  // ints_ holds every row's ints in one block; rows_ points into it, so the pointers stay valid
  // while this object lives.
  const size_t perRow = intCount(n);
  ints_.assign(table.getNumberOfBipartitions() * perRow, 0);
  rows_.reserve(table.getNumberOfBipartitions());
  for (size_t i = 0; i < table.getNumberOfBipartitions(); ++i) {
    int* row = ints_.data() + i * perRow;
    for (size_t pos : table.getSide0(i).positions())
      row[pos / INT_BITS] |= static_cast<int>(uint32_t(1) << (pos % INT_BITS));
    rows_.push_back(row);
  }
}

bpp::BipartitionList toBipartitionList(const SplitTable& table) {
  // The list copies the bits it is given.
  return bpp::BipartitionList(table.getElementNames(), BioppBitRows(table).rows());
}

