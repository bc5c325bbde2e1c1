// The built tf program answering each form of control script with the real
// iqtree2, in a temporary folder, on tiny DNA and protein alignments whose
// species fall into the pairs (a,b), (c,d), (e,f); and its refusals.
#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "e2e/ProcessRunner.h"
#include "tf/SplitTools.h"
#include "tf/TreeTexts.h"

namespace {

using tarnvel_test::ScopedEnv;

using tarnvel_test::ProcessResult;
using tarnvel_test::readFile;
using tarnvel_test::TempDir;

// Six species a to f with 120 sites, in sequential PHYLIP; each sequence is split over two
// adjacent literals that the compiler joins. The tests expect trees built from it to hold the
// pairs (a,b), (c,d) and (e,f).
const std::string DNA_PHYLIP =
    "6 120\n"
    "a  TTTCCTAAAGCAATTCAAAACCACGTCCGGAATGTAGGCGAAACAGTAAGCCATTTTA"
    "CAGAGGATACAAAATTCCTACATATTCAGGACCTAACCTGAGGAGAACCAAGTCTCTCCGCC\n"
    "b  TTTCCTCAAGCAATTCAAAACCACGTGCGGAATGTAGGCGAAATAGTAAGCCATTTTA"
    "CGGAGGATACAAAATTCCTACATATTCAGGACCTAACCTGAGGTAAACCAAGTCTCTCCGCC\n"
    "c  TTACCTCATGCAATTCAAAACCATGTCTGCAATGTAGGCTAAATAGTAAACCATTTTA"
    "CGGAGGATTCCAAATTGCCCCTTATTCAGGACCTAACCTGAGTTAAAACAGGTCTCTCCGCC\n"
    "d  TTACCTCATGCAATTCAAAACCATGTCTGCTATGTAGGCTAAATAGTAAACCATTTTA"
    "CGCAGGATTCCAAATTGCTCCTTATGCAGGACCTAACCTGAGGTATAACAGGTCTCTCCGCC\n"
    "e  TTTCCTCATGCCAGACAAAACCATGTCCGTAATGTAGGCGAAACATTAAACCGCTGTA"
    "CAAAGGATAACAAATTCCACCTTATTCAGGACCTAACCTGAGGTAAACCAGGGCTGTGCGCC\n"
    "f  TTTCCTTATTCCAGTCGAAACCATGTCCGTAATGTAAGCGATACATAAAACCGTGGTA"
    "CATAGGATAACAAATTCCACCTTATTCAGCACCTAACCTGAGGTAAACCAGGGTTGTCCGCC\n";
// Protein counterpart of DNA_PHYLIP: the same six names, 80 sites each, one line per species.
const std::string PROT_PHYLIP =
    "6 80\n"
    "a  RSASHLPHDCNNKQSPGKTTEHKENCFNFIEAMPRDPM"
    "KTCLPCISCHFSYFCHLQQSVFTVKMFRFHKYIPFPTNVELN\n"
    "b  RSASHLPHDCNNKQSPGKTPWHKENCFNFIEAMPRNPM"
    "KTCYPCISCHFSYFCHLQQSVFTVKKFPFHKYIPFPTNVELN\n"
    "c  RSGSHVPQDCKNKYATGKTPWHKENCFNFIEAMPYDPK"
    "KTCLPYIHCFFTYFCHPQQSVFTVKMRPFHKGRCNPTMIELD\n"
    "d  RSGSNVPNDCKNKYATGKTPWHKENCFNFIEAMPYDPK"
    "KTCLPYIHCHFTYFCHPQQSVFTVKMRPFHKGRCNPTMIELD\n"
    "e  RSGSHNPQDCQNGYATGKAPWGKEHDFDLIMAMPRDPM"
    "FVCLSYISCHFAYFCHVQQHNTTVKMRPFHKVRPFPTFIELN\n"
    "f  RSGSHVPQDCKNGYATGKAGWHKEHCFDLIMAMPRDDM"
    "KVCLPLISCHFAYFCHVQQHNTTVKMRPFHKVRPFPTFIELN\n";
// Six FASTA records a to f with each sequence broken over two lines, so the branch-length test
// also covers FASTA input with wrapped sequences.
const std::string DNA_FASTA =
    ">a\nTTTCCTAAAGCAATTCAAAACCACGTCCGGAATGTAGGCGAAACAGTAAGCCATTTTACA\nGAGGATACAAAATTCCTACATATTCAGG"
    "ACCTAACCTGAGGAGAACCAAGTCTCTCCGCC\n"
    ">b\nTTTCCTCAAGCAATTCAAAACCACGTGCGGAATGTAGGCGAAATAGTAAGCCATTTTACG\nGAGGATACAAAATTCCTACATATTCAGG"
    "ACCTAACCTGAGGTAAACCAAGTCTCTCCGCC\n"
    ">c\nTTACCTCATGCAATTCAAAACCATGTCTGCAATGTAGGCTAAATAGTAAACCATTTTACG\nGAGGATTCCAAATTGCCCCTTATTCAGG"
    "ACCTAACCTGAGTTAAAACAGGTCTCTCCGCC\n"
    ">d\nTTACCTCATGCAATTCAAAACCATGTCTGCTATGTAGGCTAAATAGTAAACCATTTTACG\nCAGGATTCCAAATTGCTCCTTATGCAGG"
    "ACCTAACCTGAGGTATAACAGGTCTCTCCGCC\n"
    ">e\nTTTCCTCATGCCAGACAAAACCATGTCCGTAATGTAGGCGAAACATTAAACCGCTGTACA\nAAGGATAACAAATTCCACCTTATTCAGG"
    "ACCTAACCTGAGGTAAACCAGGGCTGTGCGCC\n"
    ">f\nTTTCCTTATTCCAGTCGAAACCATGTCCGTAATGTAAGCGATACATAAAACCGTGGTACA\nTAGGATAACAAATTCCACCTTATTCAGC"
    "ACCTAACCTGAGGTAAACCAGGGTTGTCCGCC\n";

// Model prefixes without the category count; tests append it, as in WAG_GI + "8". The "GI" is what
// takeModelText reads as invariable sites, which branch-length fits and topology tests require.
const std::string WAG_GI = "WAG[,Empirical]:GI[Optimum]:";
const std::string GTR_GI = "GTR[Optimum,Empirical]:GI[Optimum]:";

// Builds text that matches the reader's fixed pieces character for character, so any change in
// spacing or quoting here makes tf refuse the script. Names are pasted in unescaped and must not
// contain a double quote.
std::string reconstructionScript(const std::string& alignment, const std::string& model,
                                 const std::string& report, const std::string& tree) {
  return "t1=ReconstructPhylogeny[\"" + alignment + "\",SubstitutionModel->" + model +
         "];\nSaveReport[t1, \"" + report + "\"];SaveTree[t1,\"" + tree +
         "\",Format->\"NEWICK\"];Quit\n";
}

// Branch-length fit form: the model is followed directly by the WithEdgeSupport and Tree pieces,
// and the script saves only a tree.
std::string branchLengthScript(const std::string& alignment, const std::string& model,
                               const std::string& input, const std::string& output) {
  return "t1=ReconstructPhylogeny[\"" + alignment + "\",SubstitutionModel->" + model +
         ", WithEdgeSupport->False, Tree->\"" + input + "\"];SaveTree[t1,\"" + output +
         "\",Format->\"NEWICK\"];Quit\n";
}

// Topology-test form with the replicate count fixed at 10000, which the reader demands exactly.
std::string topologyTestScript(const std::string& alignment, const std::string& trees,
                               const std::string& model, const std::string& report) {
  return "t1=TestTopologies[\"" + alignment + "\",\"" + trees + "\",SubstitutionModel->" + model +
         ",NReplicates->10000,EdgeOptimizationOff->False];\nSaveReport[t1, \"" + report +
         "\"];Quit\n";
}

// EXPECT_EQ only records a failure. If nothing parses, at(0) throws and that exception ends the
// test.
PhyloTreePtr tree(const std::string& newick) {
  std::vector<PhyloTreePtr> trees = tf::parseNewickTrees(newick, "test tree");
  EXPECT_EQ(trees.size(), 1u) << newick;
  return std::move(trees.at(0));
}

// The rooted topology alone, as text.
std::string topologyText(const PhyloTree& given) {
  PhyloTreePtr copy(given.clone());
  for (bpp::Node* node : copy->getNodes()) {
    if (node->hasDistanceToFather())
      node->deleteDistanceToFather();
    if (node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
      node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
  }
  return bpp::TreeTemplateTools::treeToParenthesis(*copy);
}

// Splits on '\n'. A final newline adds no empty last element, and empty text gives an empty
// vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    all.push_back(line);
  return all;
}

// The calling side's reading of a test report: the six numbers of the k-th
// line (from 1) holding "{PairedSitesSupport->", ELW, BP, KH, SH, WSH, AU.
std::vector<double> supportLine(const std::string& report, int k) {
  const std::string marker = "{PairedSitesSupport->";
  for (const std::string& line : lines(report)) {
    if (line.find(marker) == std::string::npos || --k > 0)
      continue;
    std::vector<double> values;
    // The marker begins with '{', so the search starts one character past it and finds the brace
    // that opens the number list.
    size_t at = line.find('{', line.find(marker) + 1) + 1;
    for (int i = 0; i < 6; ++i) {
      // strtod stops at the comma. The next step moves just past that comma, so
      // "{0.5,0.5,0.5,1,0.5,0.5}" yields 0.5, 0.5, 0.5, 1, 0.5, 0.5.
      values.push_back(std::strtod(line.c_str() + at, nullptr));
      at = line.find(',', at) + 1;
    }
    return values;
  }
  return {};
}

// The calling side's reading of the first tree line of a test report.
std::string firstReportTree(const std::string& report) {
  for (const std::string& line : lines(report)) {
    const size_t begin = line.find("Phylogeny->");
    const size_t end = line.find(",SubstitutionModel->");
    if (begin == std::string::npos || end == std::string::npos)
      continue;
    std::string newick;
    // 11 is the length of "Phylogeny->".
    for (char c : line.substr(begin + 11, end - begin - 11) + ";")
      if (c != '"')
        newick += c == '{' ? '(' : c == '}' ? ')' : c;
    return newick;
  }
  return "";
}

// Checks every node except the root, since only those have a branch to a father.
void expectPositiveLengths(const PhyloTree& fitted) {
  for (const bpp::Node* node : fitted.getNodes()) {
    if (node->hasFather()) {
      EXPECT_TRUE(node->hasDistanceToFather() && node->getDistanceToFather() > 0.0);
    }
  }
}

// Each test gets a fresh TempDir. Scripts and files live in work/, which files() lists; tf's
// temporary folders go to tmp/.
class TfProgram : public testing::Test {
 protected:
  void SetUp() override {
    // tmp must exist because TMPDIR points there and run() requires it to be empty afterwards.
    std::filesystem::create_directory(dir_.path() / "tmp");
    std::filesystem::create_directory(dir_.path() / "work");
  }

  // Runs tf on `script` (written to work/s.tl) in work/, with tf's temporary
  // folders going to tmp/, and checks that none is left.
  // `options` go before the script's name.
  ProcessResult run(const std::string& script, std::vector<std::string> options = {}) {
    write("s.tl", script);
    const ScopedEnv tmpdir("TMPDIR", (dir_.path() / "tmp").string());
    // options is taken by value, so appending the script name does not touch the caller's vector.
    // The name goes last, as the usage line requires.
    options.push_back("s.tl");
    const ProcessResult result = tarnvel_test::runProcess(TF_BINARY, options, dir_.path() / "work");
    // Checked after every run, failed ones included, so leftovers are caught on error paths as
    // well.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp"));
    return result;
  }

  void write(const std::string& name, const std::string& content) const {
    dir_.write("work/" + name, content);
  }
  std::string read(const std::string& name) const { return readFile(dir_.path() / "work" / name); }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(dir_.path() / "work" / name);
  }
  // The files of work/, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "work"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
};

TEST_F(TfProgram, ReconstructionOfDnaAndProtein) {
  struct Case {
    std::string alignment;
    std::string model;
    std::string modelLine;
  };
  const std::vector<Case> cases = {
      {DNA_PHYLIP, "GTR[Optimum,Empirical]:G[Optimum]:8",
       "Model: GTR[Optimum,Empirical]:G[Optimum]:8 (IQ-TREE GTR+F+G8)"},
      {PROT_PHYLIP, "LG[,Empirical]:G[Optimum]:8",
       "Model: LG[,Empirical]:G[Optimum]:8 (IQ-TREE LG+F+G8)"},
  };
  // Both cases share work/: sub.phy is overwritten, and the exact file list shows that each run
  // adds only its report and tree.
  for (const Case& c : cases) {
    write("sub.phy", c.alignment);
    const ProcessResult result =
        run(reconstructionScript("sub.phy", c.model, "sub.phy_tf.stats", "sub.tf_tree"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> expectedFiles = {"s.tl", "sub.phy", "sub.phy_tf.stats",
                                                    "sub.tf_tree"};
    EXPECT_EQ(files(), expectedFiles);

    const std::string treeText = read("sub.tf_tree");
    const PhyloTreePtr ml = tree(treeText);
    // Compared unrooted because only the pairs are checked here, not where the root falls.
    EXPECT_TRUE(tf::haveSameUnrootedTopology(*ml, *tree("((a,b),(c,d),(e,f));"))) << treeText;
    expectPositiveLengths(*ml);
    // Every inner branch must carry a bootstrap support in percent, from 0 to 100. Leaves and the
    // root are skipped.
    for (const bpp::Node* node : ml->getNodes()) {
      if (!node->hasFather() || node->isLeaf())
        continue;
      ASSERT_TRUE(node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP)) << treeText;
      const double support = dynamic_cast<const bpp::Number<double>*>(
                                 node->getBranchProperty(bpp::TreeTools::BOOTSTRAP))
                                 ->getValue();
      EXPECT_TRUE(support >= 0.0 && support <= 100.0) << treeText;
    }

    const std::vector<std::string> report = lines(read("sub.phy_tf.stats"));
    ASSERT_EQ(report.size(), 6u);
    EXPECT_EQ(report[0], "tf: maximum-likelihood tree by IQ-TREE 2");
    EXPECT_EQ(report[1], "Alignment: sub.phy");
    EXPECT_EQ(report[2], c.modelLine);
    EXPECT_EQ(report[3], "Support values: ultrafast bootstrap, 1000 replicates, in percent");
    // An rfind at position 0 is a prefix test: the line must start with "Log-likelihood: -".
    EXPECT_EQ(report[4].rfind("Log-likelihood: -", 0), 0u) << report[4];
    // treeText ends in a newline and the split report line does not, so one is added before
    // comparing.
    EXPECT_EQ(report[5] + "\n", "Tree: " + treeText);
  }
}

TEST_F(TfProgram, ReconstructionGivesBackTheNamesIqtreeChanges) {
  std::string alignment = DNA_PHYLIP;
  // Each replacement covers three characters: the newline, the name and one space. The alignment
  // then holds the names a#1 and c'x, and the file name holds a space.
  alignment.replace(alignment.find("\na "), 3, "\na#1 ");
  alignment.replace(alignment.find("\nc "), 3, "\nc'x ");
  write("odd names.phy", alignment);
  const ProcessResult result = run(reconstructionScript(
      "odd names.phy", "GTR[Optimum,Empirical]:G[Optimum]:4", "odd.stats", "odd.tree"));
  ASSERT_EQ(result.status, 0) << result.err;
  const PhyloTreePtr ml = tree(read("odd.tree"));
  const std::vector<std::string> expected = {"a#1", "b", "c'x", "d", "e", "f"};
  std::vector<std::string> names = ml->getLeavesNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

TEST_F(TfProgram, BranchLengthsKeepTheGivenTopologyAndRooting) {
  struct Case {
    std::string alignment;
    std::string model;
    std::string given;
  };
  // The cases cover a rooted tree with the pairs, an unrooted multifurcating tree that carries
  // lengths, and a rooted tree that splits the pairs. Each must come back with the same topology
  // and rooting.
  const std::vector<Case> cases = {
      {DNA_FASTA, GTR_GI + "8", "((a,b),((c,d),(e,f)));\n"},
      {PROT_PHYLIP, WAG_GI + "8", "(a:1,b:1,(c:1,d:1,(e:1,f:1):1):1);\n"},
      {PROT_PHYLIP, WAG_GI + "4", "(((a,c),b),(d,(e,f)));\n"},
  };
  for (const Case& c : cases) {
    write("sub.phy", c.alignment);
    write("in.tree", c.given);
    const ProcessResult result = run(branchLengthScript("sub.phy", c.model, "in.tree", "out.tree"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> expectedFiles = {"in.tree", "out.tree", "s.tl", "sub.phy"};
    EXPECT_EQ(files(), expectedFiles);

    const PhyloTreePtr given = tree(c.given);
    const PhyloTreePtr fitted = tree(read("out.tree"));
    EXPECT_EQ(topologyText(*fitted), topologyText(*given)) << read("out.tree");
    expectPositiveLengths(*fitted);
    // For a rooted tree, the two root branches must have exactly equal lengths.
    if (fitted->isRooted()) {
      const bpp::Node& root = *fitted->getRootNode();
      EXPECT_EQ(root.getSon(0)->getDistanceToFather(), root.getSon(1)->getDistanceToFather());
    }
  }
}

TEST_F(TfProgram, TopologyTestReportReadAsTheCallingSideReadsIt) {
  struct Case {
    std::string alignment;
    std::string model;
  };
  const std::vector<Case> cases = {{DNA_PHYLIP, GTR_GI + "8"}, {PROT_PHYLIP, WAG_GI + "8"}};
  // The first tree holds the pairs; the second keeps (e,f) but crosses a, b, c and d.
  const std::string trees = "((a,b),((c,d),(e,f)));\n(((a,c),(b,d)),(e,f));\n";
  for (const Case& c : cases) {
    write("aln.phy", c.alignment);
    write("aln.phy_test.trees", trees);
    const ProcessResult result =
        run(topologyTestScript("aln.phy", "aln.phy_test.trees", c.model, "aln.phy_test.log"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> expectedFiles = {"aln.phy", "aln.phy_test.log",
                                                    "aln.phy_test.trees", "s.tl"};
    EXPECT_EQ(files(), expectedFiles);

    const std::string report = read("aln.phy_test.log");
    const std::vector<double> first = supportLine(report, 1);
    const std::vector<double> second = supportLine(report, 2);
    ASSERT_EQ(first.size(), 6u) << report;
    ASSERT_EQ(second.size(), 6u) << report;
    // The alignment holds the pairs of tree 1: every test keeps it, and the
    // two trees' weights add up to one.
    for (double value : first)
      EXPECT_GT(value, 0.05) << report;
    EXPECT_LT(second[0], 0.05) << report;
    EXPECT_NEAR(first[0] + second[0], 1.0, 1e-3) << report;
    EXPECT_NEAR(first[1] + second[1], 1.0, 1e-3) << report;

    // The first tree line of the report must give tree 1's topology unchanged, with positive
    // fitted lengths.
    const PhyloTreePtr estimate = tree(firstReportTree(report));
    EXPECT_EQ(topologyText(*estimate), "((a,b),((c,d),(e,f)));\n") << report;
    expectPositiveLengths(*estimate);
  }
}

TEST_F(TfProgram, TreesOfOneUnrootedTopologyAreAnsweredWithoutIqtree) {
  write("aln.phy", DNA_PHYLIP);
  // Both trees share one unrooted topology and differ only in rooting; the first carries some
  // lengths.
  write("t.trees", "((a:1,b:2):3,((c,d),(e,f)):4);\n(a,(b,((c,d),(e,f))));\n");
  std::filesystem::create_directory(dir_.path() / "empty");
  // With PATH pointing at an empty folder, iqtree2 cannot be found, so success shows it was never
  // needed. The report keeps each tree as read, lengths included, with the fixed supports 0.5 and
  // 1.
  const ScopedEnv path("PATH", (dir_.path() / "empty").string());
  const ProcessResult result = run(topologyTestScript("aln.phy", "t.trees", GTR_GI + "8", "t.log"));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read("t.log"),
            "tf: the trees have the same unrooted topology; no likelihood was computed and each "
            "tree is given as it was read\n"
            "Support values of each tree: ELW (c-ELW), BP (bp-RELL), KH (p-KH), SH (p-SH), "
            "WSH (p-WSH), AU (p-AU)\n"
            "Tree 1\n"
            "{Phylogeny->{{\"a\":1,\"b\":2}:3,{{\"c\",\"d\"},{\"e\",\"f\"}}:4},"
            "SubstitutionModel->GTR+F+I+G8}\n"
            "{PairedSitesSupport->{0.5,0.5,0.5,1,0.5,0.5}}\n"
            "Tree 2\n"
            "{Phylogeny->{\"a\",{\"b\",{{\"c\",\"d\"},{\"e\",\"f\"}}}},"
            "SubstitutionModel->GTR+F+I+G8}\n"
            "{PairedSitesSupport->{0.5,0.5,0.5,1,0.5,0.5}}\n");
}

TEST_F(TfProgram, FailuresExitWithOneLineAndWriteNothing) {
  write("aln.phy", DNA_PHYLIP);
  // A header of 3 sequences followed by every species line; erasing from "\nd " onward leaves a, b
  // and c, and the newline is added back when writing.
  std::string three = "3 120\n" + DNA_PHYLIP.substr(DNA_PHYLIP.find('\n') + 1);
  three.erase(three.find("\nd "));
  write("three.phy", three + "\n");
  write("t.trees", "((a,b),(c,d),(e,f));\n((a,c),(b,d),(e,f));\n((a,e),(b,d),(c,f));\n");
  const std::string dnaModel = "GTR[Optimum,Empirical]:G[Optimum]:8";
  struct Case {
    std::string script;
    std::string err;
  };
  // Each case fails at a different stage: script reading, the output-versus-input check, reading
  // an input, iqtree2's own exit, and checking the trees file or tree file.
  const std::vector<Case> cases = {
      {reconstructionScript("aln.phy", "GTR[,Empirical]:G[Optimum]:8", "r", "t"),
       "tf: control script s.tl refused: unknown protein model GTR\n"},
      {reconstructionScript("aln.phy", dnaModel, "r", "t") + "\n",
       "tf: control script s.tl refused: unexpected text after the end of the script at "
       "character 151\n"},
      {reconstructionScript("aln.phy", dnaModel, "r", "./aln.phy"),
       "tf: the output file ./aln.phy is also an input or another output of the script\n"},
      {reconstructionScript("missing.phy", dnaModel, "r", "t"),
       "tf: cannot read the alignment missing.phy\n"},
      {reconstructionScript("three.phy", dnaModel, "r", "t"),
       "tf: iqtree2 failed with exit status 2: ERROR: It makes no sense to perform bootstrap "
       "with less than 4 sequences.\n"},
      {topologyTestScript("aln.phy", "t.trees", GTR_GI + "8", "r"),
       "tf: the trees file t.trees holds 3 trees, not 2\n"},
      {branchLengthScript("aln.phy", GTR_GI + "8", "none.tree", "t"),
       "tf: cannot read the tree file none.tree\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = run(c.script);
    EXPECT_EQ(result.status, 1) << c.script;
    EXPECT_EQ(result.err, c.err) << c.script;
    EXPECT_EQ(result.out, "");
    // Whatever the failure, neither the report r nor the tree t may exist afterwards.
    EXPECT_FALSE(exists("r") || exists("t")) << c.script;
  }
}

// The thread count of --threads reaches IQ-TREE as -nt, one thread without
// it, for every form of script; a stand-in for iqtree2 records its words.
TEST_F(TfProgram, ThreadOptionReachesIqtree) {
  write("aln.phy", DNA_PHYLIP);
  write("two.trees", "((a,b),(c,d),(e,f));\n((a,c),(b,d),(e,f));\n");
  write("one.tree", "((a,b),(c,d),(e,f));\n");
  std::filesystem::create_directory(dir_.path() / "fake");
  const std::string words = (dir_.path() / "words").string();
  // The script named iqtree2 writes each argument on its own line to the words file and exits 1.
  // tf therefore fails after the arguments are recorded, which is why status 1 is expected.
  const std::string iqtree =
      dir_.write("fake/iqtree2",
                 "#!/bin/sh\nfor w in \"$@\"; do echo \"$w\"; done > '" + words + "'\nexit 1\n");
  // owner_all includes execute permission, so the script can be run through PATH.
  std::filesystem::permissions(iqtree, std::filesystem::perms::owner_all);
  const ScopedEnv path("PATH", (dir_.path() / "fake").string());
  const std::string model = "GTR[Optimum,Empirical]:GI[Optimum]:8";
  const std::vector<std::string> scripts = {
      reconstructionScript("aln.phy", model, "r", "t"),
      branchLengthScript("aln.phy", model, "one.tree", "o"),
      topologyTestScript("aln.phy", "two.trees", model, "r"),
  };
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "1"}, {{"--threads", "1"}, "1"}, {{"--threads", "3"}, "3"}, {{"--threads", "16"}, "16"}};
  for (const std::string& script : scripts) {
    for (const auto& c : cases) {
      // Removed before each run so that words left by the previous case cannot satisfy the check.
      std::filesystem::remove(words);
      const ProcessResult result = run(script, c.first);
      EXPECT_EQ(result.status, 1);
      const std::vector<std::string> given = lines(readFile(words));
      const auto nt = std::find(given.begin(), given.end(), "-nt");
      ASSERT_NE(nt, given.end()) << script;
      ASSERT_NE(nt + 1, given.end());
      EXPECT_EQ(*(nt + 1), c.second) << script;
      // Exactly one -nt must appear, whether or not --threads was given.
      EXPECT_EQ(std::count(given.begin(), given.end(), "-nt"), 1);
    }
  }
}

TEST_F(TfProgram, MissingIqtreeAndWrongArguments) {
  write("aln.phy", DNA_PHYLIP);
  std::filesystem::create_directory(dir_.path() / "empty");
  {
    // With nothing on PATH, the failure is reported with exit status 127.
    const ScopedEnv path("PATH", (dir_.path() / "empty").string());
    const ProcessResult result =
        run(reconstructionScript("aln.phy", "GTR[Optimum,Empirical]:G[Optimum]:8", "r", "t"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tf: iqtree2 could not be run, or failed with exit status 127\n");
    EXPECT_FALSE(exists("r") || exists("t"));
  }
  // Stand-ins for iqtree2 that crash, or end well without writing anything.
  const std::vector<std::pair<std::string, std::string>> fakes = {
      {"kill -SEGV $$", "tf: iqtree2 was killed by signal 11\n"},
      {"echo 'ERROR: no memory' >&2; exit 1",
       "tf: iqtree2 failed with exit status 1: ERROR: no memory\n"},
      {"exit 0", "tf: iqtree2 ended without writing its tree\n"},
  };
  for (const auto& fake : fakes) {
    // Each loop overwrites empty/iqtree2. The three scripts crash with SIGSEGV, fail with a
    // message on stderr, or exit 0 without writing a tree.
    const std::string iqtree = dir_.write("empty/iqtree2", "#!/bin/sh\n" + fake.first + "\n");
    std::filesystem::permissions(iqtree, std::filesystem::perms::owner_all);
    const ScopedEnv path("PATH", (dir_.path() / "empty").string());
    const ProcessResult result =
        run(reconstructionScript("aln.phy", "GTR[Optimum,Empirical]:G[Optimum]:8", "r", "t"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, fake.second);
    EXPECT_FALSE(exists("r") || exists("t"));
  }
  // Each of these must get the usage line: no script, two scripts, --threads without a count or
  // with 0, a non-number or a negative count, options after the script name, and --check combined
  // with anything else. All of them run in the test folder itself, outside work/.
  const std::vector<std::vector<std::string>> wrongArguments = {
      {},
      {"a.tl", "b.tl"},
      {"--threads"},
      {"--threads", "2"},
      {"--threads", "0", "a.tl"},
      {"--threads", "x", "a.tl"},
      {"--threads", "-1", "a.tl"},
      {"--threads", "2", "a.tl", "b.tl"},
      {"a.tl", "--threads", "2"},
      {"--check", "a.tl"},
      {"--threads", "2", "--check", "a.tl"},
  };
  for (const std::vector<std::string>& args : wrongArguments) {
    const ProcessResult result = tarnvel_test::runProcess(TF_BINARY, args, dir_.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tf: usage: tf [--threads N] <control script>, or tf --check\n");
    EXPECT_EQ(result.out, "");
  }
  // tf --check finds iqtree2 on the search path without running it, and
  // says what to do when it is not there.
  const std::string ran = (dir_.path() / "ran").string();
  std::filesystem::create_directory(dir_.path() / "fake");
  std::filesystem::create_directory(dir_.path() / "no-programs");
  // The script named iqtree2 creates the file ran when executed, so the file's presence would show
  // that --check ran the program.
  std::filesystem::permissions(dir_.write("fake/iqtree2", "#!/bin/sh\n: > '" + ran + "'\n"),
                               std::filesystem::perms::owner_all);
  const struct {
    std::string folder;
    int status;
    std::string err;
  } checks[] = {
      {"no-programs", 1,
       "tf: iqtree2 is not on the search path (PATH): install IQ-TREE 2 (the Debian package "
       "iqtree gives /usr/bin/iqtree2), or put the folder holding iqtree2 on PATH\n"},
      {"fake", 0, ""},
  };
  // --check fails with installation advice when iqtree2 is absent from PATH, and succeeds silently
  // when it is present.
  for (const auto& c : checks) {
    const ScopedEnv path("PATH", (dir_.path() / c.folder).string());
    const ProcessResult result = tarnvel_test::runProcess(TF_BINARY, {"--check"}, dir_.path());
    EXPECT_EQ(result.status, c.status) << c.folder;
    EXPECT_EQ(result.err, c.err) << c.folder;
    EXPECT_EQ(result.out, "") << c.folder;
  }
  EXPECT_FALSE(exists("ran"));
  // A control script that does not exist fails with its own message, not the usage line.
  const ProcessResult missing = tarnvel_test::runProcess(TF_BINARY, {"none.tl"}, dir_.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tf: cannot read the control script none.tl\n");
}

}  // namespace
