// What a run does with a large reference tree after pruning it: the numbered
// rootings of the unpruned and of the pruned tree, and the map from the one
// numbering to the other.
//
//   tarnvel_bench_rootings write FOLDER [species] [kept] [seed] [rooted|unrooted]
//       writes a whole-run case: FOLDER/reference.nwk, a random tree of that
//       many species (default 100,000; lengths and supports; rooted unless
//       told), an alignment of `kept` of them (default 500, 60 sites), and
//       as gene tree and as gene-optimised reference tree the reference
//       pruned to those species (pruned as the run prunes it), so that a run
//       calls no outside program and, finding the two trees the same, runs no
//       search. FOLDER/multi.params runs it with multi_root.bool=true (which
//       writes the rootings file) and, for a rooted reference,
//       FOLDER/single.params with multi_root.bool=false.
//   tarnvel_bench_rootings stages FOLDER single|multi
//       reads and prunes as the run does, then times each stage the run
//       takes next, up to the events report, without writing the rootings
//       file: the rootings of both trees, the root map, and the rooting to
//       search (multi_root.bool=false) or the lists of every rooting (true).
//       The run's lines go to standard output; the time of each stage, the
//       peak memory and a checksum of the root map go to standard error.
//
// Whole runs are measured with /usr/bin/time -v around the tarnvel program;
// see README.md.
#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTools.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "RandomAlignment.h"
#include "driver/RunInputs.h"
#include "driver/RunSettings.h"
#include "model/PhyloUtilities.h"
#include "model/RootEvents.h"
#include "model/treeRootMapper.h"
#include "support/RandomTrees.h"

namespace {

constexpr size_t SITES = 60;

using tarnvel_bench::cpuSeconds;
using tarnvel_bench::peakMegabytes;

void writeParams(const std::string& file, const std::string& place, bool multiRoot) {
  std::ofstream(file) << "input.tree.file=" << place << "/reference.nwk\n"
                      << "input.tree.format=Newick\n"
                      << "aln.file=" << place << "/alignment.phy\n"
                      << "aln.type=PHYLIP_SEQ\nsequence.type=dna\nraxml.path=/usr/bin/raxmlHPC\n"
                      << "raxml.nb_proc=2\nraxml.bp_type=rapid\nmodel.type=GTR\n"
                      << "invariants.cat.bool=false\nempirical.freq.bool=true\nmethod.name=Fast\n"
                      << "fwd.depth=0\nmulti_root.bool=" << (multiRoot ? "true" : "false") << "\n"
                      << "boot.thresh.conflict=90\nmax.bp=100\n"
                      << "genetree.file=" << place << "/gene.nwk\n"
                      << "geneoptimized.reftree.file=" << place << "/gene_optimized.nwk\n";
}

int writeCase(const std::string& folder, size_t species, size_t kept, unsigned seed, bool rooted) {
  std::filesystem::create_directories(folder);
  const std::string place = std::filesystem::absolute(folder).string();
  std::mt19937 rng(seed);
  tarnvel_test::RandomTreeOptions options;
  options.rooted = rooted;
  options.supports = true;
  const std::vector<std::string> names = tarnvel_test::speciesNames(species);
  const PhyloTreePtr reference = tarnvel_test::randomTree(names, options, rng);
  std::ofstream(place + "/reference.nwk") << newickText(*reference);

  std::vector<std::string> inAlignment = names;
  std::shuffle(inAlignment.begin(), inAlignment.end(), rng);
  inAlignment.resize(kept);
  tarnvel_bench::writeRandomAlignment(place + "/alignment.phy", inAlignment, SITES, rng);

  // The species the run removes, in name order, cut as the run cuts them.
  const std::set<std::string> keptSet(inAlignment.begin(), inAlignment.end());
  std::vector<std::string> removed;
  for (const std::string& name : std::set<std::string>(names.begin(), names.end()))
    if (keptSet.count(name) == 0)
      removed.push_back(name);
  const PhyloTreePtr pruned = cutLeaves(*reference, removed, false);
  std::ofstream(place + "/gene_optimized.nwk") << newickText(*pruned);
  // A gene tree needs a support on every inner branch.
  for (bpp::Node* node : pruned->getNodes())
    if (node->hasFather() && !node->isLeaf() && !node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      node->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(100));
  std::ofstream(place + "/gene.nwk") << newickText(*pruned);

  writeParams(place + "/multi.params", place, true);
  if (rooted)
    writeParams(place + "/single.params", place, false);
  return 0;
}

// A checksum of the root map, to compare builds.
uint64_t checksum(const std::map<unsigned int, unsigned int>& rootMap) {
  uint64_t h = 1469598103934665603ULL;
  for (const auto& entry : rootMap) {
    h = (h ^ entry.first) * 1099511628211ULL;
    h = (h ^ entry.second) * 1099511628211ULL;
  }
  return h;
}

int runStages(const std::string& folder, const std::string& which) {
  const std::string parameter = "param=" + folder + "/" + which + ".params";
  std::vector<char*> arguments{const_cast<char*>("tarnvel"), const_cast<char*>(parameter.c_str())};
  double mark = cpuSeconds();
  const auto stage = [&mark](const std::string& what) {
    const double now = cpuSeconds();
    std::cerr << what << ": " << now - mark << " s CPU" << std::endl;
    mark = now;
  };
  tarnvel::ParameterMap params =
      tarnvel::buildParameterMap(static_cast<int>(arguments.size()), arguments.data());
  const tarnvel::RunSettings settings = tarnvel::readRunSettings(params);
  auto reference = tarnvel::readReferenceTree(params, settings);
  tarnvel::PreparedInputs inputs = tarnvel::prepareInputs(settings, std::move(reference));
  stage("reading, checks and pruning to " + std::to_string(inputs.refTree->getNumberOfLeaves()) +
        " species");

  const AllRootsEvents eventsUnpruned(*inputs.refTreeUnpruned);
  stage("rootings of the unpruned tree (" + std::to_string(eventsUnpruned.getNbRoots()) + ")");
  AllRootsEvents eventsCurrent(*inputs.refTree);
  stage("rootings of the pruned tree (" + std::to_string(eventsCurrent.getNbRoots()) + ")");
  const std::vector<unsigned int> none;
  const std::map<unsigned int, unsigned int> rootMap =
      treeRootMapper(*inputs.refTreeUnpruned, *inputs.refTree, eventsUnpruned, eventsCurrent, none);
  stage("root map (" + std::to_string(rootMap.size()) + " entries)");
  if (settings.multiRoot) {
    const size_t listed =
        eventsCurrent.getRootNumbers().size() + eventsUnpruned.getRootNumbers().size();
    stage("lists of every rooting (" + std::to_string(listed) + " numbers)");
  } else {
    const int own = eventsUnpruned.getNumRootedTree(true);
    stage("the reference tree's own rooting (" + std::to_string(own) + ", mapped to " +
          std::to_string(rootMap.at(static_cast<unsigned int>(own))) + ")");
  }
  const size_t sides = eventsCurrent.getMapBipartsRoots().getNumberOfBipartitions();
  stage("root sides of the pruned tree for the search (" + std::to_string(sides) + ")");
  std::cerr << "root map checksum " << std::hex << checksum(rootMap) << std::dec << "; peak memory "
            << peakMegabytes() << " MB" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 2 ? argv[1] : "";
  try {
    if (mode == "write")
      return writeCase(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100000,
                       argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 500,
                       argc > 5 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 2024,
                       argc <= 6 || std::string(argv[6]) != "unrooted");
    if (mode == "stages" && argc > 3)
      return runStages(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: tarnvel_bench_rootings write FOLDER [species] [kept] [seed] "
               "[rooted|unrooted]\n"
               "       tarnvel_bench_rootings stages FOLDER single|multi"
            << std::endl;
  return 2;
}
