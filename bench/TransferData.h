#ifndef TARNVEL_BENCH_TRANSFERDATA_H
#define TARNVEL_BENCH_TRANSFERDATA_H

#include <random>
#include <string>
#include <vector>

#include "model/TreeTypes.h"

// Test data for the search: a reference species tree and a gene tree made
// from it by transfers, that is random prune-and-regraft moves of subtrees.
namespace tarnvel_bench {

struct TransferData {
  PhyloTreePtr reference;  // random topology, a length in [0.01, 1) on every branch
  // The reference after the moves: new lengths in [0.01, 1) on every branch;
  // a support in [90, 100] on each branch that joins a moved group to its new
  // sister when the reference lacks that split, an integer support in
  // [0, 100] on every other inner branch.
  PhyloTreePtr gene;
  // The leaves of each moved subtree, sorted, in the order of the moves.
  std::vector<std::vector<std::string>> movedGroups;
};

// `moves` moves on a random reference tree of `species` leaves named sp1,
// sp2, ...: each cuts off a random subtree of at most a tenth of the leaves
// (at least one leaf) and grafts it on a random branch outside it that is not
// the branch it came from. Draws only from `rng`.
TransferData makeTransferData(size_t species, size_t moves, std::mt19937& rng);

// The data as three texts: the two trees in Newick (lengths, and supports
// on the gene tree) and the moved groups, one per line, names separated by
// blanks.
std::string referenceNewick(const TransferData& data);
std::string geneNewick(const TransferData& data);
std::string movedGroupsText(const TransferData& data);

}  // namespace tarnvel_bench

#endif
