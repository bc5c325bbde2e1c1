// Runs that share CPUs through the slots of one lock folder (the test's
// own), with a stand-in RAxML that can be held at a step until the test lets
// it go: a run whose CPUs are free does not wait for runs waiting elsewhere;
// a run keeps its CPUs from its gene tree to its branch-length fit, so a run
// waiting for them is not served in between; a run stopped while it waits
// holds up no later run; RAxML runs on the CPUs of the run's slots, and holds
// them after its run is killed outright, until it ends. Runs are placed on
// single CPUs through taskset, where the stand-in answers as a sequential
// RAxML build does. Nothing waits a while: the test learns where the runs
// are from a named pipe, from what they write and from their states.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/UsableCpus.h"
#include "e2e/BackgroundProcess.h"
#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::BackgroundProcess;
using Cpus = std::vector<int>;

const std::string GENE_TREE =
    "((((A:0.1,B:0.1)100:0.1,C:0.1)100:0.1,D:0.1)100:0.1,(((E:0.1,F:0.1)100:0.1,H:0.1)100:0.1,"
    "G:0.1)100:0.1);";
// The user id that tests run as root start another user's run as.
const uid_t OTHER_USER = 65534;

const std::string FITTED_TREE = "((((A:1,B:1):1,C:1):1,D:1):1,(((E:1,F:1):1,G:1):1,H:1):1);";

// The CPUs of a list as the kernel writes it ("0-2,5").
Cpus parseCpuList(const std::string& text) {
  Cpus cpus;
  std::istringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) {
    const size_t dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu)
      cpus.push_back(cpu);
  }
  return cpus;
}

class CpuSharingRun : public testing::Test {
 protected:
  void SetUp() override {
    usable_ = tarnvel::usableCpus();
    if (usable_.size() < 2)
      GTEST_SKIP() << "the runs need two CPUs";
    ready_ = tarnvel_test::makeFifo(side_.path(), "ready");
    release_ = tarnvel_test::makeFifo(side_.path(), "release");
    // Held open for writing by the test from the start, so that a stand-in's
    // reading never blocks on the open and a line written is never lost.
    releaseEnd_ = open(release_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(releaseEnd_, 0);
    fs::create_directory(locks_.path() / "locks");
  }

  void TearDown() override {
    // A stand-in still held (a failed test) is let go.
    if (releaseEnd_ >= 0) {
      for (int i = 0; i < 8; ++i)
        if (write(releaseEnd_, "go\n", 3) != 3)
          break;
      close(releaseEnd_);
    }
  }

  // A run's folder `name`, with the 8-species alignment, its reference tree
  // and the stand-in RAxML. The stand-in answers "-v" as a sequential build
  // does; otherwise it appends "<run> <step> start" to the calls file (the
  // step being the "-f" value: "a" the gene tree, "e" the branch-length fit)
  // and the CPUs it may run on to "cpus-<run>", waits, when the file
  // "hold-<run>-<step>" exists, until the test lets it go (after writing
  // "<run> <step>" to the ready pipe), writes the step's result and appends
  // "<run> <step> end".
  fs::path makeRun(const std::string& name) const {
    const fs::path folder = dir_.path() / name;
    fs::create_directory(folder);
    fs::copy_file(fs::path(TARNVEL_TEST_DATA) / "dna_8species.phy", folder / "aln.phy");
    std::ofstream(folder / "ref.nwk") << "((((A,B),C),D),(((E,F),G),H));\n";
    const std::string side = side_.path().string();
    tarnvel_test::writeScript(
        folder / "raxml",
        "#!/bin/sh\n"
        "case \" $* \" in *' -v '*)\n"
        "  echo 'Option -T does not have any effect with the sequential or parallel MPI "
        "version.'\n"
        "  exit 0 ;;\n"
        "esac\n"
        "name=; step=; previous=\n"
        "for word in \"$@\"; do\n"
        "  case \"$previous\" in -n) name=$word ;; -f) step=$word ;; esac\n"
        "  previous=$word\n"
        "done\n"
        "run=$(basename \"$PWD\")\n"
        "side='" +
            side +
            "'\n"
            "echo \"$run $step start\" >> \"$side/calls\"\n"
            "sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status > \"$side/cpus-$run\"\n"
            "if [ -e \"$side/hold-$run-$step\" ]; then\n"
            "  echo \"$run $step\" > \"$side/ready\"\n"
            "  read line < \"$side/release\"\n"
            "fi\n"
            "case \"$step\" in\n"
            "  a) echo '" +
            GENE_TREE +
            "' > \"RAxML_bipartitions.$name\" ;;\n"
            "  e) echo '" +
            FITTED_TREE +
            "' > \"RAxML_result.$name\" ;;\n"
            "esac\n"
            "echo \"$run $step end\" >> \"$side/calls\"\n");
    return folder;
  }

  // The stand-in of run `name` waits at `step` until let go.
  void hold(const std::string& name, const std::string& step) const {
    std::ofstream(side_.path() / ("hold-" + name + "-" + step));
  }

  // Starts a Fast run in the folder of `name` that computes its gene tree,
  // on `cpu` alone, or on every CPU the test may use when `cpu` is negative.
  std::unique_ptr<BackgroundProcess> start(const std::string& name, int cpu = -1) const {
    std::vector<std::string> words{TARNVEL_BINARY};
    if (cpu >= 0)
      words.insert(words.begin(), {"/usr/bin/taskset", "-c", std::to_string(cpu)});
    return startWords(name, words, lockFolder());
  }

  // Starts a Fast run in the folder of `name`, made another user's, as that
  // user (root only), with a lock folder of that user's own.
  std::unique_ptr<BackgroundProcess> startAsOtherUser(const std::string& name) const {
    const std::string user = std::to_string(OTHER_USER);
    // Both runs' stand-ins write to the side folder and its pipes.
    EXPECT_EQ(chmod(side_.path().c_str(), 0777), 0);
    for (const std::string file : {"ready", "release", "calls"}) {
      if (!fs::exists(side_.path() / file))
        std::ofstream(side_.path() / file);
      EXPECT_EQ(chmod((side_.path() / file).c_str(), 0666), 0);
    }
    EXPECT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    const fs::path theirLocks = dir_.path() / "their-locks";
    fs::create_directory(theirLocks);
    EXPECT_EQ(chmod(theirLocks.c_str(), 0700), 0);
    EXPECT_EQ(chown(theirLocks.c_str(), OTHER_USER, OTHER_USER), 0);
    const fs::path folder = dir_.path() / name;
    EXPECT_EQ(chown(folder.c_str(), OTHER_USER, OTHER_USER), 0);
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(chown(entry.path().c_str(), OTHER_USER, OTHER_USER), 0);
    // A copy the other user can reach, wherever the build is (a folder of
    // root's such as /root is closed to others).
    const fs::path program = dir_.path() / "tarnvel";
    if (!fs::exists(program))
      fs::copy_file(TARNVEL_BINARY, program);
    EXPECT_EQ(chmod(program.c_str(), 0755), 0);
    return startWords(name,
                      {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups",
                       "--", program.string()},
                      theirLocks.string(), reachableLeakSuppressions());
  }

  // A sanitized build reads its leak suppressions from the file that
  // LSAN_OPTIONS names, and fails when it cannot: a copy the other user can
  // read, in LSAN_OPTIONS for that user's run. Nothing when none is named.
  std::map<std::string, std::string> reachableLeakSuppressions() const {
    const char* options = std::getenv("LSAN_OPTIONS");
    const std::string key = "suppressions=";
    const std::string text = options == nullptr ? "" : options;
    const size_t start = text.find(key);
    if (start == std::string::npos)
      return {};
    const size_t from = start + key.size();
    const size_t end = text.find(':', from);
    const fs::path copy = dir_.path() / "lsan.supp";
    fs::copy_file(text.substr(from, end == std::string::npos ? end : end - from), copy,
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(chmod(copy.c_str(), 0644), 0);
    return {{"LSAN_OPTIONS", text.substr(0, from) + copy.string() +
                                 (end == std::string::npos ? "" : text.substr(end))}};
  }

  // Starts `words` + the arguments of a Fast run that computes its gene
  // tree, in the folder of `name`, with `locks` as its lock folder and the
  // variables of `environment`.
  std::unique_ptr<BackgroundProcess> startWords(
      const std::string& name, std::vector<std::string> words, const std::string& locks,
      std::map<std::string, std::string> environment = {}) const {
    const std::string program = words.front();
    words.erase(words.begin());
    words.insert(words.end(), {"input.tree.file=ref.nwk", "aln.file=aln.phy", "sequence.type=dna",
                               "raxml.path=raxml"});
    fs::create_directory(side_.path() / ("output-" + name));
    environment["TARNVEL_CPU_LOCK_FOLDER"] = locks;
    return std::make_unique<BackgroundProcess>(program, words, dir_.path() / name,
                                               side_.path() / ("output-" + name), environment);
  }

  // Waits until the stand-in of the run `process` is held; what it wrote.
  std::string waitUntilHeld(const BackgroundProcess& process) const {
    const std::vector<std::string> lines = tarnvel_test::readFifoLines(ready_, 1, process.pid());
    return lines.empty() ? "" : lines.front();
  }

  void letGo() const { ASSERT_EQ(write(releaseEnd_, "go\n", 3), 3); }

  std::string calls() const { return tarnvel_test::readFile(side_.path() / "calls"); }
  Cpus allowedCpus(const std::string& name) const {
    return parseCpuList(tarnvel_test::readFile(side_.path() / ("cpus-" + name)));
  }

  std::string lockFolder() const { return (locks_.path() / "locks").string(); }

  // The CPUs of `cpus` whose slot is held, looked at as another run would.
  Cpus heldSlots(const Cpus& cpus) const {
    Cpus held;
    for (const int cpu : cpus) {
      const std::string slot = lockFolder() + "/cpu" + std::to_string(cpu);
      const int fd = open(slot.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        continue;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        held.push_back(cpu);
      close(fd);
    }
    return held;
  }

  // Stops the run `process` (SIGSTOP, as Ctrl-Z stops a run) at a moment
  // when it does not hold the slots' gate, which a run takes for a moment at
  // each look at the slots: stopped there, it would hold up every run. The
  // stop is seen through the process's state, the gate through its lock.
  void stopOutsideTheGate(const BackgroundProcess& process) const {
    const std::string gate = lockFolder() + "/gate";
    for (;;) {
      process.signal(SIGSTOP);
      int status = 0;
      ASSERT_EQ(waitpid(process.pid(), &status, WUNTRACED), process.pid());
      ASSERT_TRUE(WIFSTOPPED(status));
      const int fd = open(gate.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (!free) {
        // Continued, it lets the gate go after its look.
        process.signal(SIGCONT);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
      }
      close(fd);
      if (free)
        return;
    }
  }

  // Waits until every slot of `cpus` is let go, by taking each lock.
  void waitUntilFree(const Cpus& cpus) const {
    for (const int cpu : cpus) {
      const std::string slot = lockFolder() + "/cpu" + std::to_string(cpu);
      const int fd = open(slot.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        continue;
      EXPECT_EQ(flock(fd, LOCK_EX), 0);
      close(fd);
    }
  }

  // The run folders and the stand-ins' side folder, which another user's
  // run reaches when a test starts one, are made where that user may enter
  // (the system's temporary folder may lie below a home closed to others,
  // such as root's); `closedToOtherUser_` says why not, when nowhere.
  static fs::path baseOpenToOtherUser(std::string& why) {
    const fs::path base = tarnvel_test::temporaryFolderOpenTo(OTHER_USER, why);
    return base.empty() ? fs::temp_directory_path() : base;
  }

  Cpus usable_;
  std::string closedToOtherUser_;
  fs::path openBase_ = baseOpenToOtherUser(closedToOtherUser_);
  tarnvel_test::TempDir dir_{openBase_};
  tarnvel_test::TempDir side_{openBase_};
  tarnvel_test::TempDir locks_;
  std::string ready_;
  std::string release_;
  int releaseEnd_ = -1;
};

// Run 1 holds the first CPU while its gene tree is computed, run 2 waits for
// that CPU; run 3, on the second CPU, runs through without waiting. Run 1
// keeps its CPU for its branch-length fit: run 2 starts RAxML only after.
TEST_F(CpuSharingRun,
       ARunOnFreeCpusGoesOnWhileOthersWaitAndAWaitingRunComesAfterTheHoldersLastStep) {
  for (const std::string name : {"run1", "run2", "run3"})
    makeRun(name);
  hold("run1", "a");
  const int first = usable_[0];
  const int second = usable_[1];

  auto run1 = start("run1", first);
  ASSERT_EQ(waitUntilHeld(*run1), "run1 a");
  auto run2 = start("run2", first);
  ASSERT_TRUE(run2->waitForErrText("Waiting for 1 free CPU for RAxML")) << run2->err();
  auto run3 = start("run3", second);
  EXPECT_EQ(run3->wait(), 0) << run3->out() << run3->err();
  EXPECT_EQ(run3->err(), "");
  EXPECT_EQ(allowedCpus("run3"), Cpus{second});
  EXPECT_EQ(calls(), "run1 a start\nrun3 a start\nrun3 a end\nrun3 e start\nrun3 e end\n");

  letGo();
  EXPECT_EQ(run1->wait(), 0) << run1->out() << run1->err();
  EXPECT_EQ(run2->wait(), 0) << run2->out() << run2->err();
  EXPECT_EQ(run1->err(), "");
  EXPECT_EQ(run2->err(),
            "Waiting for 1 free CPU for RAxML (your other Tarnvel runs are using or waiting for "
            "it)...\n");
  EXPECT_EQ(calls(),
            "run1 a start\nrun3 a start\nrun3 a end\nrun3 e start\nrun3 e end\n"
            "run1 a end\nrun1 e start\nrun1 e end\n"
            "run2 a start\nrun2 a end\nrun2 e start\nrun2 e end\n");
  for (const std::string name : {"run1", "run2"})
    EXPECT_EQ(allowedCpus(name), Cpus{first}) << name;
  EXPECT_TRUE(heldSlots(usable_).empty());
}

// A run stopped while it waits for CPUs takes its place in the queue away
// with its other temporary files: no claim is left for the next run to find.
TEST_F(CpuSharingRun, ARunStoppedWhileItWaitsLeavesNoClaim) {
  for (const std::string name : {"run1", "run2"})
    makeRun(name);
  hold("run1", "a");
  auto run1 = start("run1", usable_[0]);
  ASSERT_EQ(waitUntilHeld(*run1), "run1 a");
  auto run2 = start("run2", usable_[0]);
  ASSERT_TRUE(run2->waitForErrText("Waiting for 1 free CPU for RAxML")) << run2->err();
  std::vector<std::string> claims;
  const auto listClaims = [this, &claims] {
    claims.clear();
    for (const auto& entry : fs::directory_iterator(lockFolder()))
      if (entry.path().filename().string().rfind("wait-", 0) == 0)
        claims.push_back(entry.path().filename().string());
  };
  listClaims();
  EXPECT_EQ(claims, std::vector<std::string>{"wait-1"});

  run2->signal(SIGTERM);
  EXPECT_EQ(run2->wait(), 128 + SIGTERM);
  EXPECT_EQ(run2->err(),
            "Waiting for 1 free CPU for RAxML (your other Tarnvel runs are using or waiting for "
            "it)...\nTarnvel: the run was interrupted (SIGTERM); its temporary files were "
            "removed.\n");
  listClaims();
  EXPECT_TRUE(claims.empty()) << claims.front();
  letGo();
  EXPECT_EQ(run1->wait(), 0) << run1->out() << run1->err();
}

// A run stopped while it waits (Ctrl-Z, SIGSTOP) holds up no later run:
// once the CPU it waits for is let go, a run that asks for it goes on at
// once. Continued, the stopped run goes on, having said once that it waits.
TEST_F(CpuSharingRun, ARunStoppedWhileItWaitsHoldsUpNoLaterRun) {
  for (const std::string name : {"run1", "run2", "run3"})
    makeRun(name);
  hold("run1", "a");
  const int cpu = usable_[0];
  auto run1 = start("run1", cpu);
  ASSERT_EQ(waitUntilHeld(*run1), "run1 a");
  auto run2 = start("run2", cpu);
  ASSERT_TRUE(run2->waitForErrText("Waiting for 1 free CPU for RAxML")) << run2->err();
  stopOutsideTheGate(*run2);
  letGo();
  EXPECT_EQ(run1->wait(), 0) << run1->out() << run1->err();

  auto run3 = start("run3", cpu);
  // Were it held up, it would say so, and wait until run 2 is continued.
  const bool waited = run3->waitForErrText("Waiting");
  EXPECT_FALSE(waited) << run3->err();
  if (waited)
    run2->signal(SIGCONT);
  EXPECT_EQ(run3->wait(), 0) << run3->out() << run3->err();
  EXPECT_EQ(run3->err(), "");

  run2->signal(SIGCONT);
  EXPECT_EQ(run2->wait(), 0) << run2->out() << run2->err();
  EXPECT_EQ(run2->err(),
            "Waiting for 1 free CPU for RAxML (your other Tarnvel runs are using or waiting for "
            "it)...\n");
  EXPECT_EQ(calls(),
            "run1 a start\nrun1 a end\nrun1 e start\nrun1 e end\n"
            "run3 a start\nrun3 a end\nrun3 e start\nrun3 e end\n"
            "run2 a start\nrun2 a end\nrun2 e start\nrun2 e end\n");
  EXPECT_TRUE(heldSlots(usable_).empty());
}

// RAxML may run on every CPU its run may use, beyond those of its slots; a
// run killed outright (SIGKILL, as the out-of-memory killer does) leaves its
// slots held by RAxML, which goes on, until RAxML ends.
TEST_F(CpuSharingRun, RaxmlMayRunOnEveryUsableCpuAndHoldsItsSlotsWhenItsRunIsKilled) {
  makeRun("run");
  hold("run", "a");
  auto run = start("run");
  ASSERT_EQ(waitUntilHeld(*run), "run a");
  const Cpus taken = {usable_[0], usable_[1]};
  EXPECT_EQ(heldSlots(usable_), taken);
  EXPECT_EQ(allowedCpus("run"), usable_);

  run->signal(SIGKILL);
  EXPECT_EQ(run->wait(), 128 + SIGKILL);
  EXPECT_EQ(heldSlots(usable_), taken);
  letGo();
  waitUntilFree(taken);
  EXPECT_EQ(calls(), "run a start\nrun a end\n");
}

// Two users' runs at once, each with its slots in a folder of its own: the
// RAxML of each may run on every CPU the runs may use, so that the kernel
// places the two on different CPUs while there are idle ones, rather than
// both on the lowest CPUs of their slots. Neither run waits for the other.
TEST_F(CpuSharingRun, TheRaxmlOfTwoUsersMayRunOnDifferentCpus) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can start a run as another user";
  if (!closedToOtherUser_.empty())
    GTEST_SKIP() << closedToOtherUser_;
  for (const std::string name : {"mine", "theirs"}) {
    makeRun(name);
    hold(name, "a");
  }
  auto mine = start("mine");
  ASSERT_EQ(waitUntilHeld(*mine), "mine a");
  auto theirs = startAsOtherUser("theirs");
  ASSERT_EQ(waitUntilHeld(*theirs), "theirs a") << theirs->out() << theirs->err();
  // Both RAxML programs run now.
  EXPECT_EQ(allowedCpus("mine"), usable_);
  EXPECT_EQ(allowedCpus("theirs"), usable_);
  EXPECT_EQ(heldSlots(usable_), (Cpus{usable_[0], usable_[1]}));
  letGo();
  letGo();
  EXPECT_EQ(mine->wait(), 0) << mine->out() << mine->err();
  EXPECT_EQ(theirs->wait(), 0) << theirs->out() << theirs->err();
  EXPECT_EQ(mine->err(), "");
  EXPECT_EQ(theirs->err(), "");
  // Their slots were in their own folder.
  std::vector<std::string> theirLockFiles = {"gate"};
  for (const int cpu : usable_)
    theirLockFiles.push_back("cpu" + std::to_string(cpu));
  std::sort(theirLockFiles.begin(), theirLockFiles.end());
  EXPECT_EQ(tarnvel_test::folderEntries(dir_.path() / "their-locks"), theirLockFiles);
}

}  // namespace
