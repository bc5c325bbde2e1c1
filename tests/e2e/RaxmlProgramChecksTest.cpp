// What a run that calls RAxML checks of raxml.path and raxml.nb_proc before
// RAxML runs, and the threads RAxML is then given. A stand-in RAxML writes
// its arguments and fails, which ends the run once the call is known.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/BackgroundProcess.h"
#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;

// A function: the start lines are a constant of another file.
std::string parsed() { return tarnvel_test::START + "Parsing file defaults.params for options.\n"; }
const std::string RECORDING_RAXML =
    "#!/bin/sh\nfor word in \"$@\"; do echo \"$word\"; done > args\nexit 3\n";

int usableCores() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof(cpus), &cpus) == 0)
    return CPU_COUNT(&cpus);
  return static_cast<int>(std::thread::hardware_concurrency());
}

class RaxmlProgramRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species.phy", dir_.path() / "aln.phy");
    dir_.write("ref.nwk", "((((A,B),C),D),(((E,F),G),H));\n");
    tarnvel_test::writeScript(dir_.path() / "raxml", RECORDING_RAXML);
    dir_.write("plain", RECORDING_RAXML);
    fs::create_directory(dir_.path() / "folder");
  }

  // A run that computes its gene tree with RAxML.
  ProcessResult run(const std::vector<std::string>& extra) const {
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy", "sequence.type=dna"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runRaw(args);
  }

  // The "-T" value RAxML was given, or "" when it was not called or not given one.
  std::string threadsGiven() const {
    const std::string args = tarnvel_test::readFile(dir_.path() / "args");
    const size_t at = args.find("\n-T\n");
    if (at == std::string::npos)
      return "";
    const size_t from = at + 4;
    return args.substr(from, args.find('\n', from) - from);
  }
};

TEST_F(RaxmlProgramRun, ThreadsAreTwoAtLeastAndTheCoresAtMost) {
  const int cores = usableCores();
  ASSERT_GT(cores, 0);
  const std::string all = std::to_string(cores);
  struct Case {
    std::string nbProc;
    std::string threads;
    std::string warning;
  };
  const std::vector<Case> cases = {
      // The default: the fewest threads RAxML's threaded builds take.
      {"1", "2", ""},
      {all, cores >= 2 ? all : "2", ""},
      {std::to_string(cores + 1), cores >= 2 ? all : "2",
       "Warning: raxml.nb_proc=" + std::to_string(cores + 1) + " is more than the " + all +
           " cores of this machine; " + all + " are used.\n"},
      {"100000", cores >= 2 ? all : "2",
       "Warning: raxml.nb_proc=100000 is more than the " + all + " cores of this machine; " + all +
           " are used.\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_.path() / "args");
    const ProcessResult r = run({"raxml.path=raxml", "raxml.nb_proc=" + c.nbProc});
    EXPECT_EQ(r.out.substr(0, parsed().size() + c.warning.size()), parsed() + c.warning)
        << c.nbProc;
    EXPECT_NE(r.out.find("System call to RAxML failed."), std::string::npos) << c.nbProc;
    EXPECT_EQ(threadsGiven(), c.threads) << c.nbProc;
    EXPECT_EQ(r.status, 255);
  }
}

TEST_F(RaxmlProgramRun, WhatCannotBeRunIsRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // after the parsing lines
    std::string err;
  };
  const std::string belowOne =
      " is out of range; raxml.nb_proc must be a whole number from 1 to 2147483647.\n";
  const std::vector<Case> cases = {
      {{"raxml.path=folder"}, "Error: raxml.path=folder is a folder, not the RAxML program.\n", ""},
      {{"raxml.path=plain"},
       "Error: raxml.path=plain is not executable: name the RAxML program, or make the file "
       "executable.\n",
       ""},
      {{"raxml.path=raxml", "raxml.nb_proc=0"}, "", "Error: raxml.nb_proc=0" + belowOne},
      {{"raxml.path=raxml", "raxml.nb_proc=-4"}, "", "Error: raxml.nb_proc=-4" + belowOne},
      // Refused even when RAxML would not run.
      {{"raxml.path=raxml", "raxml.nb_proc=0", "genetree.file=ref.nwk",
        "geneoptimized.reftree.file=ref.nwk"},
       "", "Error: raxml.nb_proc=0" + belowOne},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.out, parsed() + c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(fs::exists(dir_.path() / "args")) << "RAxML was called";
  }
}

TEST_F(RaxmlProgramRun, NotCheckedWhenTheRunDoesNotCallRaxml) {
  // The gene tree and its branch lengths on the reference are given.
  dir_.write("gene.nwk",
             "((((A:1,B:1)95:1,C:1)95:1,D:1)95:1,(((E:1,F:1)95:1,G:1)95:1,H:1)95:1);\n");
  dir_.write("optimized.nwk", "((((A:1,B:1):1,C:1):1,D:1):1,(((E:1,F:1):1,G:1):1,H:1):1);\n");
  for (const std::string path : {"folder", "plain"}) {
    const ProcessResult r =
        run({"raxml.path=" + path, "raxml.nb_proc=100000", "genetree.file=gene.nwk",
             "geneoptimized.reftree.file=optimized.nwk"});
    EXPECT_EQ(r.status, 0) << path << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.find("Warning: raxml.nb_proc"), std::string::npos);
  }
}

}  // namespace
