// Where a run writes, end to end: a run that would write over one of its
// inputs (whatever the names), through a symbolic link, or into a folder it
// cannot write is refused before anything is written, and every input is
// unchanged afterwards. Results replace earlier ones whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "e2e/TarnvelRunFixture.h"

namespace {

namespace fs = std::filesystem;
using tarnvel_test::ProcessResult;

// Four taxa of five identical sites, in PHYLIP form, labelled A to D like the leaves of both
// trees, so every label check passes.
const std::string ALIGNMENT = "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n";
// The gene tree has the reference topology: a run that gets past the checks
// ends early, without RAxML.
const std::string REFERENCE = "((A:1,B:1):1,(C:1,D:1):1);\n";
// The pairs (A,B) and (D,C) are the reference's two clades, with C and D swapped and supports 90
// and 95 added, so the comparison still finds the same tree.
const std::string GENE_TREE = "((A:1,B:1)90:1,(D:1,C:1)95:1);\n";

// The standard output every test here expects after the banner. Refused runs print all of it, so
// the checks on where results go come after the three label checks.
const std::string CHECKS =
    "\nChecking the unicity of taxa labels in the alignment...\n\tNo duplicate found.\n"
    "A gene tree file was provided.\n"
    "\nChecking the unicity of taxa labels in the gene tree...\n\tNo duplicate found.\n"
    "\nChecking the unicity of taxa labels in the reference tree...\n\tNo duplicate found.\n";

// Builds the exact refusal text: output is the result file's name, input the file it would write
// over, and key the parameter that named that input.
std::string overwriteMessage(const std::string& output, const std::string& input,
                             const std::string& key) {
  return "Error: An input file would be overwritten.\nThe result file " + output +
         " is the input file " + input + " (" + key +
         "): the run would write over it.\nRename or move the input file.\nEnd of execution.\n";
}

// Refusal text for a result name that is a symbolic link, whatever the link points to.
std::string linkMessage(const std::string& output) {
  return "Error: The result file " + output +
         " is a symbolic link. Tarnvel does not write through links: remove the link, or run "
         "in another folder.\nEnd of execution.\n";
}

// Each test gets a temporary folder holding the defaults file, the stub RAxML, the three inputs
// and tf on the search path.
class OutputPlacesRun : public tarnvel_test::TarnvelRun {
 protected:
  // The refusal test calls this again for each case after emptying the folder, so every case
  // starts from exactly these files.
  void SetUp() override {
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    writeStubRaxml();
    putStandInTfOnSearchPath();
    dir_.write("ref.nwk", REFERENCE);
    dir_.write("aln.phy", ALIGNMENT);
    dir_.write("gene.nwk", GENE_TREE);
  }

  // A run on the folder's files, `extra` last; the output after the banner.
  ProcessResult run(const std::vector<std::string>& extra) {
    // Relative names: the run finds them only in the fixture's folder, which is why the /proc test
    // builds absolute paths with path() instead.
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy",      "sequence.type=dna",
                                  "raxml.path=raxml",      "genetree.file=gene.nwk"};
    // `extra` comes last so its settings take the place of these; a case passing
    // genetree.file=aln.phy_test.trees replaces gene.nwk.
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult result = runRaw(args);
    // With the banner removed, outputs compare directly against CHECKS.
    result.out = tarnvel_test::afterBanner(result.out);
    return result;
  }

  // Absolute path of a name in the fixture's folder.
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
};

// One refused run: prepare changes the folder before its snapshot, args are extra arguments, and
// err is the exact standard error expected.
struct RefusalCase {
  std::string name;
  std::function<void(const tarnvel_test::TempDir&)> prepare;
  std::vector<std::string> args;
  std::string err;
};

// Each case asserts the same outcome: the checks' output, its own error, status 255 and a folder
// unchanged down to the prepared files.
TEST_F(OutputPlacesRun, ARunThatWouldWriteOverAnInputIsRefusedBeforeWritingAnything) {
  // The cases cover a result name given as an input, a second name for an input's file, links to
  // an input, to a file that is no input and to nothing, and a folder in a result's place.
  const RefusalCase cases[] = {
      {"reference tree named as the rootings file",
       [](const auto& dir) { dir.write("aln.phy.ref_tree_all_roots", REFERENCE); },
       {"input.tree.file=aln.phy.ref_tree_all_roots"},
       overwriteMessage("aln.phy.ref_tree_all_roots", "aln.phy.ref_tree_all_roots",
                        "input.tree.file")},
      {"rootings file a hard link to the reference tree",
       [](const auto& dir) {
         // The names differ but the file is the same, and the message names ref.nwk: the
         // comparison is between files, not names.
         fs::create_hard_link(dir.path() / "ref.nwk", dir.path() / "aln.phy.ref_tree_all_roots");
       },
       {},
       overwriteMessage("aln.phy.ref_tree_all_roots", "ref.nwk", "input.tree.file")},
      {"Slow gene tree named as the trees file of the test",
       [](const auto& dir) { dir.write("aln.phy_test.trees", GENE_TREE); },
       {"method.name=Slow", "test.thresh=0.05", "genetree.file=aln.phy_test.trees"},
       overwriteMessage("aln.phy_test.trees", "aln.phy_test.trees", "genetree.file")},
      {"Slow gene tree named as the test report, FASTA alignment",
       [](const auto& dir) {
         dir.write("aln.fa", ">A\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n");
         dir.write("aln.fa.phy_test.log", GENE_TREE);
       },
       {"method.name=Slow", "test.thresh=0.05", "aln.file=aln.fa", "aln.type=FASTA",
        "genetree.file=aln.fa.phy_test.log"},
       overwriteMessage("aln.fa.phy_test.log", "aln.fa.phy_test.log", "genetree.file")},
      {"gene tree named as the PHYLIP copy of a FASTA alignment",
       [](const auto& dir) {
         dir.write("aln.fa", ">A\nACGTA\n>B\nACGTA\n>C\nACGTA\n>D\nACGTA\n");
         dir.write("aln.fa.phy", GENE_TREE);
       },
       {"aln.file=aln.fa", "aln.type=FASTA", "genetree.file=aln.fa.phy"},
       overwriteMessage("aln.fa.phy", "aln.fa.phy", "genetree.file")},
      {"gene tree named as the pruned reference tree",
       [](const auto& dir) {
         // Z is in no row of the alignment, so this reference tree has a pruned reference tree to
         // write, under the name the gene tree already has.
         dir.write("ref.nwk", "(((A:1,B:1):1,(C:1,D:1):1):1,Z:1);\n");
         dir.write("ref.nwk_pruned_ref.tree", GENE_TREE);
       },
       {"genetree.file=ref.nwk_pruned_ref.tree"},
       overwriteMessage("ref.nwk_pruned_ref.tree", "ref.nwk_pruned_ref.tree", "genetree.file")},
      {"fitted reference tree given under the name it is saved to",
       [](const auto& dir) { dir.write("aln.phy_raxml_ref.tree", REFERENCE); },
       {"geneoptimized.reftree.file=aln.phy_raxml_ref.tree", "save.geneoptimized.reftree=true"},
       overwriteMessage("aln.phy_raxml_ref.tree", "aln.phy_raxml_ref.tree",
                        "geneoptimized.reftree.file")},
      {"rootings file a link to the reference tree",
       [](const auto& dir) {
         // A relative target, resolved in the link's own folder, so the link leads to ref.nwk.
         fs::create_symlink("ref.nwk", dir.path() / "aln.phy.ref_tree_all_roots");
       },
       {},
       linkMessage("aln.phy.ref_tree_all_roots")},
      {"Slow trees file a link to a file that is no input",
       [](const auto& dir) {
         dir.write("notes.txt", "mine\n");
         fs::create_symlink("notes.txt", dir.path() / "aln.phy_test.trees");
       },
       {"method.name=Slow", "test.thresh=0.05"},
       linkMessage("aln.phy_test.trees")},
      {"Slow test report a folder",
       [](const auto& dir) { fs::create_directory(dir.path() / "aln.phy_test.log"); },
       {"method.name=Slow", "test.thresh=0.05"},
       "Error: The result file aln.phy_test.log is a folder: the run cannot write its result "
       "there.\nEnd of execution.\n"},
      {"rootings file a link to nowhere",
       [](const auto& dir) {
         // The target does not exist, yet the refusal is the link message: the link itself is
         // refused, not what it leads to.
         fs::create_symlink("gone.txt", dir.path() / "aln.phy.ref_tree_all_roots");
       },
       {},
       linkMessage("aln.phy.ref_tree_all_roots")},
  };
  // gtest already ran SetUp once; calling it again rewrites the same inputs before this case's own
  // changes.
  for (const RefusalCase& c : cases) {
    SetUp();
    c.prepare(dir_);
    const auto before = tarnvel_test::folderSnapshot(dir_.path());
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.out, CHECKS) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
    // Equal snapshots show the run created, changed and removed nothing, including the targets of
    // hard and symbolic links.
    EXPECT_EQ(tarnvel_test::folderSnapshot(dir_.path()), before) << c.name;
    // Removing the entries rather than the folder keeps dir_ at the same path for the next case.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      fs::remove_all(entry.path());
  }
}

// The run's working folder is /proc while its inputs stay in the fixture's folder, so only the
// working folder can make it fail.
TEST_F(OutputPlacesRun, AWorkingFolderNoneCanWriteIsNamedBeforeRAxMLRuns) {
  // Nobody, root included, creates files in /proc.
  const auto before = tarnvel_test::folderSnapshot(dir_.path());
  // The last argument of runProcess is the folder the run starts in; every file is named by an
  // absolute path so it is still found.
  ProcessResult r = tarnvel_test::runProcess(
      TARNVEL_BINARY,
      {"param=" + path("defaults.params"), "input.tree.file=" + path("ref.nwk"),
       "aln.file=" + path("aln.phy"), "sequence.type=dna", "raxml.path=/usr/bin/raxmlHPC",
       "genetree.file=" + path("gene.nwk")},
      "/proc");
  EXPECT_EQ(tarnvel_test::afterBanner(r.out), CHECKS);
  EXPECT_EQ(r.err,
            "Error: The run cannot write its files.\n"
            "The working folder (.) cannot be written (RAxML and tf write their files there).\n"
            "End of execution.\n");
  EXPECT_EQ(r.status, 255);
  // The inputs' folder too is left as it was, so no result was written next to them instead.
  EXPECT_EQ(tarnvel_test::folderSnapshot(dir_.path()), before);
}

TEST_F(OutputPlacesRun, AnAlignmentFolderThatCannotBeWrittenIsNamed) {
  // The check would pass as root, which writes through the missing permission, so the expected
  // refusal could not happen.
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes into a folder without write permission; the unit tests of "
                    "the folder check cover this case";
  fs::create_directory(dir_.path() / "locked");
  fs::rename(dir_.path() / "aln.phy", dir_.path() / "locked" / "aln.phy");
  // Read and search permission only: aln.phy can still be read, but no new entry can be made in
  // locked.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const auto before = tarnvel_test::folderSnapshot(dir_.path() / "locked");
  const ProcessResult r = run({"aln.file=locked/aln.phy"});
  // Permissions come back before any check, so the temporary folder can be removed afterwards
  // whatever the checks find.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(r.out, CHECKS);
  // The rootings file goes beside the alignment, so it is the alignment's folder that is named,
  // with the result's path.
  EXPECT_EQ(r.err,
            "Error: The run cannot write its files.\n"
            "The folder locked cannot be written (the run writes "
            "locked/aln.phy.ref_tree_all_roots there).\nEnd of execution.\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(tarnvel_test::folderSnapshot(dir_.path() / "locked"), before);
}

TEST_F(OutputPlacesRun, ResultsReplaceEarlierOnesWholeAndLeaveNoTemporaryFile) {
  const std::string end =
      "Numbering of possible rootings of the reference trees can be found in: "
      "aln.phy.ref_tree_all_roots\n"
      "The two trees are the same. No need to invoke LGTs.\nEND\nTime of execution : <time>\n";
  // An earlier result under the name the run writes; the run must replace it, not refuse it like
  // an input.
  dir_.write("aln.phy.ref_tree_all_roots", "an earlier, longer result that is replaced\n");
  const auto inputs = tarnvel_test::folderSnapshot(dir_.path());
  const ProcessResult first = run({});
  EXPECT_EQ(first.out, CHECKS + end);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  const std::string rootings = tarnvel_test::readFile(path("aln.phy.ref_tree_all_roots"));
  // rfind with position 0 only matches at the start, so this checks that the file begins with the
  // first tree's header.
  EXPECT_EQ(rootings.rfind("****** Tree 0 *****\n", 0), 0u) << rootings;
  // Apart from the rootings file, the folder equals the one before the run: no temporary file
  // remains and no input changed.
  auto after = tarnvel_test::folderSnapshot(dir_.path());
  after.erase("aln.phy.ref_tree_all_roots");
  auto unchanged = inputs;
  unchanged.erase("aln.phy.ref_tree_all_roots");
  EXPECT_EQ(after, unchanged);
  // Again: the same result, the same files.
  const auto once = tarnvel_test::folderSnapshot(dir_.path());
  EXPECT_EQ(run({}).status, 0);
  EXPECT_EQ(tarnvel_test::folderSnapshot(dir_.path()), once);
}

}  // namespace
