// A whole Fast run with the real RAxML: the gene tree computed with rapid
// bootstraps, the reference branch lengths fitted, the transfers found.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;

class RealRAxMLRun : public tarnvel_test::TarnvelRun {};

// The report with each "Bps : " line's values replaced by "<supports>", once
// each value is checked to reach the conflict threshold: RAxML's rapid
// bootstrap is seeded with the drawn run number, so a support of 100 in one
// run can be 95 in another.
std::string withSupportsChecked(const std::string& out, double threshold) {
  std::istringstream lines(out);
  std::string masked;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Bps : ", 0) == 0) {
      std::istringstream values(line.substr(6));
      double value = 0;
      size_t count = 0;
      while (values >> value) {
        EXPECT_GE(value, threshold) << line;
        ++count;
      }
      line = "Bps : <" + std::to_string(count) + " supports>";
    }
    masked += line + "\n";
  }
  return masked;
}

TEST_F(RealRAxMLRun, GeneTreeComputedLengthsFittedTransfersFound) {
  // A and H of this alignment carry copies of other species' sequences: the
  // gene tree puts A beside E and H beside B.
  fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy", dir_.path() / "aln.phy");
  dir_.write("ref.nwk", "((((A:1,B:1):1,C:1):1,D:1):1,(((E:1,F:1):1,G:1):1,H:1):1);\n");
  dir_.write("run.params", tarnvel_test::ALL_DEFAULTS +
                               "input.tree.file=ref.nwk\naln.file=aln.phy\nsequence.type=dna\n"
                               "raxml.path=/usr/bin/raxmlHPC\n");
  const ProcessResult r = runRaw({"param=run.params", "raxml.nb_bp=20", "raxml.nb_proc=2",
                                  "multi_root.bool=false", "save.geneoptimized.reftree=true"});
  const std::string afterBanner = withSupportsChecked(tarnvel_test::afterBanner(r.out), 90);
  EXPECT_EQ(afterBanner,
            "\nChecking the unicity of taxa labels in the alignment...\n\tNo duplicate found.\n"
            "\nChecking the unicity of taxa labels in the reference tree...\n"
            "\tNo duplicate found.\n"
            "\nNo gene tree file was provided. RAxML will compute it with the following model "
            "of substitution: GTR+G4F with 20 rapid bootstrap replicates.\n"
            "\nSystem call to RAxML: \n"
            "'/usr/bin/raxmlHPC' '-s' 'aln.phy' '-n' 'tmp_tree_ML_estimate_<n>' '-m' 'GTRGAMMA' "
            "'-j' '-T' '2' '-N' '20' '-x' '<n>' '-p' '<n>' '-f' 'a' &> "
            "'tmp_log_raxml_ML_estimate_<n>'\n"
            "System call to RAxML succeeded. Tree is in: RAxML_bipartitions.tmp_tree_ML_estimate_<n>\n"
            "Time for gene tree estimation: <time>\n\n"
            "Outgroup species: A B C D\nCorresponding Root : 6\n"
            "\nEstimating branch lengths on the reference topology (call to RAxML) with the "
            "following model of substitution : GTR+G4F. \n"
            "\nSystem call to RAxML: \n"
            "'/usr/bin/raxmlHPC' '-s' 'aln.phy' '-n' 'tmp_tree_ML_Branch_estimate_<n>' '-t' "
            "'tmp_tree_ML_Branch_estimate_<n>.raxml_inputtree' '-m' 'GTRGAMMA' '-j' '-T' '2' '-f' "
            "'e' &> 'tmp_log_raxml_ML_Branch_estimate_<n>'\n\n"
            "System call to RAxML succeeded. tmp_tree_ML_Branch_estimate_<n>.raxml_inputtree\n"
            "Time for the estimation of branch lengths on the reference topology: <time>\n"
            "Gene-optimized reference tree was saved to :\n  aln.phy_raxml_ref.tree\n"
            "\nNow estimating transfers...\n"
            "Time for the estimation of transfers: <time>\n\n"
            "------------- LGT Events for multiple roots -------------\n"
            "===== Root 6 EVENTS =====\nNb of transfers : 2\n"
            "Stat_Dis_Sp : A\nBps : <3 supports>\n"
            "Stat_Dis_Sp : H\nBps : <2 supports>\n"
            "END\nTime of execution : <time>\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // The fitted tree keeps the reference topology and rooting, with new lengths.
  const std::string saved = tarnvel_test::readFile(dir_.path() / "aln.phy_raxml_ref.tree");
  EXPECT_EQ(saved.substr(0, 5), "((((A");
  EXPECT_EQ(saved.find(":1,"), std::string::npos) << saved;
  // The branch-length run's own files are removed; the gene tree's stay.
  size_t geneTreeResults = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("raxml_inputtree"), std::string::npos) << name;
    EXPECT_EQ(name.rfind("tmp_log_", 0), std::string::npos) << name;
    geneTreeResults += name.rfind("RAxML_bipartitions.tmp_tree_ML_estimate_", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(geneTreeResults, 1u);
}

// RAxML reads names of up to 255 characters: such a name passes the run's
// check and goes through both RAxML runs and the search (a longer one is
// refused before RAxML runs; see AlignmentInputTest).
TEST_F(RealRAxMLRun, NamesOfTheLongestLengthRAxMLReadsGoThrough) {
  const std::string name(255, 'A');
  std::string alignment =
      tarnvel_test::readFile(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy");
  ASSERT_EQ(alignment.find("\nA  "), alignment.find('\n'));
  alignment.replace(alignment.find('\n') + 1, 1, name);
  dir_.write("aln.phy", alignment);
  dir_.write("ref.nwk", "((((" + name + ":1,B:1):1,C:1):1,D:1):1,(((E:1,F:1):1,G:1):1,H:1):1);\n");
  const ProcessResult r = runRaw({"input.tree.file=ref.nwk", "aln.file=aln.phy",
                                  "sequence.type=dna", "raxml.path=/usr/bin/raxmlHPC",
                                  "raxml.nb_bp=4", "raxml.nb_proc=2", "multi_root.bool=false"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  for (const std::string line :
       {"System call to RAxML succeeded. Tree is in: RAxML_bipartitions.tmp_tree_ML_estimate_<n>\n",
        "Time for the estimation of branch lengths on the reference topology: <time>\n",
        "END\nTime of execution : <time>\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

}  // namespace
