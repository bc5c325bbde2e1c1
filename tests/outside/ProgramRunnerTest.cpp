#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
  EXPECT_EQ(tarnvel::runProgramWithOutput({"/nonexistent/program"}, out), 127);
}

TEST(RunProgram, InAnotherFolder) {
  tarnvel_test::TempDir dir;
  tarnvel_test::TempDir other;
  const std::string log = (dir.path() / "run.log").string();
  EXPECT_EQ(tarnvel::runProgramInFolder({"sh", "-c", "pwd; echo err >&2; : > made; exit 5"},
                                        other.path().string(), log),
            5);
  EXPECT_EQ(tarnvel_test::readFile(log),
            std::filesystem::canonical(other.path()).string() + "\nerr\n");
  EXPECT_TRUE(std::filesystem::exists(other.path() / "made"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "made"));
  EXPECT_EQ(tarnvel::runProgramInFolder({"true"}, (dir.path() / "none").string(), log), 127);
}

TEST(RunProgram, WordsAreNeverReadByAShell) {
  tarnvel_test::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  const std::string hostile = "x'; touch " + (dir.path() / "pwned").string() + "; echo '";
  EXPECT_EQ(runProgram({"echo", hostile, "&>", "$(id)"}, log), 0);
  EXPECT_EQ(tarnvel_test::readFile(log), hostile + " &> $(id)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(RunProgram, MissingProgramAndKilledProgram) {
  tarnvel_test::TempDir dir;
  const std::string log = (dir.path() / "run.log").string();
  EXPECT_EQ(runProgram({"/nonexistent/program"}, log), 127);
  EXPECT_EQ(runProgram({"sh", "-c", "kill -9 $$"}, log), 128 + 9);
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
  for (const auto& one : cases) {
    const tarnvel_test::ScopedEnv path("PATH", one.searchPath);
    EXPECT_EQ(tarnvel::findOnSearchPath("prog"), one.found) << one.searchPath;
    EXPECT_EQ(tarnvel::findOnSearchPath("absent"), "") << one.searchPath;
  }
  // An empty entry is the working folder.
  const tarnvel_test::ScopedEnv path("PATH", a + "::" + d);
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path() / "c");
  EXPECT_EQ(tarnvel::findOnSearchPath("prog"), "./prog");
  fs::current_path(previous);
}

TEST(ShellQuote, QuotesEveryWordSoAShellReadsItBack) {
  EXPECT_EQ(shellQuote("plain"), "'plain'");
  EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(shellQuote(""), "''");
  EXPECT_EQ(quotedCommandLine({"/usr/bin/raxmlHPC", "-n", "run 1"}),
            "'/usr/bin/raxmlHPC' '-n' 'run 1'");
}

}  // namespace
