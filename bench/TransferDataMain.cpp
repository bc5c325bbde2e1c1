// Writes a test case for the search: a random reference tree, a gene tree
// made from it by random subtree moves, and the moved groups.
//
//   tarnvel_bench_transferdata species moves seed folder
// writes folder/reference.nwk, folder/gene.nwk and folder/moved_groups.txt.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "TransferData.h"

namespace {

bool writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::cerr << "usage: tarnvel_bench_transferdata species moves seed folder" << std::endl;
    return 1;
  }
  const size_t species = std::strtoul(argv[1], nullptr, 10);
  const size_t moves = std::strtoul(argv[2], nullptr, 10);
  if (species < 4) {
    std::cerr << "at least 4 species" << std::endl;
    return 1;
  }
  std::mt19937 rng(static_cast<unsigned int>(std::strtoul(argv[3], nullptr, 10)));
  const tarnvel_bench::TransferData data = tarnvel_bench::makeTransferData(species, moves, rng);
  const std::filesystem::path folder(argv[4]);
  std::filesystem::create_directories(folder);
  if (!writeText(folder / "reference.nwk", tarnvel_bench::referenceNewick(data)) ||
      !writeText(folder / "gene.nwk", tarnvel_bench::geneNewick(data)) ||
      !writeText(folder / "moved_groups.txt", tarnvel_bench::movedGroupsText(data))) {
    std::cerr << "could not write in " << folder << std::endl;
    return 1;
  }
  return 0;
}
