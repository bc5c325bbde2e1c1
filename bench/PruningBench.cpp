// The run's first stages on a large reference tree: reading the tree file,
// the checks of its species against the alignment's, and the pruning of the
// tree to the alignment's species, through the functions the run calls.
//
//   tarnvel_bench_pruning write FOLDER [species] [kept] [seed]
//       writes FOLDER/reference.nwk, a random tree of that many species
//       (default 100,000; lengths and supports, unrooted), an alignment of
//       `kept` of them (default 500) with a gene tree over them, and
//       FOLDER/run.params naming the three;
//   tarnvel_bench_pruning prune FOLDER
//       reads the parameters and the reference tree and prepares the run's
//       inputs as the run does, which writes the pruned tree to
//       FOLDER/reference.nwk_pruned_ref.tree. The run's own lines go to
//       standard output; the time of each stage and the peak memory go to
//       standard error.
//
// Measure the second command alone with /usr/bin/time -v (see README.md).

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "RandomAlignment.h"
#include "driver/RunInputs.h"
#include "driver/RunSettings.h"
#include "model/PhyloUtilities.h"
#include "support/RandomTrees.h"

namespace {

constexpr size_t SITES = 60;

using tarnvel_bench::cpuSeconds;
using tarnvel_bench::peakMegabytes;

int writeCase(const std::string& folder, size_t species, size_t kept, unsigned seed) {
  std::filesystem::create_directories(folder);
  const std::string place = std::filesystem::absolute(folder).string();
  std::mt19937 rng(seed);
  tarnvel_test::RandomTreeOptions options;
  options.rooted = false;
  options.supports = true;
  const std::vector<std::string> names = tarnvel_test::speciesNames(species);
  std::ofstream(place + "/reference.nwk")
      << newickText(*tarnvel_test::randomTree(names, options, rng));

  std::vector<std::string> inAlignment = names;
  std::shuffle(inAlignment.begin(), inAlignment.end(), rng);
  inAlignment.resize(kept);
  std::ofstream(place + "/gene.nwk")
      << newickText(*tarnvel_test::randomTree(inAlignment, options, rng));
  tarnvel_bench::writeRandomAlignment(place + "/alignment.phy", inAlignment, SITES, rng);
  std::ofstream(place + "/run.params")
      << "input.tree.file=" << place << "/reference.nwk\n"
      << "input.tree.format=Newick\n"
      << "aln.file=" << place << "/alignment.phy\n"
      << "aln.type=PHYLIP_SEQ\nsequence.type=dna\nraxml.path=/usr/bin/raxmlHPC\nraxml.nb_proc=2\n"
      << "raxml.bp_type=rapid\nmodel.type=GTR\ninvariants.cat.bool=false\n"
      << "empirical.freq.bool=true\nmethod.name=Fast\nfwd.depth=0\nmulti_root.bool=true\n"
      << "boot.thresh.conflict=90\nmax.bp=100\n"
      << "genetree.file=" << place << "/gene.nwk\n";
  return 0;
}

int prepareCase(const std::string& folder) {
  const std::string parameter = "param=" + folder + "/run.params";
  std::vector<char*> arguments{const_cast<char*>("tarnvel"), const_cast<char*>(parameter.c_str())};
  const double start = cpuSeconds();
  tarnvel::ParameterMap params =
      tarnvel::buildParameterMap(static_cast<int>(arguments.size()), arguments.data());
  const tarnvel::RunSettings settings = tarnvel::readRunSettings(params);
  auto reference = tarnvel::readReferenceTree(params, settings);
  const double read = cpuSeconds();
  const tarnvel::PreparedInputs inputs = tarnvel::prepareInputs(settings, std::move(reference));
  const double prepared = cpuSeconds();
  std::cerr << "reference tree read: " << read - start << " s CPU; checks and pruning to "
            << inputs.refTree->getNumberOfLeaves() << " species: " << prepared - read
            << " s CPU; peak memory " << peakMegabytes() << " MB" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "write")
    return writeCase(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100000,
                     argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 500,
                     argc > 5 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 2024);
  if (mode == "prune") {
    try {
      return prepareCase(argv[2]);
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      return 1;
    }
  }
  std::cerr << "usage: tarnvel_bench_pruning write FOLDER [species] [kept] [seed]\n"
               "       tarnvel_bench_pruning prune FOLDER"
            << std::endl;
  return 2;
}
