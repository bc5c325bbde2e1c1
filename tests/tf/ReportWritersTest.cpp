// The texts of tf's reports, compared whole, and the tree text of a test
// report read back the way the calling side reads it.
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <gtest/gtest.h>

#include "tf/ReportWriters.h"
#include "tf/TfFailure.h"
#include "tf/TreeTexts.h"

namespace {

// Parses the text and keeps only the first tree. at(0) throws if nothing was parsed, and the move
// hands ownership to the caller.
PhyloTreePtr tree(const std::string& newick) {
  std::vector<PhyloTreePtr> trees = tf::parseNewickTrees(newick, "test tree");
  return std::move(trees.at(0));
}

TEST(ReconstructionReport, WholeText) {
  // Each field fills one report line. The model appears both as script text and as its IQ-TREE
  // name, and the Newick is written as given, support 97 included.
  tf::ReconstructionSummary summary;
  summary.alignment = "tmp_t1_5.phy";
  summary.modelText = "LG[,Empirical]:G[Optimum]:8";
  summary.iqtreeModel = "LG+F+G8";
  summary.logLikelihood = "-709.8058";
  summary.bootstrapReplicates = 1000;
  summary.newick = "(a:0.1,b:0.2,(c:0.3,d:0.4)97:0.5);";
  EXPECT_EQ(tf::reconstructionReport(summary),
            "tf: maximum-likelihood tree by IQ-TREE 2\n"
            "Alignment: tmp_t1_5.phy\n"
            "Model: LG[,Empirical]:G[Optimum]:8 (IQ-TREE LG+F+G8)\n"
            "Support values: ultrafast bootstrap, 1000 replicates, in percent\n"
            "Log-likelihood: -709.8058\n"
            "Tree: (a:0.1,b:0.2,(c:0.3,d:0.4)97:0.5);\n");
}

TEST(TopologyTestReport, WholeTextOfATest) {
  tf::TopologyTestSummary summary;
  summary.iqtreeModel = "WAG+F+I+G8";
  summary.replicates = 10000;
  // The six supports of a tree follow the header order ELW, BP, KH, SH, WSH, AU, so p-WKH has no
  // place. For tree 2, 4.11e-11 is c-ELW and 4.06e-120 is p-AU.
  summary.trees = {
      {"{{\"a\":0.1,\"b\":0.2}:0.15,{\"c\":0.3,\"d\":0.4}:0.15}",
       "-729.6113312",
       {0.9, 0.8, 0.7, 0.6, 0.5, 0.4}},
      {"{{\"a\":0.1,\"c\":0.2}:0.15,{\"b\":0.3,\"d\":0.4}:0.15}",
       "-791.0789494",
       {4.11e-11, 0, 0.0001, 0.0001, 0.0001, 4.06e-120}},
  };
  // Numbers print through formatNumber, so the BP value 0 appears as "0". Likelihoods stay the
  // text they were given.
  EXPECT_EQ(tf::topologyTestReport(summary),
            "tf: topology tests by IQ-TREE 2 (WAG+F+I+G8, 10000 RELL replicates)\n"
            "Support values of each tree: ELW (c-ELW), BP (bp-RELL), KH (p-KH), SH (p-SH), "
            "WSH (p-WSH), AU (p-AU)\n"
            "Tree 1\n"
            "{Likelihood->-729.6113312,Phylogeny->{{\"a\":0.1,\"b\":0.2}:0.15,{\"c\":0.3,\"d\":0.4}"
            ":0.15},SubstitutionModel->WAG+F+I+G8}\n"
            "{PairedSitesSupport->{0.9,0.8,0.7,0.6,0.5,0.4}}\n"
            "Tree 2\n"
            "{Likelihood->-791.0789494,Phylogeny->{{\"a\":0.1,\"c\":0.2}:0.15,{\"b\":0.3,\"d\":0.4}"
            ":0.15},SubstitutionModel->WAG+F+I+G8}\n"
            "{PairedSitesSupport->{4.11e-11,0,0.0001,0.0001,0.0001,4.06e-120}}\n");
}

TEST(TopologyTestReport, WholeTextForTwoTreesOfOneTopology) {
  tf::TopologyTestSummary summary;
  summary.iqtreeModel = "GTR+F+I+G8";
  summary.sameTopology = true;
  // With one topology the likelihoods are empty, and the Likelihood entry disappears from each
  // tree line rather than showing empty. The header line states that no likelihood was computed,
  // and both trees get the same fixed supports.
  summary.trees = {{"{{\"a\",\"b\"},\"c\"}", "", tf::sameTopologySupports()},
                   {"{\"a\",{\"b\",\"c\"}}", "", tf::sameTopologySupports()}};
  EXPECT_EQ(tf::topologyTestReport(summary),
            "tf: the trees have the same unrooted topology; no likelihood was computed and each "
            "tree is given as it was read\n"
            "Support values of each tree: ELW (c-ELW), BP (bp-RELL), KH (p-KH), SH (p-SH), "
            "WSH (p-WSH), AU (p-AU)\n"
            "Tree 1\n"
            "{Phylogeny->{{\"a\",\"b\"},\"c\"},SubstitutionModel->GTR+F+I+G8}\n"
            "{PairedSitesSupport->{0.5,0.5,0.5,1,0.5,0.5}}\n"
            "Tree 2\n"
            "{Phylogeny->{\"a\",{\"b\",\"c\"}},SubstitutionModel->GTR+F+I+G8}\n"
            "{PairedSitesSupport->{0.5,0.5,0.5,1,0.5,0.5}}\n");
}

// The tree of a report line as the calling side takes it: the text between
// "Phylogeny->" and ",SubstitutionModel->", ";" appended, braces turned into
// parentheses, double quotes removed.
std::string newickFromReportLine(const std::string& line) {
  const std::string begin = "Phylogeny->";
  // The tree text starts just after "Phylogeny->" and runs to the start of ",SubstitutionModel->",
  // so the length is that position minus start.
  const size_t start = line.find(begin) + begin.size();
  std::string text = line.substr(start, line.find(",SubstitutionModel->") - start) + ";";
  std::string newick;
  // Braces become parentheses and double quotes are dropped. Names, colons, commas and lengths are
  // copied unchanged.
  for (char c : text) {
    if (c == '{')
      newick += '(';
    else if (c == '}')
      newick += ')';
    else if (c != '"')
      newick += c;
  }
  return newick;
}

TEST(BraceTreeText, ReadsBackAsTheSameTreeWithoutSupports) {
  // Supports 95 and 40 are dropped, names with dots, underscores and hyphens are quoted as they
  // are, and the 1e-06 length keeps its exponent form.
  const PhyloTreePtr given = tree("((a.1:0.5,b_x:1e-06)95:0.25,(c-y:0.125,d:2)40:0.25);");
  const std::string text = tf::braceTreeText(*given);
  EXPECT_EQ(text, "{{\"a.1\":0.5,\"b_x\":1e-06}:0.25,{\"c-y\":0.125,\"d\":2}:0.25}");
  const std::string line = "{Phylogeny->" + text + ",SubstitutionModel->WAG+F+I+G8}";
  EXPECT_EQ(newickFromReportLine(line), "((a.1:0.5,b_x:1e-06):0.25,(c-y:0.125,d:2):0.25);");
  const PhyloTreePtr readBack = tree(newickFromReportLine(line));
  // Written back by Bio++, the tree equals the converted text plus a newline, so the report's tree
  // survives the round trip apart from its supports.
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*readBack),
            "((a.1:0.5,b_x:1e-06):0.25,(c-y:0.125,d:2):0.25);\n");
}

TEST(BraceTreeText, TreesWithoutLengthsAndRefusedNames) {
  // A tree without lengths gives bare quoted names. A name holding a brace or a double quote would
  // corrupt the brace text, so braceTreeText throws.
  EXPECT_EQ(tf::braceTreeText(*tree("(a,b,(c,d));")), "{\"a\",\"b\",{\"c\",\"d\"}}");
  const PhyloTreePtr braces = tree("(a,b,(c,d{1}));");
  const PhyloTreePtr quote = tree("(a,b,(c,d\"1));");
  EXPECT_THROW(tf::braceTreeText(*braces), tf::TfFailure);
  EXPECT_THROW(tf::braceTreeText(*quote), tf::TfFailure);
}

TEST(FormatNumber, TheStreamDefault) {
  // These are the stream defaults of six significant digits: 0.00001 turns to exponent form, 1.0
  // loses its point, and 0.0207497190 rounds to 0.0207497.
  EXPECT_EQ(tf::formatNumber(0.0001), "0.0001");
  EXPECT_EQ(tf::formatNumber(0.00001), "1e-05");
  EXPECT_EQ(tf::formatNumber(1.0), "1");
  EXPECT_EQ(tf::formatNumber(0.0207497190), "0.0207497");
}

TEST(SameTopologySupports, EvenWeightsAndNothingRejected) {
  // In ELW, BP, KH, SH, WSH, AU order, every value is 0.5 except SH at 1.
  const tf::TestSupports expected = {0.5, 0.5, 0.5, 1.0, 0.5, 0.5};
  EXPECT_EQ(tf::sameTopologySupports(), expected);
}

}  // namespace
