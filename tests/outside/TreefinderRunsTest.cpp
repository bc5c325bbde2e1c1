// The tf runs of RunPhyloProgs (reconstruction, branch lengths, topology
// tests) with a stand-in tf written by each test, the readers of the test
// reports on reports written inline, and a few runs of the real tf.
#include "outside/RunPhyloProgs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include <Bpp/Phyl/Io/Newick.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>

#include "e2e/ProcessRunner.h"
#include "outside/EightSpeciesChecks.h"
#include "support/ModelTestHelpers.h"
#include "support/OutputCapture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::CoutCapture;
using tarnvel_test::expectLengthsOnTheGivenShape;
using tarnvel_test::expectSupportedEightSpeciesTree;
using tarnvel_test::onSearchPath;
using tarnvel_test::parseTree;
using tarnvel_test::readFile;
using tarnvel_test::runFailureText;
using tarnvel_test::treeShape;
using Words = std::vector<std::string>;

// Prints a tree in parenthesis form, with each node's BOOTSTRAP branch property written as its
// label. The expectations show that the text ends in a line end and that a tree without such
// properties prints bare, e.g. "((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n" for a parsed tree that has
// supports.
std::string newick(const PhyloTree& tree) {
  return bpp::TreeTemplateTools::treeToParenthesis(tree, true, bpp::TreeTools::BOOTSTRAP);
}

// What the process writes to a file descriptor while this object is alive,
// child processes included.
class DescriptorCapture {
 public:
  // Flushes every C stdio stream first, so that output buffered before the capture still reaches
  // the old target. It saves the descriptor with dup and then points fd at the truncated file with
  // dup2. The extra descriptor from open is closed because fd now refers to the same file. Child
  // processes inherit fd, so their writes land in the file too.
  DescriptorCapture(int fd, const fs::path& file) : fd_(fd), file_(file) {
    std::fflush(nullptr);
    saved_ = dup(fd);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, fd);
    close(out);
  }
  // Restores the descriptor even if finish was never reached, e.g. when an assertion returns
  // early, so later output of the test binary is not lost into the file.
  ~DescriptorCapture() { restore(); }
  DescriptorCapture(const DescriptorCapture&) = delete;
  DescriptorCapture& operator=(const DescriptorCapture&) = delete;

  // Ends the capture and returns what was written.
  std::string finish() {
    // Restoring first flushes and detaches the file, so everything written during the capture is
    // in it and nothing written afterwards is added.
    restore();
    return readFile(file_);
  }

 private:
  // saved_ below zero means the capture has already ended, so finish followed by the destructor
  // restores only once. The flush sends buffered stdio data to the file before fd points back at
  // the saved descriptor.
  void restore() {
    if (saved_ < 0)
      return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }

  // The descriptor being captured, e.g. STDOUT_FILENO.
  int fd_;
  fs::path file_;
  // A duplicate of the original descriptor while capturing, and -1 once it has been restored.
  int saved_ = -1;
};

// A report as tf writes it: a tree line and a support line per tree.
const std::string kReport =
    "tf: topology tests by IQ-TREE 2 (GTR+F+I+G8, 10000 RELL replicates)\n"
    "Support values of each tree: ELW (c-ELW), BP (bp-RELL), KH (p-KH), SH (p-SH), WSH (p-WSH), "
    "AU (p-AU)\n"
    "Tree 1\n"
    "{Likelihood->-1062.9,Phylogeny->{{{\"A\":0.1,\"B\":0.2}:0.05,\"C\":0.3}:0.1,\"D\":0.4},"
    "SubstitutionModel->GTR+F+I+G8}\n"
    "{PairedSitesSupport->{0.9,0.8,0.7,0.6,0.5,0.4}}\n"
    "Tree 2\n"
    "{Likelihood->-1307.2,Phylogeny->{{\"A\":0.1,\"C\":0.2}:0.3,\"B\":0.4,\"D\":0.5},"
    "SubstitutionModel->GTR+F+I+G8}\n"
    "{PairedSitesSupport->{1e-05,0.0001,0.03,0.25,0,1}}\n";

// The results table of the first tree of kReport, as printed and written.
const std::string kFirstTable = "AU\tBP\tELW\tKH\tSH\tWSH\t\n0.4\t0.8\t0.9\t0.7\t0.6\t0.5\t\n";

// The first support line of kReport read by the order of its header (ELW, BP, KH, SH, WSH, AU):
// 0.9→ELW, 0.8→BP, 0.7→KH, 0.6→SH, 0.5→WSH, 0.4→AU. kFirstTable lists the same names
// alphabetically.
const TestResults kFirstResults = {{"AU", 0.4}, {"BP", 0.8}, {"ELW", 0.9},
                                   {"KH", 0.7}, {"SH", 0.6}, {"WSH", 0.5}};

// Each test runs in a fresh temporary folder made the current directory, with
// its folder "bin" first on the search path and the built tf after it.
class TreefinderRunTest : public ::testing::Test {
 protected:
  // The old working folder and PATH are saved so TearDown can put them back. hadPath_ tells an
  // unset PATH apart from an empty one. bin comes before TF_FOLDER, so a tf script written there
  // shadows the built tf. When a test removes that script, the built tf is found instead, unless
  // the path is narrowed to bin alone.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::create_directory("bin");
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    savedPath_ = hadPath_ ? path : "";
    setSearchPath(bin() + ":" + TF_FOLDER + (hadPath_ ? ":" + savedPath_ : ""));
  }
  // Puts PATH back exactly as it was, unsetting it if it was unset, and leaves the temporary
  // folder, so later tests start from the original working folder.
  void TearDown() override {
    if (hadPath_)
      setenv("PATH", savedPath_.c_str(), 1);
    else
      unsetenv("PATH");
    fs::current_path(previous_);
  }

  std::string bin() const { return (dir_.path() / "bin").string(); }
  // Overwrites PATH for this process and for every program it starts afterwards.
  static void setSearchPath(const std::string& path) { setenv("PATH", path.c_str(), 1); }

  // A stand-in tf: records its arguments ("seen_args": their count, then one
  // a line) and its script ("seen_script"), copies the input tree of a
  // branch-length script to "seen_input", writes `tree` (plus a line end) to
  // the tree file the script saves and `report` to the report it saves, and
  // exits with `status`.
  void writeStandIn(int status, const std::string& tree = "((A:1,B:2):0.5,(C:3,D:4):0.5);",
                    const std::string& report = kReport) const {
    // The sed lines pull out the quoted file names after Tree->, SaveTree[t1, and SaveReport[t1,
    // (the last with its blank), matching the scripts the tests expect. The quoted here-document
    // markers stop the shell from expanding $ or backquotes in the tree and report texts. A line
    // end is added after the tree but not after the report, so a report must end in one itself, as
    // kReport does. Otherwise REPORT_END would share its last line.
    const std::string text =
        "#!/bin/sh\n"
        "printf '%s\\n' \"$#\" \"$@\" > seen_args\n"
        "cp \"$1\" seen_script\n"
        "input=$(sed -n 's/.*Tree->\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
        "tree=$(sed -n 's/.*SaveTree\\[t1,\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
        "report=$(sed -n 's/.*SaveReport\\[t1, \"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
        "if [ -n \"$input\" ]; then cp \"$input\" seen_input; fi\n"
        "if [ -n \"$tree\" ]; then cat > \"$tree\" <<'TREE_END'\n" +
        tree +
        "\nTREE_END\n"
        "fi\n"
        "if [ -n \"$report\" ]; then cat > \"$report\" <<'REPORT_END'\n" +
        report +
        "REPORT_END\n"
        "fi\n"
        "exit " +
        std::to_string(status) + "\n";
    // The file must be executable for tf to be found through the search path.
    const std::string path = bin() + "/tf";
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
  }

  // The files of the current folder, sorted; the stand-in's folder and its
  // records left out.
  static Words files() {
    // Directory order is unspecified, so the names are sorted to make the comparisons stable.
    // rfind(prefix, 0) == 0 is a prefix test that drops the seen_ records.
    Words names;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name != "bin" && name.rfind("seen_", 0) != 0)
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static bool exists(const std::string& name) { return fs::exists(name); }

  // Protected so that tests can write input files into the folder through dir_.write.
  tarnvel_test::TempDir dir_;

 private:
  fs::path previous_;
  bool hadPath_ = false;
  std::string savedPath_;
};

// ---------------------------------------------------------------------------
// Control scripts, messages and files, with a stand-in tf

TEST_F(TreefinderRunTest, ReconstructionScriptsMessagesAndFiles) {
  // The tf script exits with 0 and writes the default four-leaf tree and kReport wherever the
  // control script tells it to.
  writeStandIn(0);
  struct Case {
    std::string alignment, outputTree, type, format, report;
    int categories;
    std::string model, inv, script, treeFile, reportFile;
  };
  // The cases show how the script is built. An empty output tree becomes alignment + "_tf.tree"
  // and an empty report becomes alignment + "_tf.stats". inv "I" turns ":G" into ":GI", and the
  // category count follows after a colon. Protein keeps the model name with "[,Empirical]", while
  // DNA always uses "GTR[Optimum,Empirical]". The format never appears in the script. Example:
  // "sub.phy" with inv "I" and 4 categories gives "WAG[,Empirical]:GI[Optimum]:4".
  const std::vector<Case> cases = {
      {"my aln.phy", "", "protein", "PHYLIP", "", 8, "LG", "",
       "t1=ReconstructPhylogeny[\"my aln.phy\",SubstitutionModel->LG[,Empirical]:G[Optimum]:8];\n"
       "SaveReport[t1, \"my aln.phy_tf.stats\"];SaveTree[t1,\"my aln.phy_tf.tree\","
       "Format->\"NEWICK\"];Quit\n",
       "my aln.phy_tf.tree", "my aln.phy_tf.stats"},
      {"sub.phy", "sub.tf_tree", "protein", "", "rep.txt", 4, "WAG", "I",
       "t1=ReconstructPhylogeny[\"sub.phy\",SubstitutionModel->WAG[,Empirical]:GI[Optimum]:4];\n"
       "SaveReport[t1, \"rep.txt\"];SaveTree[t1,\"sub.tf_tree\",Format->\"NEWICK\"];Quit\n",
       "sub.tf_tree", "rep.txt"},
      // For DNA the model is GTR whatever the model argument; inv still follows ":G".
      {"d.phy", "", "dna", "FASTA", "", 8, "LG", "",
       "t1=ReconstructPhylogeny[\"d.phy\",SubstitutionModel->GTR[Optimum,Empirical]:G[Optimum]:8];"
       "\nSaveReport[t1, \"d.phy_tf.stats\"];SaveTree[t1,\"d.phy_tf.tree\",Format->\"NEWICK\"];"
       "Quit\n",
       "d.phy_tf.tree", "d.phy_tf.stats"},
      {"e.phy", "e.nwk", "dna", "", "e.txt", 12, "WAG", "I",
       "t1=ReconstructPhylogeny[\"e.phy\",SubstitutionModel->GTR[Optimum,Empirical]:GI[Optimum]:"
       "12];\nSaveReport[t1, \"e.txt\"];SaveTree[t1,\"e.nwk\",Format->\"NEWICK\"];Quit\n",
       "e.nwk", "e.txt"},
  };
  // For each case, tf is expected to get exactly one argument, alignment + ".tl". The control
  // script is expected to be gone after a successful run, while the tree and report files that tf
  // wrote stay.
  for (const Case& c : cases) {
    CoutCapture out;
    runTreefinderTrees(c.alignment, c.outputTree, c.type, c.format, c.report, c.categories, c.model,
                       c.inv);
    EXPECT_EQ(readFile("seen_script"), c.script);
    EXPECT_EQ(readFile("seen_args"), "1\n" + c.alignment + ".tl\n");
    EXPECT_EQ(out.text(), "System call to tf succeeded.\n");
    EXPECT_FALSE(exists(c.alignment + ".tl"));
    EXPECT_EQ(readFile(c.treeFile), "((A:1,B:2):0.5,(C:3,D:4):0.5);\n");
    EXPECT_EQ(readFile(c.reportFile), kReport);
  }
}

TEST_F(TreefinderRunTest, BranchLengthScriptsAndNoFileLeft) {
  // The tree this tf script writes is what the fit is expected to return: its lengths, and no
  // supports.
  writeStandIn(0, "((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.05);");
  // The supports 90 and 80 must not reach tf. seen_input is expected without them, and the tree
  // itself must keep them.
  const PhyloTreePtr tree = parseTree("((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);");
  struct Case {
    std::string alignment, type, format;
    int categories;
    std::string model, inv;
    int runNumber;
    std::string script;
  };
  // The model and inv arguments and the format change nothing.
  const std::vector<Case> cases = {
      {"my aln.phy", "protein", "PHYLIP", 8, "LG", "", 7,
       "t1=ReconstructPhylogeny[\"my aln.phy\",SubstitutionModel->WAG[,Empirical]:GI[Optimum]:8, "
       "WithEdgeSupport->False, Tree->\"tmp_tree_ML_estimate_7.tf_inputtree\"];SaveTree[t1,"
       "\"tmp_tree_ML_estimate_7.tf_tree\",Format->\"NEWICK\"];Quit\n"},
      {"sub.phy", "protein", "FASTA", 4, "JTT", "I", 100001,
       "t1=ReconstructPhylogeny[\"sub.phy\",SubstitutionModel->WAG[,Empirical]:GI[Optimum]:4, "
       "WithEdgeSupport->False, Tree->\"tmp_tree_ML_estimate_100001.tf_inputtree\"];SaveTree[t1,"
       "\"tmp_tree_ML_estimate_100001.tf_tree\",Format->\"NEWICK\"];Quit\n"},
      {"d.phy", "dna", "", 8, "LG", "", 1,
       "t1=ReconstructPhylogeny[\"d.phy\",SubstitutionModel->GTR[Optimum,Empirical]:GI[Optimum]:8,"
       " WithEdgeSupport->False, Tree->\"tmp_tree_ML_estimate_1.tf_inputtree\"];SaveTree[t1,"
       "\"tmp_tree_ML_estimate_1.tf_tree\",Format->\"NEWICK\"];Quit\n"},
  };
  // Unlike a reconstruction, the fit prints nothing on success. It leaves no file behind: the
  // script, the input tree and the tree that tf wrote are all removed.
  for (const Case& c : cases) {
    CoutCapture out;
    const PhyloTreePtr fitted = brlenEstimateTreefinderFromRunNumber(
        c.alignment, *tree, c.type, c.format, c.categories, c.model, c.inv, c.runNumber);
    EXPECT_EQ(readFile("seen_script"), c.script);
    EXPECT_EQ(readFile("seen_args"), "1\n" + c.alignment + ".tl\n");
    EXPECT_EQ(readFile("seen_input"), "((A:1,B:2):0.5,(C:3,D:4):0.5);\n");
    EXPECT_EQ(newick(*fitted), "((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.05);\n");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(files(), Words{});
  }
  EXPECT_EQ(newick(*tree), "((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n");

  // A number one of whose files exists already (another run's) is passed over.
  const Words taken = {"tmp_tree_ML_estimate_10.tf_tree", "tmp_tree_ML_estimate_9.tf_inputtree"};
  for (const std::string& name : taken)
    dir_.write(name, "another run's");
  {
    CoutCapture out;
    brlenEstimateTreefinderFromRunNumber("d.phy", *tree, "dna", "", 8, "LG", "", 9);
  }
  EXPECT_NE(readFile("seen_script").find("Tree->\"tmp_tree_ML_estimate_11.tf_inputtree"),
            std::string::npos);
  // The files of the other run must stay untouched and no new file may remain.
  EXPECT_EQ(files(), taken);
  for (const std::string& name : taken) {
    EXPECT_EQ(readFile(name), "another run's");
    fs::remove(name);
  }

  // The drawn number names the files.
  const PhyloTreePtr fitted =
      brlenEstimateTreefinder("sub.phy", *tree, "dna", "PHYLIP", 8, "LG", "");
  std::smatch number;
  const std::string script = readFile("seen_script");
  ASSERT_TRUE(std::regex_search(
      script, number, std::regex("Tree->\"tmp_tree_ML_estimate_([0-9]+)\\.tf_inputtree")));
  EXPECT_GE(std::stoi(number[1]), 1);
  EXPECT_LE(std::stoi(number[1]), 100000);
  EXPECT_EQ(newick(*fitted), "((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.05);\n");
  EXPECT_EQ(files(), Words{});
}

// The cases show that the trees file is always alignment + "_test.trees", even when the report has
// another name. Protein uses WAG with GI and 8 categories, DNA uses GTR, and every test script
// asks for 10000 replicates.
TEST_F(TreefinderRunTest, TestScriptsTreesFileAndResults) {
  writeStandIn(0);
  const PhyloTreePtr tree1 = parseTree("((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);");
  const PhyloTreePtr tree2 = parseTree("((A:1,C:2)70:0.5,(B:3,D:4)60:0.5);");
  struct Case {
    std::string alignment, report, type, script, reportFile;
  };
  const std::vector<Case> cases = {
      {"my aln.phy", "my aln.phy_test.log", "protein",
       "t1=TestTopologies[\"my aln.phy\",\"my aln.phy_test.trees\",SubstitutionModel->"
       "WAG[,Empirical]:GI[Optimum]:8,NReplicates->10000,EdgeOptimizationOff->False];\n"
       "SaveReport[t1, \"my aln.phy_test.log\"];Quit\n",
       "my aln.phy_test.log"},
      {"tmp_t1_5.phy", "tmp_t1_5.tf_test.log", "dna",
       "t1=TestTopologies[\"tmp_t1_5.phy\",\"tmp_t1_5.phy_test.trees\",SubstitutionModel->"
       "GTR[Optimum,Empirical]:GI[Optimum]:8,NReplicates->10000,EdgeOptimizationOff->False];\n"
       "SaveReport[t1, \"tmp_t1_5.tf_test.log\"];Quit\n",
       "tmp_t1_5.tf_test.log"},
      // An empty report name stands for alignment + "_test.log", also for the reading.
      {"d.phy", "", "dna",
       "t1=TestTopologies[\"d.phy\",\"d.phy_test.trees\",SubstitutionModel->"
       "GTR[Optimum,Empirical]:GI[Optimum]:8,NReplicates->10000,EdgeOptimizationOff->False];\n"
       "SaveReport[t1, \"d.phy_test.log\"];Quit\n",
       "d.phy_test.log"},
  };
  // Each run is expected to print the success line followed by the first tree's table, and to
  // write the same table to the report name + ".read". The trees are written without their
  // supports, one per line, in argument order.
  for (const Case& c : cases) {
    CoutCapture out;
    const TestResults results = doTestML(c.alignment, *tree1, *tree2, c.report, c.type, 1);
    EXPECT_EQ(readFile("seen_script"), c.script);
    EXPECT_EQ(readFile("seen_args"), "1\n" + c.alignment + ".tl\n");
    EXPECT_EQ(results, kFirstResults);
    EXPECT_EQ(out.text(), "System call to tf succeeded.\n" + kFirstTable);
    EXPECT_EQ(readFile(c.alignment + "_test.trees"),
              "((A:1,B:2):0.5,(C:3,D:4):0.5);\n((A:1,C:2):0.5,(B:3,D:4):0.5);\n");
    EXPECT_EQ(readFile(c.reportFile + ".read"), kFirstTable);
    EXPECT_FALSE(exists(c.alignment + ".tl"));
  }
  // After three runs, only each run's trees file, report and .read file remain; every .tl control
  // script is gone.
  EXPECT_EQ(files(), (Words{"d.phy_test.log", "d.phy_test.log.read", "d.phy_test.trees",
                            "my aln.phy_test.log", "my aln.phy_test.log.read",
                            "my aln.phy_test.trees", "tmp_t1_5.phy_test.trees",
                            "tmp_t1_5.tf_test.log", "tmp_t1_5.tf_test.log.read"}));
  // The trees are not changed.
  EXPECT_EQ(newick(*tree1), "((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n");

  // The run alone prints its line and reads nothing.
  CoutCapture out;
  // runTreefinderMLTests only runs tf. The report exists but no table is read or printed.
  runTreefinderMLTests("r.phy", *tree1, *tree2, "r.log", "protein");
  EXPECT_EQ(out.text(), "System call to tf succeeded.\n");
  EXPECT_FALSE(exists("r.log.read"));
  EXPECT_TRUE(exists("r.log"));
}

// With file names instead of tree objects, the trees file is the two files' texts joined in
// argument order, supports included. Compare the tree-object form, which drops them.
TEST_F(TreefinderRunTest, FileFormsPassTheTreesWithTheirSupports) {
  writeStandIn(0);
  dir_.write("t1.nwk", "((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n");
  dir_.write("t2.nwk", "((A,C)70,(B,D));\n");
  CoutCapture out;
  const TestResults results = doTestML("f.phy", "t1.nwk", "t2.nwk", "f.log", "dna", 0);
  EXPECT_EQ(results, kFirstResults);
  EXPECT_EQ(readFile("f.phy_test.trees"), "((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n((A,C)70,(B,D));\n");
  EXPECT_EQ(readFile("seen_script"),
            "t1=TestTopologies[\"f.phy\",\"f.phy_test.trees\",SubstitutionModel->"
            "GTR[Optimum,Empirical]:GI[Optimum]:8,NReplicates->10000,EdgeOptimizationOff->False];"
            "\nSaveReport[t1, \"f.log\"];Quit\n");
  EXPECT_EQ(out.text(), "System call to tf succeeded.\n" + kFirstTable);
  EXPECT_EQ(readFile("f.log.read"), kFirstTable);

  // An empty report name gives alignment + "_test.log" here as well; only the reading step would
  // make the .read file.
  runTreefinderMLTests("g.phy", "t2.nwk", "t1.nwk", "", "protein");
  EXPECT_EQ(readFile("g.phy_test.trees"), "((A,C)70,(B,D));\n((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n");
  EXPECT_TRUE(exists("g.phy_test.log"));
  EXPECT_FALSE(exists("g.phy_test.log.read"));
}

TEST_F(TreefinderRunTest, FailedRunsKeepTheScriptAndNameIt) {
  // This tf script exits with 1 after writing its files, so every run below fails after tf was
  // called.
  writeStandIn(1);
  const PhyloTreePtr tree1 = parseTree("((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);");
  const PhyloTreePtr tree2 = parseTree("((A,C),(B,D));");
  CoutCapture out;

  // A failed run keeps the control script and names it in the message. The kept file must equal
  // what tf received.
  EXPECT_EQ(runFailureText(
                [] { runTreefinderTrees("sub.phy", "sub.tf_tree", "dna", "", "", 8, "LG", ""); }),
            "System call to tf failed : cf. sub.phy.tl");
  EXPECT_EQ(readFile("sub.phy.tl"), readFile("seen_script"));

  EXPECT_EQ(runFailureText([&] {
              brlenEstimateTreefinderFromRunNumber("b.phy", *tree1, "dna", "", 8, "LG", "", 5);
            }),
            "System call to tf failed : cf. b.phy.tl");
  EXPECT_EQ(readFile("b.phy.tl"), readFile("seen_script"));
  // The input tree file of the failed fit also stays, supports already removed.
  EXPECT_EQ(readFile("tmp_tree_ML_estimate_5.tf_inputtree"), "((A:1,B:2):0.5,(C:3,D:4):0.5);\n");

  EXPECT_EQ(runFailureText([&] { doTestML("t.phy", *tree1, *tree2, "t.log", "protein", 1); }),
            "System call to tf failed : cf. t.phy.tl");
  EXPECT_EQ(readFile("t.phy.tl"), readFile("seen_script"));
  EXPECT_EQ(readFile("t.phy_test.trees"), "((A:1,B:2):0.5,(C:3,D:4):0.5);\n((A,C),(B,D));\n");
  // After a failed test run, the trees file stays and no reading is attempted.
  EXPECT_FALSE(exists("t.log.read"));

  // Nothing was printed, so no success line comes with a failure.
  EXPECT_EQ(out.text(), "");

  // A tf that cannot be found fails the same way.
  fs::remove(bin() + "/tf");
  // With bin alone on the path and the script removed, no tf can be found. The expected message
  // and the kept script are the same as for a tf that ran and failed.
  setSearchPath(bin());
  EXPECT_EQ(runFailureText([] { runTreefinderTrees("n.phy", "", "protein", "", "", 8, "LG", ""); }),
            "System call to tf failed : cf. n.phy.tl");
  EXPECT_TRUE(exists("n.phy.tl"));
}

// ---------------------------------------------------------------------------
// A reconstruction and a branch-length fit side by side, against the two
// calls one after the other as the oracle

// A stand-in tf that tells the two scripts apart (a fit names an input tree):
// records the arguments and script of each ("seen_args_rec", "seen_script_rec",
// "seen_args_fit", "seen_script_fit"), writes the files the script saves and
// exits with the status given for its kind.
void writeTwoKindStandIn(const std::string& bin, int reconstructionStatus, int fitStatus) {
  // A script that names an input tree (Tree->) is taken for a fit, and any other script for a
  // reconstruction. Each kind records its own arguments and script and exits with its own status.
  // seen_input is shared, since only a fit writes it. A fit gets the fixed fitted tree; a
  // reconstruction gets a tree with supports 70 and 60.
  const std::string text =
      "#!/bin/sh\n"
      "if grep -q 'Tree->' \"$1\"; then kind=fit; status=" +
      std::to_string(fitStatus) +
      "; else kind=rec; status=" + std::to_string(reconstructionStatus) +
      "; fi\n"
      "printf '%s\\n' \"$#\" \"$@\" > seen_args_$kind\n"
      "cp \"$1\" seen_script_$kind\n"
      "input=$(sed -n 's/.*Tree->\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
      "tree=$(sed -n 's/.*SaveTree\\[t1,\"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
      "report=$(sed -n 's/.*SaveReport\\[t1, \"\\([^\"]*\\)\".*/\\1/p' \"$1\")\n"
      "if [ -n \"$input\" ]; then cp \"$input\" seen_input; "
      "echo '((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.05);' > \"$tree\"; "
      "else echo '((A:1,C:2)70:0.5,(B:3,D:4)60:0.5);' > \"$tree\"; fi\n"
      "if [ -n \"$report\" ]; then echo 'a report' > \"$report\"; fi\n"
      "exit $status\n";
  const std::string path = bin + "/tf";
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

// What one way of running left: the message of its failure, what it printed,
// the fitted tree, the files of the current folder with their texts and the
// stand-in's records. Everything but the stand-in is removed afterwards.
struct RunTrace {
  // The failure message, or whatever runFailureText returns when nothing fails; the expectations
  // show "(no failure)".
  std::string failure;
  std::string printed;
  // Empty when the action failed before returning a tree.
  std::string fitted;
  // Every file left in the current folder, by name, with its text.
  std::map<std::string, std::string> files;
  // The records of the tf script, the files whose names start with "seen_".
  std::map<std::string, std::string> seen;
};

// The printing is captured only around the action, so the reading below is not part of it.
// Afterwards, every file but bin is read and removed, so the next trace starts from an empty
// folder and its files come from its own run alone.
RunTrace traceOf(const std::function<PhyloTreePtr()>& action) {
  RunTrace trace;
  {
    CoutCapture out;
    trace.failure = runFailureText([&] {
      const PhyloTreePtr fitted = action();
      trace.fitted = newick(*fitted);
    });
    trace.printed = out.text();
  }
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name == "bin")
      continue;
    (name.rfind("seen_", 0) == 0 ? trace.seen : trace.files)[name] = readFile(name);
    fs::remove(name);
  }
  return trace;
}

// Both runs get run number 42, so the fit's file names match and the two traces can be compared
// file by file.
TEST_F(TreefinderRunTest, ReconstructionAndFitSideBySideAsOneAfterTheOther) {
  writeTwoKindStandIn(bin(), 0, 0);
  const PhyloTreePtr tree = parseTree("((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);");
  struct Case {
    std::string alignment, outputTree, type;
    int categories;
    std::string model;
  };
  const std::vector<Case> cases = {{"tmp_t2_7.phy", "tmp_t2_7.tf_tree", "dna", 8, "LG"},
                                   {"my aln.phy", "", "protein", 4, "WAG"}};
  for (const Case& c : cases) {
    const RunTrace oneAfterTheOther = traceOf([&] {
      runTreefinderTrees(c.alignment, c.outputTree, c.type, "PHYLIP", "", c.categories, c.model,
                         "");
      return brlenEstimateTreefinderFromRunNumber(c.alignment, *tree, c.type, "PHYLIP",
                                                  c.categories, c.model, "", 42);
    });
    const RunTrace sideBySide = traceOf([&] {
      return reconstructAndFitBranchLengths(c.alignment, c.outputTree, *tree, c.type, "PHYLIP",
                                            c.categories, c.model, "", 42);
    });
    EXPECT_EQ(sideBySide.failure, "(no failure)");
    EXPECT_EQ(sideBySide.failure, oneAfterTheOther.failure);
    EXPECT_EQ(sideBySide.printed, "System call to tf succeeded.\n");
    EXPECT_EQ(sideBySide.printed, oneAfterTheOther.printed);
    EXPECT_EQ(sideBySide.fitted, "((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.05);\n");
    EXPECT_EQ(sideBySide.fitted, oneAfterTheOther.fitted);
    EXPECT_EQ(sideBySide.files, oneAfterTheOther.files);
    // The argument records are left out of this comparison, because the fit's script path differs
    // between the two ways of running.
    for (const char* record : {"seen_script_rec", "seen_script_fit", "seen_input"})
      EXPECT_EQ(sideBySide.seen.at(record), oneAfterTheOther.seen.at(record)) << record;
    // The reconstruction runs as before; the fit's script has the same name in a
    // folder of its own, gone once the call returns.
    const std::string script = c.alignment + ".tl";
    EXPECT_EQ(sideBySide.seen.at("seen_args_rec"), "1\n" + script + "\n");
    // The record is "1\n" + path + "\n", so substr(2, size - 3) takes the path alone. For example,
    // "1\n/t/x/sub.phy.tl\n" gives "/t/x/sub.phy.tl". Its file name must equal the
    // reconstruction's script name while its path differs, so the two scripts with the same name
    // do not share a path.
    const std::string fitArgs = sideBySide.seen.at("seen_args_fit");
    ASSERT_EQ(fitArgs.substr(0, 2), "1\n");
    const fs::path fitScript = fitArgs.substr(2, fitArgs.size() - 3);
    EXPECT_NE(fitScript.string(), script);
    EXPECT_EQ(fitScript.filename().string(), script);
    EXPECT_FALSE(fs::exists(fitScript));
    EXPECT_FALSE(fs::exists(fitScript.parent_path()));
  }
  // The tree handed to the fit must keep its supports.
  EXPECT_EQ(newick(*tree), "((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);\n");
}

// A failure reads as it would one call after the other: the same message,
// printed lines and files left, the failed script under the usual name.
TEST_F(TreefinderRunTest, ReconstructionAndFitSideBySideFailAsOneAfterTheOther) {
  const PhyloTreePtr tree = parseTree("((A:1,B:2)90:0.5,(C:3,D:4)80:0.5);");
  // Each pair gives the exit status of the reconstruction, then of the fit: the first fails, the
  // second fails, or both fail.
  const std::vector<std::pair<int, int>> statuses = {{1, 0}, {0, 1}, {1, 1}};
  for (const auto& status : statuses) {
    // The tf script is rewritten for each pair. traceOf has emptied the folder after the previous
    // traces.
    writeTwoKindStandIn(bin(), status.first, status.second);
    const RunTrace oneAfterTheOther = traceOf([&] {
      runTreefinderTrees("sub.phy", "sub.tf_tree", "dna", "PHYLIP", "", 8, "LG", "");
      return brlenEstimateTreefinderFromRunNumber("sub.phy", *tree, "dna", "PHYLIP", 8, "LG", "",
                                                  9);
    });
    const RunTrace sideBySide = traceOf([&] {
      return reconstructAndFitBranchLengths("sub.phy", "sub.tf_tree", *tree, "dna", "PHYLIP", 8,
                                            "LG", "", 9);
    });
    // Both scripts are named sub.phy.tl, so the message is the same whichever run failed.
    EXPECT_EQ(sideBySide.failure, "System call to tf failed : cf. sub.phy.tl");
    EXPECT_EQ(sideBySide.failure, oneAfterTheOther.failure);
    EXPECT_EQ(sideBySide.printed, oneAfterTheOther.printed);
    EXPECT_EQ(sideBySide.files, oneAfterTheOther.files);
    // Even when the fit failed, its script is expected in the current folder under the usual name,
    // as after a fit run on its own.
    EXPECT_EQ(sideBySide.files.count("sub.phy.tl"), 1u);
  }
}

TEST_F(TreefinderRunTest, OutputOfTfIsDiscardedItsErrorsReachTheUser) {
  for (const int status : {0, 2}) {
    // This tf script writes one line to standard output and one to standard error, then exits with
    // 0 or 2, so both success and failure are covered.
    const std::string standIn = bin() + "/tf";
    std::ofstream(standIn) << "#!/bin/sh\necho 'stand-in output'\necho 'stand-in error' >&2\nexit "
                           << status << "\n";
    chmod(standIn.c_str(), 0755);
    // The descriptors are captured, not just std::cout, because tf is a child process writing to
    // descriptors inherited from this one.
    DescriptorCapture output(STDOUT_FILENO, dir_.path() / "seen_stdout");
    DescriptorCapture errors(STDERR_FILENO, dir_.path() / "seen_stderr");
    // Created after the descriptor captures, so the success line printed by the run goes into this
    // capture and not into seen_stdout. That is why the descriptor is expected to carry nothing on
    // success as well.
    CoutCapture out;
    // The message is not needed; with status 2 the run fails, and only where tf's output went is
    // checked.
    runFailureText([] { runTreefinderTrees("s.phy", "", "dna", "", "", 8, "LG", ""); });
    EXPECT_EQ(output.finish(), "");
    EXPECT_EQ(errors.finish(), "stand-in error\n");
  }
}

TEST_F(TreefinderRunTest, FilesThatCannotBeWrittenEndTheRunNamingThem) {
  writeStandIn(0);
  const PhyloTreePtr tree = parseTree("((A,B),(C,D));");
  CoutCapture out;
  // Next to an alignment in a folder that does not exist.
  EXPECT_EQ(runFailureText([] {
              runTreefinderTrees("gone/a.phy", "a.tree", "dna", "", "a.stats", 8, "LG", "");
            }),
            "Could not write the tf control script gone/a.phy.tl: No such file or directory");
  // doTestML writes the trees file first, so it is that file that is named when the folder is
  // missing.
  EXPECT_EQ(runFailureText([&] { doTestML("gone/a.phy", *tree, *tree, "t.log", "dna", 1); }),
            "Could not write the trees file of a tf test gone/a.phy_test.trees: No such file or "
            "directory");
  // The script's name taken by a folder: the trees file is written, not the script.
  fs::create_directory("b.phy.tl");
  EXPECT_EQ(runFailureText([&] { doTestML("b.phy", *tree, *tree, "t.log", "dna", 1); }),
            "Could not write the tf control script b.phy.tl: Is a directory");
  EXPECT_TRUE(exists("b.phy_test.trees"));
  EXPECT_EQ(runFailureText([&] {
              brlenEstimateTreefinderFromRunNumber("b.phy", *tree, "dna", "", 8, "LG", "", 3);
            }),
            "Could not write the tf control script b.phy.tl: Is a directory");
  // tf never ran.
  EXPECT_FALSE(exists("seen_args"));
  EXPECT_EQ(out.text(), "");

  // A results table that cannot be written; the table was printed.
  dir_.write("r.log", kReport);
  EXPECT_EQ(runFailureText([] { readResTreefinderMLTests("r.log", "/dev/full", 1); }),
            "Could not write the results table /dev/full: No space left on device");
  EXPECT_EQ(out.text(), kFirstTable);
}

TEST_F(TreefinderRunTest, NamesAScriptCannotHoldAreRefusedBeforeAnythingIsWritten) {
  writeStandIn(0);
  const PhyloTreePtr tree = parseTree("((A,B),(C,D));");
  // Double quotes and line ends would break the quoted names in the control script. The cases also
  // show a carriage return being refused.
  const std::string suffix =
      " to tf: a control script cannot hold a file name with a double quote or a line end.";
  CoutCapture out;
  // Every file name a run hands to tf is checked: the alignment, the output tree and the report
  // for reconstructions, the alignment for fits, and the report and alignment for tests.
  EXPECT_EQ(runFailureText([] { runTreefinderTrees("a\"b.phy", "", "dna", "", "", 8, "LG", ""); }),
            "Cannot hand the file a\"b.phy" + suffix);
  EXPECT_EQ(runFailureText([] { runTreefinderTrees("a.phy", "t\nx", "dna", "", "", 8, "LG", ""); }),
            "Cannot hand the file t\nx" + suffix);
  EXPECT_EQ(runFailureText([] { runTreefinderTrees("a.phy", "", "dna", "", "r\"", 8, "LG", ""); }),
            "Cannot hand the file r\"" + suffix);
  EXPECT_EQ(runFailureText([&] {
              brlenEstimateTreefinderFromRunNumber("q\".phy", *tree, "dna", "", 8, "LG", "", 1);
            }),
            "Cannot hand the file q\".phy" + suffix);
  EXPECT_EQ(runFailureText([&] { doTestML("a.phy", *tree, *tree, "r\r.log", "dna", 1); }),
            "Cannot hand the file r\r.log" + suffix);
  EXPECT_EQ(runFailureText([&] { doTestML("a\".phy", *tree, *tree, "r.log", "dna", 1); }),
            "Cannot hand the file a\".phy" + suffix);
  // The refusal comes before any file is written and before tf is called.
  EXPECT_EQ(files(), Words{});
  EXPECT_FALSE(exists("seen_args"));
  EXPECT_EQ(out.text(), "");
}

TEST_F(TreefinderRunTest, OnlyProteinAndDnaNameAModel) {
  writeStandIn(0);
  const PhyloTreePtr tree = parseTree("((A,B),(C,D));");
  // The type is matched exactly, so "DNA", "prot" and "" are refused with a library alphabet
  // exception. Nothing is written and tf does not run.
  EXPECT_THROW(runTreefinderTrees("a.phy", "", "DNA", "", "", 8, "LG", ""), bpp::AlphabetException);
  EXPECT_THROW(brlenEstimateTreefinderFromRunNumber("a.phy", *tree, "prot", "", 8, "LG", "", 1),
               bpp::AlphabetException);
  EXPECT_THROW(runTreefinderMLTests("a.phy", *tree, *tree, "r.log", ""), bpp::AlphabetException);
  EXPECT_EQ(files(), Words{});
  EXPECT_FALSE(exists("seen_args"));
}

// ---------------------------------------------------------------------------
// Readers of the test reports

TEST_F(TreefinderRunTest, SupportLinesOfACompleteReport) {
  // kReport holds two trees, and k counts the support lines from 1.
  dir_.write("r.log", kReport);
  {
    CoutCapture out;
    EXPECT_EQ(readResTreefinderMLTests("r.log", "", 1), kFirstResults);
    EXPECT_EQ(out.text(), kFirstTable);
    EXPECT_EQ(readFile("r.log.read"), kFirstTable);
  }
  {
    // The second tree; small numbers in the stream's default format.
    CoutCapture out;
    // The second support line in header order gives ELW 1e-05, BP 0.0001, KH 0.03, SH 0.25, WSH 0
    // and AU 1. The table prints each value with the stream's default formatting, so 1e-05 stays
    // in exponent form.
    const TestResults second = readResTreefinderMLTests("r.log", "second.txt", 2);
    EXPECT_EQ(
        second,
        (TestResults{
            {"AU", 1}, {"BP", 0.0001}, {"ELW", 1e-05}, {"KH", 0.03}, {"SH", 0.25}, {"WSH", 0}}));
    const std::string table = "AU\tBP\tELW\tKH\tSH\tWSH\t\n1\t0.0001\t1e-05\t0.03\t0.25\t0\t\n";
    EXPECT_EQ(out.text(), table);
    EXPECT_EQ(readFile("second.txt"), table);
  }
  // A k below 1 gives empty results and a table of two empty lines without opening the report. A
  // missing report with k = 1, by contrast, fails (see the end of the next test).
  for (const int k : {0, -2}) {
    CoutCapture out;
    EXPECT_EQ(readResTreefinderMLTests("no such report", "empty.txt", k), TestResults{});
    EXPECT_EQ(out.text(), "\n\n");
    EXPECT_EQ(readFile("empty.txt"), "\n\n");
  }
  {
    // Blanks before a number and text after it; a list longer than six.
    dir_.write("s.log",
               "x {PairedSitesSupport->{ 0.5 , 2e-3x,-0,+1,.5,0.25,0.75}} y\n"
               "{PairedSitesSupport->{oops}}\n");
    CoutCapture out;
    EXPECT_EQ(readResTreefinderMLTests("s.log", "", 1),
              (TestResults{
                  {"AU", 0.25}, {"BP", 0.002}, {"ELW", 0.5}, {"KH", 0}, {"SH", 1}, {"WSH", 0.5}}));
  }
}

TEST_F(TreefinderRunTest, ReportsThatDoNotHoldTheValuesSoughtEndTheRun) {
  const std::string tree1 =
      "{Likelihood->-1,Phylogeny->{{\"A\",\"B\"},\"C\",\"D\"},SubstitutionModel->GTR}\n";
  struct Case {
    std::string report;
    int k;
    std::string message;
  };
  // Every message has the form "Reading of tf report failed : <reason> : cf. <report>". The cases
  // cover the following: no support line at all, an empty report, a k beyond the last line, a list
  // cut before its "}", a marker with no "{", a list too short for KH (the third value) or for ELW
  // (the first), and entries that are "nan", empty, "x" or a lone "-". Unlike stringToDouble,
  // which yields 0 for "nan", the reader refuses it.
  const std::vector<Case> cases = {
      {tree1, 1, "no support line 1"},
      {"", 1, "no support line 1"},
      {kReport, 3, "no support line 3"},
      // Cut within the first support line.
      {tree1 + "{PairedSitesSupport->{0.9,0.8,0.7,0.6,0.5,0.", 1,
       "support line 1 is not closed by }"},
      {tree1 + "{PairedSitesSupport->", 1, "support line 1 holds no list of values"},
      {tree1 + "{PairedSitesSupport->{0.9,0.8}}\n", 1, "no KH value in support line 1"},
      {tree1 + "{PairedSitesSupport->{}}\n", 1, "no ELW value in support line 1"},
      {tree1 + "{PairedSitesSupport->{nan,0.8,0.7,0.6,0.5,0.4}}\n", 1,
       "the ELW value of support line 1 is not a number"},
      {tree1 + "{PairedSitesSupport->{,0.8,0.7,0.6,0.5,0.4}}\n", 1,
       "the ELW value of support line 1 is not a number"},
      {kReport + "{PairedSitesSupport->{0.1,0.2,0.3,0.4,0.5,x}}\n", 3,
       "the AU value of support line 3 is not a number"},
      {kReport + "{PairedSitesSupport->{0.1,-,0.3,0.4,0.5,0.6}}\n", 3,
       "the BP value of support line 3 is not a number"},
  };
  // On a failure nothing is printed and no .read file is written.
  for (const Case& c : cases) {
    dir_.write("bad.log", c.report);
    CoutCapture out;
    EXPECT_EQ(runFailureText([&] { readResTreefinderMLTests("bad.log", "", c.k); }),
              "Reading of tf report failed : " + c.message + " : cf. bad.log")
        << c.report;
    EXPECT_FALSE(exists("bad.log.read"));
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_EQ(runFailureText([] { readResTreefinderMLTests("missing.log", "", 1); }),
            "Reading of tf report failed : the report cannot be opened : cf. missing.log");
}

TEST(TestResultLookup, MissingValuesAndNonNumbersNeverDecide) {
  const TestResults results = kFirstResults;
  // Names must match exactly: "elw" is not "ELW", and a missing name fails instead of giving a
  // default.
  EXPECT_EQ(readResTestML(results, "ELW"), 0.9);
  EXPECT_EQ(readResTestML(results, "AU"), 0.4);
  EXPECT_EQ(runFailureText([] { readResTestML(TestResults{}, "ELW"); }),
            "No ELW value in the results of the topology test.");
  EXPECT_EQ(runFailureText([&] { readResTestML(results, "elw"); }),
            "No elw value in the results of the topology test.");

  struct Case {
    double p, threshold;
    bool accepted;
  };
  // A tree is accepted only when p is strictly above the threshold: 0.05 against 0.05 is rejected,
  // 0.06 against 0.05 is accepted, and 0 against 0 is rejected.
  for (const Case& c : std::vector<Case>{{0.05, 0.05, false},
                                         {0.06, 0.05, true},
                                         {0.0, 0.0, false},
                                         {0.5, 0.5, false},
                                         {0.5, 0.49, true},
                                         {1e-05, 0.05, false}})
    EXPECT_EQ(isMLTestAccepted(c.p, c.threshold), c.accepted) << c.p << " " << c.threshold;
  // A NaN in either the p-value or the threshold fails instead of deciding, with a message saying
  // which one.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(runFailureText([&] { isMLTestAccepted(nan, 0.05); }),
            "The p-value of a topology test is not a number: it can neither accept nor reject a "
            "tree.");
  EXPECT_EQ(runFailureText([&] { isMLTestAccepted(0.5, nan); }),
            "The threshold of the topology tests is not a number.");
}

TEST_F(TreefinderRunTest, TreesOfAReport) {
  dir_.write("r.log", kReport);
  // Tree indices count from 0, unlike the support lines, and the quotes around leaf names are
  // removed. A negative index gives the empty text instead of failing.
  EXPECT_EQ(getTreeFromTreefinderLogfile("r.log", 0), "(((A:0.1,B:0.2):0.05,C:0.3):0.1,D:0.4);");
  EXPECT_EQ(getTreeFromTreefinderLogfile("r.log", 1), "((A:0.1,C:0.2):0.3,B:0.4,D:0.5);");
  EXPECT_EQ(getTreeFromTreefinderLogfile("r.log", -1), "");
  // The tree text parses, with its rooting and lengths.
  const PhyloTreePtr first = parseTree(getTreeFromTreefinderLogfile("r.log", 0));
  EXPECT_EQ(newick(*first), "(((A:0.1,B:0.2):0.05,C:0.3):0.1,D:0.4);\n");

  // Only lines with both markers count; an empty tree gives the empty text.
  dir_.write("s.log",
             "Phylogeny->{\"x\",\"y\"}\n"
             "{Likelihood->-1,Phylogeny->,SubstitutionModel->WAG}\n"
             "{Phylogeny->{{\"a\",\"b\"},\"c\"},SubstitutionModel->WAG,Phylogeny->{\"z\"}}\n"
             "{Likelihood->-2,Phylogeny->{{\"a\":1,\"b\":2}9");
  EXPECT_EQ(getTreeFromTreefinderLogfile("s.log", 0), "");
  EXPECT_EQ(getTreeFromTreefinderLogfile("s.log", 1), "((a,b),c);");
  EXPECT_EQ(runFailureText([] { getTreeFromTreefinderLogfile("s.log", 2); }),
            "Reading of tf report failed : no tree line 3 : cf. s.log");
  EXPECT_EQ(runFailureText([] { getTreeFromTreefinderLogfile("missing.log", 0); }),
            "Reading of tf report failed : the report cannot be opened : cf. missing.log");
}

TEST(StringToDouble, TheNumberAtTheStart) {
  // The cases show that leading blanks are skipped, the number at the start is read and the text
  // after it is ignored. A text without a number at its start, including "nan" and the empty text,
  // gives 0.
  const std::vector<std::pair<std::string, double>> cases = {
      {"0.25}", 0.25}, {"1e-05,0.3", 1e-05}, {"  -2.5e3x", -2500}, {"+7", 7},  {"abc", 0.0},
      {"", 0.0},       {" ", 0.0},           {"nan", 0.0},         {"}", 0.0}, {"12", 12}};
  for (const auto& c : cases)
    EXPECT_EQ(stringToDouble(c.first), c.second) << "'" << c.first << "'";
}

TEST_F(TreefinderRunTest, CopyAndConcatenateFiles) {
  dir_.write("one", "first\nbytes");
  dir_.write("two", "second\n");
  dir_.write("target", "old content that goes");
  // copyFile replaces the whole target. With a missing source, the target is left empty.
  copyFile("one", "target");
  EXPECT_EQ(readFile("target"), "first\nbytes");
  copyFile("missing", "target");
  EXPECT_EQ(readFile("target"), "");
  // concatFiles writes the two files back to back with no separator, and a missing input counts as
  // empty.
  concatFiles("one", "two", "both");
  EXPECT_EQ(readFile("both"), "first\nbytessecond\n");
  concatFiles("missing", "two", "both");
  EXPECT_EQ(readFile("both"), "second\n");
  concatFiles("one", "missing", "both");
  EXPECT_EQ(readFile("both"), "first\nbytes");
  dir_.write("empty", "");
  concatFiles("empty", "empty", "both");
  EXPECT_EQ(readFile("both"), "");
}

// ---------------------------------------------------------------------------
// The real tf (with iqtree2) on 8 species and 200 DNA sites; each run takes
// well under a second. The data were made along ((((A,B),C),D),(((E,F),G),H)).

const std::string kTrueTree = "((((A,B)70,C),D),(((E,F),G),H));";
// The same shape with A and E swapped between the two halves.
const std::string kWrongTree = "((((A,E),C),D),(((B,F),G),H));";

class RealTfTest : public TreefinderRunTest {
 protected:
  // The base SetUp runs first, so the folder and path are set up before the check. If the program
  // needed by the real tf is not on the search path, the test is skipped. The alignment is copied
  // into the temporary folder so that every run writes its files there.
  void SetUp() override {
    TreefinderRunTest::SetUp();
    if (!onSearchPath("iqtree2"))
      GTEST_SKIP() << "iqtree2 is not on the search path";
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species.phy", "aln.phy");
  }
};

TEST_F(RealTfTest, ReconstructionWithSupports) {
  CoutCapture out;
  // The output tree takes the given name, while the report gets the default name aln.phy_tf.stats.
  runTreefinderTrees("aln.phy", "aln.tf_tree", "dna", "PHYLIP", "", 8, "LG", "");
  EXPECT_EQ(out.text(), "System call to tf succeeded.\n");
  EXPECT_EQ(files(), (Words{"aln.phy", "aln.phy_tf.stats", "aln.tf_tree"}));
  expectSupportedEightSpeciesTree(*PhyloTreePtr(bpp::Newick(true, false).read("aln.tf_tree")),
                                  "aln.tf_tree");
}

TEST_F(RealTfTest, BranchLengthsOnTheGivenTopologyAndRooting) {
  // The second tree has a four-way node (A,B,C,D). The fitted tree must keep that node and the
  // rooting instead of being resolved.
  for (const std::string& given : {kTrueTree, std::string("((A,B,C,D),(((E,F),G),H));")}) {
    const PhyloTreePtr tree = parseTree(given);
    CoutCapture out;
    const PhyloTreePtr fitted =
        brlenEstimateTreefinder("aln.phy", *tree, "dna", "PHYLIP", 8, "LG", "");
    EXPECT_EQ(out.text(), "");
    expectLengthsOnTheGivenShape(*tree, *fitted, given);
    // A fit returns lengths only, so no node of the fitted tree may carry a support.
    for (const bpp::Node* node : fitted->getNodes())
      EXPECT_FALSE(node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP));
    EXPECT_EQ(newick(*tree), newick(*parseTree(given)));
    EXPECT_EQ(files(), Words{"aln.phy"});
  }
}

TEST_F(RealTfTest, TopologyTestOfTheTrueAgainstAWrongTree) {
  const PhyloTreePtr right = parseTree(kTrueTree);
  const PhyloTreePtr wrong = parseTree(kWrongTree);
  CoutCapture out;
  // The six values must all lie within [0, 1] and come out in alphabetical order of their names.
  const TestResults results = doTestML("aln.phy", *right, *wrong, "aln.phy_test.log", "dna", 1);
  Words names;
  for (const auto& entry : results) {
    names.push_back(entry.first);
    EXPECT_GE(entry.second, 0.0) << entry.first;
    EXPECT_LE(entry.second, 1.0) << entry.first;
  }
  EXPECT_EQ(names, (Words{"AU", "BP", "ELW", "KH", "SH", "WSH"}));
  EXPECT_TRUE(isMLTestAccepted(readResTestML(results, "ELW"), 0.05));
  // rfind(prefix, 0) == 0 is a prefix test: the success line and the table header are printed
  // first, followed by values that cannot be known in advance.
  EXPECT_EQ(out.text().rfind("System call to tf succeeded.\nAU\tBP\tELW\tKH\tSH\tWSH\t\n", 0), 0U);
  // The .read file must hold exactly what was printed after the success line.
  EXPECT_EQ(readFile("aln.phy_test.log.read"),
            out.text().substr(std::string("System call to tf succeeded.\n").size()));
  EXPECT_EQ(files(),
            (Words{"aln.phy", "aln.phy_test.log", "aln.phy_test.log.read", "aln.phy_test.trees"}));
  // The supports of the given trees, such as 70, are left out of the trees file.
  EXPECT_EQ(readFile("aln.phy_test.trees"),
            "((((A,B),C),D),(((E,F),G),H));\n((((A,E),C),D),(((B,F),G),H));\n");

  // The trees of the report: each tested tree with fitted lengths.
  const PhyloTreePtr first = parseTree(getTreeFromTreefinderLogfile("aln.phy_test.log", 0));
  const PhyloTreePtr second = parseTree(getTreeFromTreefinderLogfile("aln.phy_test.log", 1));
  EXPECT_EQ(treeShape(*first), treeShape(*right));
  EXPECT_EQ(treeShape(*second), treeShape(*wrong));

  // The wrong tree tested first is rejected.
  const TestResults reversed = doTestML("aln.phy", *wrong, *right, "rev.log", "dna", 1);
  EXPECT_FALSE(isMLTestAccepted(readResTestML(reversed, "ELW"), 0.05));
}

}  // namespace
