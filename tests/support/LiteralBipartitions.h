#ifndef TARNVEL_TESTS_SUPPORT_LITERALBIPARTITIONS_H
#define TARNVEL_TESTS_SUPPORT_LITERALBIPARTITIONS_H

#include <Bpp/Phyl/BipartitionList.h>

#include <map>
#include <string>
#include <vector>

// The straightforward procedures that the program replaces by hashed split
// bitsets, kept as oracles: each follows the documented steps with Bio++'s own
// calls and name lists, whatever the cost.
namespace tarnvel_test {

// For each index i of list1 ascending, every index j of list2 ascending not
// yet taken for which bpp::BipartitionTools::areIdentical(list1, i, list2, j,
// true) holds is taken and becomes i's partner (the last one stays).
// Theta(B1 B2 n log n).
std::map<unsigned int, unsigned int> literalCommonBiparts(const bpp::BipartitionList& list1,
                                                          const bpp::BipartitionList& list2);

// [side 0, side 1] of bipartition i from Bio++'s name-to-flag map: side 0 the
// names flagged true in element order, side 1 the other names sorted.
std::vector<std::vector<std::string>> literalSides(const bpp::BipartitionList& list,
                                                   unsigned int index);

// First index whose side 0 or side 1 equals `taxa` as sorted lists; -1 when none.
int literalWhichBipart(const bpp::BipartitionList& list, const std::vector<std::string>& taxa);

}  // namespace tarnvel_test

#endif
