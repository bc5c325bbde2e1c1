// Times the Fast search over every rooting of a reference tree, against a gene
// tree made from it by transfers (TransferData), and reports the peak memory.
// Each case runs in a child process of its own, so that each peak is its own.
//
//   tarnvel_bench_fastsearch                  every case: 50 to 1,000 species, depths 0 and 2
//   tarnvel_bench_fastsearch species depth    one case
//   tarnvel_bench_fastsearch species depth traced
//       one case with the trace on (written to nowhere): every check made as
//       it comes, nothing remembered, for scale
//   tarnvel_bench_fastsearch species depth [traced] [moves=K] [report=FILE]
//       K moves in place of species / 50; FILE receives the search's own
//       lines and the events of every rooting, as the run prints them, for
//       comparing two builds
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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
void runCase(size_t species, int depth, bool traced, size_t moves = 0,
             const std::string& reportFile = "") {
  if (moves == 0) moves = std::max<size_t>(2, species / 50);
  std::mt19937 rng(static_cast<unsigned int>(7919 * species + 1));
  const tarnvel_bench::TransferData data = tarnvel_bench::makeTransferData(species, moves, rng);

  AllRootsEvents events(*data.reference);
  const std::vector<unsigned int> roots = events.getRootNumbers();
  const std::vector<std::string> leaves = data.gene->getLeavesNames();
  CommonBipartCache cbByGroup;
  const GroupTextCache geneTreeByGroup;
  const GroupTextCache refTreeByGroup;

  NullBuffer dropped;
  std::ofstream report;
  if (!reportFile.empty()) report.open(reportFile);
  std::streambuf* const searchLines = reportFile.empty()
                                              ? static_cast<std::streambuf*>(&dropped)
                                              : report.rdbuf();
  std::streambuf* const saved = std::cout.rdbuf(searchLines);
  debug::on = traced;
  const auto start = std::chrono::steady_clock::now();
  ProcessTreeFastFWD(*data.reference, *data.gene, "", events, events.getMapBipartsRoots(), roots,
                     leaves, cbByGroup, geneTreeByGroup, refTreeByGroup, "BP", 90, 0, 0, 100, 0,
                     depth, 100);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  debug::on = false;
  if (!reportFile.empty()) events.printMultiRootsEvents(roots, true, true, true, "");
  std::cout.rdbuf(saved);

  std::cout << std::fixed << std::setprecision(2) << species << " species, " << moves << " moves, "
            << roots.size() << " rootings, depth " << depth << (traced ? ", traced" : "") << ": "
            << seconds << " s, " << events.getRootEventsNumber() << " events, peak memory "
            << tarnvel_bench::peakMegabytes() << " MB" << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc >= 3) {
    bool traced = false;
    size_t moves = 0;
    std::string reportFile;
    for (int i = 3; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "traced") traced = true;
      else if (arg.rfind("moves=", 0) == 0) moves = std::strtoul(arg.c_str() + 6, nullptr, 10);
      else if (arg.rfind("report=", 0) == 0) reportFile = arg.substr(7);
    }
    runCase(std::strtoul(argv[1], nullptr, 10), std::atoi(argv[2]), traced, moves, reportFile);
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
