// Tree files that Bio++'s reader would crash on, leak on or read into a wrong
// answer are refused, end to end, with a message naming the file, the value
// and what is allowed; no input file is changed by a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "e2e/TarnvelRunFixture.h"

namespace {

using tarnvel_test::ProcessResult;

// Four identical rows of five sites in interleaved PHYLIP, the aln.type of ALL_DEFAULTS, so every
// run here has exactly the species A, B, C and D; any other species in a tree is pruned or counted
// against these four.
const std::string ALIGNMENT = "4 5\nA  ACGTA\nB  ACGTA\nC  ACGTA\nD  ACGTA\n";
const std::string REFERENCE = "((A:1,B:1):1,(C:1,D:1):1);\n";
// Unrooted, this has the reference's split AB|CD, so runs on it end with SAME_TOPOLOGY_END; its
// supports of 90 and 95 lie within the default max.bp of 100.
const std::string GENE_TREE = "((A:1,B:1)90:1,(D:1,C:1)95:1);\n";
// A gene tree that conflicts with the reference, so that the Fast search runs.
const std::string CONFLICTING_GENE_TREE = "((A:1,C:1)95:1,(D:1,B:1)95:1);\n";

// Every output here starts this way, because writeAndList always passes defaults.params first.
const std::string HEAD = tarnvel_test::START + "Parsing file defaults.params for options.\n";
const std::string NEWICK_READ =
    "Input tree file .......................: ref.nwk\n"
    "Input tree format .....................: Newick\n";
const std::string NEXUS_READ =
    "Input tree file .......................: ref.nex\n"
    "Input tree format .....................: Nexus\n";
using tarnvel_test::ALIGNMENT_CHECK;
using tarnvel_test::GENE_CHECKS;
using tarnvel_test::REFERENCE_CHECK;
// Printed before the gene tree is read, so it appears even when reading that tree then fails.
const std::string GENE_GIVEN = "A gene tree file was provided.\n";
const std::string ROOTINGS_FILE =
    "Numbering of possible rootings of the reference trees can be found in: "
    "aln.phy.ref_tree_all_roots\n";
// Appended to syntax errors of a tree, so the message also shows the expected form; range errors
// such as a negative length end with LENGTHS_ALLOWED instead.
const std::string EXAMPLE = " A Newick tree reads like \"((A:0.1,B:0.2)95:0.3,C:0.4);\".";
const std::string LENGTHS_ALLOWED =
    ": a branch length is a finite decimal number of at least 0, such as 0.05 or 1e-05.";
// Ends the message for a tree where some branches carry a length and others do not; it follows the
// list of species under the branch that lacks one.
const std::string SOME_LENGTHS =
    ", while other branches have one. Give every branch a length, or none.\n";
// Ends each refusal of geneoptimized.reftree.file that concerns its content, such as topology,
// species or lengths, rather than its syntax.
const std::string OPTIMIZED_ALLOWED =
    " It must be the reference tree (pruned to the species of the alignment) with its branch "
    "lengths fitted to the gene.";

// For example, readError(REFERENCE_FILE, "x") gives "Error: Cannot read the reference tree file
// \"ref.nwk\" (input.tree.file): x" and a line end, exactly one line on standard error.
std::string readError(const std::string& file, const std::string& detail) {
  return "Error: Cannot read " + file + ": " + detail + "\n";
}
const std::string REFERENCE_FILE = "the reference tree file \"ref.nwk\" (input.tree.file)";
const std::string GENE_FILE = "the gene tree file \"gene.nwk\" (genetree.file)";

// A caterpillar nested `depth` levels deep over A, B, C, D and filler species.
std::string caterpillar(size_t depth) {
  // Each pass wraps the tree so far together with a new leaf x<i>, under the inner support 90,
  // which adds one level. For example, caterpillar(3) gives "(((A:1,B:1)90:1,x2:1)90:1,x3:1);". So
  // caterpillar(n) is nested n levels deep over n + 1 species: A, B and x2 to xn. Any n below 2
  // gives the two-leaf tree alone.
  std::string text = "(A:1,B:1)";
  for (size_t i = 2; i <= depth; ++i)
    text = "(" + text + "90:1,x" + std::to_string(i) + ":1)";
  return text + ";\n";
}

// gtest builds a new fixture for each test, so each test gets a fresh folder, and SetUp writes
// defaults.params, the empty raxml and aln.phy again.
class TreeInputRun : public tarnvel_test::TarnvelRun {
 protected:
  void SetUp() override {
    dir_.write("defaults.params", tarnvel_test::ALL_DEFAULTS);
    writeStubRaxml();
    dir_.write("aln.phy", ALIGNMENT);
  }

  // A run on ref.nwk and gene.nwk, with `files` written first and `extra`
  // parameters; every file of the folder is checked unchanged afterwards.
  ProcessResult run(const std::string& reference, const std::string& geneTree,
                    const std::map<std::string, std::string>& files = {},
                    const std::vector<std::string>& extra = {}) {
    // writeAndList runs as an argument, before runKeepingInputs takes its first snapshot. So
    // rewriting ref.nwk and gene.nwk for this run never counts as a change; only files the program
    // itself alters do.
    return runKeepingInputs(writeAndList(reference, geneTree, files, extra));
  }

  // As run, for a run that must be refused: the test fails when the run's
  // folder changes in any way.
  ProcessResult refused(const std::string& reference, const std::string& geneTree,
                        const std::map<std::string, std::string>& files = {},
                        const std::vector<std::string>& extra = {}) {
    // This takes the same arguments as run, but runWritingNothing also fails on any new file, such
    // as a rootings file written before a refusal.
    return runWritingNothing(writeAndList(reference, geneTree, files, extra));
  }

  // Writes the files of a run and returns its arguments.
  std::vector<std::string> writeAndList(const std::string& reference, const std::string& geneTree,
                                        const std::map<std::string, std::string>& files,
                                        const std::vector<std::string>& extra) const {
    // ref.nwk and gene.nwk are written even when input.tree.file names another file. The entries
    // of files are written after them, in key order.
    dir_.write("ref.nwk", reference);
    dir_.write("gene.nwk", geneTree);
    for (const auto& file : files)
      dir_.write(file.first, file.second);
    // extra goes after these. The Nexus cases expect input.tree.file=ref.nex to be the file that
    // is read, so an extra setting replaces the base setting of the same key.
    std::vector<std::string> args{"param=defaults.params", "input.tree.file=ref.nwk",
                                  "aln.file=aln.phy",      "sequence.type=dna",
                                  "raxml.path=raxml",      "genetree.file=gene.nwk"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Successful runs leave these two outputs behind. A later run in the same test would rewrite
  // them, which runKeepingInputs counts as a change. std::filesystem::remove returns false instead
  // of throwing when the file is absent, so this can run before any output exists.
  void removeOutputs() {
    for (const char* name : {"aln.phy.ref_tree_all_roots", "ref.nwk_pruned_ref.tree"})
      std::filesystem::remove(dir_.path() / name);
  }
};

// One input case: name labels the failure messages, and extra parameters follow the base ones. out
// and err are the expected standard output and standard error.
struct TreeCase {
  std::string name;
  std::string reference;
  std::string geneTree;
  std::vector<std::string> extra;
  std::string out;  // after the banner, or the whole output when there is none
  std::string err;
};

// Each of these inputs fails while the reference tree is read, before the banner, so afterBanner
// returns the whole output and out holds only the head and the tree-file lines. Every message goes
// to standard error alone, and the status is 255.
TEST_F(TreeInputRun, UnreadableReferenceTreesAreRefusedBeforeTheBanner) {
  const TreeCase cases[] = {
      {"only a semicolon", ";\n", GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "there is no tree before its first \";\"." + EXAMPLE)},
      {"unbalanced", "((A:1,B:1):1,(C:1,D:1):1;\n", GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE,
                 "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE)},
      {"a parenthesis too many", "((A:1,B:1):1,(C:1,D:1):1));\n", GENE_TREE, {},
       HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "the \")\" after \"...,B:1):1,(C:1,D:1):1)\" closes no \"(\"." +
                                     EXAMPLE)},
      {"no semicolon", "((A:1,B:1):1,(C:1,D:1):1)\n", GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "the tree does not end with \";\"." + EXAMPLE)},
      {"text after the tree", "((A:1,B:1):1,(C:1,D:1):1); x\n", GENE_TREE, {},
       HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "text follows the \";\" ending the tree, on line 1: \"x\"; only "
                                 "blanks may follow the tree.")},
      {"a clade name", "((A:1,B:1)AB:1,(C:1,D:1):1);\n", GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE,
                 "the label \"AB\" of an inner node is not a number: an inner node may carry "
                 "only a support value, a decimal number such as 95 or 0.95.")},
      {"an infinite length", "((A:1e400,B:1):1,(C:1,D:1):1);\n", GENE_TREE, {},
       HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "the branch length \"1e400\" is not finite" + LENGTHS_ALLOWED)},
      {"a negative length", "((A:1,B:1):-0.5,(C:1,D:1):1);\n", GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "the branch length \"-0.5\" is negative" + LENGTHS_ALLOWED)},
      {"comments where the format allows none", "((A:1,B:1):1,(C:1,D:1):1)[&R];\n", GENE_TREE,
       {"input.tree.format=Newick(allow_comments=false)"}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE,
                 "the label \"[&R]\" of an inner node is not a number: an inner node may carry "
                 "only a support value, a decimal number such as 95 or 0.95.")},
      // Brackets are text there: their ";" ends the tree.
      {"a \";\" in brackets where the format allows no comments",
       "((A:1,B:1):1,(C:1,D:1):1)[x;y];\n", GENE_TREE,
       {"input.tree.format=Newick(allow_comments=false)"}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "text follows the \";\" ending the tree, on line 1: \"y];\"; "
                                 "only blanks may follow the tree.")},
      {"a comment after the tree", "((A:1,B:1):1,(C:1,D:1):1);[x;y]\n", GENE_TREE, {},
       HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "text follows the \";\" ending the tree, on line 1: \"[x;y]\"; "
                                 "only blanks may follow the tree.")},
      {"nested past the limit", caterpillar(5001), GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "the tree is nested 5001 levels deep: Tarnvel reads trees "
                                 "nested at most 5000 levels deep.")},
      {"a byte-order mark", "\xEF\xBB\xBF" + REFERENCE, GENE_TREE, {}, HEAD + NEWICK_READ,
       readError(REFERENCE_FILE, "it starts with a UTF-8 byte-order mark (bytes EF BB BF), which a "
                                 "Newick tree cannot hold: save the file without it (as plain "
                                 "UTF-8 or ASCII).")},
      // The rootings of every run are numbered by re-rooting, which needs a
      // length on every branch or on none.
      {"a leaf without a length", "((A:1,B):1,(C:1,D:1):1);\n", GENE_TREE, {},
       HEAD + NEWICK_READ, "Error: " + REFERENCE_FILE + " has no length on the branch above the "
                           "species B" + SOME_LENGTHS},
      {"an inner branch without a length", "((A:1,B:1),(C:1,D:1):1);\n", GENE_TREE, {},
       HEAD + NEWICK_READ, "Error: " + REFERENCE_FILE + " has no length on the branch above the "
                           "species A, B" + SOME_LENGTHS},
      {"a branch without a length among species to prune", "((A:1,B:1):1,(C:1,(D:1,E:1)):1);\n",
       GENE_TREE, {"multi_root.bool=false"}, HEAD + NEWICK_READ,
       "Error: " + REFERENCE_FILE + " has no length on the branch above the species D, E" +
           SOME_LENGTHS},
  };
  // refused also fails on any new file, so a rejected reference may leave neither a rootings file
  // nor a pruned tree.
  for (const TreeCase& c : cases) {
    const ProcessResult r = refused(c.reference, c.geneTree, {}, c.extra);
    EXPECT_EQ(tarnvel_test::afterBanner(r.out), c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

// Here the reference is read and the banner is printed before the gene tree is refused. Syntax
// errors stop right after the line saying a gene tree was given, with no unicity check of its
// names. Support-range errors come after GENE_CHECKS, once the tree was read. These are checked
// against max.bp by value: 250 and -5 fail against 100, and 1.5 fails against max.bp=1.
TEST_F(TreeInputRun, UnreadableOrWrongGeneTreesAreRefused) {
  const std::string noSupport = ALIGNMENT_CHECK + GENE_GIVEN;
  const TreeCase cases[] = {
      {"only a semicolon", REFERENCE, ";\n", {}, noSupport,
       readError(GENE_FILE, "there is no tree before its first \";\"." + EXAMPLE)},
      {"unbalanced", REFERENCE, "((A:1,B:1)90:1,(D:1,C:1)95:1;\n", {}, noSupport,
       readError(GENE_FILE, "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE)},
      // The first replicate of a file of bootstrap trees was read silently.
      {"two trees, a line each", REFERENCE, GENE_TREE + CONFLICTING_GENE_TREE, {}, noSupport,
       readError(GENE_FILE, "a second tree follows the \";\" ending the first, on line 2: the "
                            "file must hold one tree only.")},
      {"two trees in a row", REFERENCE, "((A:1,B:1)90:1)(D:1,C:1)95:1;\n", {}, noSupport,
       readError(GENE_FILE, "a \"(\" follows \"((A:1,B:1)90:1)\" where a \",\" or \")\" is "
                            "expected." + EXAMPLE)},
      {"a leaf without a name", REFERENCE, "((A:1,B:1)90:1,(D:1,:1)95:1);\n", {}, noSupport,
       readError(GENE_FILE, "a leaf has no name, after \"((A:1,B:1)90:1,(D:1,\"." + EXAMPLE)},
      {"a support that is no number", REFERENCE, "((A:1,B:1)high:1,(D:1,C:1)95:1);\n", {},
       noSupport,
       readError(GENE_FILE, "the label \"high\" of an inner node is not a number: an inner node "
                            "may carry only a support value, a decimal number such as 95 or "
                            "0.95.")},
      {"a length that is no number", REFERENCE, "((A:1,B:0.1.2)90:1,(D:1,C:1)95:1);\n", {},
       noSupport, readError(GENE_FILE, "the branch length \"0.1.2\" is not a number" +
                                           LENGTHS_ALLOWED)},
      {"an unclosed comment", REFERENCE, "((A:1,B:1)90:1[x,(D:1,C:1)95:1);\n", {}, noSupport,
       readError(GENE_FILE, "a comment opened by \"[\" is never closed by \"]\" before the \";\" "
                            "ending the tree.")},
      {"an unclosed comment holding \";\"", REFERENCE, "((A:1,B:1)90:1[x;(D:1,C:1)95:1);\n", {},
       noSupport,
       readError(GENE_FILE, "a comment opened by \"[\" is never closed by \"]\" before the \";\" "
                            "ending the tree.")},
      {"a second tree after a comment holding \";\"", REFERENCE,
       "((A:1,B:1)90:1[x;y],(D:1,C:1)95:1);\n" + CONFLICTING_GENE_TREE, {}, noSupport,
       readError(GENE_FILE, "a second tree follows the \";\" ending the first, on line 2: the "
                            "file must hold one tree only.")},
      {"a negative length", REFERENCE, "((A:-0.5,B:1)90:1,(D:1,C:1)95:1);\n", {}, noSupport,
       readError(GENE_FILE, "the branch length \"-0.5\" is negative" + LENGTHS_ALLOWED)},
      {"an infinite length", REFERENCE, "((A:1,B:1)90:1e400,(D:1,C:1)95:1);\n", {}, noSupport,
       readError(GENE_FILE, "the branch length \"1e400\" is not finite" + LENGTHS_ALLOWED)},
      {"nested past the limit", REFERENCE, caterpillar(6000), {}, noSupport,
       readError(GENE_FILE, "the tree is nested 6000 levels deep: Tarnvel reads trees nested "
                            "at most 5000 levels deep.")},
      {"a byte-order mark", REFERENCE, "\xEF\xBB\xBF" + GENE_TREE, {}, noSupport,
       readError(GENE_FILE, "it starts with a UTF-8 byte-order mark (bytes EF BB BF), which a "
                            "Newick tree cannot hold: save the file without it (as plain UTF-8 "
                            "or ASCII).")},
      {"a support above max.bp", REFERENCE, "((A:1,B:1)250:1,(D:1,C:1)95:1);\n", {},
       ALIGNMENT_CHECK + GENE_CHECKS,
       "Error: The gene tree file \"gene.nwk\" (genetree.file) has the support 250 on the "
       "branch above the group holding the species A: supports must lie between 0 and max.bp "
       "(100).\n"},
      {"a negative support", REFERENCE, "((A:1,B:1)90:1,(D:1,C:1)-5:1);\n", {},
       ALIGNMENT_CHECK + GENE_CHECKS,
       "Error: The gene tree file \"gene.nwk\" (genetree.file) has the support -5 on the "
       "branch above the group holding the species C: supports must lie between 0 and max.bp "
       "(100).\n"},
      {"a support above a given max.bp", REFERENCE, "((A:1,B:1)0.9:1,(D:1,C:1)1.5:1);\n",
       {"max.bp=1"}, ALIGNMENT_CHECK + GENE_CHECKS,
       "Error: The gene tree file \"gene.nwk\" (genetree.file) has the support 1.5 on the "
       "branch above the group holding the species C: supports must lie between 0 and max.bp "
       "(1).\n"},
  };
  for (const TreeCase& c : cases) {
    const ProcessResult r = refused(c.reference, c.geneTree, {}, c.extra);
    // afterBanner drops everything before the banner, so the start of the output, through the
    // tree-file lines, is compared on its own.
    EXPECT_EQ(r.out.substr(0, HEAD.size() + NEWICK_READ.size()), HEAD + NEWICK_READ) << c.name;
    EXPECT_EQ(tarnvel_test::afterBanner(r.out), c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

// Supports given as proportions against the default max.bp of 100 can never
// reach a threshold of 90: the run goes on, with one warning.
TEST_F(TreeInputRun, SupportsThatLookLikeProportionsDrawOneWarning) {
  // Both supports lie between 0 and 1, within the default max.bp of 100, so the tree is accepted
  // with a warning. Because it has the reference's topology, the run ends as one on two equal
  // trees.
  const ProcessResult r = run(REFERENCE, "((A:1,B:1)0.9:1,(D:1,C:1)1:1);\n");
  EXPECT_EQ(tarnvel_test::afterBanner(r.out),
            ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK + ROOTINGS_FILE + tarnvel_test::SAME_TOPOLOGY_END);
  EXPECT_EQ(r.err,
            "Warning: every support of the gene tree file \"gene.nwk\" is at most 1 while max.bp "
            "is 100: if the supports are proportions, set max.bp=1.\n");
  EXPECT_EQ(r.status, 0);

  // The first run left the rootings file. Without this removal, the second run would rewrite an
  // existing entry and fail runKeepingInputs.
  removeOutputs();
  // With max.bp=1, the same supports draw no warning.
  const ProcessResult scaled =
      run(REFERENCE, "((A:1,B:1)0.9:1,(D:1,C:1)1:1);\n", {}, {"max.bp=1"});
  EXPECT_EQ(scaled.err, "");
  EXPECT_EQ(scaled.status, 0);
}

// A 5,000-species caterpillar, nested 4,999 levels deep, is read whole.
TEST_F(TreeInputRun, ACaterpillarOfFiveThousandSpeciesIsRead) {
  // caterpillar(4999) has 5000 species and is nested 4999 levels, one below the limit of 5000, so
  // the tree is read and its species counted. The run still ends with status 255 after the two
  // counts; this test checks only how far reading got.
  const ProcessResult r = run(caterpillar(4999), GENE_TREE);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(tarnvel_test::afterBanner(r.out),
            ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK +
                "\nNb of species found in the reference tree: 5000\n"
                "Nb of species found in the alignment: 4\n");
}

// The gene-optimized tree of a Fast run is read and checked against the
// (pruned) reference tree before anything is written, whether or not the
// search needs it.
TEST_F(TreeInputRun, GeneOptimizedTreeMustBeTheReferenceTree) {
  // Every content refusal of opt.nwk starts with these words, which name the file and its
  // parameter.
  const std::string start = "Error: The gene-optimized reference tree file \"opt.nwk\" "
                            "(geneoptimized.reftree.file) ";
  // Expected after the three checks when the reference holds X: the pruning report is printed
  // before opt.nwk is refused.
  const std::string pruning =
      "\nNb of species found in the reference tree: 5\n"
      "Nb of species found in the alignment: 4\n"
      "Pre-processing: pruning of the reference tree in order to match species found in the "
      "alignment file... \n"
      "Pruned species : \nX\n";
  // This tree has five species; once X is pruned to match the alignment, it keeps REFERENCE's
  // split AB|CD.
  const std::string withX = "((A:1,B:1):1,(C:1,(D:1,X:1):1):1);\n";
  // Said on standard output too, where it ends the report.
  const std::string singleSon =
      "Error: the gene-optimized reference tree file \"opt.nwk\" (geneoptimized.reftree.file) has "
      "a node with a single son, above the species A, B, C and 1 more. Such a tree is refused: "
      "remove the extra pair of parentheses around that subtree.\n";
  // outAfterChecks is what follows the three unicity checks on standard output. For a node with a
  // single son, it repeats the message that is printed on standard error.
  const struct {
    std::string name;
    std::string reference;
    std::string geneTree;
    std::string tree;
    std::string outAfterChecks;
    std::string err;
  } cases[] = {
      {"another topology", REFERENCE, CONFLICTING_GENE_TREE, "((A:1,C:1):1,(B:1,D:1):1);\n", "",
       start + "has another topology than the reference tree (compared unrooted)." +
           OPTIMIZED_ALLOWED + "\n"},
      {"another topology, the gene tree that of the reference", REFERENCE, GENE_TREE,
       "((A:1,C:1):1,(B:1,D:1):1);\n", "",
       start + "has another topology than the reference tree (compared unrooted)." +
           OPTIMIZED_ALLOWED + "\n"},
      {"another species", REFERENCE, CONFLICTING_GENE_TREE, "((A:1,B:1):1,(C:1,E:1):1);\n", "",
       start + "lacks the species D and holds species the reference tree lacks: E." +
           OPTIMIZED_ALLOWED + "\n"},
      {"a species missing", REFERENCE, CONFLICTING_GENE_TREE, "((A:1,B:1):1,C:1);\n", "",
       start + "lacks the species D." + OPTIMIZED_ALLOWED + "\n"},
      {"a species twice", REFERENCE, CONFLICTING_GENE_TREE, "((A:1,B:1):1,(C:1,A:1):1);\n", "",
       start + "holds the species A more than once." + OPTIMIZED_ALLOWED + "\n"},
      {"many species more", REFERENCE, CONFLICTING_GENE_TREE,
       "((A:1,B:1):1,(C:1,D:1,E:1,F:1,G:1,H:1,I:1,J:1,K:1,L:1,M:1,N:1,O:1):1);\n", "",
       start + "holds species the reference tree lacks: E, F, G, H, I, J, K, L, M, N and 1 more." +
           OPTIMIZED_ALLOWED + "\n"},
      {"no branch lengths", REFERENCE, CONFLICTING_GENE_TREE, "((A,B),(C,D));\n", "",
       start + "has no length on the branch above the species A." + OPTIMIZED_ALLOWED + "\n"},
      {"an inner branch without a length", REFERENCE, CONFLICTING_GENE_TREE,
       "((A:1,B:1),(C:1,D:1):1);\n", "",
       start + "has no length on the branch above the species A, B." + OPTIMIZED_ALLOWED + "\n"},
      {"the reference tree before pruning", withX, CONFLICTING_GENE_TREE, withX, pruning,
       start + "holds species the reference tree lacks: X." + OPTIMIZED_ALLOWED + "\n"},
      // An extra pair of parentheses gave Bio++'s exception for a node without a name.
      {"a node with a single son", REFERENCE, CONFLICTING_GENE_TREE,
       "((A:1,B:1,(C:1,D:1):1):1);\n", singleSon, singleSon},
      {"text after the tree", REFERENCE, CONFLICTING_GENE_TREE, REFERENCE + "\nEND\n", "",
       readError("the gene-optimized reference tree file \"opt.nwk\" (geneoptimized.reftree.file)",
                 "text follows the \";\" ending the tree, on line 3: \"END\"; only blanks may "
                 "follow the tree.")},
      {"unreadable", REFERENCE, CONFLICTING_GENE_TREE, "((A:1,B:1):1,(C:1,D:1):1;\n", "",
       readError("the gene-optimized reference tree file \"opt.nwk\" (geneoptimized.reftree.file)",
                 "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE)},
  };
  // opt.nwk goes in through files and is named only by geneoptimized.reftree.file. refused also
  // proves that nothing is written before the check, including in the case where the gene tree has
  // the reference topology.
  for (const auto& c : cases) {
    const ProcessResult r = refused(c.reference, c.geneTree, {{"opt.nwk", c.tree}},
                                    {"geneoptimized.reftree.file=opt.nwk"});
    EXPECT_EQ(tarnvel_test::afterBanner(r.out),
              ALIGNMENT_CHECK + GENE_CHECKS + REFERENCE_CHECK + c.outAfterChecks)
        << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
  // The same topology, rooted elsewhere or not at all, is the reference tree;
  // after a pruning, the pruned one.
  const std::pair<std::string, std::string> accepted[] = {
      {REFERENCE, "(A:1,B:1,(C:1,D:1):1);\n"},
      {withX, "((A:2,B:2):2,(C:2,D:2):2);\n"},
  };
  // The first accepted tree is an unrooted trifurcation of REFERENCE. The second is the pruned
  // form of withX with lengths of 2 instead of 1. So topology and species set must match, but
  // rooting and lengths need not. removeOutputs runs first because each accepted run writes
  // outputs.
  for (const auto& c : accepted) {
    removeOutputs();
    const ProcessResult same = run(c.first, CONFLICTING_GENE_TREE, {{"opt.nwk", c.second}},
                                   {"geneoptimized.reftree.file=opt.nwk"});
    EXPECT_EQ(same.err, "") << c.second;
    EXPECT_EQ(same.status, 0) << c.second;
  }
}

// Comments in square brackets are removed alike from the reference tree,
// the gene tree and the gene-optimized reference tree, wherever they stand
// (in a name, a support, a length), whatever they hold (a ";", a line end):
// the run is the run on the trees without them, report and files alike.
TEST_F(TreeInputRun, CommentsAreReadAlikeInEveryTreeFile) {
  // With distinct lengths, a comment inside a number shows up in the result: "0.[5]5" must read as
  // 0.5, and "9[nine]5" as the support 95.
  const std::string optimized = "((A:0.5,B:0.25):1,(C:2,D:0.125):1);\n";
  const std::vector<std::string> fast = {"geneoptimized.reftree.file=opt.nwk"};
  // This uncommented run is the baseline. CONFLICTING_GENE_TREE splits AC|BD against the
  // reference's AB|CD, so the run goes past the topology comparison and uses opt.nwk.
  const ProcessResult plain =
      run(REFERENCE, CONFLICTING_GENE_TREE, {{"opt.nwk", optimized}}, fast);
  // ASSERT ends the test here, because every later comparison is made against this run's output
  // and rootings file.
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The rootings file is read now, before removeOutputs deletes it.
  const std::string rootings = tarnvel_test::readFile(dir_.path() / "aln.phy.ref_tree_all_roots");
  const struct {
    std::string reference;
    std::string geneTree;
    std::string optimized;
  } commentedFiles[] = {
      {"[&R] ((A[&&NHX:S=a]:1,B:1[length]):1[x],(C:1,D:[one]1):1)[root];\n",
       "((A:1,C[c]:1)9[nine]5:1,(D:1,B:1)95[&support]:1[&length]);\n",
       "((A:0.[5]5,B:0.25):1,(C:2,D:0.125)[x]:1)[&U];\n"},
      // A ";" in a comment, on one line or over several, does not end the tree.
      {"[&R;] ((A[a;b]:1,B:1):1,(C:1,D:1[;\n;]):1)[root;];\n",
       "((A:1,C[c;d]:1)95:1,(D:1,B:1)9[;]5:1);\n",
       "((A:0.5,B:0.25):1[x;\ny],(C:2,D:0.125):1);\n"},
  };
  // With its bracketed comments dropped, each set reads as REFERENCE, CONFLICTING_GENE_TREE and
  // optimized. For example, "(D:1,B:1)9[;]5:1" reads as "(D:1,B:1)95:1", and "D:[one]1" reads as
  // "D:1".
  for (const auto& files : commentedFiles) {
    removeOutputs();
    const ProcessResult commented = run(files.reference, files.geneTree,
                                        {{"opt.nwk", files.optimized}}, fast);
    // The whole standard output is compared, so the comments may not add any line or warning.
    EXPECT_EQ(commented.out, plain.out) << files.reference;
    EXPECT_EQ(commented.err, plain.err) << files.reference;
    EXPECT_EQ(commented.status, 0) << files.reference;
    EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "aln.phy.ref_tree_all_roots"), rootings)
        << files.reference;
  }
}

// A reference tree without any branch length is numbered, pruned and
// compared as one with every length.
TEST_F(TreeInputRun, ReferenceTreesWithoutAnyLengthAreRead) {
  // Each string literal becomes a fresh std::string. The second tree holds X, so it is also pruned
  // before the comparison.
  for (const std::string reference : {"((A,B),(C,D));\n", "((A,B),(C,(D,X)));\n"}) {
    removeOutputs();
    const ProcessResult r = run(reference, GENE_TREE);
    EXPECT_EQ(r.err, "") << reference;
    EXPECT_EQ(r.status, 0) << reference;
    const std::string out = tarnvel_test::afterBanner(r.out);
    // Only the end is checked, because two trees of one topology end the run whether or not the
    // reference had lengths or needed pruning.
    const std::string end = ROOTINGS_FILE + tarnvel_test::SAME_TOPOLOGY_END;
    // This guards the suffix check: if out were shorter than end, out.size() - end.size() would
    // wrap around and substr would throw std::out_of_range.
    ASSERT_GE(out.size(), end.size()) << reference;
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << reference;
  }
}

TEST_F(TreeInputRun, NexusReferenceTreesAreReadAndTheirFaultsNameTheFile) {
  const std::string nexusFile = "the reference tree file \"ref.nex\" (input.tree.file)";
  const std::string header = "#NEXUS\nbegin trees;\n";
  // Placed after the base arguments, these replace input.tree.file=ref.nwk, so ref.nwk is still
  // written but is not read.
  const std::vector<std::string> nexus{"input.tree.file=ref.nex", "input.tree.format=Nexus"};
  // Bio++'s Nexus reader prints its own gauge once it has read the tree.
  const std::string gauge = "\r/ 1\r- 2\r\\ 3\r- 4\r/ 5\r- 6\r\\ 7 nodes loaded.\n";
  // Two files must both be read. One is a plain trees block. The other has a taxa block,
  // upper-case commands, a rooting mark, and a translate command that maps 1 to 4 onto A to D.
  for (const std::string& text :
       {header + "tree t = " + REFERENCE + "end;\n",
        std::string("#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=4;\nEND;\nBEGIN TREES;\nTRANSLATE 1 A, 2 B, 3 C, "
        "4 D;\nTREE t = [&R] ((1:1,2:1):1,(3:1,4:1):1);\nEND;\n")}) {
    removeOutputs();
    const ProcessResult good = run(REFERENCE, GENE_TREE, {{"ref.nex", text}}, nexus);
    // The reader's gauge comes right after the tree-file lines and counts seven nodes: four leaves
    // and three inner nodes. So it is part of the expected prefix.
    EXPECT_EQ(good.out.substr(0, HEAD.size() + NEXUS_READ.size() + gauge.size()),
              HEAD + NEXUS_READ + gauge);
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(good.status, 0);
  }

  // Comments anywhere in the file are removed as from a Newick tree, the
  // rooting mark at the start of a tree aside: the run is the run on the
  // file without them, report and rootings file alike.
  removeOutputs();
  // This is the baseline for the commented files below: the same trees block with no comment.
  const ProcessResult plain =
      run(REFERENCE, GENE_TREE, {{"ref.nex", header + "tree t = " + REFERENCE + "end;\n"}}, nexus);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string rootings = tarnvel_test::readFile(dir_.path() / "aln.phy.ref_tree_all_roots");
  // Here comments stand before #NEXUS, between commands, inside the translate list, inside a
  // number and across line ends. The third file also has a quoted label holding "[", which must
  // not open a comment.
  for (const std::string& text :
       {std::string("[written by hand;\nfor a test]\n#NEXUS\n[the trees]begin trees;\n"
                    "[a comment; here]\ntree t = [&R] ((A:1[x],B[&x=1]:1):1[;],"
                    "(C:1,D:[one\n]1):1)[root];\nend; [done]\n"),
        std::string("#NEXUS\nbegin trees;\ntranslate 1 A[first], 2 B [x;y],\n3 C, [;\n]4 D;\n"
                    "tree t = [&U] ((1:1,2:1):1,(3:1,4:1[four]):1);\nend;\n"),
        // Comments and line breaks within commands; quoted names are text.
        std::string("#NEXUS\nbegin taxa;\ntaxlabels 'x[y' B C D;\nend;\nBEGIN [x\ny] TREES;\n"
                    "translate 1 [a;\nb] A, 2\nB, 3 C, 4 D;\n"
                    "tree t = ((1:1,2:1):1,(3:1,4:1):1); END;\n")}) {
    removeOutputs();
    const ProcessResult commented = run(REFERENCE, GENE_TREE, {{"ref.nex", text}}, nexus);
    EXPECT_EQ(commented.out, plain.out) << text;
    EXPECT_EQ(commented.err, plain.err) << text;
    EXPECT_EQ(commented.status, 0) << text;
    EXPECT_EQ(tarnvel_test::readFile(dir_.path() / "aln.phy.ref_tree_all_roots"), rootings)
        << text;
  }

  // These refusals come before the banner, so out is the whole standard output and is compared
  // without afterBanner.
  const struct {
    std::string name;
    std::string text;
    std::string out;
    std::string err;
  } cases[] = {
      {"a negative length", header + "tree t = ((A:1,B:1):1,(C:1,D:-1):1);\nend;\n",
       HEAD + NEXUS_READ,
       readError(nexusFile, "the branch length \"-1\" is negative" + LENGTHS_ALLOWED)},
      {"no end", header + "tree t = " + REFERENCE, HEAD + NEXUS_READ,
       readError(nexusFile, "the trees block is not closed by \"end;\".")},
      {"a second tree unbalanced",
       header + "tree t = " + REFERENCE + "tree u = ((A:1,C:1):1,(B:1,D:1):1;\nend;\n",
       HEAD + NEXUS_READ,
       readError(nexusFile,
                 "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE)},
      {"an empty tree", header + "tree t = ;\nend;\n", HEAD + NEXUS_READ,
       readError(nexusFile, "there is no tree before its first \";\"." + EXAMPLE)},
      {"another command", header + "tree t = " + REFERENCE + "endblock;\n", HEAD + NEXUS_READ,
       readError(nexusFile, "the trees block holds the command \"endblock\": Tarnvel reads only "
                            "\"tree\", \"translate\" and \"end\" commands in it.")},
      {"nested past the limit", header + "tree t = " + caterpillar(5001) + "end;\n",
       HEAD + NEXUS_READ,
       readError(nexusFile, "the tree is nested 5001 levels deep: Tarnvel reads trees nested at "
                            "most 5000 levels deep.")},
      {"an unclosed comment", header + "tree t = " + REFERENCE + "end;\n[unclosed\n",
       HEAD + NEXUS_READ,
       readError(nexusFile, "a comment opened by \"[\" is never closed by \"]\" before the end "
                            "of the file.")},
      {"a first line other than #NEXUS",
       "#NEXUS x\nbegin trees;\ntree t = " + caterpillar(5001) + "end;\n", HEAD + NEXUS_READ,
       readError(nexusFile, "its first line, \"#NEXUS x\" (on line 1), is not \"#NEXUS\": a "
                            "Nexus file starts with a line holding \"#NEXUS\" alone.")},
      {"no trees block", "#NEXUS\nbegin taxa;\nend;\n", HEAD + NEXUS_READ,
       readError(nexusFile, "it holds no trees block: Tarnvel reads the trees of the first "
                            "block that starts with \"begin trees;\".")},
      {"a leaf the translate command lacks",
       header + "translate 1 A, 2 B, 3 C;\ntree t = ((1:1,2:1):1,(3:1,4:1):1);\nend;\n",
       HEAD + NEXUS_READ,
       readError(nexusFile, "the leaf \"4\" of the tree on line 4 is not a key of the translate "
                            "command: with a translate command, every leaf of every tree of the "
                            "block is one of its keys.")},
  };
  // These cases use run, not refused, so only unchanged inputs are checked besides the messages
  // and status. In "a first line other than #NEXUS", the tree is also nested 5001 levels deep, yet
  // the expected message is about the first line, so the header is checked before any tree. "a
  // second tree unbalanced" shows that every tree of the block is parsed, not only the first.
  for (const auto& c : cases) {
    // The last commented run above left outputs behind, and each case's run must not meet them.
    removeOutputs();
    const ProcessResult r = run(REFERENCE, GENE_TREE, {{"ref.nex", c.text}}, nexus);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

}  // namespace
