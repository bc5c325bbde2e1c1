// Fast runs end to end, on a given gene tree and a reference tree whose
// branch lengths are given as well, so that no outside program runs: the
// search lines, the transfer time, the events report and the closing lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::ProcessResult;

const std::string ALIGNMENT =
    "7 4\nA  ACGT\nB  ACGT\nC  ACGT\nD  ACGT\nE  ACGT\nF  ACGT\nG  ACGT\n";
const std::string REFERENCE = "((((A:1,B:1):1,C:1):1,D:1):1,((E:1,F:1):1,G:1):1);\n";
// E moved next to D; its removal resolves both supported conflicts.
const std::string GENE_TREE = "((((A:1,B:1)95:1,C:1)95:1,(D:1,E:1)99:1)95:1,(F:1,G:1)95:1);\n";

const std::string CHECKS =
    "\nChecking the unicity of taxa labels in the alignment...\n\tNo duplicate found.\n"
    "A gene tree file was provided.\n"
    "\nChecking the unicity of taxa labels in the gene tree...\n\tNo duplicate found.\n"
    "\nChecking the unicity of taxa labels in the reference tree...\n\tNo duplicate found.\n";
const std::string ROOTINGS_FILE =
    "Numbering of possible rootings of the reference trees can be found in: "
    "aln.phy.ref_tree_all_roots\n";
const std::string SEARCH =
    "A reference tree optimized for this gene was provided.\n"
    "\nNow estimating transfers...\n"
    "Time for the estimation of transfers: <time>\n\n"
    "------------- LGT Events for multiple roots -------------\n";
const std::string CLOSING = "END\nTime of execution : <time>\n";

// The block of rooting `root` with the transfer of E.
std::string transferOfE(unsigned int root) {
  return "===== Root " + std::to_string(root) +
         " EVENTS =====\nNb of transfers : 1\nStat_Dis_Sp : E\nBps : 99\t95\t\n";
}

std::string transferOfEForRoots(unsigned int count) {
  std::string text;
  for (unsigned int root = 0; root < count; ++root)
    text += transferOfE(root);
  return text;
}

class FastRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    writeStubRaxml();
    dir_.write("aln.phy", ALIGNMENT);
    dir_.write("gene.nwk", GENE_TREE);
    dir_.write("optimized.nwk", REFERENCE);
  }

  // The arguments of a run given both trees, then `extra`.
  static std::vector<std::string> runArgs(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"param=defaults.params",
                                  "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy",
                                  "sequence.type=dna",
                                  "raxml.path=raxml",
                                  "genetree.file=gene.nwk",
                                  "geneoptimized.reftree.file=optimized.nwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // A run on `reference`; the output is given after the banner, with the
  // transfer time masked.
  ProcessResult run(const std::string& reference, const std::vector<std::string>& extra = {}) {
    dir_.write("ref.nwk", reference);
    ProcessResult result = runRaw(runArgs(extra));
    const std::string banner = tarnvel_test::banner("Fast", "90", "", "0");
    const size_t bannerEnd = result.out.find(banner);
    EXPECT_NE(bannerEnd, std::string::npos) << result.out;
    if (bannerEnd != std::string::npos)
      result.out = result.out.substr(bannerEnd + banner.size());
    const std::string timing = "Time for the estimation of transfers: ";
    const size_t start = result.out.find(timing);
    if (start != std::string::npos) {
      const size_t from = start + timing.size();
      result.out.replace(from, result.out.find('\n', from) - from, "<time>");
    }
    return result;
  }
};

TEST_F(FastRun, OneTransferReportedForEveryRooting) {
  const ProcessResult r = run(REFERENCE);
  EXPECT_EQ(r.out, CHECKS + ROOTINGS_FILE + SEARCH + transferOfEForRoots(11) + CLOSING);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(FastRun, PrunedReferenceReportedUnderTheRootNumbersOfTheRootingsFile) {
  // X and Y are not in the alignment; the 15 rootings of the tree as given
  // are reported, each with the events of its counterpart once they are gone.
  const ProcessResult r =
      run("((((A:1,B:1):1,C:1):1,(D:1,X:1):1):1,((E:1,(F:1,Y:1):1):1,G:1):1);\n");
  const std::string pruning =
      "\nNb of species found in the reference tree: 9\n"
      "Nb of species found in the alignment: 7\n"
      "Pre-processing: pruning of the reference tree in order to match species found in the "
      "alignment file... \n"
      "Pruned species : \nX Y\n"
      "Pruned reference tree can be found in file ref.nwk_pruned_ref.tree\n";
  EXPECT_EQ(r.out, CHECKS + pruning + ROOTINGS_FILE + SEARCH + transferOfEForRoots(15) + CLOSING);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(FastRun, OnlyTheRootingOfTheGivenTreeWhenNotAllRootingsAreAsked) {
  const ProcessResult unpruned = run(REFERENCE, {"multi_root.bool=false"});
  EXPECT_EQ(unpruned.out, CHECKS + "Outgroup species: E F G\nCorresponding Root : 6\n" + SEARCH +
                              transferOfE(6) + CLOSING);
  EXPECT_EQ(unpruned.status, 0);

  const ProcessResult pruned =
      run("((((A:1,B:1):1,C:1):1,(D:1,X:1):1):1,((E:1,(F:1,Y:1):1):1,G:1):1);\n",
          {"multi_root.bool=false"});
  const size_t outgroup = pruned.out.find("Outgroup species: E F Y G\nCorresponding Root : 8\n");
  ASSERT_NE(outgroup, std::string::npos) << pruned.out;
  EXPECT_EQ(pruned.out.substr(outgroup), "Outgroup species: E F Y G\nCorresponding Root : 8\n" +
                                             SEARCH + transferOfE(8) + CLOSING);
  EXPECT_EQ(pruned.err, "");
  EXPECT_EQ(pruned.status, 0);
}

// A report that cannot be written to standard output (a full disk) fails
// the run, whose messages, those meant for standard output too, go to
// standard error, followed by the cause.
TEST_F(FastRun, AReportThatCannotBeWrittenFailsTheRunSayingWhy) {
  dir_.write("ref.nwk", REFERENCE);
  const std::string unwritten =
      "Error: the report could not be written to standard output: No space left on device.\n";
  const struct {
    std::string name;
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {"a whole run", {}, unwritten},
      {"a refusal on standard output",
       {"method.name=fast"},
       "\nError: The provided method (method.name parameter) shouldbe either \"Fast\" "
       "(default) or \"Slow\"\n" +
           unwritten},
      {"a refusal on standard error",
       {"raxml.bp_type=fast"},
       "Error: raxml.bp_type=fast is not a bootstrap mode; raxml.bp_type must be rapid or "
       "real.\n" +
           unwritten},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> all = runArgs(c.extra);
    const ProcessResult r = runWritingTo("/dev/full", all);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
  // The files of the whole run were written all the same.
  EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "aln.phy.ref_tree_all_roots").substr(0, 20),
            "****** Tree 0 *****\n");
}

// save.geneoptimized.reftree and debug act on every word read as true, and
// on none read as false.
TEST_F(FastRun, YesOrNoWordsActAsRead) {
  const std::string saved =
      "Gene-optimized reference tree was saved to :\n  aln.phy_raxml_ref.tree\n";
  const std::string traceStart = "\nNow estimating transfers...\nProcessTreeFastFWD\n";
  const struct {
    std::string word;
    bool isTrue;
  } cases[] = {{"true", true}, {"yes", true},    {"1", true},   {"TRUE", true}, {"On", true},
               {"y", true},    {"false", false}, {"no", false}, {"0", false},   {"OFF", false}};
  for (const auto& c : cases) {
    std::filesystem::remove(dir_.path() / "aln.phy_raxml_ref.tree");
    const ProcessResult r = run(REFERENCE, {"multi_root.bool=false", "debug=" + c.word,
                                            "save.geneoptimized.reftree=" + c.word});
    EXPECT_EQ(r.status, 0) << c.word;
    EXPECT_EQ(r.err, "") << c.word;
    EXPECT_EQ(r.out.find(saved) != std::string::npos, c.isTrue) << c.word;
    EXPECT_EQ(r.out.find(traceStart) != std::string::npos, c.isTrue) << c.word;
    EXPECT_EQ(std::filesystem::exists(dir_.path() / "aln.phy_raxml_ref.tree"), c.isTrue) << c.word;
    if (c.isTrue) {
      EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "aln.phy_raxml_ref.tree"), REFERENCE);
    }
    // The report itself is the same.
    EXPECT_NE(r.out.find(transferOfE(6) + CLOSING), std::string::npos) << c.word;
  }
}

}  // namespace
