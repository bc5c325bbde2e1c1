// tf interrupted while IQ-TREE runs (a stand-in that writes a file in tf's
// temporary folder, starts a program of its own, says it runs and waits):
// tf stops it, removes its temporary folder, writes none of the files the
// script names, prints one line and ends with 128 + the signal number. Waits
// are on pipes, never on time.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/BackgroundProcess.h"
#include "e2e/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::BackgroundProcess;
using tarnvel_test::folderEntries;
using tarnvel_test::TempDir;

const std::string ALIGNMENT = "4 8\na  ACGTACGT\nb  ACGTACGA\nc  ACGTTCGA\nd  ACGTTCGT\n";
const std::string SCRIPT =
    "t1=ReconstructPhylogeny[\"aln.phy\",SubstitutionModel->GTR[Optimum,Empirical]:G[Optimum]:8];"
    "\nSaveReport[t1, \"aln.phy_tf.stats\"];SaveTree[t1,\"aln.phy_tf.tree\","
    "Format->\"NEWICK\"];Quit\n";

// Writes a file under the prefix IQ-TREE is given, as IQ-TREE does first.
std::string iqtreeStandIn(const std::string& fifo) {
  return "#!/bin/sh\n"
         "while [ $# -gt 1 ]; do\n"
         "  if [ \"$1\" = -pre ]; then echo started > \"$2.log\"; fi\n"
         "  shift\n"
         "done\n"
         "sleep 1000000 &\n"
         "echo $$ > '" +
         fifo +
         "'\n"
         "wait\n";
}

TEST(TfInterrupted, StopsIqtreeAndRemovesItsTemporaryFolder) {
  const std::vector<std::pair<int, std::string>> signals = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& signal : signals) {
    const TempDir work;
    const TempDir side;
    work.write("aln.phy", ALIGNMENT);
    work.write("s.tl", SCRIPT);
    fs::create_directory(side.path() / "bin");
    fs::create_directory(side.path() / "tmp");
    const std::string fifo = tarnvel_test::makeFifo(side.path(), "ready");
    tarnvel_test::writeScript(side.path() / "bin" / "iqtree2", iqtreeStandIn(fifo));
    const char* path = std::getenv("PATH");

    tarnvel_test::LifelinePipe lifeline;
    BackgroundProcess tf(TF_BINARY, {"s.tl"}, work.path(), side.path(),
                         {{"PATH", (side.path() / "bin").string() + ":" + (path ? path : "")},
                          {"TMPDIR", (side.path() / "tmp").string()}});
    const std::vector<std::string> started = tarnvel_test::readFifoLines(fifo, 1, tf.pid());
    lifeline.closeWriteEnd();
    ASSERT_EQ(started.size(), 1u) << signal.second;
    ASSERT_EQ(folderEntries(side.path() / "tmp").size(), 1u) << "tf's folder exists";

    tf.signal(signal.first);
    EXPECT_EQ(tf.wait(), 128 + signal.first) << signal.second;
    EXPECT_EQ(tf.err(),
              "tf: interrupted (" + signal.second + "); its temporary folder was removed.\n");
    EXPECT_EQ(tf.out(), "");
    EXPECT_EQ(folderEntries(side.path() / "tmp"), std::vector<std::string>{}) << signal.second;
    EXPECT_EQ(folderEntries(work.path()), (std::vector<std::string>{"aln.phy", "s.tl"}));
    EXPECT_FALSE(tarnvel_test::processExists(std::stoi(started.front())));
    lifeline.waitUntilAllHoldersEnded();
  }
}

}  // namespace
