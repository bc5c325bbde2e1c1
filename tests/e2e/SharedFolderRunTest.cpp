// Two runs started together in one folder, on the same alignment or on two,
// with the real RAxML (Fast) and the real tf (Slow): both end with status 0
// and each prints the report it prints alone. A run on an alignment another
// run holds waits for it, saying so on standard error. The runs are held at a
// gate until both are started, then let go at once: nothing depends on how
// fast either starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;
using Args = std::vector<std::string>;

// Runs tarnvel once per argument list in `folder`, every process waiting at a
// gate (the read end of a pipe) until all are forked; closing the write end
// lets them all go. Returns their results in order, outputs masked (a run
// whose RAxML waits for CPUs the other holds says so: not compared).
std::vector<ProcessResult> runTogether(const std::vector<Args>& runs, const fs::path& folder) {
  tarnvel_test::TempDir capture;
  int gate[2];
  if (pipe(gate) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<pid_t> children;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> words{TARNVEL_BINARY};
    words.insert(words.end(), runs[i].begin(), runs[i].end());
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string out = (capture.path() / ("out" + std::to_string(i))).string();
    const std::string err = (capture.path() / ("err" + std::to_string(i))).string();
    const pid_t pid = fork();
    if (pid < 0)
      throw std::runtime_error("fork failed");
    if (pid == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      close(gate[0]);
      const int in = open("/dev/null", O_RDONLY);
      const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || outFd < 0 || errFd < 0 || chdir(folder.c_str()) != 0)
        _exit(127);
      dup2(in, 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // every run goes
  std::vector<ProcessResult> results(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    int raw = 0;
    if (waitpid(children[i], &raw, 0) != children[i])
      throw std::runtime_error("waitpid failed");
    results[i].status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    results[i].out = tarnvel_test::maskRunDetails(
        tarnvel_test::readFile(capture.path() / ("out" + std::to_string(i))));
    results[i].err = tarnvel_test::withoutCpuWaits(
        tarnvel_test::readFile(capture.path() / ("err" + std::to_string(i))));
  }
  return results;
}

// The files of a folder whose names hold no run number: results, not the
// numbered files of RAxML and of the search.
std::set<std::string> unnumberedFiles(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_search(name, std::regex("_[0-9]+(\\.|$)")))
      names.insert(name);
  }
  return names;
}

// Two runs in one folder, against the same two runs each alone in a folder
// of its own. `fill` fills a folder; `argsOn` gives a run's arguments on an
// alignment.
class SharedFolderRun : public testing::Test {
 protected:
  virtual void fill(const tarnvel_test::TempDir& dir) const = 0;
  virtual Args argsOn(const std::string& alignment) const = 0;
  // The report as compared: what a run alone does not repeat either is masked.
  virtual std::string comparable(const std::string& out) const { return out; }

  void expectTogetherAsAlone(const std::string& first, const std::string& second) {
    std::map<std::string, ProcessResult> alone;
    std::map<std::string, std::set<std::string>> aloneFiles;
    for (const std::string& alignment : {first, second}) {
      if (alone.count(alignment) > 0)
        continue;
      tarnvel_test::TempDir dir;
      fill(dir);
      alone[alignment] = runTogether({argsOn(alignment)}, dir.path()).front();
      aloneFiles[alignment] = unnumberedFiles(dir.path());
      ASSERT_EQ(alone[alignment].status, 0) << alone[alignment].out << alone[alignment].err;
      ASSERT_EQ(alone[alignment].err, "");
    }
    tarnvel_test::TempDir shared;
    fill(shared);
    const std::vector<ProcessResult> together =
        runTogether({argsOn(first), argsOn(second)}, shared.path());
    const std::string waiting = "Waiting for another Tarnvel run on " + first + " to finish...\n";
    size_t waited = 0;
    for (size_t i = 0; i < 2; ++i) {
      const std::string& alignment = i == 0 ? first : second;
      EXPECT_EQ(together[i].status, 0) << together[i].err;
      EXPECT_EQ(comparable(together[i].out), comparable(alone[alignment].out))
          << "run on " << alignment;
      // Only a run on an alignment the other run holds waits.
      if (first == second && together[i].err == waiting)
        ++waited;
      else
        EXPECT_EQ(together[i].err, "") << "run on " << alignment;
    }
    EXPECT_LE(waited, 1u);
    std::set<std::string> files = aloneFiles[first];
    files.insert(aloneFiles[second].begin(), aloneFiles[second].end());
    EXPECT_EQ(unnumberedFiles(shared.path()), files);
  }
};

const std::string GENE_TREE =
    "((((B:0.1,H:0.1)100:0.1,C:0.1)100:0.1,D:0.1)100:0.1,((A:0.1,E:0.1)100:0.1,F:0.1)100:0.1,"
    "G:0.1);\n";

// Fast: RAxML computes the gene tree, unless it is given, and fits the
// reference's branch lengths.
class FastSharedFolderRun : public SharedFolderRun {
 protected:
  void fill(const tarnvel_test::TempDir& dir) const override {
    for (const char* name : {"aln.phy", "other.phy"})
      fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy", dir.path() / name);
    dir.write("ref.nwk", "((((A:1,B:1):1,C:1):1,D:1):1,(((E:1,F:1):1,G:1):1,H:1):1);\n");
    dir.write("gene.nwk", GENE_TREE);
    dir.write("run.params", tarnvel_test::ALL_DEFAULTS +
                                "input.tree.file=ref.nwk\nsequence.type=dna\n"
                                "raxml.path=/usr/bin/raxmlHPC\nraxml.nb_bp=20\nraxml.nb_proc=2\n"
                                "save.geneoptimized.reftree=true\n");
  }
  Args argsOn(const std::string& alignment) const override {
    Args args{"param=run.params", "aln.file=" + alignment};
    if (givenGeneTree_)
      args.push_back("genetree.file=gene.nwk");
    return args;
  }
  // RAxML's bootstrap seed is the drawn run number: the supports of its gene
  // tree may differ from one run to the next, alone or not.
  std::string comparable(const std::string& out) const override {
    return givenGeneTree_
               ? out
               : std::regex_replace(out, std::regex("Bps : [0-9\t]*"), "Bps : <supports>");
  }

  bool givenGeneTree_ = false;
};

TEST_F(FastSharedFolderRun, TwoRunsOnOneAlignment) { expectTogetherAsAlone("aln.phy", "aln.phy"); }

TEST_F(FastSharedFolderRun, TwoRunsOnTwoAlignments) {
  expectTogetherAsAlone("aln.phy", "other.phy");
}

// Only the branch-length fits run RAxML; the reports hold no random value.
TEST_F(FastSharedFolderRun, TwoRunsWithTheGeneTreeGiven) {
  givenGeneTree_ = true;
  expectTogetherAsAlone("aln.phy", "other.phy");
  expectTogetherAsAlone("aln.phy", "aln.phy");
}

// The test alignment cut to its first `sites` sites: the same transfers, with
// other p-values, so that a run reading the other run's sub-alignments would
// print the other's values.
std::string firstSites(size_t sites) {
  std::istringstream in(
      tarnvel_test::readFile(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy"));
  std::string header;
  std::getline(in, header);
  std::string text = "8 " + std::to_string(sites) + "\n";
  std::string name;
  std::string sequence;
  while (in >> name >> sequence)
    text += name + "  " + sequence.substr(0, sites) + "\n";
  return text;
}

// Slow: tf tests the trees and searches the sub-alignments.
class SlowSharedFolderRun : public SharedFolderRun {
 protected:
  void SetUp() override {
    searchPath_ = std::make_unique<tarnvel_test::ScopedEnv>(
        "PATH", tarnvel_test::searchPathWithFirst(TF_FOLDER));
    if (!tarnvel_test::onSearchPath("iqtree2"))
      GTEST_SKIP() << "iqtree2 is not on the search path";
  }
  void fill(const tarnvel_test::TempDir& dir) const override {
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species_two_moved.phy",
                  dir.path() / "aln.phy");
    dir.write("other.phy", firstSites(150));
    dir.write("ref.nwk", "((((A,B),C),D),(((E,F),G),H));\n");
    dir.write("gene.nwk", GENE_TREE);
    dir.write("raxml", "");
    dir.write("run.params", tarnvel_test::ALL_DEFAULTS +
                                "input.tree.file=ref.nwk\nsequence.type=dna\nraxml.path=raxml\n"
                                "genetree.file=gene.nwk\nmethod.name=Slow\ntest.thresh=0.05\n");
  }
  Args argsOn(const std::string& alignment) const override {
    return {"param=run.params", "aln.file=" + alignment};
  }

  std::unique_ptr<tarnvel_test::ScopedEnv> searchPath_;  // the built tf first
};

TEST_F(SlowSharedFolderRun, TwoRunsOnOneAlignment) { expectTogetherAsAlone("aln.phy", "aln.phy"); }

TEST_F(SlowSharedFolderRun, TwoRunsOnTwoAlignments) {
  expectTogetherAsAlone("aln.phy", "other.phy");
}

}  // namespace
