// The running outside programs of a process: listed while they run, reached
// by a signal with what they started, and what an interrupted program does
// (a probe that watches for SIGINT, SIGTERM and SIGHUP as tarnvel and tf do).
// Every wait is on a named pipe or on the end of a pipe, never on time.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/ProgramRunner.h"
#include "common/RunningChildren.h"
#include "e2e/BackgroundProcess.h"
#include "e2e/ProcessRunner.h"

namespace {

using tarnvel_test::BackgroundProcess;
using tarnvel_test::folderEntries;
using tarnvel_test::LifelinePipe;
using tarnvel_test::readFifoLines;
using tarnvel_test::readFile;
using tarnvel_test::TempDir;
using tarnvel_test::writeScript;

// A stand-in that starts a program of its own, says it runs (its id on the
// named pipe), then waits; on SIGTERM it leaves a marker and ends with 7.
// The trap is set after the program starts, which must not inherit it.
std::string trappingChild(const std::string& fifo) {
  return "#!/bin/sh\n"
         "sleep 1000000 &\n"
         "trap 'echo stopped > \"$1.marker\"; exit 7' TERM\n"
         "echo $$ > '" +
         fifo +
         "'\n"
         "wait\n";
}

TEST(RunningChildren, ListedWhileTheyRunAndEachReachedBySignal) {
  const TempDir dir;
  const std::string fifo = tarnvel_test::makeFifo(dir.path(), "ready");
  const std::string script = writeScript(dir.path() / "child", trappingChild(fifo));
  LifelinePipe lifeline;

  // Two at once, from two threads, as the Slow search runs its tests.
  std::vector<int> statuses(2, -1);
  std::vector<std::thread> runs;
  for (int i = 0; i < 2; ++i) {
    const std::string marker = (dir.path() / ("child" + std::to_string(i))).string();
    runs.emplace_back([&statuses, i, script, marker] {
      statuses[i] = tarnvel::runProgram({script, marker}, "");
    });
  }
  std::vector<pid_t> started;
  for (const std::string& line : readFifoLines(fifo, 2))
    started.push_back(std::stoi(line));
  std::sort(started.begin(), started.end());
  lifeline.closeWriteEnd();

  EXPECT_EQ(tarnvel::runningChildren(), started);
  tarnvel::signalRunningChildren(SIGTERM);
  for (std::thread& run : runs)
    run.join();

  EXPECT_EQ(statuses, (std::vector<int>{7, 7}));
  EXPECT_EQ(readFile(dir.path() / "child0.marker"), "stopped\n");
  EXPECT_EQ(readFile(dir.path() / "child1.marker"), "stopped\n");
  EXPECT_TRUE(tarnvel::runningChildren().empty());
  // Each one's own program got the signal too: nothing holds the pipe.
  lifeline.waitUntilAllHoldersEnded();
}

TEST(RunningChildren, SignalReachesWhatAWrapperStarted) {
  // As Debian's raxmlHPC: a shell script that runs the real program as its
  // child instead of replacing itself by it.
  const TempDir dir;
  const std::string fifo = tarnvel_test::makeFifo(dir.path(), "ready");
  const std::string script = writeScript(
      dir.path() / "wrapper", "#!/bin/sh\nsleep 1000000 &\necho $$ > '" + fifo + "'\nwait\n");
  LifelinePipe lifeline;
  int status = -1;
  std::thread run([&status, script] { status = tarnvel::runProgram({script}, ""); });
  const std::vector<std::string> lines = readFifoLines(fifo, 1);
  lifeline.closeWriteEnd();
  ASSERT_EQ(lines.size(), 1u);

  tarnvel::signalRunningChildren(SIGTERM);
  run.join();
  EXPECT_EQ(status, 128 + SIGTERM);
  lifeline.waitUntilAllHoldersEnded();
  EXPECT_TRUE(tarnvel::runningChildren().empty());
}

struct SignalCase {
  int signal;
  std::string name;
};

const std::vector<SignalCase> SIGNALS = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

TEST(Interruption, DuringComputationRemovesTheTemporaryFilesAndEnds) {
  for (const SignalCase& c : SIGNALS) {
    const TempDir work;
    const TempDir side;
    const std::string fifo = tarnvel_test::makeFifo(side.path(), "ready");
    BackgroundProcess probe(PROBE_BINARY, {"compute", fifo, work.path().string()}, work.path(),
                            side.path());
    EXPECT_EQ(readFifoLines(fifo, 1, probe.pid()), std::vector<std::string>{"ready"}) << c.name;
    EXPECT_EQ(folderEntries(work.path()).size(), 2u) << "the file and the folder exist";

    probe.signal(c.signal);
    EXPECT_EQ(probe.wait(), 128 + c.signal) << c.name;
    EXPECT_EQ(probe.err(), "probe: interrupted by " + c.name + "\n");
    EXPECT_EQ(probe.out(), "");
    EXPECT_EQ(folderEntries(work.path()), std::vector<std::string>{}) << c.name;
  }
}

// A signal ignored at the start (SIGHUP under nohup, SIGINT for a job a shell
// starts in the background) stays ignored: it is dropped as it is sent, and the
// next signal ends the run. Were it watched, it would end the run first.
TEST(Interruption, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const SignalCase& ignored : {SIGNALS[1], SIGNALS[2]}) {
    const TempDir work;
    const TempDir side;
    const std::string fifo = tarnvel_test::makeFifo(side.path(), "ready");
    BackgroundProcess probe(PROBE_BINARY, {"compute", fifo, work.path().string()}, work.path(),
                            side.path(), {}, {ignored.signal});
    EXPECT_EQ(readFifoLines(fifo, 1, probe.pid()), std::vector<std::string>{"ready"}) << ignored.name;

    probe.signal(ignored.signal);
    probe.signal(SIGTERM);
    EXPECT_EQ(probe.wait(), 128 + SIGTERM) << ignored.name;
    EXPECT_EQ(probe.err(), "probe: interrupted by SIGTERM\n") << ignored.name;
    EXPECT_EQ(folderEntries(work.path()), std::vector<std::string>{}) << ignored.name;
  }
}

TEST(Interruption, StopsAndWaitsForEveryRunningChildFirst) {
  for (const SignalCase& c : SIGNALS) {
    const TempDir work;
    const TempDir side;
    const std::string fifo = tarnvel_test::makeFifo(side.path(), "ready");
    // Stops on any of the signals, after leaving its marker.
    const std::string script = writeScript(side.path() / "child",
                                           "#!/bin/sh\n"
                                           "sleep 1000000 &\n"
                                           "trap 'echo stopped > \"" +
                                               side.path().string() +
                                               "/marker$1\"; exit 0' INT TERM HUP\n"
                                               "echo $$ > '" +
                                               fifo +
                                               "'\n"
                                               "wait\n");
    LifelinePipe lifeline;
    BackgroundProcess probe(PROBE_BINARY, {"children", work.path().string(), script}, work.path(),
                            side.path());
    const std::vector<std::string> started = readFifoLines(fifo, 2, probe.pid());
    lifeline.closeWriteEnd();
    ASSERT_EQ(started.size(), 2u);

    probe.signal(c.signal);
    EXPECT_EQ(probe.wait(), 128 + c.signal) << c.name;
    // Written by the children as they stopped, before the probe ended.
    EXPECT_EQ(readFile(side.path() / "marker1"), "stopped\n") << c.name;
    EXPECT_EQ(readFile(side.path() / "marker2"), "stopped\n") << c.name;
    EXPECT_EQ(probe.err(), "probe: interrupted by " + c.name + "\n");
    EXPECT_EQ(folderEntries(work.path()), std::vector<std::string>{}) << c.name;
    lifeline.waitUntilAllHoldersEnded();
    for (const std::string& pid : started)
      EXPECT_FALSE(tarnvel_test::processExists(std::stoi(pid))) << "child " << pid;
  }
}

TEST(Interruption, ASecondSignalKillsChildrenThatDoNotStop) {
  const TempDir work;
  const TempDir side;
  const std::string fifo = tarnvel_test::makeFifo(side.path(), "ready");
  // Says so on SIGTERM but goes on, and so does the program it started.
  const std::string script = writeScript(side.path() / "child",
                                         "#!/bin/sh\n"
                                         "trap '' TERM\n"
                                         "sleep 1000000 &\n"
                                         "trap 'echo term > \"" +
                                             fifo +
                                             "\"' TERM\n"
                                             "echo $$ > '" +
                                             fifo +
                                             "'\n"
                                             "while :; do wait; done\n");
  LifelinePipe lifeline;
  BackgroundProcess probe(PROBE_BINARY, {"children", work.path().string(), script}, work.path(),
                          side.path());
  ASSERT_EQ(readFifoLines(fifo, 2, probe.pid()).size(), 2u);
  lifeline.closeWriteEnd();

  probe.signal(SIGTERM);
  EXPECT_EQ(readFifoLines(fifo, 2), (std::vector<std::string>{"term", "term"}));
  probe.signal(SIGTERM);
  EXPECT_EQ(probe.wait(), 128 + SIGTERM);
  EXPECT_EQ(probe.err(), "probe: interrupted by SIGTERM\n");
  EXPECT_EQ(folderEntries(work.path()), std::vector<std::string>{});
  lifeline.waitUntilAllHoldersEnded();
}

}  // namespace
