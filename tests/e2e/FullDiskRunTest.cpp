// Runs on a full disk, end to end: the run works on a small file system of
// its own (a tmpfs mounted in a private mount namespace, which only root may
// make; the tests are skipped elsewhere). A rootings file larger than the
// free space is refused before anything is written; a disk that fills during
// the run ends it with the cause on standard error and no half-written file;
// RAxML that runs out of space is said to have done so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;

const char* const UNSHARE = "/usr/bin/unshare";
const std::string ALIGNMENT = "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n";
const std::string REFERENCE = "((A:1,B:1):1,(C:1,D:1):1);\n";
const std::string GENE_TREE = "((A:1,B:1)100:1,(D:1,C:1)100:1);";

using tarnvel_test::ALIGNMENT_CHECK;
using tarnvel_test::GENE_CHECKS;
using tarnvel_test::REFERENCE_CHECK;

std::string quoted(const std::string& word) { return "'" + word + "'"; }

// A stand-in RAxML that finds its run name ($name) and the log the run
// copies its output to ($log), then runs `body`.
std::string standInRaxml(const std::string& body) {
  return "#!/bin/sh\n"
         "name=\n"
         "while [ $# -gt 0 ]; do\n"
         "  case \"$1\" in -n) name=$2; shift ;; esac\n"
         "  shift\n"
         "done\n"
         "log=tmp_log_raxml_ML_estimate_${name#tmp_tree_ML_estimate_}\n" +
         body + "\n";
}

// Fills the disk of the working folder.
const std::string FILL_DISK = "cat /dev/zero > \"$1\" 2> /dev/null";

class FullDiskRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || !fs::exists(UNSHARE))
      GTEST_SKIP() << "a file system of the test's own needs root and " << UNSHARE;
    fs::create_directory(disk());
    const ProcessResult probe = tarnvel_test::runProcess(
        UNSHARE, {"-m", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs " + quoted(disk())},
        dir_.path());
    if (probe.status != 0)
      GTEST_SKIP() << "no tmpfs in a private mount namespace: " << probe.err;
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    dir_.write("aln.phy", ALIGNMENT);
    dir_.write("ref.nwk", REFERENCE);
  }

  std::string disk() const { return (dir_.path() / "disk").string(); }

  // Runs Tarnvel on the required parameters and `extra`, with RAxML the
  // stand-in whose script is `raxml`, in the folder `disk` on a tmpfs of
  // `size` holding copies of aln.phy and ref.nwk, in a mount namespace of its
  // own. The report goes to the tmpfs when `reportOnDisk`, else beside it; it
  // is given in `out`, after the banner. Then `listing` holds the names left
  // on the tmpfs.
  ProcessResult run(const std::string& size, const std::string& raxml, bool reportOnDisk,
                    const std::vector<std::string>& extra = {}) {
    const std::string folder = dir_.path().string();
    const std::string raxmlPath = dir_.write("stand-in-raxml", raxml);
    fs::permissions(raxmlPath, fs::perms::owner_all);
    const std::string report =
        reportOnDisk ? quoted(disk()) + "/report.txt" : quoted(folder + "/report.txt");
    std::string command =
        quoted(TARNVEL_BINARY) + " param=" + quoted(folder + "/defaults.params") +
        " input.tree.file=ref.nwk aln.file=aln.phy sequence.type=dna raxml.path=" +
        quoted(raxmlPath);
    for (const std::string& word : extra)
      command += " " + quoted(word);
    const std::string script =
        "mount -t tmpfs -o size=" + size + " tmpfs " + quoted(disk()) + " || exit 120\n" + "cp " +
        quoted(folder + "/aln.phy") + " " + quoted(folder + "/ref.nwk") + " " + quoted(disk()) +
        " && cd " + quoted(disk()) + " || exit 121\n" + command + " > " + report + " 2> " +
        quoted(folder + "/err.txt") +
        "\n"
        "status=$?\n"
        "ls -A > " +
        quoted(folder + "/listing.txt") + "\n" +
        (reportOnDisk ? "cp report.txt " + quoted(folder + "/report.txt") + "\n" : "") +
        "exit $status\n";
    ProcessResult result =
        tarnvel_test::runProcess(UNSHARE, {"-m", "/bin/sh", "-c", script}, dir_.path());
    EXPECT_EQ(result.err, "");
    result.out = tarnvel_test::afterBanner(
        tarnvel_test::maskRunDetails(tarnvel_test::readFile(dir_.path() / "report.txt")));
    result.err = tarnvel_test::withoutCpuWaits(tarnvel_test::readFile(dir_.path() / "err.txt"));
    listing = tarnvel_test::maskRunDetails(tarnvel_test::readFile(dir_.path() / "listing.txt"));
    return result;
  }

  std::string listing;
};

TEST_F(FullDiskRun, ARootingsFileLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
  // 100 species, of which the alignment holds 4: the rootings of the whole
  // tree take about 265 kB, the pruned tree would take a few bytes.
  std::string reference = "((A:1,B:1):1,(C:1,D:1):1)";
  for (int k = 1; k <= 96; ++k)
    reference = "(" + reference + ":1,species_number_" + std::to_string(k) + ":1)";
  dir_.write("ref.nwk", reference + ";\n");
  const std::string geneTree = dir_.write("gene.nwk", GENE_TREE + "\n");
  const ProcessResult r = run("256k", standInRaxml("exit 3"), false, {"genetree.file=" + geneTree});
  EXPECT_EQ(r.out, ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK);
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("Error: The rootings file aln\\.phy\\.ref_tree_all_roots \\(every rooting "
                        "of the reference tree, of 100 species\\) would take 462\\.4 kB "
                        "\\(462442 bytes\\), more than the [0-9.]+ kB \\([0-9]+ bytes\\) free on "
                        "its disk\\. Nothing was written\\.\n"
                        "Set multi_root\\.bool=false to search only the rooting of the reference "
                        "tree as given, or give as input\\.tree\\.file a reference tree of about "
                        "the family's species, or free space on that disk\\.\n"
                        "End of execution\\.\n")))
      << r.err;
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(listing, "aln.phy\nref.nwk\n");

  // Searching only the given rooting writes no rootings file: the run goes on.
  const ProcessResult one = run("256k", standInRaxml("exit 3"), false,
                                {"genetree.file=" + geneTree, "multi_root.bool=false"});
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.status, 0);
}

TEST_F(FullDiskRun, ADiskThatFillsEndsTheRunWithTheCauseAndNoHalfWrittenFile) {
  // RAxML writes its tree, then something else takes the rest of the disk:
  // the rootings file does not fit. The message goes to standard error, not
  // to the report on the same disk.
  const ProcessResult r =
      run("512k",
          standInRaxml("echo '" + GENE_TREE + "' > \"RAxML_bipartitions.$name\"\n" +
                       "set -- filler\n" + FILL_DISK + "\nexit 0"),
          true);
  EXPECT_EQ(r.err,
            "Error: could not write the rootings file \"aln.phy.ref_tree_all_roots\": No space "
            "left on device.\n");
  EXPECT_EQ(r.out.find("rootings"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(listing,
            "RAxML_bipartitions.tmp_tree_ML_estimate_<n>\naln.phy\nfiller\nref.nwk\nreport.txt\n");
}

TEST_F(FullDiskRun, RAxMLRunningOutOfSpaceIsSaid) {
  // RAxML's output has reached its log when the disk fills; it writes no tree.
  const ProcessResult r = run("512k",
                              standInRaxml("echo 'stand-in output'\n"
                                           "until [ -s \"$log\" ]; do :; done\n"
                                           "set -- \"RAxML_info.$name\"\n" +
                                           FILL_DISK + "\nexit 0"),
                              false);
  const std::string call = "\nSystem call to RAxML: \n";
  ASSERT_NE(r.out.find(call), std::string::npos) << r.out;
  const std::string printed = r.out.substr(r.out.find(call) + call.size());
  const std::string failure =
      "System call to RAxML failed. Please see the logfile tmp_log_raxml_ML_estimate_<n>\n"
      "RAxML run tmp_tree_ML_estimate_<n> (the gene tree) ended without writing "
      "RAxML_bipartitions.tmp_tree_ML_estimate_<n>: No space left on device (the disk of the "
      "working folder is full).\n";
  EXPECT_EQ(printed.substr(printed.find('\n') + 1), failure);
  EXPECT_EQ(tarnvel_test::maskRunDetails(r.err), "\n" + failure);
  EXPECT_EQ(r.status, 255);
  // Only the log stays of RAxML's files, which frees the disk.
  EXPECT_EQ(listing, "aln.phy\nref.nwk\ntmp_log_raxml_ML_estimate_<n>\n");
}

}  // namespace
