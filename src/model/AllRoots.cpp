#include "model/AllRoots.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>

#include "common/AtomicFile.h"
#include "model/MiscUtilities.h"
#include "model/PhyloUtilities.h"
#include "model/RootedNewickWriter.h"
#include "model/RunFailure.h"
#include "model/SequenceTypeConstants.h"

namespace {

// Why the rootings file could not be written, with the cause when known.
tarnvel::RunFailure rootingsFileFailure(const std::string& fileName, int error) {
  return tarnvel::RunFailure("Error: could not write the rootings file \"" + fileName + "\"" +
                                 (error != 0 ? std::string(": ") + std::strerror(error) : "") + ".",
                             tarnvel::RunFailure::Stream::Err);
}

// Writes a rootings file under a temporary name, then renames it into place;
// nothing stays of a file that could not be written whole.
void writeRootingsFile(const std::string& fileName,
                       const std::function<void(std::ostream&)>& write) {
  try {
    tarnvel::AtomicFile file(fileName);
    write(file.stream());
    file.commit();
  } catch (const tarnvel::AtomicFileError& failure) {
    throw rootingsFileFailure(fileName, failure.error());
  }
}

// Every root number whose side 0 or side 1 holds exactly `species` (as a set),
// ascending.
std::vector<int> rootsWithSide(const RootSides& sides, const std::vector<std::string>& species) {
  std::vector<int> roots;
  const std::set<std::string> distinct(species.begin(), species.end());
  SpeciesBitset bits;
  if (!sides.toBits(std::vector<std::string>(distinct.begin(), distinct.end()), bits))
    return roots;
  const SpeciesBitset other = bits.complement();
  for (size_t i = 0; i < sides.getNumberOfBipartitions(); ++i)
    if (sides.getSide0(i) == bits || sides.getSide0(i) == other)
      roots.push_back(static_cast<int>(i));
  return roots;
}

}  // namespace

AllRoots::AllRoots(const PhyloTree& tree)
    : tree(tree.clone()),
      branches(std::make_shared<TreeBranches>(*this->tree)),
      lazySides(std::make_shared<LazySides>()) {
  nbRoots = static_cast<unsigned int>(branches->getNumberOfBipartitions());
  // Rooting is checked once here, as building every rooted tree would: a tree
  // with lengths on some branches only ends the run.
  if (nbRoots > 0)
    buildRootedTree(0);
}

AllRoots::AllRoots(const PhyloTree& tree, const std::string& outgroupFile, const std::string&)
    : AllRoots(tree) {
  extractOutgroups(outgroupFile, " ");
}

std::vector<unsigned int> AllRoots::getRootNumbers() const {
  std::vector<unsigned int> roots(nbRoots);
  for (unsigned int i = 0; i < nbRoots; ++i)
    roots[i] = i;
  return roots;
}

const RootSides& AllRoots::rootSides() const {
  std::call_once(lazySides->built, [this] { lazySides->sides = computeTreeSplits(*tree).table; });
  return lazySides->sides;
}

PhyloTreePtr AllRoots::buildRootedTree(unsigned int num) const {
  return bppReRoot(*tree, branches->side0Names(num));
}

std::map<unsigned int, PhyloTreePtr> AllRoots::getMapTrees() const {
  std::map<unsigned int, PhyloTreePtr> trees;
  for (unsigned int i = 0; i < nbRoots; ++i)
    trees[i] = buildRootedTree(i);
  return trees;
}

PhyloTreePtr AllRoots::getRootedTree(int num) const {
  if (num < 0 || static_cast<unsigned int>(num) >= nbRoots)
    throw tarnvel::RunFailure(
        "AllRoots::getRootedTree(int num) : the provided root number does not compute. ");
  return buildRootedTree(static_cast<unsigned int>(num));
}

void AllRoots::printAllRoots(const std::string& fileName, bool split) const {
  // Each text comes from the light replay of the re-rooting; the rare trees it
  // does not cover are rooted and written through Bio++.
  RootedNewickWriter writer(*tree, branches->getElementNames());
  std::string text;
  SpeciesBitset side0;
  const auto rootedText = [&](unsigned int i) -> const std::string& {
    branches->fillSide0(i, side0);
    if (!writer.write(side0, text))
      text = newickText(*buildRootedTree(i));
    return text;
  };
  if (fileName.empty()) {
    for (unsigned int i = 0; i < nbRoots; ++i)
      std::cout << rootedText(i);
    std::cout.flush();
    return;
  }
  if (split) {
    for (unsigned int i = 0; i < nbRoots; ++i) {
      const std::string name = fileName + "_root_" + std::to_string(i);
      writeRootingsFile(name, [&](std::ostream& out) { out << rootedText(i); });
    }
    return;
  }
  writeRootingsFile(fileName, [&](std::ostream& out) {
    for (unsigned int i = 0; i < nbRoots && out; ++i)
      out << "****** Tree " << i << " *****\n" << rootedText(i);
  });
}

int AllRoots::getNumRootedTree(bool verbose) const {
  if (!tree->isRooted()) {
    std::cout << "Tree is unrooted !!! " << std::endl;
    return -1;
  }
  std::vector<std::string> outgroup;
  const bpp::Node* root = tree->getRootNode();
  for (size_t i = 0; i < root->getNumberOfSons(); ++i) {
    std::vector<std::string> leaves = bpp::TreeTemplateTools::getLeavesNames(*root->getSon(i));
    if (i == 0 || leaves.size() < outgroup.size())
      outgroup = leaves;
  }
  if (verbose)
    std::cout << "Outgroup species: " << joinedText(outgroup) << std::endl;
  int result = -1;
  if (branches->isPlain()) {
    // Each split is one bipartition's: the root's is that of its first son's
    // branch (the second son's is not listed), whichever son is the outgroup.
    for (unsigned int i = 0; i < nbRoots && result < 0; ++i)
      if (branches->getNode(i) == root->getSon(0))
        result = static_cast<int>(i);
  } else {
    const std::vector<int> roots = rootsWithSide(rootSides(), outgroup);
    result = roots.empty() ? -1 : roots.front();
  }
  if (verbose)
    std::cout << "Corresponding Root : " << result << std::endl;
  return result;
}

void AllRoots::extractOutgroups(const std::string& file, const std::string& separator) {
  std::vector<std::vector<std::string>> read;
  std::ifstream in(file.c_str());
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> names = split(line, separator);
    if (!names.empty())
      read.push_back(names);
  }
  std::cout << "Nb of outgroups : " << read.size() << std::endl;
  outgroups = read;
  outgroupFile = file;
}

std::vector<int> AllRoots::getNumRootOutgroups() {
  if (outgroups.empty())
    throw tarnvel::RunFailure(
        "AllRoots::getNumRootOutgroups()\nNo outgroup or file was specified. ");
  const std::vector<std::string> leafNames = tree->getLeavesNames();
  const std::set<std::string> leaves(leafNames.begin(), leafNames.end());
  std::vector<int> found;
  for (const std::vector<std::string>& outgroup : outgroups) {
    std::vector<std::string> present;
    for (const std::string& name : outgroup)
      if (leaves.count(name) != 0)
        present.push_back(name);
    const std::vector<int> roots = rootsWithSide(rootSides(), present);
    found.insert(found.end(), roots.begin(), roots.end());
  }
  rootOutgroups = found;
  return rootOutgroups;
}

void AllRoots::printOutgroups() {
  if (rootOutgroups.empty())
    getNumRootOutgroups();
  // Root number k goes with outgroup k; an outgroup without a root number
  // leaves the later ones unpaired rather than reading past the list.
  for (size_t k = 0; k < rootOutgroups.size(); ++k) {
    std::cout << "Outgroup " << k << " => Root " << rootOutgroups[k] << std::endl;
    std::cout << (k < outgroups.size() ? joinedText(outgroups[k]) : std::string())
              << std::endl;
  }
}

void AllRoots::printOutgroups(const std::string& file, const std::string& separator) {
  extractOutgroups(file, separator);
  getNumRootOutgroups();
  printOutgroups();
}
