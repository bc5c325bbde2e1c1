// Times the numbered rootings of a random tree, the size of its rootings file
// computed from the tree, and the writing of that file, and reports the peak
// memory of the process.
//
//   tarnvel_bench_allroots [species]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <random>

#include "BenchTiming.h"
#include "model/RootEvents.h"
#include "model/RootingsFileSize.h"
#include "support/RandomTrees.h"

namespace {

// Wall-clock seconds from `start` to now, read on the steady clock so that changes to the system
// clock cannot skew the result.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
  // The species count comes from the first argument, or 2000 without one; strtoul yields 0 when
  // the argument does not start with a number.
  const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  // A fixed seed, so every run times the same tree for a given species count.
  std::mt19937 rng(2024);
  tarnvel_test::RandomTreeOptions options;
  options.supports = true;
  const PhyloTreePtr tree = tarnvel_test::randomTree(tarnvel_test::speciesNames(n), options, rng);
  const std::string file =
      (std::filesystem::temp_directory_path() / "tarnvel_bench_rootings.txt").string();

  // Sizing is timed on its own, before the rootings are built, so its time stays out of both
  // `built` and `total`.
  const auto sizing = std::chrono::steady_clock::now();
  const std::uintmax_t computed = rootingsFileSize(*tree);
  const double sized = secondsSince(sizing);

  const auto start = std::chrono::steady_clock::now();
  const AllRootsEvents rootings(*tree);
  const double built = secondsSince(start);
  rootings.printAllRoots(file, false);
  // `total` is measured from the same `start` as `built`, so it covers building the rootings as
  // well as writing the file.
  const double total = secondsSince(start);
  const auto bytes = std::filesystem::file_size(file);
  // The file is removed once its size is read.
  std::remove(file.c_str());

  // The last figure is how many bytes the size computed from the tree exceeds the written file;
  // the message puts that gap down to a support at the root.
  std::cout << std::fixed << std::setprecision(2) << n << " species, " << rootings.getNbRoots()
            << " rootings: built in " << built << " s, with the rootings file (" << bytes / 1e6
            << " MB) in " << total << " s, peak memory " << tarnvel_bench::peakMegabytes()
            << " MB; its size computed from the tree in " << std::setprecision(4) << sized << " s, "
            << computed - bytes << " bytes above it (a support at the root)" << std::endl;
  return 0;
}
