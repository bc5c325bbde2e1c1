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
// a program of its own, says it runs, and waits.
std::string standIn(const std::string& fifo) {
  return "#!/bin/sh\n"
         "case \"$4\" in tmp_*) : > \"RAxML_info.$4\"; : > \"RAxML_checkpoint.$4.0\";; esac\n"
         "sleep 1000000 &\n"
         "echo $$ > '" +
         fifo +
         "'\n"
         "wait\n";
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
    const std::vector<std::string> started = tarnvel_test::readFifoLines(fifo_, 1);
    lifeline.closeWriteEnd();
    ASSERT_EQ(started.size(), 1u) << c.name;

    run.signal(c.signal);
    EXPECT_EQ(run.wait(), 128 + c.signal) << c.name;
    EXPECT_EQ(run.err(), "Tarnvel: the run was interrupted (" + c.signalName +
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

}  // namespace
