#include "outside/RunPhyloProgs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include <Bpp/Phyl/Io/Newick.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <Bpp/Seq/Alphabet/AlphabetExceptions.h>

#include "common/UsableCpus.h"
#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"
#include "outside/EightSpeciesChecks.h"
#include "support/OutputCapture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel::RunFailure;
using tarnvel_test::CoutCapture;
using tarnvel_test::expectLengthsOnTheGivenShape;
using tarnvel_test::expectSupportedEightSpeciesTree;
using tarnvel_test::readFile;
using Words = std::vector<std::string>;

PhyloTreePtr parse(const std::string& newick) {
  return PhyloTreePtr(bpp::TreeTemplateTools::parenthesisToTree(
      newick, true, bpp::TreeTools::BOOTSTRAP, false, false));
}

std::string newick(const PhyloTree& tree) {
  return bpp::TreeTemplateTools::treeToParenthesis(tree, true, bpp::TreeTools::BOOTSTRAP);
}

// Every test runs in a fresh temporary folder, as RAxML writes into the
// current directory; the folder and the previous directory are restored.
class RAxMLRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // A stand-in RAxML: records each call's words (one a line, "--" after each
  // call) in "calls", prints a line on each output stream, marks the run name
  // as used, runs `eachStep` (shell code that knows the run name as $name and
  // the step as $step: "a" for a rapid gene tree, "search", "bootstraps" and
  // "b" for the three runs of standard bootstraps, "e" for branch lengths),
  // writes the result file of the run it is asked for (`geneTree` for a gene
  // tree or its helper runs, `fittedTree` for "-f e", after copying the input
  // tree to "seen_input_tree"), then exits with `status`.
  std::string writeStandIn(int status = 0, const std::string& geneTree = "((A,B)100,(C,D)80,E);",
                           const std::string& fittedTree = "(A:0.1,B:0.2,(C:0.3,D:0.4):0.5);",
                           const std::string& eachStep = "") {
    const std::string script =
        "#!/bin/sh\n"
        "{ for word in \"$0\" \"$@\"; do printf '%s\\n' \"$word\"; done; echo '--'; } >> calls\n"
        "name= tree= mode= bootstrap=\n"
        "while [ $# -gt 0 ]; do\n"
        "  case \"$1\" in\n"
        "    -n) name=$2; shift ;;\n"
        "    -t) tree=$2; shift ;;\n"
        "    -f) mode=$2; shift ;;\n"
        "    -b) bootstrap=$2; shift ;;\n"
        "  esac\n"
        "  shift\n"
        "done\n"
        "echo 'stand-in output'\n"
        "echo 'stand-in error' >&2\n"
        ": > \"RAxML_info.$name\"\n"
        "step=$mode\n"
        "case \"$name\" in *_search) step=search ;; *_bootstraps) step=bootstraps ;; esac\n" +
        eachStep +
        "\n"
        "case \"$mode\" in\n"
        "  a|b) echo '" +
        geneTree +
        "' > \"RAxML_bipartitions.$name\" ;;\n"
        "  e) cp \"$tree\" seen_input_tree; echo '" +
        fittedTree +
        "' > \"RAxML_result.$name\" ;;\n"
        "  *) if [ -n \"$bootstrap\" ]; then echo '" +
        geneTree +
        "' > \"RAxML_bootstrap.$name\";\n"
        "     else echo '" +
        geneTree +
        "' > \"RAxML_bestTree.$name\"; fi ;;\n"
        "esac\n"
        "exit " +
        std::to_string(status) + "\n";
    const std::string path = (dir_.path() / "stand-in raxml").string();
    std::ofstream(path) << script;
    chmod(path.c_str(), 0755);
    return path;
  }

  // The words of each call the stand-in received, in call order.
  std::vector<Words> calls() const {
    std::vector<Words> all;
    std::istringstream lines(readFile(dir_.path() / "calls"));
    Words current;
    std::string line;
    while (std::getline(lines, line)) {
      if (line == "--") {
        all.push_back(current);
        current.clear();
      } else {
        current.push_back(line);
      }
    }
    return all;
  }

  static bool exists(const std::string& name) { return fs::exists(name); }

  // The files of the folder, sorted, the stand-in and its record excluded.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "stand-in raxml" && name != "calls")
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  tarnvel_test::TempDir dir_;

 private:
  fs::path previous_;
};

// The CPUs this process may use.
int usableCpuCount() { return static_cast<int>(tarnvel::usableCpus().size()); }

// The "-T" value RAxML gets when asked for `processes` threads: 2 at least,
// the CPUs this process may use at most.
std::string threadsFor(int processes) {
  return std::to_string(std::min(std::max(processes, 2), usableCpuCount()));
}

// Each word quoted as the printed command lines show it.
std::string quoted(const Words& words) {
  std::string line;
  for (const std::string& word : words)
    line += (line.empty() ? "'" : " '") + word + "'";
  return line;
}

TEST_F(RAxMLRunTest, RapidGeneTreeArgumentsMessagesAndFiles) {
  const std::string raxml = writeStandIn();
  struct Case {
    std::string type, model, freq, inv;
    int processes;
    Words modelAndThreads;
  };
  const std::vector<Case> cases = {
      // "-T" is always given, 2 at least: without it Debian's raxmlHPC takes
      // every core, and its threaded builds take no fewer than 2. Never more
      // than the CPUs this process may use.
      {"protein", "LG", "F", "", 1, {"PROTGAMMALGF", "-j", "-T", threadsFor(1)}},
      {"protein", "WAG", "", "I", 0, {"PROTGAMMAIWAG", "-j", "-T", threadsFor(0)}},
      {"dna", "GTR", "F", "I", -3, {"GTRGAMMAI", "-j", "-T", threadsFor(-3)}},
      {"dna", "GTR", "", "", 2, {"GTRGAMMA", "-j", "-T", threadsFor(2)}},
      {"dna", "GTR", "", "", 5, {"GTRGAMMA", "-j", "-T", threadsFor(5)}},
      {"dna",
       "GTR",
       "",
       "",
       usableCpuCount() + 3,
       {"GTRGAMMA", "-j", "-T", std::to_string(usableCpuCount())}},
  };
  int runNumber = 41;
  for (const Case& c : cases) {
    ++runNumber;
    const std::string n = std::to_string(runNumber);
    std::string result;
    CoutCapture out;
    {
      result = runRAxMLTrees(raxml, "my aln.phy", runNumber, c.type, c.model, c.freq, c.inv,
                             c.processes, 100, "rapid");
    }
    Words expected = {raxml, "-s", "my aln.phy", "-n", "tmp_tree_ML_estimate_" + n, "-m"};
    expected.insert(expected.end(), c.modelAndThreads.begin(), c.modelAndThreads.end());
    expected.insert(expected.end(), {"-N", "100", "-x", n, "-p", n, "-f", "a"});
    EXPECT_EQ(calls().back(), expected);
    EXPECT_EQ(out.text(), "\nSystem call to RAxML: \n" + quoted(expected) +
                              " &> 'tmp_log_raxml_ML_estimate_" + n +
                              "'\nSystem call to RAxML succeeded. Tree is in: "
                              "RAxML_bipartitions.tmp_tree_ML_estimate_" +
                              n + "\n");
    EXPECT_EQ(result, "RAxML_bipartitions.tmp_tree_ML_estimate_" + n);
    EXPECT_EQ(readFile(result), "((A,B)100,(C,D)80,E);\n");
    EXPECT_FALSE(exists("tmp_log_raxml_ML_estimate_" + n));
  }
  EXPECT_EQ(calls().size(), cases.size());
}

TEST_F(RAxMLRunTest, RealBootstrapsRunAsAStandardBootstrapUnderTheSameResultName) {
  const std::string raxml = writeStandIn();
  for (const int processes : {1, 3}) {
    const int runNumber = 7 + processes;
    const std::string n = std::to_string(runNumber);
    const std::string run = "tmp_tree_ML_estimate_" + n;
    CoutCapture out;
    const std::string result = runRAxMLTrees(raxml, "aln.phy", runNumber, "protein", "JTT", "F", "",
                                             processes, 50, "real");
    const Words threads = {"-T", threadsFor(processes)};
    Words search = {raxml, "-s", "aln.phy", "-n", run + "_search", "-m", "PROTGAMMAJTTF"};
    search.insert(search.end(), threads.begin(), threads.end());
    search.insert(search.end(), {"-p", n});
    Words bootstraps = {raxml,           "-s", "aln.phy", "-n", run + "_bootstraps", "-m",
                        "PROTGAMMAJTTF", "-j"};
    bootstraps.insert(bootstraps.end(), threads.begin(), threads.end());
    bootstraps.insert(bootstraps.end(), {"-N", "50", "-b", n, "-p", n});
    Words supports = {raxml, "-m", "PROTGAMMAJTTF"};
    supports.insert(supports.end(), threads.begin(), threads.end());
    supports.insert(supports.end(), {"-f", "b", "-t", "RAxML_bestTree." + run + "_search", "-z",
                                     "RAxML_bootstrap." + run + "_bootstraps", "-n", run});
    const std::vector<Words> all = calls();
    ASSERT_GE(all.size(), 3U);
    EXPECT_EQ(std::vector<Words>(all.end() - 3, all.end()),
              (std::vector<Words>{search, bootstraps, supports}));
    const std::string log = "'tmp_log_raxml_ML_estimate_" + n + "'";
    EXPECT_EQ(out.text(), "\nSystem call to RAxML: \n" + quoted(search) + " &> " + log + "\n" +
                              quoted(bootstraps) + " &>> " + log + "\n" + quoted(supports) +
                              " &>> " + log +
                              "\nSystem call to RAxML succeeded. Tree is in: "
                              "RAxML_bipartitions." +
                              run + "\n");
    EXPECT_EQ(result, "RAxML_bipartitions." + run);
    EXPECT_TRUE(exists(result));
    EXPECT_FALSE(exists("tmp_log_raxml_ML_estimate_" + n));
    EXPECT_FALSE(exists("tmp_log_raxml_ML_estimate_" + n + ".part"));
  }
}

TEST_F(RAxMLRunTest, RunNamesMovePastNamesAlreadyTaken) {
  const std::string raxml = writeStandIn();
  // Gene tree: the run name itself, or the name of a helper run, is taken.
  dir_.write("RAxML_info.tmp_tree_ML_estimate_7", "");
  dir_.write("RAxML_info.tmp_tree_ML_estimate_8_bootstraps", "");
  dir_.write("RAxML_info.tmp_tree_ML_estimate_9_search", "");
  // Names of the other kind of run do not count.
  dir_.write("RAxML_info.tmp_tree_ML_Branch_estimate_10", "");
  {
    CoutCapture out;
    EXPECT_EQ(runRAxMLTrees(raxml, "aln.phy", 7, "dna", "GTR", "", "", 1, 10, "rapid"),
              "RAxML_bipartitions.tmp_tree_ML_estimate_10");
  }
  EXPECT_EQ(calls().back()[4], "tmp_tree_ML_estimate_10");
  EXPECT_EQ(calls().back()[11], "10");  // the seed follows the run number

  // Branch lengths: a drawn 100000 whose name and the next are taken.
  dir_.write("RAxML_info.tmp_tree_ML_Branch_estimate_100000", "");
  dir_.write("RAxML_info.tmp_tree_ML_Branch_estimate_100001", "");
  dir_.write("RAxML_info.tmp_tree_ML_estimate_100002", "");
  {
    CoutCapture out;
    brlenEstimateRAxMLFromRunNumber(raxml, "aln.phy", *parse("((A,B),(C,D));"), "dna", "GTR", "",
                                    "", 1, 100000);
  }
  EXPECT_EQ(calls().back()[4], "tmp_tree_ML_Branch_estimate_100002");
}

TEST_F(RAxMLRunTest, BadBootstrapModeIsRefusedBeforeAnythingHappens) {
  const std::string raxml = writeStandIn();
  for (const std::string mode : {"Rapid", "REAL", "", "i"}) {
    CoutCapture out;
    try {
      runRAxMLTrees(raxml, "aln.phy", 3, "protein", "LG", "F", "", 1, 10, mode);
      ADD_FAILURE() << "mode " << mode << " accepted";
    } catch (const RunFailure& failure) {
      EXPECT_STREQ(failure.what(),
                   "Invalid bootstrap mode specification for RAxML.\n Exit program. ");
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Out);
      EXPECT_EQ(failure.getStatus(), -1);
    }
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_EQ(files(), Words{});
  EXPECT_FALSE(exists("calls"));
  // Only "protein" and "dna" name a model.
  EXPECT_THROW(runRAxMLTrees(raxml, "aln.phy", 3, "DNA", "GTR", "", "", 1, 10, "rapid"),
               bpp::AlphabetException);
}

// Every way a RAxML run can fail ends the same way: the first line names the
// kept log, the next says which run failed and how; only the log stays of the
// call's files (none of RAxML's files of its run names, nor the input tree),
// files of other runs and the alignment are untouched, and nothing says
// "succeeded".
TEST_F(RAxMLRunTest, FailedRunsSayWhichRunFailedAndLeaveOnlyTheirLog) {
  enum class Call { Rapid, Real, BranchLengths };
  struct Case {
    std::string name;
    Call call;
    std::string eachStep;  // the stand-in's code for each step (see writeStandIn)
    int calls;             // the programs run
    std::string failure;   // the message's second line, "N" standing for the run number
  };
  // What a failing RAxML leaves before it stops: its log and a half-written tree.
  const std::string partial =
      "echo log > \"RAxML_log.$name\"; : > \"RAxML_checkpoint.$name.0\"; "
      ": > \"RAxML_bestTree.$name\"; ";
  const std::string gene = "RAxML run tmp_tree_ML_estimate_N (the gene tree)";
  const std::string fit = "RAxML run tmp_tree_ML_Branch_estimate_N (the branch-length fit)";
  const std::vector<Case> cases = {
      {"status", Call::Rapid, partial + "exit 3", 1, gene + " failed with exit status 3."},
      {"signal", Call::Rapid, partial + "kill -9 $$", 1, gene + " was killed by signal 9."},
      {"status 0, no result", Call::Rapid, partial + "exit 0", 1,
       gene + " ended without writing RAxML_bipartitions.tmp_tree_ML_estimate_N."},
      {"status 0, empty result", Call::Rapid, partial + ": > \"RAxML_bipartitions.$name\"; exit 0",
       1, gene + " ended without writing RAxML_bipartitions.tmp_tree_ML_estimate_N."},
      {"status 0, cut-off result", Call::Rapid,
       partial + "printf '((A,B)100,(C' > \"RAxML_bipartitions.$name\"; exit 0", 1,
       gene + " ended without writing RAxML_bipartitions.tmp_tree_ML_estimate_N."},
      {"best tree", Call::Real, "case $step in search) " + partial + "exit 3;; esac", 1,
       "RAxML run tmp_tree_ML_estimate_N_search (the best tree, step 1 of 3) failed with exit "
       "status 3."},
      {"best tree, status 0, no result", Call::Real,
       "case $step in search) " + partial + "exit 0;; esac", 1,
       "RAxML run tmp_tree_ML_estimate_N_search (the best tree, step 1 of 3) ended without "
       "writing RAxML_bestTree.tmp_tree_ML_estimate_N_search."},
      {"bootstrap replicates", Call::Real, "case $step in bootstraps) " + partial + "exit 0;; esac",
       2,
       "RAxML run tmp_tree_ML_estimate_N_bootstraps (the bootstrap replicates, step 2 of 3) ended "
       "without writing RAxML_bootstrap.tmp_tree_ML_estimate_N_bootstraps."},
      {"supports", Call::Real, "case $step in b) " + partial + "kill -9 $$;; esac", 3,
       "RAxML run tmp_tree_ML_estimate_N (the supports on the best tree, step 3 of 3) was killed "
       "by signal 9."},
      {"branch lengths", Call::BranchLengths, partial + "exit 3", 1,
       fit + " failed with exit status 3."},
      {"branch lengths, status 0, no result", Call::BranchLengths, partial + "exit 0", 1,
       fit + " ended without writing RAxML_result.tmp_tree_ML_Branch_estimate_N."},
      {"branch lengths, unreadable result", Call::BranchLengths,
       "echo '((A:1,B:1):1;' > \"RAxML_result.$name\"; exit 0", 1,
       fit + " ended without writing RAxML_result.tmp_tree_ML_Branch_estimate_N."},
  };
  const std::string alignment = dir_.write("aln.phy", "2 1\nA  A\nB  C\n");
  // Files of other runs, one of them under a run name that starts like this call's.
  dir_.write("RAxML_info.tmp_tree_ML_estimate_999", "other\n");
  dir_.write("RAxML_bestTree.tmp_tree_ML_estimate_500", "other\n");
  const Words untouched = files();
  int runNumber = 50;
  for (const Case& c : cases) {
    ++runNumber;
    const std::string n = std::to_string(runNumber);
    const std::string raxml =
        writeStandIn(0, "((A,B)100,(C,D)80,E);", "(A:0.1,B:0.2,(C:0.3,D:0.4):0.5);", c.eachStep);
    const size_t callsBefore = fs::exists("calls") ? calls().size() : 0;
    const std::string log =
        std::string(c.call == Call::BranchLengths ? "tmp_log_raxml_ML_Branch_estimate_"
                                                  : "tmp_log_raxml_ML_estimate_") +
        n;
    CoutCapture out;
    try {
      if (c.call == Call::BranchLengths)
        brlenEstimateRAxMLFromRunNumber(raxml, "aln.phy", *parse("((A,B),(C,D));"), "dna", "GTR",
                                        "", "", 1, runNumber);
      else
        runRAxMLTrees(raxml, "aln.phy", runNumber, "dna", "GTR", "", "", 1, 10,
                      c.call == Call::Rapid ? "rapid" : "real");
      ADD_FAILURE() << c.name << ": failure not reported";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.what(), "\nSystem call to RAxML failed. Please see the logfile " + log +
                                    "\n" + std::regex_replace(c.failure, std::regex("N"), n))
          << c.name;
      EXPECT_EQ(failure.getStatus(), -1) << c.name;
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Out) << c.name;
    }
    EXPECT_EQ(out.text().find("succeeded"), std::string::npos) << c.name;
    EXPECT_EQ(calls().size() - callsBefore, static_cast<size_t>(c.calls)) << c.name;
    std::string everyOutput;
    for (int i = 0; i < c.calls; ++i)
      everyOutput += "stand-in output\nstand-in error\n";
    EXPECT_EQ(readFile(log), everyOutput) << c.name;
    Words expected = untouched;
    expected.push_back(log);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected) << c.name;
    EXPECT_EQ(readFile(alignment), "2 1\nA  A\nB  C\n") << c.name;
    fs::remove(log);
    fs::remove("seen_input_tree");
  }
}

// A program that cannot be started, and a log that cannot be written (a full
// disk: the first run of a standard bootstrap turns the log into /dev/full),
// are said as such; a log that could not be written goes too.
TEST_F(RAxMLRunTest, FailuresToStartOrToWriteTheLogAreSaid) {
  {
    CoutCapture out;
    try {
      runRAxMLTrees((dir_.path() / "no-such-raxml").string(), "aln.phy", 20, "dna", "GTR", "", "",
                    1, 10, "rapid");
      ADD_FAILURE() << "failure not reported";
    } catch (const RunFailure& failure) {
      EXPECT_STREQ(failure.what(),
                   "\nSystem call to RAxML failed. Please see the logfile "
                   "tmp_log_raxml_ML_estimate_20\n"
                   "RAxML run tmp_tree_ML_estimate_20 (the gene tree) could not be started: No "
                   "such file or directory.");
    }
  }
  EXPECT_EQ(files(), Words{"tmp_log_raxml_ML_estimate_20"});
  fs::remove("tmp_log_raxml_ML_estimate_20");

  const std::string raxml =
      writeStandIn(0, "((A,B)100,(C,D)80,E);", "(A:0.1,B:0.2,(C:0.3,D:0.4):0.5);",
                   "case $step in\n"
                   "  search) rm tmp_log_raxml_ML_estimate_7; "
                   "ln -s /dev/full tmp_log_raxml_ML_estimate_7 ;;\n"
                   "  bootstraps) exit 3 ;;\n"
                   "esac");
  CoutCapture out;
  try {
    runRAxMLTrees(raxml, "aln.phy", 7, "dna", "GTR", "", "", 1, 10, "real");
    ADD_FAILURE() << "failure not reported";
  } catch (const RunFailure& failure) {
    EXPECT_STREQ(failure.what(),
                 "\nSystem call to RAxML failed. Its logfile tmp_log_raxml_ML_estimate_7 could not "
                 "be written: No space left on device\n"
                 "RAxML run tmp_tree_ML_estimate_7_bootstraps (the bootstrap replicates, step 2 "
                 "of 3) failed with exit status 3.");
  }
  EXPECT_EQ(files(), Words{});
}

TEST_F(RAxMLRunTest, BranchLengthsArgumentsMessagesAndTheGivenRooting) {
  const std::string raxml = writeStandIn(0, "", "(A:0.1,B:0.2,(C:0.3,D:0.4):0.5);");
  const PhyloTreePtr tree = parse("((A:1,B:1)80:1,(C:1,D:1)95:3);");
  for (const int processes : {1, 2, 4}) {
    const int runNumber = 30 + processes;
    const std::string n = std::to_string(runNumber);
    const std::string run = "tmp_tree_ML_Branch_estimate_" + n;
    CoutCapture out;
    const PhyloTreePtr fitted = brlenEstimateRAxMLFromRunNumber(
        raxml, "aln.phy", *tree, "protein", "LG", "F", "I", processes, runNumber);
    Words expected = {
        raxml,           "-s", "aln.phy", "-n", run, "-t", run + ".raxml_inputtree", "-m",
        "PROTGAMMAILGF", "-j"};
    expected.insert(expected.end(), {"-T", threadsFor(processes)});
    expected.insert(expected.end(), {"-f", "e"});
    EXPECT_EQ(calls().back(), expected);
    EXPECT_EQ(out.text(), "\nSystem call to RAxML: \n" + quoted(expected) +
                              " &> 'tmp_log_raxml_ML_Branch_estimate_" + n +
                              "'\n\nSystem call to RAxML succeeded. " + run + ".raxml_inputtree\n");
    // The tree handed over carries no support; the one returned keeps the
    // given rooting, the root branch shared as the given lengths were.
    EXPECT_EQ(readFile("seen_input_tree"), "((A:1,B:1):1,(C:1,D:1):3);\n");
    EXPECT_EQ(newick(*fitted), "((A:0.1,B:0.2):0.125,(C:0.3,D:0.4):0.375);\n");
    EXPECT_EQ(newick(*tree), "((A:1,B:1)80:1,(C:1,D:1)95:3);\n");
    EXPECT_EQ(files(), (Words{"RAxML_info." + run, "seen_input_tree"}));
    fs::remove("RAxML_info." + run);
  }
}

TEST_F(RAxMLRunTest, MultifurcatingTreeIsFittedOnAResolution) {
  const std::string raxml = writeStandIn(0, "", "(A:1,(B:2,C:3):0.5,(D:4,E:5):6);");
  const PhyloTreePtr tree = parse("((A,B,C),(D,E));");
  CoutCapture out;
  const PhyloTreePtr fitted =
      brlenEstimateRAxMLFromRunNumber(raxml, "aln.phy", *tree, "dna", "GTR", "", "", 1, 1);
  EXPECT_EQ(readFile("seen_input_tree"), "((A,(B,C)),(D,E));\n");
  EXPECT_EQ(newick(*fitted), "((A:1,B:2,C:3):3,(D:4,E:5):3);\n");
}

TEST_F(RAxMLRunTest, BranchLengthRunDrawsItsNumber) {
  const std::string raxml = writeStandIn(0, "", "(A:0.1,B:0.2,(C:0.3,D:0.4):0.5);");
  CoutCapture out;
  const PhyloTreePtr fitted =
      brlenEstimateRAxML(raxml, "aln.phy", *parse("((A,B),(C,D));"), "dna", "GTR", "", "", 1);
  EXPECT_EQ(newick(*fitted), "((A:0.1,B:0.2):0.25,(C:0.3,D:0.4):0.25);\n");
  const std::string run = calls().back()[4];
  std::smatch number;
  ASSERT_TRUE(std::regex_match(run, number, std::regex("tmp_tree_ML_Branch_estimate_([0-9]+)")));
  EXPECT_GE(std::stoi(number[1]), 1);
  EXPECT_LE(std::stoi(number[1]), 100000);
  EXPECT_EQ(files(), (Words{"RAxML_info." + run, "seen_input_tree"}));
}

// ---------------------------------------------------------------------------
// The real RAxML on 8 species and 200 DNA sites (each run well under a second).
// Two threads each: with fewer, Debian's raxmlHPC takes one per core, and
// tests running side by side then slow each other down many times over.

const std::string kRealRAxML = "/usr/bin/raxmlHPC";

class RealRAxMLTest : public RAxMLRunTest {
 protected:
  void SetUp() override {
    RAxMLRunTest::SetUp();
    if (!fs::exists(kRealRAxML))
      GTEST_SKIP() << kRealRAxML << " is not installed";
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species.phy", "aln.phy");
  }
};

TEST_F(RealRAxMLTest, GeneTreesWithRapidAndRealBootstraps) {
  for (const std::string mode : {"rapid", "real"}) {
    const int runNumber = mode == "rapid" ? 11 : 12;
    const std::string n = std::to_string(runNumber);
    CoutCapture out;
    const std::string result =
        runRAxMLTrees(kRealRAxML, "aln.phy", runNumber, "dna", "GTR", "", "", 2, 10, mode);
    EXPECT_EQ(result, "RAxML_bipartitions.tmp_tree_ML_estimate_" + n);
    expectSupportedEightSpeciesTree(*PhyloTreePtr(bpp::Newick(true, false).read(result)), result);
    EXPECT_FALSE(exists("tmp_log_raxml_ML_estimate_" + n));
  }
}

TEST_F(RealRAxMLTest, BranchLengthsKeepTheGivenTopologyAndRooting) {
  for (const std::string given :
       {"((((A,B),C),D),(((E,F),G),H));", "((A:0.5,B:0.5)90:1,(C,(D,(((E,F),G),H))));",
        "((A,B,C,D),(((E,F),G),H));"}) {
    const PhyloTreePtr tree = parse(given);
    CoutCapture out;
    const PhyloTreePtr fitted =
        brlenEstimateRAxMLFromRunNumber(kRealRAxML, "aln.phy", *tree, "dna", "GTR", "", "", 2, 1);
    expectLengthsOnTheGivenShape(*tree, *fitted, given);
    EXPECT_EQ(newick(*tree), newick(*parse(given)));
  }
  // Only RAxML's own files are left: no log, input tree or result tree.
  for (const std::string& name : files()) {
    EXPECT_TRUE(name == "aln.phy" || name.rfind("RAxML_", 0) == 0) << name;
    EXPECT_NE(name.rfind("RAxML_result.", 0), 0U) << name;
  }
}

}  // namespace
