// The reader of control scripts: each accepted form, written piece by piece as
// the calling side builds it, and the scripts it refuses.
#include <gtest/gtest.h>

#include "tf/ControlScript.h"
#include "tf/TfFailure.h"

namespace {

using tf::BranchLengthScript;
using tf::parseControlScript;
using tf::ReconstructionScript;
using tf::SequenceType;
using tf::TopologyTestScript;

// Reconstruction script, protein form: the model argument, then
// "[,Empirical]:G", then the inv argument.
std::string proteinReconstruction(const std::string& alignment, const std::string& model,
                                  const std::string& inv, const std::string& categories,
                                  const std::string& report, const std::string& tree) {
  // inv "" yields ":G" and "I" yields ":GI", so LG, "" and "8" give
  // SubstitutionModel->LG[,Empirical]:G[Optimum]:8, then the report and tree saves.
  return std::string("t1=ReconstructPhylogeny[\"") + alignment + "\",SubstitutionModel->" + model +
         "[,Empirical]:G" + inv + "[Optimum]:" + categories + "];\nSaveReport[t1, \"" + report +
         "\"];SaveTree[t1,\"" + tree + "\",Format->\"" + "NEWICK" + "\"];Quit\n";
}

// Reconstruction script, DNA form: GTR fixed, the inv argument after ":G".
std::string dnaReconstruction(const std::string& alignment, const std::string& inv,
                              const std::string& categories, const std::string& report,
                              const std::string& tree) {
  // Same layout as the protein form, with the matrix fixed to GTR[Optimum,Empirical].
  return std::string("t1=ReconstructPhylogeny[\"") + alignment + "\",SubstitutionModel->" +
         "GTR[Optimum,Empirical]:G" + inv + "[Optimum]:" + categories + "];\nSaveReport[t1, \"" +
         report + "\"];SaveTree[t1,\"" + tree + "\",Format->\"" + "NEWICK" + "\"];Quit\n";
}

std::string branchLengths(const std::string& alignment, const std::string& model,
                          const std::string& categories, const std::string& input,
                          const std::string& output) {
  // The model text is pasted whole and the count right after it, so WAG_GI and "8" give
  // WAG[,Empirical]:GI[Optimum]:8; this form saves no report.
  return std::string("t1=ReconstructPhylogeny[\"") + alignment + "\",SubstitutionModel->" + model +
         categories + ", WithEdgeSupport->False, Tree->\"" + input + "\"];SaveTree[t1,\"" + output +
         "\",Format->\"" + "NEWICK" + "\"];Quit\n";
}

// Model prefixes ending in ":", completed by a category count.
const std::string WAG_GI = "WAG[,Empirical]:GI[Optimum]:";
const std::string GTR_GI = "GTR[Optimum,Empirical]:GI[Optimum]:";

std::string topologyTest(const std::string& alignment, const std::string& trees,
                         const std::string& modelAndCategories, const std::string& report) {
  // Replicate count and edge optimisation are fixed; the refusal cases show that the parser takes
  // no other value.
  return std::string("t1=TestTopologies[\"") + alignment + "\",\"" + trees + "\"" +
         ",SubstitutionModel->" + modelAndCategories +
         ",NReplicates->10000,EdgeOptimizationOff->False];\nSaveReport[t1, \"" + report +
         "\"];Quit\n";
}

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match changes; when `from` is absent the text comes back unchanged.
  const size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

// Only a tf::TfFailure becomes its message; any other exception escapes and fails the test.
std::string refusal(const std::string& text) {
  try {
    parseControlScript(text);
  } catch (const tf::TfFailure& failure) {
    return failure.what();
  }
  return "accepted";
}

// The model as read: its sequence type and its text written back.
std::string modelOf(const tf::ModelText& model) {
  // Prefixing the sequence type lets one comparison check type and written-back text together.
  return std::string(model.type == SequenceType::Protein ? "protein " : "dna ") +
         tf::scriptModelText(model);
}

TEST(ParseControlScript, ReconstructionInBothSequenceTypes) {
  // std::get throws when the parser returns another script kind, which fails the test.
  const auto protein = std::get<ReconstructionScript>(parseControlScript(proteinReconstruction(
      "tmp_t1_42.phy", "LG", "", "8", "tmp_t1_42.phy_tf.stats", "tmp_t1_42.tf_tree")));
  EXPECT_EQ(protein.alignment, "tmp_t1_42.phy");
  EXPECT_EQ(protein.report, "tmp_t1_42.phy_tf.stats");
  EXPECT_EQ(protein.tree, "tmp_t1_42.tf_tree");
  EXPECT_EQ(protein.model.matrix, "LG");
  EXPECT_FALSE(protein.model.invariantSites);
  EXPECT_EQ(protein.model.rateCategories, 8);
  // An empty inv reads as no invariant sites and is written back as ":G".
  EXPECT_EQ(modelOf(protein.model), "protein LG[,Empirical]:G[Optimum]:8");

  // File names with a space, an apostrophe or parentheses are kept verbatim.
  const auto dna = std::get<ReconstructionScript>(
      parseControlScript(dnaReconstruction("sub dir/a.phy", "I", "4", "a'.stats", "a (1).tree")));
  EXPECT_EQ(dna.alignment, "sub dir/a.phy");
  EXPECT_EQ(dna.report, "a'.stats");
  EXPECT_EQ(dna.tree, "a (1).tree");
  EXPECT_EQ(dna.model.matrix, "GTR");
  EXPECT_EQ(modelOf(dna.model), "dna GTR[Optimum,Empirical]:GI[Optimum]:4");
}

TEST(ParseControlScript, ReconstructionTakesEveryKnownProteinMatrixAndCategoryCount) {
  // 100 categories, the highest count accepted, with invariant sites for every known matrix.
  for (const std::string& matrix : tf::knownProteinMatrices()) {
    const auto script = std::get<ReconstructionScript>(
        parseControlScript(proteinReconstruction("a", matrix, "I", "100", "r", "t")));
    EXPECT_EQ(modelOf(script.model), "protein " + matrix + "[,Empirical]:GI[Optimum]:100");
  }
  // 1 is the lowest count accepted.
  const auto one = std::get<ReconstructionScript>(
      parseControlScript(proteinReconstruction("a", "WAG", "", "1", "r", "t")));
  EXPECT_EQ(modelOf(one.model), "protein WAG[,Empirical]:G[Optimum]:1");
}

// Branch-length scripts take 8 or 12 categories; only the topology test fixes the count.
TEST(ParseControlScript, BranchLengthsInBothSequenceTypes) {
  const auto protein = std::get<BranchLengthScript>(parseControlScript(
      branchLengths("tmp_t2_7.phy", WAG_GI, "8", "tmp_tree_ML_estimate_7.tf_inputtree",
                    "tmp_tree_ML_estimate_7.tf_tree")));
  EXPECT_EQ(protein.alignment, "tmp_t2_7.phy");
  EXPECT_EQ(protein.inputTree, "tmp_tree_ML_estimate_7.tf_inputtree");
  EXPECT_EQ(protein.outputTree, "tmp_tree_ML_estimate_7.tf_tree");
  EXPECT_EQ(modelOf(protein.model), "protein WAG[,Empirical]:GI[Optimum]:8");

  const auto dna =
      std::get<BranchLengthScript>(parseControlScript(branchLengths("x", GTR_GI, "12", "i", "o")));
  EXPECT_EQ(modelOf(dna.model), "dna GTR[Optimum,Empirical]:GI[Optimum]:12");
}

// The topology test reads back its 10000 replicates and needs exactly 8 categories.
TEST(ParseControlScript, TopologyTestInBothSequenceTypes) {
  const auto protein = std::get<TopologyTestScript>(parseControlScript(
      topologyTest("aln.phy", "aln.phy_test.trees", WAG_GI + "8", "aln.phy_test.log")));
  EXPECT_EQ(protein.alignment, "aln.phy");
  EXPECT_EQ(protein.trees, "aln.phy_test.trees");
  EXPECT_EQ(protein.report, "aln.phy_test.log");
  EXPECT_EQ(protein.replicates, 10000);
  EXPECT_EQ(modelOf(protein.model), "protein WAG[,Empirical]:GI[Optimum]:8");

  const auto dna = std::get<TopologyTestScript>(
      parseControlScript(topologyTest("a", "t", GTR_GI + "8", "tmp_t2_3.tf_test.log")));
  EXPECT_EQ(dna.report, "tmp_t2_3.tf_test.log");
  EXPECT_EQ(modelOf(dna.model), "dna GTR[Optimum,Empirical]:GI[Optimum]:8");
}

// Literal texts, not built by the helpers above, so parser and helpers are both held to the exact
// form.
TEST(ParseControlScript, TheThreeScriptsAsTheCallingSideWritesThem) {
  const auto reconstruction = std::get<ReconstructionScript>(parseControlScript(
      "t1=ReconstructPhylogeny[\"tmp_t2_9.phy\",SubstitutionModel->GTR[Optimum,Empirical]:G["
      "Optimum]:8];\nSaveReport[t1, \"tmp_t2_9.phy_tf.stats\"];SaveTree[t1,\"tmp_t2_9.tf_tree\","
      "Format->\"NEWICK\"];Quit\n"));
  EXPECT_EQ(reconstruction.tree, "tmp_t2_9.tf_tree");
  const auto fit = std::get<BranchLengthScript>(parseControlScript(
      "t1=ReconstructPhylogeny[\"tmp_t2_9.phy\",SubstitutionModel->GTR[Optimum,Empirical]:GI["
      "Optimum]:8, WithEdgeSupport->False, Tree->\"tmp_tree_ML_estimate_9.tf_inputtree\"];"
      "SaveTree[t1,\"tmp_tree_ML_estimate_9.tf_tree\",Format->\"NEWICK\"];Quit\n"));
  EXPECT_EQ(fit.outputTree, "tmp_tree_ML_estimate_9.tf_tree");
  const auto test = std::get<TopologyTestScript>(parseControlScript(
      "t1=TestTopologies[\"tmp_t2_9.phy\",\"tmp_t2_9.phy_test.trees\",SubstitutionModel->GTR["
      "Optimum,Empirical]:GI[Optimum]:8,NReplicates->10000,EdgeOptimizationOff->False];\n"
      "SaveReport[t1, \"tmp_t2_9.tf_test.log\"];Quit\n"));
  EXPECT_EQ(test.report, "tmp_t2_9.tf_test.log");
}

TEST(ParseControlScript, RefusesEveryOtherTextWithItsReason) {
  // Each bad script is a valid one changed in one place, so the reason names the piece refused.
  const std::string dna = dnaReconstruction("a", "", "8", "r", "t");
  const std::string fit = branchLengths("a", WAG_GI, "8", "i", "o");
  const std::string test = topologyTest("a", "t", WAG_GI + "8", "r");
  struct Case {
    std::string text;
    std::string reason;
  };
  // Offsets count from 1. With alignment "a", the 81 characters before the count in the DNA form
  // put it at character 82 for every bad count: 0, a leading zero, 101, a sign and an oversized
  // number. An empty alignment is caught at character 26, just after the 25-character prefix.
  // Cutting the last 8 characters, `"];Quit\n`, from the topology test leaves the report name
  // unclosed. Matrix names are case-sensitive, GTR is no protein matrix, "\r\n" is refused, and
  // branch-length and topology-test scripts need the GI model.
  const std::vector<Case> cases = {
      {"",
       "not a reconstruction, branch-length or topology-test script: it does not begin with "
       "`t1=ReconstructPhylogeny[\"` or `t1=TestTopologies[\"`"},
      {"t1 = ReconstructPhylogeny[\"a\"]",
       "not a reconstruction, branch-length or topology-test script: it does not begin with "
       "`t1=ReconstructPhylogeny[\"` or `t1=TestTopologies[\"`"},
      {dna.substr(0, dna.size() - 1), "expected `\",Format->\"NEWICK\"];Quit\\n` at character 120"},
      {dna + "Quit\n", "unexpected text after the end of the script at character 145"},
      {replaced(dna, "\n", "\r\n"),
       "expected `];\\nSaveReport[t1, \"` or `, WithEdgeSupport->False, Tree->\"` at character 83"},
      {replaced(dna, "SaveReport[t1, ", "SaveReport[t1,"),
       "expected `];\\nSaveReport[t1, \"` or `, WithEdgeSupport->False, Tree->\"` at character 83"},
      {replaced(dna, "NEWICK", "NEXUS"),
       "expected `\",Format->\"NEWICK\"];Quit\\n` at character 120"},
      {replaced(dna, "];\n", "]; "),
       "expected `];\\nSaveReport[t1, \"` or `, WithEdgeSupport->False, Tree->\"` at character 83"},
      {proteinReconstruction("a", "XYZ", "", "8", "r", "t"), "unknown protein model XYZ"},
      {proteinReconstruction("a", "GTR", "", "8", "r", "t"), "unknown protein model GTR"},
      {proteinReconstruction("a", "lg", "", "8", "r", "t"), "unknown protein model lg"},
      {proteinReconstruction("a", "LG", "X", "8", "r", "t"),
       "expected `[Optimum]:` at character 64"},
      {dnaReconstruction("a", "", "0", "r", "t"),
       "expected a number from 1 to 100 at character 82"},
      {dnaReconstruction("a", "", "08", "r", "t"),
       "expected a number from 1 to 100 at character 82"},
      {dnaReconstruction("a", "", "101", "r", "t"),
       "expected a number from 1 to 100 at character 82"},
      {dnaReconstruction("a", "", "-8", "r", "t"),
       "expected a number from 1 to 100 at character 82"},
      {dnaReconstruction("a", "", "99999999999", "r", "t"),
       "expected a number from 1 to 100 at character 82"},
      {dnaReconstruction("", "", "8", "r", "t"), "empty file name at character 26"},
      {dnaReconstruction("a", "", "8", "two\nlines", "t"),
       "a file name holds a line end at character 102"},
      {dnaReconstruction("a\"b", "", "8", "r", "t"),
       "expected `\",SubstitutionModel->` at character 27"},
      {branchLengths("a", "LG[,Empirical]:GI[Optimum]:", "8", "i", "o"),
       "a branch-length script names WAG[,Empirical]:GI[Optimum] or "
       "GTR[Optimum,Empirical]:GI[Optimum], not LG[,Empirical]:GI[Optimum]:8"},
      {branchLengths("a", "GTR[Optimum,Empirical]:G[Optimum]:", "8", "i", "o"),
       "a branch-length script names WAG[,Empirical]:GI[Optimum] or "
       "GTR[Optimum,Empirical]:GI[Optimum], not GTR[Optimum,Empirical]:G[Optimum]:8"},
      {replaced(fit, "WithEdgeSupport->False", "WithEdgeSupport->True"),
       "expected `];\\nSaveReport[t1, \"` or `, WithEdgeSupport->False, Tree->\"` at character 77"},
      {replaced(fit, "Tree->", "Tree-> "),
       "expected `];\\nSaveReport[t1, \"` or `, WithEdgeSupport->False, Tree->\"` at character 77"},
      {topologyTest("a", "t", WAG_GI + "4", "r"),
       "a topology-test script names 8 rate categories, not 4"},
      {topologyTest("a", "t", "LG[,Empirical]:GI[Optimum]:8", "r"),
       "a topology-test script names WAG[,Empirical]:GI[Optimum] or "
       "GTR[Optimum,Empirical]:GI[Optimum], not LG[,Empirical]:GI[Optimum]:8"},
      {replaced(test, "10000", "1000"),
       "expected `,NReplicates->10000,EdgeOptimizationOff->False];\\nSaveReport[t1, \"` at "
       "character 75"},
      {replaced(test, "Off->False", "Off->True"),
       "expected `,NReplicates->10000,EdgeOptimizationOff->False];\\nSaveReport[t1, \"` at "
       "character 75"},
      {replaced(test, "\n", ""),
       "expected `,NReplicates->10000,EdgeOptimizationOff->False];\\nSaveReport[t1, \"` at "
       "character 75"},
      {test.substr(0, test.size() - 8),
       "a file name is not closed by a double quote at character 140"},
  };
  // The script is printed on a mismatch so the failing case can be told apart.
  for (const Case& c : cases)
    EXPECT_EQ(refusal(c.text), c.reason) << c.text;
}

}  // namespace
