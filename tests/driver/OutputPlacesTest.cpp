// The places a run writes, and the checks made on them before anything is
// written. Folders are judged by an injected check here: permission bits do
// not stop root, under which the end-to-end tests may run.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/OutputPlaces.h"
#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"

namespace {

namespace fs = std::filesystem;
using tarnvel::RunPlaces;
using tarnvel::RunSettings;
using Names = std::vector<std::string>;

// The tree and the alignment sit in different folders, so each expected folder list shows which
// file a folder serves. The value "none" stands for a tree or outgroup that is not given.
RunSettings settingsFor(const std::string& method) {
  RunSettings s;
  s.methodName = method;
  s.inputTreeFile = "trees/ref.nwk";
  s.alnFile = "data/aln.phy";
  s.alnType = "PHYLIP_INTER";
  s.raxmlPath = "/usr/bin/raxmlHPC";
  s.geneTreeFile = "none";
  s.outgroupFile = "none";
  s.geneOptimizedRefTreeFile = "none";
  return s;
}

TEST(OutputPlaces, TheResultsAndFoldersOfEachKindOfRun) {
  struct Case {
    std::string name;
    RunSettings settings;
    bool pruned;
    Names outputs;
    Names folders;
  };
  // Both trees are given here, so nothing is run in the working folder and "." is missing from the
  // expected folders.
  RunSettings fast = settingsFor("Fast");
  RunSettings fastGiven = fast;
  fastGiven.geneTreeFile = "gene.nwk";
  fastGiven.geneOptimizedRefTreeFile = "fitted.nwk";
  fastGiven.saveGeneOptimizedRefTree = true;
  fastGiven.multiRoot = false;
  // A FASTA alignment is first written out as data/aln.fa.phy, and every later output name builds
  // on that name.
  RunSettings slowFasta = settingsFor("Slow");
  slowFasta.alnFile = "data/aln.fa";
  slowFasta.alnType = "FASTA";
  slowFasta.geneTreeFile = "gene.nwk";
  slowFasta.saveGeneOptimizedRefTree = true;  // Fast only
  const Case cases[] = {
      {"Fast, RAxML's gene tree", fast, false, {"data/aln.phy.ref_tree_all_roots"}, {".", "data"}},
      {"Fast, pruned",
       fast,
       true,
       {"trees/ref.nwk_pruned_ref.tree", "data/aln.phy.ref_tree_all_roots"},
       {".", "data", "trees"}},
      // Nothing runs in the working folder: both trees are given.
      {"Fast, every tree given", fastGiven, false, {"data/aln.phy_raxml_ref.tree"}, {"data"}},
      {"Slow, FASTA",
       slowFasta,
       false,
       {"data/aln.fa.phy", "data/aln.fa.phy.ref_tree_all_roots", "data/aln.fa.phy_test.trees",
        "data/aln.fa.phy_test.log", "data/aln.fa.phy_test.log.read", "data/aln.fa.phy.tl"},
       {".", "data"}},
  };
  for (const Case& c : cases) {
    const RunPlaces places = tarnvel::runPlaces(c.settings, c.pruned);
    EXPECT_EQ(places.outputs, c.outputs) << c.name;
    EXPECT_EQ(places.folders, c.folders) << c.name;
  }
  Names keys;
  // Only settings that name files appear as inputs, each with its key and in a fixed order. The
  // outgroup, left at "none", is not listed.
  for (const tarnvel::RunInput& input : tarnvel::runPlaces(fastGiven, false).inputs)
    keys.push_back(input.key + "=" + input.path);
  EXPECT_EQ(keys, (Names{"input.tree.file=trees/ref.nwk", "aln.file=data/aln.phy",
                         "raxml.path=/usr/bin/raxmlHPC", "genetree.file=gene.nwk",
                         "geneoptimized.reftree.file=fitted.nwk"}));
}

// Returns the message of the RunFailure raised by requireSafeOutputs, checking that it goes to the
// error stream, or "(no failure)" when the call returns.
std::string failureText(const RunPlaces& places, const tarnvel::FolderCheck& canWrite) {
  try {
    tarnvel::requireSafeOutputs(places, canWrite);
  } catch (const tarnvel::RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), tarnvel::RunFailure::Stream::Err);
    return failure.what();
  }
  return "(no failure)";
}

TEST(OutputPlaces, FoldersThatCannotBeWrittenAreNamedWithWhatGoesThere) {
  RunPlaces places;
  places.outputs = {"trees/ref.nwk_pruned_ref.tree", "data/aln.phy.ref_tree_all_roots"};
  places.folders = {".", "data", "trees"};
  // Builds a folder check that refuses only the named folders, so each case picks which places
  // cannot be written.
  const auto allBut = [](const Names& closed) {
    return [closed](const std::string& folder) {
      return std::find(closed.begin(), closed.end(), folder) == closed.end();
    };
  };
  EXPECT_EQ(failureText(places, allBut({})), "(no failure)");
  EXPECT_EQ(failureText(places, allBut({"data"})),
            "Error: The run cannot write its files.\n"
            "The folder data cannot be written (the run writes data/aln.phy.ref_tree_all_roots "
            "there).\nEnd of execution.");
  // Each refused folder gets its own line, in the order of places.folders. The working folder
  // names RAxML and tf as its writers, while any other folder names the outputs that go there.
  EXPECT_EQ(failureText(places, allBut({".", "trees"})),
            "Error: The run cannot write its files.\n"
            "The working folder (.) cannot be written (RAxML and tf write their files there).\n"
            "The folder trees cannot be written (the run writes trees/ref.nwk_pruned_ref.tree "
            "there).\nEnd of execution.");
}

TEST(OutputPlaces, TheDefaultFolderCheck) {
  tarnvel_test::TempDir dir;
  EXPECT_TRUE(tarnvel::canWriteFolder(dir.path().string()));
  // A folder that does not exist cannot be written.
  EXPECT_FALSE(tarnvel::canWriteFolder((dir.path() / "gone").string()));
  // A file is no folder, even for root.
  EXPECT_FALSE(tarnvel::canWriteFolder(dir.write("file", "x") + "/sub"));
  // /proc refuses new files to root too.
  EXPECT_FALSE(tarnvel::canWriteFolder("/proc"));
}

}  // namespace
