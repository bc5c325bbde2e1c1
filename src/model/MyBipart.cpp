/*
 * Wraps the bipartitions of one tree as a bpp::BipartitionList. What later lookups need is kept in
 * one immutable Tables object: the sorted split table and its index, and for each bipartition the
 * node id, branch length and branch support, read once from the tree. buildTables turns a tree
 * into Tables, whose bit rows then build the Bio++ base. Lookups by species go through
 * whichBipart, which turns the names into a bitset and finds the matching split. Lookups by index
 * read the tables directly and turn failures into RunFailure.
 */
#include "model/MyBipart.h"

#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <iostream>

#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

using tarnvel::RunFailure;

// A species list as printed by this class: names joined by one blank.
std::string speciesLine(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : " ") + names[i];
  return text;
}

}  // namespace

// The support on the branch of one bipartition, as read from the tree once:
// kept in place of a copy of the whole tree.
struct BranchSupport {
  // Missing is the default for a branch with no bootstrap property; NotANumber marks a branch
  // whose property is not a Number<double>.
  enum State : unsigned char { Value, Missing, NotANumber };
  double value = 0.0;
  State state = Missing;
};

struct MyBipart::Tables {
  SplitTable splits;                     // side 0 of each bipartition, sorted names
  SplitIndex index;                      // split to its indices, for whichBipart
  std::vector<int> nodeIds;              // node below each bipartition's branch
  std::vector<double> lengths;           // length of each bipartition's branch
  std::vector<BranchSupport> supports;   // support of each bipartition's branch
  // Only one text is kept, overwritten by each later failure, so getBipartBP reports the last one
  // whatever index fails.
  std::string notANumberText;            // the error of a support of another type
};

// Empty names and rows: every lookup by index fails on the empty tables.
MyBipart::MyBipart()
    : bpp::BipartitionList(std::vector<std::string>(), std::vector<int*>()),
      tables_(std::make_shared<const Tables>()) {}

MyBipart::MyBipart(const PhyloTree& tree) : MyBipart(buildTables(tree)) {}

// The base is built before tables_ is set, so it reads `tables` while the parameter still holds
// the object, before the move.
MyBipart::MyBipart(std::shared_ptr<const Tables> tables)
    : bpp::BipartitionList(tables->splits.getElementNames(), BioppBitRows(tables->splits).rows()),
      tables_(std::move(tables)) {}

std::shared_ptr<const MyBipart::Tables> MyBipart::buildTables(const PhyloTree& tree) {
  auto tables = std::make_shared<Tables>();
  TreeSplits splits = computeTreeSplits(tree);
  tables->splits = std::move(splits.table);
  tables->index = SplitIndex(tables->splits);
  tables->nodeIds = std::move(splits.nodeIds);
  // The length of the branch above the node below each bipartition: on a
  // rooted tree, the root split gets the branch of the root's first son only.
  tables->lengths.reserve(splits.nodes.size());
  for (const bpp::Node* node : splits.nodes)
    tables->lengths.push_back(node->getDistanceToFather());
  tables->supports.resize(splits.nodes.size());
  for (size_t i = 0; i < splits.nodes.size(); ++i) {
    const bpp::Node* node = splits.nodes[i];
    if (!node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      continue;
    try {
      // A dynamic_cast to a reference throws std::bad_cast when the property is of some other
      // type, and the catch records that.
      tables->supports[i].value = dynamic_cast<const bpp::Number<double>&>(
                                      *node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
                                      .getValue();
      tables->supports[i].state = BranchSupport::Value;
    } catch (const std::exception& e) {
      tables->supports[i].state = BranchSupport::NotANumber;
      tables->notANumberText = e.what();
    }
  }
  return tables;
}

std::vector<double> MyBipart::get_lg_bipart() const { return tables_->lengths; }

std::map<unsigned int, std::vector<std::vector<std::string>>> MyBipart::getMapBipart() const {
  std::map<unsigned int, std::vector<std::vector<std::string>>> sides;
  // Keys come in ascending order, so each insert goes at the end.
  for (unsigned int i = 0; i < tables_->splits.getNumberOfBipartitions(); ++i)
    sides.emplace_hint(sides.end(), i, getBipartSides(i));
  return sides;
}

std::vector<std::vector<std::string>> MyBipart::getBipartSides(unsigned int index) const {
  return tables_->splits.getSides(index);
}

int MyBipart::getBipartNodeId(unsigned int index) const { return tables_->nodeIds.at(index); }

const std::vector<int>& MyBipart::getBipartNodeIds() const { return tables_->nodeIds; }

int MyBipart::whichBipart(const std::vector<std::string>& species) const {
  SpeciesBitset group;
  if (!tables_->splits.toBits(species, group))
    return -1;
  // When toBits cannot turn the names into a bitset the answer is -1; otherwise the index gives
  // the first split equal to the group.
  return tables_->index.findFirst(tables_->splits, group);
}

double MyBipart::getBipartBrLen(unsigned int index) const { return tables_->lengths.at(index); }

double MyBipart::getBipartBrLen(const std::vector<std::string>& species) const {
  const int index = whichBipart(species);
  if (index < 0)
    throw RunFailure(speciesLine(species) +
                     "\n => No corresponding bipart to this bipart element ! ");
  return tables_->lengths[static_cast<size_t>(index)];
}

double MyBipart::getBipartBP(unsigned int index, bool noBP, double dflt) const {
  const auto noBipart = [index](const std::string& what) {
    return RunFailure("MyBipart::getBipartBP(unsigned int bip)\n No bipart nb=" +
                      std::to_string(index) + ".\n" + what);
  };
  const BranchSupport* support = nullptr;
  // at() checks the index, and its error text is kept in the message.
  try {
    support = &tables_->supports.at(index);
  } catch (const std::exception& e) {
    throw noBipart(e.what());
  }
  // The index is checked before `noBP`, so a bad index throws even when the default would be
  // returned.
  if (noBP)
    return dflt;
  if (support->state == BranchSupport::Value)
    return support->value;
  if (support->state == BranchSupport::NotANumber)
    throw noBipart(tables_->notANumberText);
  // Reached only for a Missing support, with the node id and both sides named.
  throw RunFailure("MyBipart::getBipartBP. PB : No bp for the bipart defined by the node " +
                   std::to_string(tables_->nodeIds[index]) + "\n" + sidesText(index));
}

double MyBipart::getBipartBP(const std::vector<std::string>& species, bool noBP,
                             double dflt) const {
  const int index = whichBipart(species);
  if (index < 0)
    throw RunFailure(speciesLine(species) +
                     "\n => No corresponding bipart to this bipart element ! ");
  return getBipartBP(static_cast<unsigned int>(index), noBP, dflt);
}

void MyBipart::printBipart(unsigned int index) const {
  std::vector<std::vector<std::string>> sides;
  try {
    sides = getBipartSides(index);
  } catch (const std::exception& e) {
    // Any error from reading the sides is rethrown as a RunFailure naming this method.
    throw RunFailure(std::string("MyBipart::printBipart(unsigned int bip)\n") + e.what());
  }
  std::cout << speciesLine(sides[0]) << std::endl;
  std::cout << speciesLine(sides[1]) << std::endl;
}

bool MyBipart::isTrivialBipartition(unsigned int index) const {
  try {
    const SpeciesBitset& side0 = tables_->splits.getSide0(index);
    const size_t inSide0 = side0.count();
    // Trivial when either side holds one species: with 5 species, side 0 of {a} or of {a, b, c, d}
    // is trivial, while {a, b} is not.
    return inSide0 == 1 || side0.size() - inSide0 == 1;
  } catch (const std::exception& e) {
    throw RunFailure(e.what());
  }
}

const SpeciesBitset& MyBipart::getSide0Bits(unsigned int index) const {
  return tables_->splits.getSide0(index);
}

const SplitTable& MyBipart::getSplitTable() const { return tables_->splits; }

std::string MyBipart::sidesText(unsigned int index) const {
  const std::vector<std::vector<std::string>> sides = getBipartSides(index);
  return speciesLine(sides[0]) + "\n" + speciesLine(sides[1]);
}

