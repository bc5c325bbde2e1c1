#include "model/CandidateGroups.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <sstream>

namespace {

using Words = std::vector<uint64_t>;

// Word w of the positions of a set over `size` positions (in `count` words)
// not in `bits`.
uint64_t complementWord(const uint64_t* bits, size_t count, size_t w, size_t size) {
  uint64_t word = ~bits[w];
  const size_t tail = size % 64;
  if (w + 1 == count && tail != 0)
    word &= (uint64_t(1) << tail) - 1;
  return word;
}

uint64_t complementWord(const Words& bits, size_t w, size_t size) {
  return complementWord(bits.data(), bits.size(), w, size);
}

// Side 0 of every bipartition of a table, word after word in one block, so
// that a scan over all of them reads memory in order.
class Side0Words {
 public:
  explicit Side0Words(const SplitTable& table)
      : count_(table.getNumberOfBipartitions() == 0 ? 0 : table.getSide0(0).words().size()),
        words_(table.getNumberOfBipartitions() * count_) {
    for (size_t j = 0; j < table.getNumberOfBipartitions(); ++j) {
      const Words& side = table.getSide0(j).words();
      std::copy(side.begin(), side.end(), words_.begin() + static_cast<std::ptrdiff_t>(j * count_));
    }
  }
  size_t bipartitions() const { return count_ == 0 ? 0 : words_.size() / count_; }
  size_t wordCount() const { return count_; }
  const uint64_t* side0(size_t j) const { return words_.data() + j * count_; }

 private:
  size_t count_;
  Words words_;
};

// A side of a bipartition: side 0 as the table holds it, or its complement.
struct Side {
  size_t index;
  bool complement;
  size_t size;
};

// The sides of the bipartitions of `table` inside `v` and inside its
// complement, in one pass over the words of side 0 of each bipartition.
// `sizes0`: the number of species on side 0 of each bipartition.
void sidesInside(const Side0Words& table, const std::vector<size_t>& sizes0,
                 const SpeciesBitset& v, std::vector<Side>& insideV,
                 std::vector<Side>& insideW) {
  const Words& vw = v.words();
  const size_t size = v.size();
  const size_t count = table.wordCount();
  for (size_t j = 0; j < table.bipartitions(); ++j) {
    const uint64_t* s0 = table.side0(j);
    bool side0InV = true;
    bool side1InV = true;
    bool side0InW = true;
    bool side1InW = true;
    for (size_t w = 0; w < count && (side0InV || side1InV || side0InW || side1InW); ++w) {
      const uint64_t notV = complementWord(vw, w, size);
      const uint64_t side1 = complementWord(s0, count, w, size);
      side0InV = side0InV && (s0[w] & notV) == 0;
      side1InV = side1InV && (side1 & notV) == 0;
      side0InW = side0InW && (s0[w] & vw[w]) == 0;
      side1InW = side1InW && (side1 & vw[w]) == 0;
    }
    if (side0InV)
      insideV.push_back({j, false, sizes0[j]});
    if (side1InV)
      insideV.push_back({j, true, size - sizes0[j]});
    if (side0InW)
      insideW.push_back({j, false, sizes0[j]});
    if (side1InW)
      insideW.push_back({j, true, size - sizes0[j]});
  }
}

// `sides` by decreasing size, equal sizes in their given order: a counting
// sort over sizes 0 to `largest`, O(S + n) where a comparison sort of the
// many sides inside a large set takes O(S log S).
std::vector<Side> bySizeDescending(std::vector<Side> sides, size_t largest) {
  std::vector<size_t> start(largest + 2, 0);
  for (const Side& side : sides)
    ++start[largest - side.size + 1];
  for (size_t k = 1; k < start.size(); ++k)
    start[k] += start[k - 1];
  std::vector<Side> sorted(sides.size());
  for (const Side& side : sides)
    sorted[start[largest - side.size]++] = side;
  return sorted;
}

// The sides of the bipartitions of one tree that lie inside a set P, kept as
// the largest ones, which partition the species they cover. Works on the
// words of side 0 of each bipartition: a side 1 is never written out.
class SidesWithin {
 public:
  // `inside`: the sides of `table`'s bipartitions that lie inside `p`.
  SidesWithin(const Side0Words& table, const SpeciesBitset& p, std::vector<Side> inside)
      : table_(table), size_(p.size()), owner_(p.size(), NONE) {
    const Words& pw = p.words();
    any_ = !inside.empty();
    // Sides of equal size inside P are equal or disjoint: the sides kept do
    // not depend on the order among them.
    inside = bySizeDescending(std::move(inside), size_);
    // Nested or disjoint: taken from the largest down, a side that meets no
    // side kept so far is a largest one; any other lies inside a kept one.
    Words covered(pw.size(), 0);
    for (const Side& side : inside) {
      if (side.size == 0 || meets(side, covered))
        continue;
      const uint64_t* s0 = table.side0(side.index);
      const size_t count = table.wordCount();
      for (size_t w = 0; w < count; ++w) {
        uint64_t word = side.complement ? complementWord(s0, count, w, size_) : s0[w];
        covered[w] |= word;
        for (; word != 0; word &= word - 1)
          owner_[w * 64 + static_cast<size_t>(__builtin_ctzll(word))] = largest_.size();
      }
      largest_.push_back(side);
    }
  }

  // Whether some side inside P holds all of `rest` (a part of P).
  bool holds(const SpeciesBitset& rest) const {
    if (rest.none())
      return any_;
    const size_t owner = owner_[rest.firstPosition()];
    if (owner == NONE)
      return false;
    const Side& side = largest_[owner];
    const uint64_t* s0 = table_.side0(side.index);
    const Words& r = rest.words();
    for (size_t w = 0; w < r.size(); ++w)
      if ((r[w] & ~(side.complement ? complementWord(s0, r.size(), w, size_) : s0[w])) != 0)
        return false;
    return true;
  }

 private:
  static constexpr size_t NONE = static_cast<size_t>(-1);

  bool meets(const Side& side, const Words& covered) const {
    const uint64_t* s0 = table_.side0(side.index);
    for (size_t w = 0; w < covered.size(); ++w)
      if (((side.complement ? complementWord(s0, covered.size(), w, size_) : s0[w]) &
           covered[w]) != 0)
        return true;
    return false;
  }

  const Side0Words& table_;
  size_t size_;
  bool any_ = false;
  std::vector<Side> largest_;
  std::vector<size_t> owner_;  // per species, the largest side holding it
};

void removeOne(std::map<double, size_t>& counts, double score) {
  const auto found = counts.find(score);
  if (--found->second == 0)
    counts.erase(found);
}

}  // namespace

std::vector<std::vector<size_t>> findResolvedConflicts(const SplitTable& named,
                                                       const SplitTable& other,
                                                       const std::vector<unsigned int>& conflicts,
                                                       const std::vector<SpeciesBitset>& groups) {
  std::vector<std::vector<size_t>> resolved(groups.size());
  const Side0Words otherWords(other);
  std::vector<size_t> sizes0(other.getNumberOfBipartitions());
  for (size_t j = 0; j < sizes0.size(); ++j)
    sizes0[j] = other.getSide0(j).count();
  SpeciesBitset rest;
  for (size_t q = 0; q < conflicts.size(); ++q) {
    const SpeciesBitset& v = named.getSide0(conflicts[q]);
    const SpeciesBitset w = v.complement();
    std::vector<Side> insideV;
    std::vector<Side> insideW;
    sidesInside(otherWords, sizes0, v, insideV, insideW);
    const SidesWithin withinV(otherWords, v, std::move(insideV));
    const SidesWithin withinW(otherWords, w, std::move(insideW));
    for (size_t g = 0; g < groups.size(); ++g) {
      const bool inV = groups[g].isSubsetOf(v);
      if (!inV && !groups[g].isSubsetOf(w))
        continue;
      rest = inV ? v : w;
      rest -= groups[g];
      if ((inV ? withinV : withinW).holds(rest))
        resolved[g].push_back(q);
    }
  }
  return resolved;
}

std::vector<size_t> placeGroupsByScore(const std::vector<ScoredGroup>& groups, double tol) {
  std::map<double, std::vector<size_t>> byScore;  // groups in the given order
  std::map<double, size_t> firstPart;             // unplaced groups per score
  std::map<double, size_t> secondPart;
  std::map<double, size_t> remaining;
  for (size_t i = 0; i < groups.size(); ++i) {
    const double score = groups[i].score;
    byScore[score].push_back(i);
    ++(groups[i].firstPart ? firstPart : secondPart)[score];
    ++remaining[score];
  }

  std::vector<bool> placed(groups.size(), false);
  std::vector<size_t> order;
  std::vector<size_t> candidates;
  while (!remaining.empty()) {
    const double top = !firstPart.empty() ? firstPart.rbegin()->first : secondPart.rbegin()->first;
    candidates.clear();
    const auto addUnplaced = [&](double score) {
      for (size_t i : byScore[score])
        if (!placed[i])
          candidates.push_back(i);
    };
    addUnplaced(top);
    for (const auto& entry : remaining) {
      if (entry.first == top)
        continue;
      if (top - entry.first > tol)
        break;
      addUnplaced(entry.first);
    }
    size_t chosen = candidates.front();
    for (size_t i : candidates)
      if (groups[i].brlenDiff > groups[chosen].brlenDiff)
        chosen = i;

    placed[chosen] = true;
    order.push_back(chosen);
    const double score = groups[chosen].score;
    removeOne(firstPart.count(score) != 0 ? firstPart : secondPart, score);
    removeOne(remaining, score);
  }
  return order;
}
