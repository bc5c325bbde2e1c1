#ifndef TARNVEL_MODEL_CANDIDATEGROUPS_H
#define TARNVEL_MODEL_CANDIDATEGROUPS_H

#include <cstddef>
#include <string>
#include <vector>

#include "model/MiscUtilities.h"
#include "model/SpeciesBitset.h"
#include "model/SplitTable.h"

// The pieces that both candidate orders of CommonBipart share: which
// conflicts the removal of a group resolves, and the walk that places scored
// groups one by one.

// A candidate group: one side of a bipartition that both trees hold.
struct CandidateGroup {
  std::vector<std::string> species;  // ascending names
  double brlenDiff = 0;              // of the shared bipartition it is a side of
  // Of the conflicting bipartitions of the named tree that its removal
  // resolves, in ascending index order: their supports and their branch
  // lengths in the named tree.
  std::vector<double> supports;
  std::vector<double> lengths;
};

// For each group, the positions in `conflicts` (ascending) of the conflicting
// bipartitions of `named` that the group resolves. A group resolves conflict
// k when it lies wholly on one side P of k and, once its species are taken out
// of both trees, k splits the rest as some bipartition of `other` does (a
// split with an empty side included). That holds exactly when some side D of
// a bipartition of `other` has P minus the group inside D and D inside P.
// Both tables over the same names. `groupSplits`, when given, tells where the
// groups come from: groups 2i and 2i + 1 are side 0 and side 1 of bipartition
// (*groupSplits)[i] of `named`.
//
// The sides of one tree that lie inside P are nested or disjoint (P misses a
// species, which none of them holds), so the largest of them partition what
// they cover and one subset test per group and conflict decides. When the
// sides 0 of each table nest as the clades of a tree do, which side lies in
// which set comes from counts over that nesting in O(B + n) per conflict
// instead of a subset test per side; and when the groups are given as sides
// of `named`'s splits, the groups that leave the rest of P inside a largest
// side L come from counts of L's species over the named nesting, O(B + n) for
// each of the few L large enough, instead of a subset test per group. Cost
// O(K (L (B + n) + S n / 64 + G)) for K conflicts, B bipartitions, S sides of
// `other` inside a conflict's side, L such largest sides (at most four per
// side, else a subset test per group: O(G n / 64)), G groups and n species
// (O(K (B + G) n / 64) without nesting), where comparing every restricted
// split of `other` would take O(K G B n).
std::vector<std::vector<size_t>> findResolvedConflicts(
    const SplitTable& named, const SplitTable& other, const std::vector<unsigned int>& conflicts,
    const std::vector<SpeciesBitset>& groups,
    const std::vector<unsigned int>* groupSplits = nullptr);

// A group to place: its score, the branch-length difference that breaks ties,
// and whether its score goes to the first part of the score list.
struct ScoredGroup {
  double score = 0;
  double brlenDiff = 0;
  bool firstPart = true;
};

// The order in which the groups are placed, as indices into `groups`, which
// must come in ascending lexicographic order of their species. The score list
// holds the first part's scores in descending order, then the second part's.
// Each round the candidates are the unplaced groups scoring the list's first
// value (top), then, visiting the other remaining score values from the
// smallest up and stopping at the first more than `tol` below top, the
// unplaced groups of each value visited; the candidate with the largest
// difference is placed (the first of equal ones), and the first entry of the
// list equal to its score is removed. Scores must not be NaN.
// O(R G) for G groups and R rounds in which more than one score competes.
std::vector<size_t> placeGroupsByScore(const std::vector<ScoredGroup>& groups, double tol);

#endif
