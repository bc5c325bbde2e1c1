/*
 * Stores a set of positions as 64-bit words, with position p at bit p % 64 of word p / 64, and
 * does set algebra, counting, search and hashing word by word. Every operation keeps the bits past
 * size() clear: complement masks the last word, so count, none, equality and hash depend only on
 * the positions inside the set. The binary operators pair words by index; a word that `other`
 * lacks counts as empty for &= and isSubsetOf and leaves this set's word untouched for |= and -=.
 */
#include "model/SpeciesBitset.h"

namespace {

constexpr size_t WORD_BITS = 64;

// Rounds up: 0 positions take no word, 64 take one, 65 take two.
size_t wordCount(size_t size) { return (size + WORD_BITS - 1) / WORD_BITS; }

}  // namespace

SpeciesBitset::SpeciesBitset(size_t size) : size_(size), words_(wordCount(size), 0) {}

// Position 70 is bit 6 of word 1.
void SpeciesBitset::set(size_t pos) { words_[pos / WORD_BITS] |= uint64_t(1) << (pos % WORD_BITS); }

bool SpeciesBitset::test(size_t pos) const {
  return (words_[pos / WORD_BITS] >> (pos % WORD_BITS)) & 1;
}

// Built twice, with and without the processor's population count
// instruction; the loader picks the one the machine runs (GCC function
// multiversioning), so the program stays portable.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("popcnt", "default")))
#endif
size_t SpeciesBitset::count() const {
  size_t total = 0;
  for (uint64_t word : words_)
    total += static_cast<size_t>(__builtin_popcountll(word));
  return total;
}

SpeciesBitset SpeciesBitset::complement() const {
  SpeciesBitset result(*this);
  for (uint64_t& word : result.words_)
    word = ~word;
  // Negating also set the unused bits of the last word; with size 70 the tail is 6, so only bits 0
  // to 5 of word 1 are kept.
  const size_t tail = size_ % WORD_BITS;
  if (tail != 0)
    result.words_.back() &= (uint64_t(1) << tail) - 1;
  return result;
}

SpeciesBitset SpeciesBitset::canonical() const {
  // Position 0 in the set selects the complement: over 3 positions {0, 1} becomes {2}, while {2}
  // stays {2}.
  if (size_ > 0 && test(0))
    return complement();
  return *this;
}

SpeciesBitset& SpeciesBitset::operator|=(const SpeciesBitset& other) {
  // Only the words both sets hold are combined; this set's extra words keep their bits.
  for (size_t i = 0; i < words_.size() && i < other.words_.size(); ++i)
    words_[i] |= other.words_[i];
  return *this;
}

SpeciesBitset& SpeciesBitset::operator&=(const SpeciesBitset& other) {
  // A word missing from `other` clears the matching word here.
  for (size_t i = 0; i < words_.size(); ++i)
    words_[i] &= i < other.words_.size() ? other.words_[i] : 0;
  return *this;
}

SpeciesBitset& SpeciesBitset::operator-=(const SpeciesBitset& other) {
  for (size_t i = 0; i < words_.size() && i < other.words_.size(); ++i)
    words_[i] &= ~other.words_[i];
  return *this;
}

bool SpeciesBitset::none() const {
  for (uint64_t word : words_)
    if (word != 0)
      return false;
  return true;
}

bool SpeciesBitset::isSubsetOf(const SpeciesBitset& other) const {
  for (size_t i = 0; i < words_.size(); ++i)
    if ((words_[i] & ~(i < other.words_.size() ? other.words_[i] : 0)) != 0)
      return false;
  return true;
}

bool SpeciesBitset::intersects(const SpeciesBitset& other) const {
  for (size_t i = 0; i < words_.size() && i < other.words_.size(); ++i)
    if ((words_[i] & other.words_[i]) != 0)
      return true;
  return false;
}

size_t SpeciesBitset::firstPosition() const {
  for (size_t w = 0; w < words_.size(); ++w)
    if (words_[w] != 0)
      return w * WORD_BITS + static_cast<size_t>(__builtin_ctzll(words_[w]));
  return size_;
}

std::vector<size_t> SpeciesBitset::positions() const {
  std::vector<size_t> result;
  for (size_t w = 0; w < words_.size(); ++w)
    for (uint64_t word = words_[w]; word != 0; word &= word - 1)
      result.push_back(w * WORD_BITS + static_cast<size_t>(__builtin_ctzll(word)));
  return result;
}

size_t SpeciesBitset::hash() const {
  // 64-bit FNV-1a over the words, then a final mix.
  uint64_t h = 1469598103934665603ULL ^ size_;
  for (uint64_t word : words_) {
    h ^= word;
    h *= 1099511628211ULL;
    h ^= h >> 29;
  }
  return static_cast<size_t>(h);
}
