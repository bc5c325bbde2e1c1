#ifndef TARNVEL_MODEL_SPECIESBITSET_H
#define TARNVEL_MODEL_SPECIESBITSET_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of species given as positions in a fixed, sorted list of species
// names: bit p stands for the p-th name. A bipartition side, a candidate group
// or a species group over the same list compares, hashes and combines in
// O(n / 64) word operations instead of sorted name lists.
class SpeciesBitset {
 public:
  SpeciesBitset() = default;
  // An empty set over `size` positions.
  explicit SpeciesBitset(size_t size);

  size_t size() const { return size_; }
  void set(size_t pos);
  bool test(size_t pos) const;
  // Number of positions in the set.
  size_t count() const;
  // The positions not in the set, among the `size()` positions.
  SpeciesBitset complement() const;
  // This set or its complement, whichever leaves position 0 out: the two
  // sides of one split give the same canonical form.
  SpeciesBitset canonical() const;
  SpeciesBitset& operator|=(const SpeciesBitset& other);
  // The positions in both sets.
  SpeciesBitset& operator&=(const SpeciesBitset& other);
  // This set without the positions of `other`.
  SpeciesBitset& operator-=(const SpeciesBitset& other);
  bool none() const;
  // Whether every position of this set is in `other` (sets over the same list).
  bool isSubsetOf(const SpeciesBitset& other) const;
  // Whether the two sets share a position.
  bool intersects(const SpeciesBitset& other) const;
  // The smallest position in the set; size() when the set is empty.
  size_t firstPosition() const;
  // The positions in the set, ascending.
  std::vector<size_t> positions() const;

  const std::vector<uint64_t>& words() const { return words_; }
  size_t hash() const;

  bool operator==(const SpeciesBitset& other) const {
    return size_ == other.size_ && words_ == other.words_;
  }
  bool operator!=(const SpeciesBitset& other) const { return !(*this == other); }

 private:
  size_t size_ = 0;
  std::vector<uint64_t> words_;  // positions beyond size_ are always clear
};

// Word w of the complement of a set over `size` positions held in `count`
// words: the positions beyond `size` stay clear.
inline uint64_t complementWord(const uint64_t* bits, size_t count, size_t w, size_t size) {
  uint64_t word = ~bits[w];
  const size_t tail = size % 64;
  if (w + 1 == count && tail != 0)
    word &= (uint64_t(1) << tail) - 1;
  return word;
}

struct SpeciesBitsetHash {
  size_t operator()(const SpeciesBitset& bits) const { return bits.hash(); }
};

#endif
