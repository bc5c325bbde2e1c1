// Runs interrupted while an outside program runs (a stand-in RAxML or tf that
// starts a program of its own, as Debian's raxmlHPC wrapper does, says it
// runs, then waits): the run stops it and what it started, removes the files
// of the run, leaves its inputs as they were, prints one line and ends with
// 128 + the signal number. Waits are on pipes, never on time.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/BackgroundProcess.h"
#include "e2e/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::BackgroundProcess;
using tarnvel_test::folderEntries;
using tarnvel_test::readFile;
using tarnvel_test::TempDir;

const std::string REFERENCE = "((((A,B),C),D),(((E,F),G),H));\n";
const std::string GENE_TREE =
    "((((B:0.1,H:0.1)100:0.1,C:0.1)100:0.1,D:0.1)100:0.1,((A:0.1,E:0.1)100:0.1,F:0.1)100:0.1,"
    "G:0.1);\n";

// Leaves the files RAxML makes as a run begins ($4 is the run name), starts
// a program of its own, says it runs, and waits; answers `tf --check` at once.
std::string standIn(const std::string& fifo) {
  return "#!/bin/sh\n"
         "[ \"$*\" = --check ] && exit 0\n"
         "case \"$4\" in tmp_*) : > \"RAxML_info.$4\"; : > \"RAxML_checkpoint.$4.0\";; esac\n"
         "sleep 1000000 &\n"
         "echo $$ > '" +
         fifo +
         "'\n"
         "wait\n";
}

// A stand-in tf that answers the control scripts of a Slow run as tf would,
// with fixed results: every test rejects (p-values 0) and gives the reference
// with lengths as its first tree; a fit gives back its input tree; the
// reconstruction of the 7 species left without A is the gene tree without A,
// that of 6 species has the reference topology. The search so judges A's
// complement (reconstruction, fit, test), then H's (reconstruction, fit).
// The run it is "kind species" (as "fit 7") equal to `block` says it runs on
// the named pipe and waits instead. `tf --check` is answered at once.
std::string answeringTf(const std::string& fifo, const std::string& block) {
  return "#!/bin/sh\n"
         "[ \"$*\" = --check ] && exit 0\n"
         "script=$(cat \"$1\")\n"
         "aln=$(printf '%s\\n' \"$script\" | sed -n "
         "'1s/^t1=[A-Za-z]*\\[\"\\([^\"]*\\)\".*/\\1/p')\n"
         "species=$(head -n 1 \"$aln\" | cut -d ' ' -f 1)\n"
         "case \"$script\" in\n"
         "  *TestTopologies*) kind=test ;;\n"
         "  *WithEdgeSupport*) kind=fit ;;\n"
         "  *) kind=reconstruction ;;\n"
         "esac\n"
         "if [ \"$kind $species\" = '" +
         block +
         "' ]; then\n"
         "  sleep 1000000 &\n"
         "  echo $$ > '" +
         fifo +
         "'\n"
         "  wait\n"
         "fi\n"
         "report=$(printf '%s\\n' \"$script\" | sed -n 's/.*SaveReport\\[t1, "
         "\"\\([^\"]*\\)\".*/\\1/p')\n"
         "tree=$(printf '%s\\n' \"$script\" | sed -n "
         "'s/.*SaveTree\\[t1,\"\\([^\"]*\\)\".*/\\1/p')\n"
         "input=$(printf '%s\\n' \"$script\" | sed -n 's/.*Tree->\"\\([^\"]*\\)\".*/\\1/p')\n"
         "case $kind in\n"
         "  test) printf '%s\\n' '{PairedSitesSupport->{0,0,0,0,0,0}}' "
         "'Phylogeny->{{{{A:0.1,B:0.1}:0.1,C:0.1}:0.1,D:0.1}:0.1,{{{E:0.1,F:0.1}:0.1,G:0.1}:0.1,"
         "H:0.1}:0.1},SubstitutionModel->GTR' > \"$report\" ;;\n"
         "  fit) cp \"$input\" \"$tree\" ;;\n"
         "  reconstruction)\n"
         "    echo stats > \"$report\"\n"
         "    case $species in\n"
         "      7) echo '((((B:0.1,H:0.1)100:0.1,C:0.1)100:0.1,D:0.1)100:0.1,(E:0.1,F:0.1)100:0.1,"
         "G:0.1);' ;;\n"
         "      *) echo '(((B:0.1,C:0.1)100:0.1,D:0.1)100:0.1,(E:0.1,F:0.1)100:0.1,G:0.1);' ;;\n"
         "    esac > \"$tree\" ;;\n"
         "esac\n";
}

struct InterruptionCase {
  std::string name;
  int signal;
  std::string signalName;
  std::vector<std::string> args;
  // Results the run had written in full before it was interrupted.
  std::vector<std::string> finished;
};

class InterruptedRun : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species.phy", work_.path() / "aln.phy");
    work_.write("ref.nwk", REFERENCE);
    work_.write("gene.nwk", GENE_TREE);
    fs::create_directory(side_.path() / "bin");
    fifo_ = tarnvel_test::makeFifo(side_.path(), "ready");
    raxml_ = tarnvel_test::writeScript(side_.path() / "bin" / "raxml", standIn(fifo_));
    tarnvel_test::writeScript(side_.path() / "bin" / "tf", standIn(fifo_));
  }

  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : folderEntries(work_.path()))
      files[name] = readFile(work_.path() / name);
    return files;
  }

  TempDir work_;
  TempDir side_;
  std::string fifo_;
  std::string raxml_;
};

TEST_F(InterruptedRun, StopsTheOutsideProgramRemovesItsFilesAndEnds) {
  const std::vector<std::string> common = {"input.tree.file=ref.nwk", "aln.file=aln.phy",
                                           "sequence.type=dna", "raxml.nb_proc=1"};
  const std::vector<InterruptionCase> cases = {
      {"gene tree by RAxML", SIGTERM, "SIGTERM", {}, {}},
      {"gene tree by RAxML, from the keyboard", SIGINT, "SIGINT", {}, {}},
      {"gene tree by RAxML, the terminal closed", SIGHUP, "SIGHUP", {}, {}},
      {"branch lengths by RAxML",
       SIGTERM,
       "SIGTERM",
       {"genetree.file=gene.nwk"},
       {"aln.phy.ref_tree_all_roots"}},
      {"Slow run, in tf",
       SIGTERM,
       "SIGTERM",
       {"genetree.file=gene.nwk", "method.name=Slow"},
       {"aln.phy.ref_tree_all_roots"}},
  };
  const char* path = std::getenv("PATH");
  const std::string searchPath = (side_.path() / "bin").string() + ":" + (path ? path : "");
  for (const InterruptionCase& c : cases) {
    const std::map<std::string, std::string> before = contents();
    std::vector<std::string> args = common;
    args.push_back("raxml.path=" + raxml_);
    args.insert(args.end(), c.args.begin(), c.args.end());

    tarnvel_test::LifelinePipe lifeline;
    BackgroundProcess run(TARNVEL_BINARY, args, work_.path(), side_.path(), {{"PATH", searchPath}});
    const std::vector<std::string> started = tarnvel_test::readFifoLines(fifo_, 1, run.pid());
    lifeline.closeWriteEnd();
    ASSERT_EQ(started.size(), 1u) << c.name;

    run.signal(c.signal);
    EXPECT_EQ(run.wait(), 128 + c.signal) << c.name;
    EXPECT_EQ(tarnvel_test::withoutCpuWaits(run.err()),
              "Tarnvel: the run was interrupted (" + c.signalName +
                  "); its temporary files were removed.\n")
        << c.name;
    EXPECT_EQ(run.out().find("failed"), std::string::npos) << c.name << "\n" << run.out();
    // No process of the run is left: neither the outside program nor what it started.
    EXPECT_FALSE(tarnvel_test::processExists(std::stoi(started.front()))) << c.name;
    lifeline.waitUntilAllHoldersEnded();
    std::map<std::string, std::string> after = contents();
    for (const std::string& name : c.finished)
      EXPECT_EQ(after.erase(name), 1u) << c.name << ": " << name;
    EXPECT_EQ(after, before) << c.name;
    for (const std::string& name : c.finished)
      fs::remove(work_.path() / name);
  }
}

// A Slow run interrupted in its search: none of the search's files stay
// ("tmp_t1_" and "tmp_t2_" sub-alignments, reserved or written, tf's trees,
// reports and scripts, the fit's files, the private folder of runs side by
// side), neither of the level in progress nor of a level already judged; the
// results written in full before the search stay.
TEST_F(InterruptedRun, ASlowSearchLeavesNoneOfItsFiles) {
  struct SlowCase {
    std::string name;
    std::string block;  // the tf run in progress (see answeringTf)
    std::string nbProc;
    int signal;
    std::string signalName;
  };
  const std::vector<SlowCase> cases = {
      {"reconstruction of A's complement", "reconstruction 7", "1", SIGTERM, "SIGTERM"},
      {"fit of A's complement", "fit 7", "1", SIGINT, "SIGINT"},
      {"test of A's complement", "test 7", "1", SIGHUP, "SIGHUP"},
      {"next level, after a level judged", "reconstruction 6", "1", SIGTERM, "SIGTERM"},
      {"reconstruction beside the fit", "reconstruction 7", "2", SIGTERM, "SIGTERM"},
      {"next level, fit beside the reconstruction", "fit 6", "2", SIGTERM, "SIGTERM"},
  };
  const std::vector<std::string> finished = {"aln.phy.ref_tree_all_roots", "aln.phy_test.log",
                                             "aln.phy_test.log.read", "aln.phy_test.trees"};
  const fs::path privateFolders = side_.path() / "tmp";
  fs::create_directory(privateFolders);
  const char* path = std::getenv("PATH");
  const std::string searchPath = (side_.path() / "bin").string() + ":" + (path ? path : "");
  for (const SlowCase& c : cases) {
    tarnvel_test::writeScript(side_.path() / "bin" / "tf", answeringTf(fifo_, c.block));
    const std::map<std::string, std::string> before = contents();
    tarnvel_test::LifelinePipe lifeline;
    BackgroundProcess run(TARNVEL_BINARY,
                          {"input.tree.file=ref.nwk", "aln.file=aln.phy", "sequence.type=dna",
                           "raxml.path=" + raxml_, "genetree.file=gene.nwk", "method.name=Slow",
                           "test.thresh=0.05", "raxml.nb_proc=" + c.nbProc},
                          work_.path(), side_.path(),
                          {{"PATH", searchPath}, {"TMPDIR", privateFolders.string()}});
    const std::vector<std::string> started = tarnvel_test::readFifoLines(fifo_, 1, run.pid());
    lifeline.closeWriteEnd();
    ASSERT_EQ(started.size(), 1u) << c.name;

    run.signal(c.signal);
    EXPECT_EQ(run.wait(), 128 + c.signal) << c.name;
    EXPECT_EQ(run.err(), "Tarnvel: the run was interrupted (" + c.signalName +
                             "); its temporary files were removed.\n")
        << c.name;
    EXPECT_FALSE(tarnvel_test::processExists(std::stoi(started.front()))) << c.name;
    lifeline.waitUntilAllHoldersEnded();
    std::map<std::string, std::string> after = contents();
    for (const std::string& name : finished)
      EXPECT_EQ(after.erase(name), 1u) << c.name << ": " << name;
    EXPECT_EQ(after, before) << c.name;
    EXPECT_EQ(folderEntries(privateFolders), std::vector<std::string>{}) << c.name;
    for (const std::string& name : finished)
      fs::remove(work_.path() / name);
  }
}

}  // namespace
