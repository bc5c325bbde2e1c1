#ifndef TARNVEL_BENCH_RANDOMALIGNMENT_H
#define TARNVEL_BENCH_RANDOMALIGNMENT_H

#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tarnvel_bench {

// Writes to `path` a sequential PHYLIP alignment of random DNA: one row per
// name, in the order given, of `sites` characters drawn from `rng`.
inline void writeRandomAlignment(const std::string& path, const std::vector<std::string>& names,
                                 std::size_t sites, std::mt19937& rng) {
  std::ofstream alignment(path);
  alignment << names.size() << " " << sites << "\n";
  for (const std::string& name : names) {
    alignment << name << "  ";
    for (std::size_t site = 0; site < sites; ++site)
      alignment << "ACGT"[rng() % 4];
    alignment << "\n";
  }
}

}  // namespace tarnvel_bench

#endif
