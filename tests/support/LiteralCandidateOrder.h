#ifndef TARNVEL_TESTS_SUPPORT_LITERALCANDIDATEORDER_H
#define TARNVEL_TESTS_SUPPORT_LITERALCANDIDATEORDER_H

#include <map>
#include <string>
#include <vector>

#include "model/CommonBipart.h"

// The two candidate orders of CommonBipart done step by step on name lists,
// as oracles for the fast ones. Finding what each group resolves compares,
// for every group and conflict, the conflict with every bipartition of the
// other tree, each with the group taken out: O(G B n + K G B) for K conflicts,
// G groups, B bipartitions and n species.
namespace tarnvel_test {

using SpeciesGroup = std::vector<std::string>;

struct LiteralGroup {
  std::vector<double> supports;  // of the resolved conflicts, ascending conflict index
  std::vector<double> lengths;   // their branch lengths in the named tree
  double brlenDiff = 0;
};

// The object's two tree names, first and second, and which one is named.
struct TreeNames {
  std::string first;
  std::string second;
  std::string named;
};

// Every side of every shared bipartition of the named tree with the conflicts
// its removal resolves. Reads the object only through its public operations
// (which compute its branch-length differences when not yet done).
std::map<SpeciesGroup, LiteralGroup> literalCandidateGroups(CommonBipart& common,
                                                            const TreeNames& names, bool noBP,
                                                            double dflt);

struct LiteralOrder {
  std::vector<SpeciesGroup> order;                          // what rmGpOrder becomes
  std::map<SpeciesGroup, std::vector<double>> supportsMap;  // the entries the order stores
};

// The orders of those groups by support and by branch length.
LiteralOrder literalOrderBP(const std::map<SpeciesGroup, LiteralGroup>& groups, double thresh,
                            double threshSig, double tol, double maxBP, bool sigFirst);
LiteralOrder literalOrderLG(const std::map<SpeciesGroup, LiteralGroup>& groups, double tol);

}  // namespace tarnvel_test

#endif
