#include "e2e/TarnvelRunFixture.h"

#include <filesystem>

namespace tarnvel_test {

const std::string START = "Executing Tarnvel version 2.1 - RAxML based\n\nGetting parameters...\n";

const std::string ALL_DEFAULTS =
    "method.name=Fast\nmulti_root.bool=true\naln.type=PHYLIP_INTER\n"
    "invariants.cat.bool=false\nempirical.freq.bool=true\nraxml.nb_proc=1\nraxml.nb_bp=100\n"
    "raxml.bp_type=rapid\nfwd.depth=0\nboot.thresh.conflict=90\nmax.bp=100\n"
    "input.tree.format=Newick\n";

std::string banner(const std::string& method, const std::string& threshold,
                   const std::string& testThreshold, const std::string& depth) {
  const std::string stars = "*************************************************************\n";
  std::string text = "\n" + stars + " Tarnvel's Statistical tree reconciliation, " + method +
                     " version. \n   Support value threshold for conflict: " + threshold + "\n";
  if (!testThreshold.empty())
    text += "   P-value threshold for conflict (ELW-test): " + testThreshold + "\n";
  return text + "   Maximum search depth : " + depth + "\n" + stars;
}

std::string afterBanner(const std::string& out) {
  const std::string bannerEnd = "*************************************************************\n";
  const size_t at = out.rfind(bannerEnd);
  return at == std::string::npos ? out : out.substr(at + bannerEnd.size());
}

void TarnvelRun::writeStubRaxml() const {
  std::filesystem::permissions(dir_.write("raxml", ""), std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

}  // namespace tarnvel_test
