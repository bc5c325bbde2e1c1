/*
 * Tests the program runners, which start a program from its list of words with no shell between
 * and send its output to a log or a file. They return the exit status, 127 when the program cannot
 * be started and 128 plus the signal number when it is killed. runProgramIntoLog reports in more
 * detail how the run ended and whether its log could be written. findOnSearchPath is checked
 * against the PATH search the runner would do, and shellQuote and quotedCommandLine against the
 * quoting of printed command lines. Each test works in its own TempDir.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/ProcessRunner.h"
#include "common/ProgramRunner.h"

namespace {

using tarnvel::quotedCommandLine;
using tarnvel::runProgram;
using tarnvel::shellQuote;

TEST(RunProgram, SendsBothStreamsToTheLogAndReturnsTheStatus) {
  tarnvel_test::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  // The exit status 3 of the shell comes back unchanged, and both streams go, in the order
  // written, into the one log.
  EXPECT_EQ(runProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, log), 3);
  EXPECT_EQ(tarnvel_test::readFile(log), "out\nerr\n");
  // The log is emptied by the next run.
  EXPECT_EQ(runProgram({"true"}, log), 0);
  EXPECT_EQ(tarnvel_test::readFile(log), "");
}

TEST(RunProgram, OnlyStandardOutputToAFile) {
  tarnvel_test::TempDir dir;
  const std::string out = (dir.path() / "run.out").string();
  const std::string err = (dir.path() / "run.err").string();
  // The child's standard error is this process's: send it to a file meanwhile.
  fflush(stderr);
  // A copy of the current standard error, put back once the child has run.
  const int saved = dup(STDERR_FILENO);
  const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(errFile, STDERR_FILENO);
  close(errFile);
  const int status =
      tarnvel::runProgramWithOutput({"sh", "-c", "echo out; echo err >&2; exit 4"}, out);
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(tarnvel_test::readFile(out), "out\n");
  EXPECT_EQ(tarnvel_test::readFile(err), "err\n");
  // A program that cannot be started gives 127 here too.
  EXPECT_EQ(tarnvel::runProgramWithOutput({"/nonexistent/program"}, out), 127);
}

TEST(RunProgram, InAnotherFolder) {
  tarnvel_test::TempDir dir;
  tarnvel_test::TempDir other;
  const std::string log = (dir.path() / "run.log").string();
  // The program runs in `other`: pwd prints that folder and the file it makes appears there, not
  // next to the log.
  EXPECT_EQ(tarnvel::runProgramInFolder({"sh", "-c", "pwd; echo err >&2; : > made; exit 5"},
                                        other.path().string(), log),
            5);
  // Compared in canonical form, since the folder pwd prints may have its symbolic links resolved.
  EXPECT_EQ(tarnvel_test::readFile(log),
            std::filesystem::canonical(other.path()).string() + "\nerr\n");
  EXPECT_TRUE(std::filesystem::exists(other.path() / "made"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made"));
  // A working folder that does not exist gives 127, the same status as a missing program.
  EXPECT_EQ(tarnvel::runProgramInFolder({"true"}, (dir.path() / "none").string(), log), 127);
}

TEST(RunProgram, WordsAreNeverReadByAShell) {
  tarnvel_test::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  // Shell syntax inside one word: a shell reading it would create the file pwned.
  const std::string hostile = "x'; touch " + (dir.path() / "pwned").string() + "; echo '";
  EXPECT_EQ(runProgram({"echo", hostile, "&>", "$(id)"}, log), 0);
  // echo receives each word exactly as given and joins them with spaces.
  EXPECT_EQ(tarnvel_test::readFile(log), hostile + " &> $(id)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(RunProgram, MissingProgramAndKilledProgram) {
  tarnvel_test::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  EXPECT_EQ(runProgram({"/nonexistent/program"}, log), 127);
  // Killed by SIGKILL, signal 9, the status is 128 + 9 = 137.
  EXPECT_EQ(runProgram({"sh", "-c", "kill -9 $$"}, log), 128 + 9);
  // An empty list of words starts nothing and gives 127.
  EXPECT_EQ(runProgram({}, log), 127);
}

// The folder runProgram would take a program from: the first folder of PATH
// with an executable file of that name.
TEST(FindOnSearchPath, TakesTheFirstExecutableFileAsTheRunnerWould) {
  namespace fs = std::filesystem;
  tarnvel_test::TempDir dir;
  for (const char* folder : {"a", "b", "c", "d"})
    fs::create_directory(dir.path() / folder);
  const std::string a = (dir.path() / "a").string();
  const std::string b = (dir.path() / "b").string();
  const std::string c = (dir.path() / "c").string();
  const std::string d = (dir.path() / "d").string();
  // Each of the four folders holds one candidate: a file that is not executable, a folder, and two
  // executable files.
  dir.write("a/prog", "#!/bin/sh\n");               // not executable
  fs::create_directory(dir.path() / "b" / "prog");  // a folder
  fs::permissions(dir.write("c/prog", "#!/bin/sh\n"), fs::perms::owner_all);
  fs::permissions(dir.write("d/prog", "#!/bin/sh\n"), fs::perms::owner_all);
  const struct {
    std::string searchPath;
    std::string found;
  } cases[] = {
      {a + ":" + b + ":" + c + ":" + d, c + "/prog"},
      {d + ":" + c, d + "/prog"},
      {a + ":" + b, ""},
      {"", ""},
      {":" + a, ""},
  };
  // A folder is passed over when its prog is not an executable file, so the first of c or d in
  // PATH order wins, and the result is empty when no folder qualifies.
  for (const auto& one : cases) {
    const tarnvel_test::ScopedEnv path("PATH", one.searchPath);
    EXPECT_EQ(tarnvel::findOnSearchPath("prog"), one.found) << one.searchPath;
    EXPECT_EQ(tarnvel::findOnSearchPath("absent"), "") << one.searchPath;
  }
  // An empty entry is the working folder.
  const tarnvel_test::ScopedEnv path("PATH", a + "::" + d);
  // The working folder moves to c, whose prog is executable. EXPECT failures do not return, so the
  // line that changes it back still runs.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path() / "c");
  // Found through the empty entry, after a, and given relative to the working folder.
  EXPECT_EQ(tarnvel::findOnSearchPath("prog"), "./prog");
  fs::current_path(previous);
}

// What each way of ending tells: the status, the killing signal, why the
// program could not be started, why its log could not be written (a full
// disk is /dev/full, whose writes fail with ENOSPC), and what the log holds.
TEST(RunProgramIntoLog, SaysHowTheProgramEndedAndWhetherItsLogWasWritten) {
  tarnvel_test::TempDir dir;
  dir.write("not-executable", "#!/bin/sh\necho ran\n");
  const std::string marker = (dir.path() / "ran").string();
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string log;  // in the folder, unless it starts with "/"
    tarnvel::ProgramOutcome expected;
    std::string logText;  // what the log holds afterwards
  };
  const std::string touchMarker = "touch '" + marker + "'; echo out; echo err >&2";
  const std::vector<Case> cases = {
      {"exit status",
       {"sh", "-c", "echo out; echo err >&2; exit 3"},
       "run.log",
       {3, true, 0, 0, 0},
       "out\nerr\n"},
      {"killed",
       {"sh", "-c", "echo out; kill -9 $$"},
       "run.log",
       {128 + 9, true, 9, 0, 0},
       "out\n"},
      {"missing program", {"/nonexistent/program"}, "run.log", {127, false, 0, ENOENT, 0}, ""},
      {"not executable",
       {(dir.path() / "not-executable").string()},
       "run.log",
       {127, false, 0, EACCES, 0},
       ""},
      {"full disk", {"sh", "-c", touchMarker}, "/dev/full", {0, true, 0, 0, ENOSPC}, ""},
      {"full disk, nothing written", {"true"}, "/dev/full", {0, true, 0, 0, 0}, ""},
      // The log cannot be created: the program is not started.
      {"log in a missing folder",
       {"sh", "-c", touchMarker},
       "missing/run.log",
       {127, false, 0, 0, ENOENT},
       ""},
      {"log is a folder", {"sh", "-c", touchMarker}, "folder", {127, false, 0, 0, EISDIR}, ""},
      // A process started by the program and still writing is waited for.
      {"output of what the program started",
       {"sh", "-c", "(echo 1; echo 2) & wait; echo 3"},
       "run.log",
       {0, true, 0, 0, 0},
       "1\n2\n3\n"},
  };
  std::filesystem::create_directory(dir.path() / "folder");
  for (const Case& c : cases) {
    std::filesystem::remove(marker);
    // Paths that start with "/", such as /dev/full, are used as they are; the others go in the
    // temporary folder.
    const std::string log = c.log[0] == '/' ? c.log : (dir.path() / c.log).string();
    const tarnvel::ProgramOutcome outcome = tarnvel::runProgramIntoLog(c.words, log);
    EXPECT_EQ(outcome.status, c.expected.status) << c.name;
    EXPECT_EQ(outcome.started, c.expected.started) << c.name;
    EXPECT_EQ(outcome.signal, c.expected.signal) << c.name;
    EXPECT_EQ(outcome.startError, c.expected.startError) << c.name;
    EXPECT_EQ(outcome.logError, c.expected.logError) << c.name;
    // Only a regular file in the folder is read: /dev/full is a device and "folder" is a
    // directory.
    if (c.log[0] != '/' && std::filesystem::is_regular_file(log)) {
      EXPECT_EQ(tarnvel_test::readFile(log), c.logText) << c.name;
    }
    // When the log failed, the marker shows whether the program ran. With /dev/full, opening
    // succeeds and the program runs, giving status 0; a log that cannot be created gives 127 and
    // the program never starts.
    if (c.expected.logError != 0) {
      EXPECT_EQ(std::filesystem::exists(marker), c.expected.status == 0) << c.name;
    }
  }
}

TEST(RunProgramIntoLog, AppendsWhenAskedAndCopiesLargeOutputWhole) {
  tarnvel_test::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  EXPECT_EQ(tarnvel::runProgramIntoLog({"sh", "-c", "echo first"}, log).status, 0);
  // With the third argument true the log is appended to, not emptied, so "second" follows "first".
  EXPECT_EQ(tarnvel::runProgramIntoLog({"sh", "-c", "echo second >&2; exit 2"}, log, true).status,
            2);
  EXPECT_EQ(tarnvel_test::readFile(log), "first\nsecond\n");
  // Far more than a pipe holds, on both streams.
  const tarnvel::ProgramOutcome large = tarnvel::runProgramIntoLog(
      {"sh", "-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"}, log);
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.logError, 0);
  // 300000 + 200000 bytes: the whole output of both streams arrived.
  EXPECT_EQ(std::filesystem::file_size(log), 500000u);
}

TEST(ShellQuote, QuotesEveryWordSoAShellReadsItBack) {
  EXPECT_EQ(shellQuote("plain"), "'plain'");
  // An inner single quote closes the quote, adds an escaped quote and opens a new one.
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(shellQuote(""), "''");
  // Words are joined by single spaces, and each is quoted even when it needs no quoting.
  EXPECT_EQ(quotedCommandLine({"/usr/bin/raxmlHPC", "-n", "run 1"}),
            "'/usr/bin/raxmlHPC' '-n' 'run 1'");
}

}  // namespace
