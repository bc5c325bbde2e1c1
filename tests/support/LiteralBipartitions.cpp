/*
 * Reference versions of the bipartition matching, side listing and lookup, built only from Bio++
 * calls and plain name lists. literalCommonBiparts pairs the indices of two lists. literalSides
 * splits one bipartition into its two name lists, and literalWhichBipart compares each of those,
 * sorted, with a name set.
 */
#include "support/LiteralBipartitions.h"

#include <Bpp/Phyl/BipartitionTools.h>

#include <algorithm>
#include <set>

namespace tarnvel_test {

std::map<unsigned int, unsigned int> literalCommonBiparts(const bpp::BipartitionList& list1,
                                                          const bpp::BipartitionList& list2) {
  std::map<unsigned int, unsigned int> pairs;
  // An index of list2 paired once is skipped for every later i, so no j serves two entries of
  // list1. One i can still replace its partner with a later j.
  std::set<unsigned int> taken;
  for (unsigned int i = 0; i < list1.getNumberOfBipartitions(); ++i)
    for (unsigned int j = 0; j < list2.getNumberOfBipartitions(); ++j) {
      if (taken.count(j) != 0)
        continue;
      if (bpp::BipartitionTools::areIdentical(list1, i, list2, j, true)) {
        pairs[i] = j;
        taken.insert(j);
      }
    }
  return pairs;
}

std::vector<std::vector<std::string>> literalSides(const bpp::BipartitionList& list,
                                                   unsigned int index) {
  // .at throws if an element name has no flag in this map.
  const std::map<std::string, bool> flags = list.getBipartition(index);
  std::vector<std::string> side0;
  std::vector<std::string> side1;
  for (const std::string& name : list.getElementNames())
    (flags.at(name) ? side0 : side1).push_back(name);
  // Only side 1 is sorted and made duplicate-free; side 0 keeps the element order.
  std::sort(side1.begin(), side1.end());
  side1.erase(std::unique(side1.begin(), side1.end()), side1.end());
  return {side0, side1};
}

int literalWhichBipart(const bpp::BipartitionList& list, const std::vector<std::string>& taxa) {
  std::vector<std::string> sortedTaxa(taxa);
  std::sort(sortedTaxa.begin(), sortedTaxa.end());
  for (unsigned int i = 0; i < list.getNumberOfBipartitions(); ++i) {
    // Each side is a copy, so sorting it leaves literalSides' result untouched. Both sides are
    // tried, so {a,b} is found whether it is flagged true or false.
    for (std::vector<std::string> side : literalSides(list, i)) {
      std::sort(side.begin(), side.end());
      if (side == sortedTaxa)
        return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace tarnvel_test
