/*
 * Builds benchmark data for the search. A random rooted reference tree is cloned, and the clone is
 * changed by random subtree prune-and-regraft moves. It is then unrooted and given new branch
 * lengths and node ids. Its supports are drawn last: random ones on inner branches, and high ones
 * on conflicts that removing a moved group resolves. makeTransferData runs these steps in order,
 * and the three text functions turn the result into files.
 */
#include "TransferData.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>

#include "model/CandidateGroups.h"
#include "model/PhyloUtilities.h"
#include "model/SplitTable.h"
#include "support/RandomTrees.h"

namespace tarnvel_bench {

namespace {

double drawLength(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(0.01, 1.0)(rng);
}

void setSupport(bpp::Node* node, double support) {
  node->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(support));
}

// Grafts `moved` on the branch above `target` (above the root: a new root).
void graftAbove(PhyloTree& tree, bpp::Node* target, bpp::Node* moved) {
  // The new joint node takes `target` and `moved` as its two sons; when `target` is the root, the
  // joint becomes the new root.
  bpp::Node* joint = new bpp::Node();
  if (target->hasFather()) {
    bpp::Node* father = target->getFather();
    father->setSon(father->getSonPosition(target), joint);
  } else {
    tree.setRootNode(joint);
  }
  joint->addSon(target);
  joint->addSon(moved);
}

// One move: a random subtree of at most `largest` leaves to a random branch
// outside it, not back where it was. Returns its leaves.
std::vector<std::string> moveOneSubtree(PhyloTree& tree, size_t largest, std::mt19937& rng) {
  // Only nodes with a father count, so the root is never moved; a leaf always qualifies, since
  // `largest` is at least 1.
  std::vector<bpp::Node*> movable;
  for (bpp::Node* node : tree.getNodes())
    if (node->hasFather() && bpp::TreeTemplateTools::getNumberOfLeaves(*node) <= largest)
      movable.push_back(node);
  bpp::Node* moved = movable[rng() % movable.size()];
  std::vector<std::string> group = bpp::TreeTemplateTools::getLeavesNames(*moved);
  std::sort(group.begin(), group.end());

  // The node cutOffSubtree returns is left out of the targets, so the graft cannot land there.
  const bpp::Node* formerPlace = tarnvel_test::cutOffSubtree(tree, moved);
  std::vector<bpp::Node*> targets;
  for (bpp::Node* node : tree.getNodes())
    if (node != formerPlace)
      targets.push_back(node);
  graftAbove(tree, targets[rng() % targets.size()], moved);
  return group;
}

// Supports of the gene tree: integers in [0, 100] on inner branches, then
// [90, 100] on every conflict with the reference that the removal of one of
// the moved groups resolves.
void drawSupports(PhyloTree& gene, const PhyloTree& reference,
                  const std::vector<std::vector<std::string>>& movedGroups, std::mt19937& rng) {
  // Only inner non-root nodes get a support here, an integer from rng() % 101, that is 0 to 100.
  for (bpp::Node* node : gene.getNodes())
    if (node->hasFather() && node->getNumberOfSons() > 0)
      setSupport(node, static_cast<double>(rng() % 101));

  const TreeSplits geneSplits = computeTreeSplits(gene);
  const TreeSplits referenceSplits = computeTreeSplits(reference);
  const SplitIndex referenceIndex(referenceSplits.table);
  std::vector<unsigned int> conflicts;
  // A gene split whose side is found nowhere in the reference index is a conflict; `conflicts`
  // keeps gene bipartition indices.
  for (unsigned int b = 0; b < geneSplits.table.getNumberOfBipartitions(); ++b)
    if (referenceIndex.findFirst(referenceSplits.table, geneSplits.table.getSide0(b)) < 0)
      conflicts.push_back(b);
  std::vector<SpeciesBitset> groups;
  for (const std::vector<std::string>& group : movedGroups) {
    SpeciesBitset bits;
    geneSplits.table.toBits(group, bits);
    groups.push_back(bits);
  }
  // Each inner list holds positions into `conflicts`, hence the lookup through conflicts[position]
  // and then nodeIds.
  const std::vector<std::vector<size_t>> resolved =
      findResolvedConflicts(geneSplits.table, referenceSplits.table, conflicts, groups);
  for (const std::vector<size_t>& positions : resolved)
    for (size_t position : positions)
      setSupport(gene.getNode(geneSplits.nodeIds[conflicts[position]]),
                 static_cast<double>(90 + rng() % 11));
}

}  // namespace

TransferData makeTransferData(size_t species, size_t moves, std::mt19937& rng) {
  TransferData data;
  tarnvel_test::RandomTreeOptions options;
  options.rooted = true;
  data.reference = tarnvel_test::randomTree(tarnvel_test::speciesNames(species), options, rng);

  PhyloTreePtr gene(data.reference->clone());
  // For example, 25 species allow moved subtrees of up to 2 leaves; 5 species give 0, raised to 1.
  const size_t largest = std::max<size_t>(1, species / 10);
  for (size_t move = 0; move < moves; ++move)
    data.movedGroups.push_back(moveOneSubtree(*gene, largest, rng));
  // Moves may have put a joint node at the root, so rooting is dropped only after all of them.
  gene->unroot();
  for (bpp::Node* node : gene->getNodes())
    if (node->hasFather())
      node->setDistanceToFather(drawLength(rng));
  // Ids are reset before drawSupports, which finds nodes by the ids its split computation records.
  gene->resetNodesId();
  drawSupports(*gene, *data.reference, data.movedGroups, rng);
  data.gene = std::move(gene);
  return data;
}

std::string referenceNewick(const TransferData& data) { return newickText(*data.reference); }

std::string geneNewick(const TransferData& data) { return newickText(*data.gene); }

std::string movedGroupsText(const TransferData& data) {
  std::string text;
  for (const std::vector<std::string>& group : data.movedGroups) {
    for (size_t i = 0; i < group.size(); ++i)
      text += (i > 0 ? " " : "") + group[i];
    text += "\n";
  }
  return text;
}

}  // namespace tarnvel_bench
