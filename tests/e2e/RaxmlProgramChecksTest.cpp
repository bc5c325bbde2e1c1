// What a run that calls RAxML checks of raxml.path and raxml.nb_proc before
// RAxML runs, and the threads RAxML is then given: never more than the CPUs
// the run may use, and on one CPU only a sequential RAxML build runs. A
// stand-in RAxML writes its arguments and fails, which ends the run once the
// call is known.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/UsableCpus.h"
#include "e2e/BackgroundProcess.h"
#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;

// A function: the start lines are a constant of another file.
std::string parsed() { return tarnvel_test::START + "Parsing file defaults.params for options.\n"; }
const std::string RECORDING_RAXML =
    "#!/bin/sh\nfor word in \"$@\"; do echo \"$word\"; done > args\nexit 3\n";

// The CPUs a run started from this process may use (affinity and cgroup limit).
int usableCpuCount() { return static_cast<int>(tarnvel::usableCpus().size()); }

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

TEST_F(RaxmlProgramRun, ThreadsAreTwoAtLeastAndTheCpusAtMost) {
  const int cores = usableCpuCount();
  if (cores < 2)
    GTEST_SKIP() << "one CPU: the threaded build is refused (RaxmlOnOneCpu)";
  const std::string all = std::to_string(cores);
  struct Case {
    std::string nbProc;
    std::string threads;
    std::string warning;
  };
  const std::vector<Case> cases = {
      // The default: the fewest threads RAxML's threaded builds take.
      {"1", "2", ""},
      {all, all, ""},
      {std::to_string(cores + 1), all,
       "Warning: raxml.nb_proc=" + std::to_string(cores + 1) + " is more than the " + all +
           " CPUs this run may use; " + all + " are used.\n"},
      {"100000", all,
       "Warning: raxml.nb_proc=100000 is more than the " + all + " CPUs this run may use; " + all +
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
  using tarnvel_test::Shown;
  struct Case {
    std::vector<std::string> args;
    std::string message;  // right after the parsing lines
    Shown shown;
  };
  const std::string belowOne =
      " is out of range; raxml.nb_proc must be a whole number from 1 to 2147483647.\n";
  const std::vector<Case> cases = {
      {{"raxml.path=folder"},
       "Error: raxml.path=folder is a folder, not the RAxML program.\n",
       Shown::AlsoOnOutput},
      {{"raxml.path=plain"},
       "Error: raxml.path=plain is not executable: name the RAxML program, or make the file "
       "executable.\n",
       Shown::AlsoOnOutput},
      {{"raxml.path=raxml", "raxml.nb_proc=0"}, "Error: raxml.nb_proc=0" + belowOne,
       Shown::OnErrorOnly},
      {{"raxml.path=raxml", "raxml.nb_proc=-4"}, "Error: raxml.nb_proc=-4" + belowOne,
       Shown::OnErrorOnly},
      // Refused even when RAxML would not run.
      {{"raxml.path=raxml", "raxml.nb_proc=0", "genetree.file=ref.nwk",
        "geneoptimized.reftree.file=ref.nwk"},
       "Error: raxml.nb_proc=0" + belowOne, Shown::OnErrorOnly},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.out, parsed() + tarnvel_test::refusedOutput("", c.message, c.shown))
        << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(fs::exists(dir_.path() / "args")) << "RAxML was called";
  }
}

// A relative lock folder would be one folder per working folder, and runs
// in different folders would not share their CPUs: the run is refused
// before anything, and makes no folder.
TEST_F(RaxmlProgramRun, ARelativeCpuLockFolderIsRefusedBeforeAnything) {
  const std::string own = "/tmp/tarnvel-cpu-locks-" + std::to_string(geteuid());
  for (const std::string relative : {"locks", "locks/", "./locks"}) {
    const tarnvel_test::ScopedEnv chosen("TARNVEL_CPU_LOCK_FOLDER", relative);
    const ProcessResult r = runWritingNothing({"param=defaults.params", "input.tree.file=ref.nwk",
                                               "aln.file=aln.phy", "sequence.type=dna",
                                               "raxml.path=raxml"});
    const std::string message =
        "Error: the environment variable TARNVEL_CPU_LOCK_FOLDER holds the relative path \"" +
        relative +
        "\": runs started in different folders would each use a lock folder of their own, and "
        "not share the CPUs. Set it to an absolute path, one that starts with \"/\" (or unset "
        "it to use " + own + ").\n";
    EXPECT_EQ(r.out, tarnvel_test::START) << relative;
    EXPECT_EQ(r.err, message) << relative;
    EXPECT_EQ(r.status, 255) << relative;
  }
}

// A umask that takes the owner's own rights would leave the run and RAxML
// unable to write their files: they run with the owner's rights given back,
// and the group's and others' taken as the umask says.
TEST_F(RaxmlProgramRun, RaxmlRunsWithTheOwnersRightsWhateverTheUmask) {
  tarnvel_test::writeScript(dir_.path() / "raxml", "#!/bin/sh\numask > umask\nexit 3\n");
  const std::pair<mode_t, std::string> cases[] = {
      {0277, "0077"}, {0777, "0077"}, {0027, "0027"}, {0022, "0022"}};
  for (const auto& c : cases) {
    fs::remove(dir_.path() / "umask");
    const mode_t previous = umask(c.first);
    const ProcessResult r = run({"raxml.path=raxml"});
    umask(previous);
    EXPECT_EQ(r.status, 255) << c.second;
    EXPECT_NE(r.err.find("System call to RAxML failed"), std::string::npos) << r.err;
    EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "umask"), c.second + "\n") << c.second;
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

// Stand-ins of the two builds of RAxML 8, run on one CPU (through taskset) or
// on all the test may use. Each call appends its words and "--" to a file
// outside the run's folder, so that the check of the build, which runs
// RAxML in a private folder of its own, is seen too; each writes a file
// where it runs.
class RaxmlOnOneCpu : public RaxmlProgramRun {
 protected:
  void SetUp() override {
    RaxmlProgramRun::SetUp();
    const std::string record = "{ for word in \"$@\"; do echo \"$word\"; done; echo --; } >> '" +
                               (side_.path() / "calls").string() + "'\n: > written_by_raxml\n";
    const std::string version =
        "echo 'This is RAxML version 8.2.12 released by Alexandros "
        "Stamatakis on May 2018.'\n";
    // A sequential build says so of -T, in every run.
    const std::string sequentialNote =
        "echo 'Option -T does not have any effect with the sequential or parallel MPI version.'\n"
        "echo 'It is used to specify the number of threads for the Pthreads-based "
        "parallelization'\n";
    const std::string onVersion = "case \" $* \" in *' -v '*) " + version + " exit 0 ;; esac\n";
    tarnvel_test::writeScript(dir_.path() / "threaded",
                              "#!/bin/sh\n" + record + onVersion + "exit 3\n");
    tarnvel_test::writeScript(dir_.path() / "sequential",
                              "#!/bin/sh\n" + record + sequentialNote + onVersion + "exit 3\n");
  }

  // A run that computes its gene tree with RAxML, on the first CPU the test
  // may use; outputs as runRaw gives them.
  ProcessResult runOnOneCpu(const std::vector<std::string>& extra) const {
    std::vector<std::string> args{"-c", std::to_string(tarnvel::affinityCpus().front()),
                                  TARNVEL_BINARY};
    for (const char* arg : {"param=defaults.params", "input.tree.file=ref.nwk", "aln.file=aln.phy",
                            "sequence.type=dna"})
      args.push_back(arg);
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult result = tarnvel_test::runProcess("/usr/bin/taskset", args, dir_.path());
    result.out = tarnvel_test::maskRunDetails(result.out);
    result.err = tarnvel_test::withoutCpuWaits(result.err);
    return result;
  }

  // The words of each call of a stand-in, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> all;
    std::istringstream lines(tarnvel_test::readFile(side_.path() / "calls"));
    std::vector<std::string> words;
    std::string line;
    while (std::getline(lines, line)) {
      if (line == "--") {
        all.push_back(words);
        words.clear();
      } else {
        words.push_back(line);
      }
    }
    return all;
  }

  tarnvel_test::TempDir side_;
};

using Calls = std::vector<std::vector<std::string>>;
const std::vector<std::string> BUILD_CHECK = {"-T", "2", "-v"};

TEST_F(RaxmlOnOneCpu, TheThreadedBuildIsRefusedBeforeAnythingIsWritten) {
  const std::string refusal =
      "Error: RAxML's threaded build needs two CPUs, and this run may use only 1 CPU (its CPU "
      "affinity and CPU limit); raxml.path=threaded is not a sequential build. Give the run two "
      "CPUs or more, or name a sequential RAxML build as raxml.path.\n";
  for (const std::string nbProc : {"1", "4"}) {
    fs::remove(side_.path() / "calls");
    const auto before = tarnvel_test::folderSnapshot(dir_.path());
    const ProcessResult r = runOnOneCpu({"raxml.path=threaded", "raxml.nb_proc=" + nbProc});
    EXPECT_EQ(r.out, parsed() + refusal) << nbProc;
    EXPECT_EQ(r.err, refusal) << nbProc;
    EXPECT_EQ(r.status, 255) << nbProc;
    // Only the check of the build ran, outside the run's folder.
    EXPECT_EQ(calls(), Calls{BUILD_CHECK}) << nbProc;
    EXPECT_EQ(tarnvel_test::folderSnapshot(dir_.path()), before) << nbProc;
  }
}

TEST_F(RaxmlOnOneCpu, ASequentialBuildRunsWithOneThread) {
  struct Case {
    std::string nbProc;
    std::string warning;
  };
  for (const Case& c : std::vector<Case>{
           {"1", ""},
           {"4",
            "Warning: raxml.nb_proc=4 is more than the 1 CPU this run may use; 1 is used.\n"}}) {
    fs::remove(side_.path() / "calls");
    const ProcessResult r = runOnOneCpu({"raxml.path=sequential", "raxml.nb_proc=" + c.nbProc});
    EXPECT_EQ(r.out.substr(0, parsed().size() + c.warning.size()), parsed() + c.warning)
        << c.nbProc;
    EXPECT_NE(r.out.find("'./sequential' '-s' 'aln.phy' '-n' 'tmp_tree_ML_estimate_<n>' '-m' "
                         "'GTRGAMMA' '-j' '-T' '1' '-N' '100'"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("System call to RAxML failed."), std::string::npos) << c.nbProc;
    EXPECT_EQ(r.status, 255);
    const Calls made = calls();
    ASSERT_EQ(made.size(), 2u) << c.nbProc;
    EXPECT_EQ(made[0], BUILD_CHECK);
  }
}

TEST_F(RaxmlOnOneCpu, TheBuildIsCheckedOnlyOnOneCpuAndOnlyWhenRaxmlRuns) {
  // The gene tree and its branch lengths on the reference are given: no RAxML.
  dir_.write("gene.nwk",
             "((((A:1,B:1)95:1,C:1)95:1,D:1)95:1,(((E:1,F:1)95:1,G:1)95:1,H:1)95:1);\n");
  dir_.write("optimized.nwk", "((((A:1,B:1):1,C:1):1,D:1):1,(((E:1,F:1):1,G:1):1,H:1):1);\n");
  const ProcessResult given = runOnOneCpu({"raxml.path=threaded", "genetree.file=gene.nwk",
                                           "geneoptimized.reftree.file=optimized.nwk"});
  EXPECT_EQ(given.status, 0) << given.out << given.err;
  EXPECT_TRUE(calls().empty());

  if (usableCpuCount() < 2)
    GTEST_SKIP() << "the test may use only one CPU";
  // Two CPUs or more: the threaded build runs, unchecked.
  const ProcessResult r = run({"raxml.path=threaded"});
  EXPECT_NE(r.out.find("System call to RAxML failed."), std::string::npos) << r.out;
  const Calls made = calls();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(std::count(made[0].begin(), made[0].end(), "-v"), 0);
}

}  // namespace
