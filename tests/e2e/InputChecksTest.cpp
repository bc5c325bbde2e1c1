// The input stage of a run, end to end: the three name checks, the pruning of
// the reference tree, the FASTA conversion and the refusals of unusable trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "e2e/BackgroundProcess.h"
#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::ProcessResult;

// Four species A to D, five columns each; the PHYLIP header "4 5" gives the species count and then
// the sequence length.
const std::string ALIGNMENT = "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n";
// Every inner branch carries a support (90, 95) and every branch a length; the refusal cases below
// each take one of these away.
const std::string GENE_TREE = "((A:1,B:1)90:1,(D:1,C:1)95:1);\n";

using tarnvel_test::ALIGNMENT_CHECK;
using tarnvel_test::GENE_CHECKS;
using tarnvel_test::REFERENCE_CHECK;

class InputRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    writeStubRaxml();
  }

  // A run on the given files; the output is given after the banner.
  ProcessResult run(const std::string& reference, const std::string& alignment,
                    const std::string& geneTree, const std::vector<std::string>& extra = {}) {
    // All three inputs are overwritten on each call, so each case in a loop starts from its own
    // files and not from those of the case before.
    dir_.write("ref.nwk", reference);
    dir_.write("aln.phy", alignment);
    dir_.write("gene.nwk", geneTree);
    // genetree.file is always passed here; the RAxML failure test calls runKeepingInputs itself to
    // leave it out.
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy",      "sequence.type=dna",
                                  "raxml.path=raxml",      "genetree.file=gene.nwk"};
    // Extra words come after the defaults, and a key given twice takes the later value: the FASTA
    // test passes aln.file=aln.fa and its files are named after aln.fa, not aln.phy.
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult result = runKeepingInputs(args);
    // Before the banner is cut away, the output must open with the start text followed by the
    // reading of the parameter file, so a run that failed earlier shows up here.
    const std::string head = tarnvel_test::START + "Parsing file defaults.params for options.\n";
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    result.out = tarnvel_test::afterBanner(result.out);
    return result;
  }
};

// One refused input: out is standard output after the banner, err is all of standard error.
struct RefusalCase {
  std::string name;
  std::string reference;
  std::string geneTree;
  std::string out;
  std::string err;
};

TEST_F(InputRun, EachUnusableInputIsRefusedWithItsMessage) {
  const std::string reference = "((A:1,B:1):1,(C:1,D:1):1);\n";
  // This refusal is written to both streams, so the case below expects it in out as well as in
  // err.
  const std::string singleSon =
      "Error: the gene tree has a node with a single son, above the species A, B. Such a tree "
      "is refused: remove the extra pair of parentheses around that subtree.\n";
  // Each case changes one thing against the valid inputs. The output stops at the check that
  // fails, so later cases print more checks. For example, the gene tree lacking a support on the
  // branch over (A,B) is named by "the group holding the species A".
  const RefusalCase cases[] = {
      {"gene tree with a name twice", reference, "((A:1,B:1)90:1,(A:1,D:1)95:1);\n",
       ALIGNMENT_CHECK +
           "A gene tree file was provided.\n"
           "\nChecking the unicity of taxa labels in the gene tree...\n"
           "\t\"A\" extra copy found.\n",
       "\nError: The gene tree contains duplicate taxa. Please remove duplicate taxa before "
       "running Tarnvel.\nEnd of execution.\n"},
      {"gene tree of other species", reference, "((A:1,B:1)90:1,(C:1,E:1)95:1);\n",
       ALIGNMENT_CHECK + GENE_CHECKS,
       "\nError: The gene tree provided does not contain the exact same species than the "
       "provided alignment. \nSpecies of the alignment missing from the gene tree: D.\n"
       "Species of the gene tree missing from the alignment: E.\nEnd of execution.\n"},
      {"reference tree with a name twice", "((A:1,B:1):1,(C:1,A:1):1,D:1);\n", GENE_TREE,
       ALIGNMENT_CHECK + GENE_CHECKS +
           "\nChecking the unicity of taxa labels in the reference tree...\n"
           "\t\"A\" extra copy found.\n",
       "\nError: The reference tree specified with \"input.tree.file\" contains duplicate taxa. "
       "Please remove duplicate taxa before running Tarnvel.\nEnd of execution.\n"},
      {"alignment species missing from the reference", "((A:1,B:1):1,(C:1,X:1):1);\n",
       GENE_TREE,
       ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK +
           "\nNb of species found in the reference tree: 4\n"
           "Nb of species found in the alignment: 4\n",
       "Error: The alignment contains taxa that are not found in the reference tree. \n"
       "Species of the alignment missing from the reference tree: D.\nEnd of execution.\n"},
      {"gene tree without a support", reference, "((A:1,B:1):1,(C:1,D:1)95:1);\n",
       ALIGNMENT_CHECK + GENE_CHECKS,
       "Error: The gene tree provided has no support value on the branch above the group "
       "holding the species A. Every inner branch of the gene tree must carry a support "
       "value.\n"},
      {"gene tree without a length", reference, "((A:1,B)90:1,(C:1,D:1)95:1);\n",
       ALIGNMENT_CHECK + GENE_CHECKS,
       "Error: The gene tree provided has no branch length on the branch above the species B. "
       "Every branch of the gene tree must carry a length.\n"},
      {"gene tree with a single-son node", reference,
       "(((A:1,B:1)90:1)80:1,(C:1,D:1)95:1);\n",
       ALIGNMENT_CHECK + "A gene tree file was provided.\n" + singleSon, singleSon},
  };
  // run() rewrites the three files for each case, so the cases do not depend on their order.
  for (const RefusalCase& c : cases) {
    const ProcessResult r = run(c.reference, ALIGNMENT, c.geneTree);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

// A name given twice in the alignment, in any format, reaches the run's own
// check of repeated names, which lists it; nothing is written.
TEST_F(InputRun, AlignmentWithANameTwiceIsRefusedByTheDuplicateCheck) {
  // Each format repeats A. The PHYLIP_SEQ text splits B's sequence over two lines ("ACG", "TA"),
  // so the name is found after a wrapped sequence.
  const std::pair<std::string, std::string> alignments[] = {
      {"PHYLIP_INTER", "4 5\nA  ACGTA\nB  ACGTA\nA  ACGTA\nD  ACGTA\n"},
      {"PHYLIP_SEQ", "4 5\nA  ACG\nTA\nB  ACGTA\nA  ACGTA\nD  ACGTA\n"},
      {"FASTA", ">A\nACGTA\n>B\nACGTA\n>A\nACGTA\n>D\nACGTA\n"},
  };
  const std::string reference = "((A:1,B:1):1,(C:1,D:1):1);\n";
  for (const auto& alignment : alignments) {
    // The folder as the run finds it.
    dir_.write("ref.nwk", reference);
    dir_.write("aln.phy", alignment.second);
    dir_.write("gene.nwk", GENE_TREE);
    const auto before = tarnvel_test::folderSnapshot(dir_.path());
    const ProcessResult r =
        run(reference, alignment.second, GENE_TREE, {"aln.type=" + alignment.first});
    // The output ends with the alignment's check: no gene or reference check follows a refused
    // alignment.
    EXPECT_EQ(r.out,
              "\nChecking the unicity of taxa labels in the alignment...\n\t\"A\" extra copy "
              "found.\n")
        << alignment.first;
    EXPECT_EQ(r.err,
              "\nError: The alignment file contains duplicate taxa. Please remove duplicate taxa "
              "before running Tarnvel.\nEnd of execution.\n")
        << alignment.first;
    EXPECT_EQ(r.status, 255) << alignment.first;
    EXPECT_EQ(tarnvel_test::folderSnapshot(dir_.path()), before) << alignment.first;
  }
}

TEST_F(InputRun, ReferenceTreePrunedToTheAlignmentsSpecies) {
  const ProcessResult r = run("((A:1,B:1):1,((C:1,Y:1):1,(D:1,X:1):1):1);\n", ALIGNMENT,
                              GENE_TREE, {"multi_root.bool=false"});
  EXPECT_EQ(r.out, ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK +
                       "\nNb of species found in the reference tree: 6\n"
                       "Nb of species found in the alignment: 4\n"
                       "Pre-processing: pruning of the reference tree in order to match species "
                       "found in the alignment file... \n"
                       "Pruned species : \nX Y\n"
                       "Pruned reference tree can be found in file ref.nwk_pruned_ref.tree\n"
                       "Outgroup species: A B\nCorresponding Root : 2\n" +
                       tarnvel_test::SAME_TOPOLOGY_END);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "ref.nwk_pruned_ref.tree"),
            "(C:0.5,(D:2,(B:1,A:1):2):1.5);\n");
}

// run() still writes aln.phy, but the later aln.file=aln.fa wins, so only the FASTA text is read.
TEST_F(InputRun, FastaAlignmentIsConvertedAndLaterFilesNamedOnItsCopy) {
  dir_.write("aln.fa", ">A\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n");
  const ProcessResult r =
      run("((A:1,B:1):1,(C:1,D:1):1);\n", ALIGNMENT, GENE_TREE, {"aln.file=aln.fa", "aln.type=FASTA"});
  EXPECT_EQ(r.out, ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK +
                       "Numbering of possible rootings of the reference trees can be found in: "
                       "aln.fa.phy.ref_tree_all_roots\n" +
                       tarnvel_test::SAME_TOPOLOGY_END);
  EXPECT_EQ(r.status, 0);
  // The converted copy is the PHYLIP text of the same alignment with one extra trailing newline.
  EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "aln.fa.phy"), ALIGNMENT + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "aln.fa.phy.ref_tree_all_roots"));
}

// Four species give 2·4−3 = 5 branches, hence five rootings. Tree 2 roots on the inner branch and
// keeps its lengths 1 and 1. Each leaf rooting halves that leaf's branch (0.5 and 0.5) and merges
// the given root's two branches into 2.
TEST_F(InputRun, RootingsFileNumbersEveryRootingOfTheUnprunedTree) {
  const ProcessResult r = run("((A:1,B:1):1,(C:1,D:1):1);\n", ALIGNMENT, GENE_TREE);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "aln.phy.ref_tree_all_roots"),
            "****** Tree 0 *****\n(((C:1,D:1):2,B:1):0.5,A:0.5);\n"
            "****** Tree 1 *****\n(((C:1,D:1):2,A:1):0.5,B:0.5);\n"
            "****** Tree 2 *****\n((D:1,C:1):1,(A:1,B:1):1);\n"
            "****** Tree 3 *****\n((D:1,(B:1,A:1):2):0.5,C:0.5);\n"
            "****** Tree 4 *****\n((C:1,(B:1,A:1):2):0.5,D:0.5);\n");
}

// A file checked when the run starts, then replaced by a named pipe before
// the run reads it, is refused when it is opened to be read, in the words of
// the first check, and never read. The swap is made while the run waits for
// another run's lock on its alignment, which it takes after the checks and
// before it reads the alignment and the trees: no timing is involved. The
// pipe has a writer, so that a run that opened it to read it would read an
// empty file rather than wait for ever.
TEST_F(InputRun, AFileSwappedForANamedPipeAfterTheChecksIsRefusedWhenOpened) {
  namespace fs = std::filesystem;
  const std::string reference = "((A:1,B:1):1,(C:1,D:1):1);\n";
  // out is the output expected after the banner. The later a file is opened in the order of
  // checks, the more checks are printed before its refusal.
  const struct {
    std::string key;
    std::string file;
    std::string out;  // after the banner
  } cases[] = {
      {"aln.file", "aln.phy", "\nChecking the unicity of taxa labels in the alignment...\n"},
      {"genetree.file", "gene.nwk", ALIGNMENT_CHECK + "A gene tree file was provided.\n"},
      {"geneoptimized.reftree.file", "opt.nwk", ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK},
  };
  const std::string waiting = "Waiting for another Tarnvel run on aln.phy to finish...\n";
  for (const auto& c : cases) {
    // All four inputs are written again before one of them is swapped.
    const std::map<std::string, std::string> inputs = {
        {"ref.nwk", reference}, {"aln.phy", ALIGNMENT}, {"gene.nwk", GENE_TREE},
        {"opt.nwk", reference}};
    for (const auto& input : inputs)
      dir_.write(input.first, input.second);
    // Another run holds the lock of the alignment (a descriptor the run does
    // not inherit).
    const int held = open((dir_.path() / "aln.phy").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const tarnvel_test::TempDir outputs;
    tarnvel_test::BackgroundProcess run(
        TARNVEL_BINARY,
        {"param=defaults.params", "input.tree.file=ref.nwk", "aln.file=aln.phy",
         "sequence.type=dna", "raxml.path=raxml", "genetree.file=gene.nwk",
         "geneoptimized.reftree.file=opt.nwk"},
        dir_.path(), outputs.path());
    const bool waited = run.waitForErrText(waiting);
    fs::remove(dir_.path() / c.file);
    int status = -1;
    {
      // The pipe, with its writer, lives in this block until run.wait() returns, so a run that
      // opened it would read an empty file instead of blocking.
      const tarnvel_test::NamedPipeWithWriter pipe(dir_.path() / c.file);
      // Releasing the lock lets the run go on to open its inputs, the pipe among them.
      close(held);
      status = run.wait();
    }
    ASSERT_TRUE(waited) << c.key << ": " << run.err();
    EXPECT_EQ(tarnvel_test::afterBanner(run.out()), c.out) << c.key;
    // The refusal names the key and file as given and follows the waiting line on standard error.
    EXPECT_EQ(run.err(),
              waiting + "Error: " + c.key + "=" + c.file + ": a named pipe, not a regular file.\n")
        << c.key;
    EXPECT_EQ(status, 255) << c.key;
    // Nothing was written; the other inputs are as they were.
    std::vector<std::string> left;
    // The swapped file is now a pipe and is skipped; each other input must hold exactly what was
    // written.
    for (const auto& input : inputs) {
      if (input.first == c.file)
        continue;
      left.push_back(input.first);
      EXPECT_EQ(tarnvel_test::readFile(dir_.path() / input.first), input.second) << c.key;
    }
    // The two appended names break the map's order; sorting gives the order the comparison
    // expects.
    left.insert(left.end(), {"defaults.params", "raxml"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(tarnvel_test::folderEntries(dir_.path()), left) << c.key;
  }
}

// A RAxML that fails, or ends with status 0 without writing its tree, ends
// the run naming the log, which alone stays of RAxML's files; the inputs are
// left as they were.
TEST_F(InputRun, FailingRAxMLEndsTheRunAndKeepsOnlyItsLog) {
  struct Case {
    std::string name;
    std::string script;   // after the line that leaves RAxML's first files
    std::string failure;  // the message's second line
  };
  // The first case exits with status 3. The second exits with 0 but never writes
  // RAxML_bipartitions, so status 0 alone does not count as success.
  const std::vector<Case> cases = {
      {"status", "exit 3", "failed with exit status 3."},
      {"status 0 without its tree", "exit 0",
       "ended without writing RAxML_bipartitions.tmp_tree_ML_estimate_<n>."},
  };
  dir_.write("ref.nwk", "((A:1,B:1):1,(C:1,D:1):1);\n");
  dir_.write("aln.phy", ALIGNMENT);
  for (const Case& c : cases) {
    dir_.write("failing-raxml",
               "#!/bin/sh\necho \"cannot read the alignment\" >&2\n"
               ": > \"RAxML_info.$4\"; : > \"RAxML_bestTree.$4\"\n" +
                   c.script + "\n");
    // owner_all includes the execute bit the run needs to start the script.
    std::filesystem::permissions(dir_.path() / "failing-raxml", std::filesystem::perms::owner_all);
    const std::map<std::string, std::string> before = tarnvel_test::folderSnapshot(dir_.path());
    // Without genetree.file, the run calls RAxML to compute the gene tree.
    ProcessResult r =
        runKeepingInputs({"param=defaults.params", "input.tree.file=ref.nwk", "aln.file=aln.phy",
                          "sequence.type=dna", "raxml.path=failing-raxml"});
    const std::string afterBanner = tarnvel_test::afterBanner(r.out);
    // The message ends the line of the call, on standard output.
    const std::string failure =
        "\nSystem call to RAxML failed. Please see the logfile tmp_log_raxml_ML_estimate_<n>\n"
        "RAxML run tmp_tree_ML_estimate_<n> (the gene tree) " +
        c.failure + "\n";
    // The failure text starts with a newline, which ends the line of the call before the message.
    EXPECT_EQ(afterBanner,
              ALIGNMENT_CHECK + REFERENCE_CHECK +
                  "\nNo gene tree file was provided. RAxML will compute it with the following "
                  "model of substitution: GTR+G4F with 100 rapid bootstrap replicates.\n"
                  "\nSystem call to RAxML: \n"
                  "'./failing-raxml' '-s' 'aln.phy' '-n' 'tmp_tree_ML_estimate_<n>' '-m' "
                  "'GTRGAMMA' '-j' '-T' '2' '-N' '100' '-x' '<n>' '-p' '<n>' '-f' 'a' &> "
                  "'tmp_log_raxml_ML_estimate_<n>'" +
                  failure)
        << c.name;
    // The same message goes to standard error, with run details masked to <n>.
    EXPECT_EQ(tarnvel_test::maskRunDetails(r.err), failure) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
    std::vector<std::string> added;
    for (const auto& entry : tarnvel_test::folderSnapshot(dir_.path()))
      if (before.count(entry.first) == 0)
        added.push_back(entry.first);
    // RAxML_info and RAxML_bestTree are gone; only the log is new.
    ASSERT_EQ(added.size(), 1u) << c.name << ": only the log of the failed run stays";
    EXPECT_EQ(added[0].rfind("tmp_log_raxml_ML_estimate_", 0), 0u) << added[0];
    EXPECT_EQ(tarnvel_test::readFile(dir_.path() / added[0]), "cannot read the alignment\n");
    // Removing the log leaves the folder as the next case expects to find it.
    std::filesystem::remove(dir_.path() / added[0]);
  }
}

}  // namespace
