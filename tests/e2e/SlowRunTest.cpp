// "Slow" runs end to end with the real tf (and iqtree2) on 8 species and 200
// DNA sites: the alignment was made along ((((A,B),C),D),(((E,F),G),H)), then
// A was given a copy of E's sequence and H one of B's, each with about 5% of
// sites changed. The gene tree says the same; the initial test rejects the
// reference topology, and the search finds A, then H among the remaining
// species. Each run takes a few seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;
using tarnvel_test::START;

const std::string REFERENCE = "((((A,B),C),D),(((E,F),G),H));\n";
// The reference with a species that the alignment lacks, pruned by the run.
const std::string REFERENCE_WITH_Z = "(((((A,B),C),D),(((E,F),G),H)),Z);\n";
const std::string GENE_TREE =
    "((((B:0.1,H:0.1)100:0.1,C:0.1)100:0.1,D:0.1)100:0.1,((A:0.1,E:0.1)100:0.1,F:0.1)100:0.1,"
    "G:0.1);\n";

// The alignment's rows, one sequence a line: sequential and interleaved
// PHYLIP alike.
std::vector<std::pair<std::string, std::string>> alignmentRows() {
  std::istringstream in(
      tarnvel_test::readFile(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy"));
  std::string header;
  std::getline(in, header);
  std::vector<std::pair<std::string, std::string>> rows;
  std::string name;
  std::string sequence;
  while (in >> name >> sequence)
    rows.emplace_back(name, sequence);
  return rows;
}

// Runs with the built tf first on the search path; the search path comes
// back afterwards.
class SlowRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    searchPath_ = std::make_unique<tarnvel_test::ScopedEnv>(
        "PATH", tarnvel_test::searchPathWithFirst(TF_FOLDER));
    if (!tarnvel_test::onSearchPath("iqtree2"))
      GTEST_SKIP() << "iqtree2 is not on the search path";
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    writeStubRaxml();
    dir_.write("gene.nwk", GENE_TREE);
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy",
                  dir_.path() / "aln.phy");
  }

  ProcessResult run(const std::string& reference, const std::vector<std::string>& extra) {
    dir_.write("ref.nwk", reference);
    std::vector<std::string> args{
        "param=defaults.params", "input.tree.file=ref.nwk", "aln.file=aln.phy", "sequence.type=dna",
        "raxml.path=raxml",      "genetree.file=gene.nwk",  "method.name=Slow", "test.thresh=0.05"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runRaw(args);
  }

  // The names of the files left in the folder, the number of each temporary
  // file of the search written "N", each name once.
  std::set<std::string> files() const {
    static const std::regex number("^(tmp_t[12]_)[0-9]+");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.insert(std::regex_replace(entry.path().filename().string(), number, "$1N"));
    return names;
  }

  std::unique_ptr<tarnvel_test::ScopedEnv> searchPath_;  // the built tf first
};

std::string head(const std::string& testThreshold) {
  return START + "Parsing file defaults.params for options.\n" +
         "Input tree file .......................: ref.nwk\n"
         "Input tree format .....................: Newick\n" +
         tarnvel_test::banner("Slow", "90", testThreshold, "0") +
         "\nChecking the unicity of taxa labels in the alignment...\n\tNo duplicate found.\n"
         "A gene tree file was provided.\n"
         "\nChecking the unicity of taxa labels in the gene tree...\n\tNo duplicate found.\n"
         "\nChecking the unicity of taxa labels in the reference tree...\n\tNo duplicate found.\n";
}

const std::string NUMBERING =
    "Numbering of possible rootings of the reference trees can be found in: ";

// The p-values of the initial test (the reference topology is rejected) and
// of the test of A's complement, on the reference tree as given.
const std::string INITIAL_VALUES = "3.3e-44\t0\t6.07e-81\t0\t0\t0\t";
const std::string COMPLEMENT_VALUES = "1.06e-119\t0\t1.12e-24\t0\t0\t0\t";

std::string initialTest(const std::string& values) {
  return "Initial ELW Test:\n"
         "System call to tf succeeded.\n"
         "AU\tBP\tELW\tKH\tSH\tWSH\t\n" +
         values + "\n";
}

// The search: the complement of A is reconstructed and tested (it puts H
// with B), the next level finds H, and the complement of H, reconstructed,
// has the reference topology: no test.
std::string search(const std::string& values) {
  return "System call to tf succeeded.\n"
         "System call to tf succeeded.\n"
         "AU\tBP\tELW\tKH\tSH\tWSH\t\n" +
         values +
         "\n"
         "System call to tf succeeded.\n";
}

const std::string EVENTS_HEADER = "------------- LGT Events for multiple roots -------------\n";

// The block of one rooting with both transfers.
std::string bothTransfers(unsigned int root, const std::string& values) {
  return "===== Root " + std::to_string(root) +
         " EVENTS =====\n"
         "Nb of transfers : 2\n"
         "Stat_Dis_Sp : A\n"
         "AU\tBP\tELW\tKH\tSH\tWSH\t\n"
         "Bps : " +
         values +
         "\n"
         "Stat_Dis_Sp : H\n"
         "\n"
         "Bps : \n";
}

const std::string END = "END.\nTime of execution : <time>\n";

const std::set<std::string> SEARCH_FILES = {"tmp_t2_N.phy",         "tmp_t2_N.phy_tf.stats",
                                            "tmp_t2_N.tf_tree",     "tmp_t2_N.phy_test.trees",
                                            "tmp_t2_N.tf_test.log", "tmp_t2_N.tf_test.log.read"};

// Every file of a run on `alignment`, the search's included.
// The whole output of a run on every rooting of REFERENCE, which finds both
// transfers under each of its 13 rootings.
std::string everyRootingOutput() {
  std::string report;
  for (unsigned int root = 0; root < 13; ++root)
    report += bothTransfers(root, COMPLEMENT_VALUES);
  return head("0.05") + NUMBERING + "aln.phy.ref_tree_all_roots\n" + initialTest(INITIAL_VALUES) +
         search(COMPLEMENT_VALUES) + EVENTS_HEADER + report + END;
}

std::set<std::string> runFiles(const std::string& alignment, bool allRootings) {
  std::set<std::string> names = SEARCH_FILES;
  names.insert({"defaults.params", "gene.nwk", "raxml", "ref.nwk", "aln.phy", alignment,
                alignment + "_test.log", alignment + "_test.log.read", alignment + "_test.trees"});
  if (allRootings)
    names.insert(alignment + ".ref_tree_all_roots");
  return names;
}

TEST_F(SlowRun, FindsBothTransfersUnderEveryRooting) {
  const ProcessResult r = run(REFERENCE, {});
  EXPECT_EQ(r.out, everyRootingOutput());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files(), runFiles("aln.phy", true));
  // The sub-alignments are interleaved PHYLIP of the remaining species.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    if (std::regex_match(entry.path().filename().string(), std::regex("tmp_t2_[0-9]+\\.phy"))) {
      const std::string text = tarnvel_test::readFile(entry.path());
      EXPECT_TRUE(text.rfind("7 200\nB  ", 0) == 0 || text.rfind("6 200\nB  ", 0) == 0) << text;
    }
}

// With two runs allowed at once, each complement's reconstruction and
// branch-length fit go side by side: the same report and files as one after
// the other, and no private folder left behind.
TEST_F(SlowRun, TwoRunsAtOnceGiveTheSameReportAndFiles) {
  const fs::path tmp = dir_.path() / "tmp";
  fs::create_directory(tmp);
  ProcessResult r;
  {
    const tarnvel_test::ScopedEnv privateFolders("TMPDIR", tmp.string());
    r = run(REFERENCE, {"raxml.nb_proc=2"});
  }
  EXPECT_EQ(r.out, everyRootingOutput());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_empty(tmp));
  fs::remove(tmp);
  EXPECT_EQ(files(), runFiles("aln.phy", true));
}

TEST_F(SlowRun, SequentialPhylipForTheReferenceTreesOwnRooting) {
  std::string sequential = "8 200\n";
  for (const auto& row : alignmentRows())
    sequential += row.first + "  " + row.second + "\n";
  dir_.write("aln.phy", sequential);
  const ProcessResult r = run(REFERENCE, {"aln.type=PHYLIP_SEQ", "multi_root.bool=false"});
  EXPECT_EQ(r.out, head("0.05") + "Outgroup species: A B C D\nCorresponding Root : 6\n" +
                       initialTest(INITIAL_VALUES) + search(COMPLEMENT_VALUES) + EVENTS_HEADER +
                       bothTransfers(6, COMPLEMENT_VALUES) + END);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files(), runFiles("aln.phy", false));
}

TEST_F(SlowRun, FastaReadFromItsPhylipCopyWithAPrunedReference) {
  // The reference tree holds a species that the alignment lacks. Rootings
  // are numbered on the full tree: the three around Z are one rooting of the
  // pruned tree. The pruned tree is rooted elsewhere, which moves tf's
  // estimates a little.
  std::string fasta;
  for (const auto& row : alignmentRows())
    fasta +=
        ">" + row.first + "\n" + row.second.substr(0, 60) + "\n" + row.second.substr(60) + "\n";
  dir_.write("aln.fa", fasta);
  const ProcessResult r = run(REFERENCE_WITH_Z, {"aln.file=aln.fa", "aln.type=FASTA"});
  const std::string prunedValues = "9.72e-118\t0\t1.11e-24\t0\t0\t0\t";
  std::string report;
  for (unsigned int root = 0; root < 15; ++root)
    report += bothTransfers(root, prunedValues);
  EXPECT_EQ(r.out, head("0.05") +
                       "\nNb of species found in the reference tree: 9\n"
                       "Nb of species found in the alignment: 8\n"
                       "Pre-processing: pruning of the reference tree in order to match species "
                       "found in the alignment file... \n"
                       "Pruned species : \nZ\n"
                       "Pruned reference tree can be found in file ref.nwk_pruned_ref.tree\n" +
                       NUMBERING + "aln.fa.phy.ref_tree_all_roots\n" +
                       initialTest("3.2e-44\t0\t6.06e-81\t0\t0\t0\t") + search(prunedValues) +
                       EVENTS_HEADER + report + END);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::set<std::string> names = runFiles("aln.fa.phy", true);
  names.insert({"aln.fa", "ref.nwk_pruned_ref.tree"});
  EXPECT_EQ(files(), names);
}

TEST_F(SlowRun, NoSearchWhenTheInitialTestKeepsTheReferenceTopology) {
  const ProcessResult r = run(REFERENCE, {"test.thresh=1e-90"});
  EXPECT_EQ(r.out, head("1e-90") + NUMBERING + "aln.phy.ref_tree_all_roots\n" +
                       initialTest(INITIAL_VALUES) + "Time of execution : <time>\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::set<std::string> names = runFiles("aln.phy", true);
  for (const std::string& name : SEARCH_FILES)
    names.erase(name);
  EXPECT_EQ(files(), names);
}

}  // namespace
