// Times the Fast search over every rooting of a reference tree, against a gene
// tree made from it by transfers (TransferData), and reports the peak memory.
// Each case runs in a child process of its own, so that each peak is its own.
//
//   tarnvel_bench_fastsearch                  every case: 50 to 1,000 species, depths 0 and 2
//   tarnvel_bench_fastsearch species depth    one case
//   tarnvel_bench_fastsearch species depth traced
//       one case with the trace on (written to nowhere): every check made as
//       it comes, nothing remembered, for scale
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <streambuf>

#include "BenchTiming.h"
#include "TransferData.h"
#include "model/RootEvents.h"
#include "search/debug_fastFWD.h"
#include "search/fastFWD.h"

namespace {

// A stream buffer that drops what it is given.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// The search as the run driver calls it (threshold 90, supports out of 100),
// its own lines kept off the report.
void runCase(size_t species, int depth, bool traced) {
  const size_t moves = std::max<size_t>(2, species / 50);
  std::mt19937 rng(static_cast<unsigned int>(7919 * species + 1));
  const tarnvel_bench::TransferData data = tarnvel_bench::makeTransferData(species, moves, rng);

  AllRootsEvents events(*data.reference);
  const std::vector<unsigned int> roots = events.getRootNumbers();
  const std::vector<std::string> leaves = data.gene->getLeavesNames();
  CommonBipartCache cbByGroup;
  const GroupTextCache geneTreeByGroup;
  const GroupTextCache refTreeByGroup;

  NullBuffer searchLines;
  std::streambuf* const saved = std::cout.rdbuf(&searchLines);
  debug::on = traced;
  const auto start = std::chrono::steady_clock::now();
  ProcessTreeFastFWD(*data.reference, *data.gene, "", events, events.getMapBipartsRoots(), roots,
                     leaves, cbByGroup, geneTreeByGroup, refTreeByGroup, "BP", 90, 0, 0, 100, 0,
                     depth, 100);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout.rdbuf(saved);
  debug::on = false;

  std::cout << std::fixed << std::setprecision(2) << species << " species, " << moves << " moves, "
            << roots.size() << " rootings, depth " << depth << (traced ? ", traced" : "") << ": "
            << seconds << " s, " << events.getRootEventsNumber() << " events, peak memory "
            << tarnvel_bench::peakMegabytes() << " MB" << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 || argc == 4) {
    runCase(std::strtoul(argv[1], nullptr, 10), std::atoi(argv[2]), argc == 4);
    return 0;
  }
  for (size_t species : {50, 100, 200, 500, 1000}) {
    for (int depth : {0, 2}) {
      const pid_t child = fork();
      if (child == 0) {
        runCase(species, depth, false);
        std::exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
    }
  }
  return 0;
}
