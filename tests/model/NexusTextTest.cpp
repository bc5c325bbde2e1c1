// A Nexus tree file is read as Nexus text, and only its checked trees block,
// written anew, reaches Bio++'s Nexus reader: every file accepted is read as
// that reader reads the plain form of the same file, and every file refused
// gets a message naming the fault (and the line, for the file's layout).
#include <Bpp/Phyl/Io/NexusIoTree.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/NexusText.h"
#include "model/RunFailure.h"
#include "support/LiteralCutLeaves.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel::RunFailure;

const std::string SOURCE = "the tree file \"t.nex\"";
const std::string PREFIX = "Error: Cannot read " + SOURCE + ": ";
const std::string EXAMPLE = " A Newick tree reads like \"((A:0.1,B:0.2)95:0.3,C:0.4);\".";
const std::string NEEDS_HEADER = "a Nexus file starts with a line holding \"#NEXUS\" alone.";

// Bio++'s Nexus reading of `text`, node for node, its gauge kept out of the
// test's output.
std::string bppNexusReading(const std::string& text) {
  // Bio++'s Nexus reader writes a gauge to std::cout, so cout is pointed at a local buffer for the
  // read and then pointed back at its own buffer.
  std::ostringstream gauge;
  std::streambuf* const previous = std::cout.rdbuf(gauge.rdbuf());
  std::istringstream in(text);
  std::unique_ptr<bpp::Tree> tree;
  try {
    tree.reset(bpp::NexusIOTree().read(in));
  } catch (...) {
    // The buffer must be restored before rethrowing: otherwise, once the exception leaves this
    // function, cout would keep writing into the destroyed local ostringstream.
    std::cout.rdbuf(previous);
    throw;
  }
  std::cout.rdbuf(previous);
  // Copying into a PhyloTree lets exactTreeText compare the reading node for node with the other
  // readings in this file.
  return tarnvel_test::exactTreeText(PhyloTree(*tree));
}

// Bio++'s reading of what the checks give it for `text`.
std::string checkedReading(const std::string& text) {
  // A refusal throws RunFailure here, before Bio++ sees anything; an accepted file reaches Bio++
  // only as the trees block the checks write anew.
  return bppNexusReading(tarnvel::checkNexusTreesText(text, SOURCE));
}

// Returns the message of a refusal, or the marker "(accepted)" when the checks pass, so accepted
// and refused texts compare in one EXPECT_EQ; every refusal must also go to the error stream.
std::string refusal(const std::string& text) {
  try {
    tarnvel::checkNexusTreesText(text, SOURCE);
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    return failure.what();
  }
  return "(accepted)";
}

// TRANSLATED describes TREE with the keys 1 to 4 standing for A to D, so PLAIN and TRANSLATED are
// the two plain forms that the odd layouts below are compared with.
const std::string TREE = "((A:1,B:1):1,(C:1,D:1):1);";
const std::string PLAIN = "#NEXUS\nbegin trees;\ntree t = " + TREE + "\nend;\n";
const std::string TRANSLATED = "#NEXUS\nbegin trees;\ntranslate 1 A, 2 B, 3 C, 4 D;\n"
                               "tree t = ((1:1,2:1):1,(3:1,4:1):1);\nend;\n";

TEST(NexusText, LayoutsAndCommentsAreReadAsThePlainFile) {
  const std::string trees = "begin trees;\ntree t = " + TREE + "\nend;\n";
  // Each pair holds a file and the plain file whose Bio++ reading it must give; in the third case
  // a second "begin trees;" left open is ignored, since only the first trees block is read.
  const std::pair<std::string, std::string> cases[] = {
      // Plain files are read as they stand.
      {PLAIN, PLAIN},
      {TRANSLATED, TRANSLATED},
      {"#NEXUS\nbegin taxa;\nend;\nBEGIN Trees;\ntranslate 1 A, 2 B, 3 C, 4 D;\n"
       "TREE t = ((1:1,2:1):1,(3:1,4:1):1);\nEND;\nbegin trees;\n",
       TRANSLATED},
      {"#nexus\n" + trees, PLAIN},
      {"\xEF\xBB\xBF#NEXUS\n" + trees, PLAIN},
      {"#NEXUS\r\nbegin trees;\r\ntree t = " + TREE + "\r\nend;\r\n", PLAIN},
      // Comments anywhere, ";" and line ends inside them included.
      {"#NEXUS\nbegin trees;\ntree t = ((A:1[x],B:1):1,(C:1,D:1):1);\nend;\n", PLAIN},
      {"#NEXUS\nbegin trees;\ntree t = ((A[&x=1]:1,B:1):1,(C:1,D:1)[&&NHX:B=9]:1);\nend;\n",
       PLAIN},
      {"#NEXUS\nbegin trees;\n[a comment; here]\ntree t = " + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\n[made by hand]begin trees;\ntree t = " + TREE + "\nend;\n", PLAIN},
      {"[one;\ntwo]#NEXUS\n[three\nfour]begin trees;\ntree t = " + TREE + "\nend; [five]\n",
       PLAIN},
      {"#NEXUS [made by hand]\n" + trees, PLAIN},
      {"#NEXUS\nbegin trees;\ntree t = ((A:0.[half\n]5,B:1):1,(C:1,D:1[\n]):1);\nend;\n",
       "#NEXUS\nbegin trees;\ntree t = ((A:0.5,B:1):1,(C:1,D:1):1);\nend;\n"},
      {"#NEXUS\nbegin trees;\ntranslate 1 A[first], 2 B [x;y], 3 C, [;]4 D;\n"
       "tree t = ((1:1,2:1):1,(3:1,4:1):1);\nend;\n",
       TRANSLATED},
      {"#NEXUS\nbegin trees;\ntree t = [&U] " + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\nbegin trees;\ntree t[name] = [x] [&R] ((A:1,B:1):1,(C:1,D:1):1)[&R];\nend;\n",
       PLAIN},
      // Comments and blanks within a command, which Bio++'s reader reads
      // only as whole lines.
      {"#NEXUS\nBEGIN [x] TREES;\ntree t = " + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\nBEGIN [x\ny] TREES;\ntree t = " + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\nBEGIN  TREES;\ntree t = " + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\nBEGIN\nTREES;\ntree t = " + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\nbegin trees; tree t = " + TREE + " end;\n", PLAIN},
      {"#NEXUS\nbegin trees;\ntree\tt\t=\t" + TREE + "\nend;\n", PLAIN},
      {"#NEXUS\nbegin trees;\ntranslate 1 [a;\nb] A, 2\nB, 3\tC,\n4\n\nD\n;\n"
       "tree t = ((1:1,2:1):1,(3:1,4:1):1);\nend;\n",
       TRANSLATED},
      // Quoted names are text: a "[" or ";" in one opens no comment and ends
      // no command; an apostrophe within a word is a letter.
      {"#NEXUS\nbegin taxa;\ntaxlabels 'x[y' 'it''s; [not] a comment' B;\nend;\n" + trees, PLAIN},
      {"#NEXUS\nbegin trees;\ntranslate 1 'A[x]', 2 B, 3 C, 4 D;\n"
       "tree t = ((1:1,2:1):1,(3:1,4:1):1);\nend;\n",
       "#NEXUS\nbegin trees;\ntree t = (('A[x]':1,B:1):1,(C:1,D:1):1);\nend;\n"},
      {"#NEXUS\nbegin trees;\ntree t = ((o'brien:1,B:1):1,(C:1,D:1):1);\nend;\n",
       "#NEXUS\nbegin trees;\ntree t = ((o'brien:1,B:1):1,(C:1,D:1):1);\nend;\n"},
  };
  // ASSERT_NO_THROW around the assignment turns a refusal into a failure that prints the text, not
  // an uncaught exception; the expected side is Bio++'s own reading of the plain form, not a fixed
  // string.
  for (const auto& c : cases) {
    std::string read;
    ASSERT_NO_THROW(read = checkedReading(c.first)) << c.first;
    EXPECT_EQ(read, bppNexusReading(c.second)) << c.first;
  }
}

TEST(NexusText, TheReaderGetsTheTreesBlockWrittenAnew) {
  // Shows the rewrite: the header comment and taxa block are dropped, each command's lines and
  // blanks are joined with single blanks, keywords are upper-cased, every tree is named t,
  // comments including [&R] are removed, and the unclosed second trees block is not copied.
  EXPECT_EQ(tarnvel::checkNexusTreesText(
                "#NEXUS\n[by hand]\nbegin taxa; taxlabels A B C;\nend;\nBEGIN\nTREES;\n"
                "TRANSLATE 1\nA, 2 B,\n3 C;\nTREE one = [&R] ((1:1[x;\ny],2),\n3);\n"
                "tree\ttwo=(1,(2,3));\nEND;\nbegin trees;\n",
                SOURCE),
            "#NEXUS\nBEGIN TREES;\nTRANSLATE 1 A, 2 B, 3 C;\nTREE t = ((1:1,2),3);\n"
            "TREE t = (1,(2,3));\nEND;\n");
}

TEST(NexusText, RefusedFilesNameTheFault) {
  const std::string head = "#NEXUS\nbegin taxa;\nend;\nBEGIN Trees;\n";
  const std::string trees = "begin trees;\ntree t = ((A,B),C);\nend;\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      // The first line.
      {"#NEXUS x\n" + trees,
       PREFIX + "its first line, \"#NEXUS x\" (on line 1), is not \"#NEXUS\": " + NEEDS_HEADER},
      {std::string("#NEXUS\0\n", 8) + trees,
       PREFIX + "its first line, \"#NEXUS\\x00\" (on line 1), is not \"#NEXUS\": " + NEEDS_HEADER},
      {"[by hand]\n\n#NEXUS begin trees;\ntree t = " + tarnvel_test::caterpillarText(5001) + "\nend;\n",
       PREFIX + "its first line, \"#NEXUS begin trees;\" (on line 3), is not \"#NEXUS\": " +
           NEEDS_HEADER},
      {trees, PREFIX + "its first line, \"begin trees;\" (on line 1), is not \"#NEXUS\": " +
                  NEEDS_HEADER},
      {"[only a comment]\n \n",
       PREFIX + "it holds only blanks and comments, where " + NEEDS_HEADER},
      // The trees block and its commands.
      {"#NEXUS\nbegin characters;\nend;\n",
       PREFIX + "it holds no trees block: Tarnvel reads the trees of the first block that "
                "starts with \"begin trees;\"."},
      {head + "tree t = ((A,B),C);\n", PREFIX + "the trees block is not closed by \"end;\"."},
      {head + "end;\n", PREFIX + "the trees block on line 4 holds no tree."},
      {head + "tree t = ((A,B),C);\nendblock;\n",
       PREFIX + "the trees block holds the command \"endblock\": Tarnvel reads only \"tree\", "
                "\"translate\" and \"end\" commands in it."},
      {head + "tree t = ((1,2),3);\ntranslate 1 A, 2 B, 3 C;\nend;\n",
       PREFIX + "the translate command on line 6 is not the first command of the trees block, "
                "the only place where Tarnvel reads one."},
      {head + "translate 1 A, 2 B;\ntranslate 3 C;\ntree t = ((1,2),3);\nend;\n",
       PREFIX + "the translate command on line 6 is not the first command of the trees block, "
                "the only place where Tarnvel reads one."},
      {head + "translate 1 A,\n 2 'Homo sapiens', 3 C;\ntree t = ((1,2),3);\nend;\n",
       PREFIX + "the translate entry \"2 'Homo sapiens'\" on line 6 is not a key and a name: "
                "each entry of a translate command is a key (such as 1) and a name without "
                "blanks, separated by blanks, and entries are separated by \",\"."},
      {head + "translate 1 A, 2 B;\ntree t = ((1,2),3);\nend;\n",
       PREFIX + "the leaf \"3\" of the tree on line 6 is not a key of the translate command: "
                "with a translate command, every leaf of every tree of the block is one of its "
                "keys."},
      {head + "translate 1 A, 2 B, 3 C;\ntree t = ((1,2),3);\n\ntree u = ((1,2),(3,4));\nend;\n",
       PREFIX + "the leaf \"4\" of the tree on line 8 is not a key of the translate command: "
                "with a translate command, every leaf of every tree of the block is one of its "
                "keys."},
      // The trees.
      {head + "tree t = ((A,B),C);\ntree u = ((A,B),C;\nend;\n",
       PREFIX + "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE},
      {head + "tree t = ;\nend;\n", PREFIX + "there is no tree before its first \";\"." + EXAMPLE},
      {head + "tree t = ((A,B)x,C);\nend;\n",
       PREFIX + "the label \"x\" of an inner node is not a number: an inner node may carry only "
                "a support value, a decimal number such as 95 or 0.95."},
      {head + "tree t = " + tarnvel_test::caterpillarText(5001) + "\nend;\n",
       PREFIX + "the tree is nested 5001 levels deep: Tarnvel reads trees nested at most 5000 "
                "levels deep."},
      {"[made\nby hand]\n#NEXUS\nbegin trees;\ntree t = ((A,B),C;\nend;\n",
       PREFIX + "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE},
      // Comments and quotes.
      {head + "tree t = ((A,B),C);[unclosed\nend;\n",
       PREFIX + "a comment opened by \"[\" is never closed by \"]\" before the end of the file."},
      {head + "tree t = ((A,B),C);\nend;\n[a [nested] one]\n",
       PREFIX + "a comment opened by \"[\" holds another \"[\"."},
      {"#NEXUS\nbegin trees;\ntranslate 1 A], 2 B;\ntree t = ((1,2),3);\nend;\n",
       PREFIX + "a \"]\" closes no comment."},
      {"#NEXUS\nbegin taxa;\ntaxlabels 'x[y;\nend;\n" + trees,
       PREFIX + "the name in single quotes on line 3 is never closed by a \"'\" (write a quote "
                "within a quoted name as '')."},
  };
  // Each message is compared whole, prefix and allowed forms included.
  for (const auto& c : cases)
    EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

// What may stand between two words of a command: blanks, line breaks and
// comments, ";" and quotes inside them included.
std::string randomGap(std::mt19937& rng, bool mayBeEmpty) {
  // Two gaps hold ";" or "'" inside a comment, so a comment must be skipped before a ";" can end a
  // command or a quote can open a name.
  const char* const gaps[] = {" ", "  ", "\n", "\t", "\r\n", " [c] ", "[x\ny;]", "\n[;']\n"};
  // When an empty gap is allowed, about one draw in three gives none; callers pass false where two
  // words would otherwise run together, such as "begin" and "trees".
  if (mayBeEmpty && rng() % 3 == 0)
    return "";
  // The sizeof division counts the entries of gaps, so adding one needs no other change.
  return gaps[rng() % (sizeof gaps / sizeof gaps[0])];
}

// `tree` with comments and line breaks put in at random places up to its
// ";", inside names and numbers too: Bio++'s reader joins a command's lines
// without blanks.
std::string withRandomBreaks(std::string tree, std::mt19937& rng) {
  // Unlike randomGap, these may land inside a name or number; for example "0.[half\n]5" must still
  // read as 0.5.
  const char* const breaks[] = {"\n", "[x]", "[&R]", "[a;\nb']", "\n\n"};
  std::vector<size_t> places(1 + rng() % 6);
  // Places run from 0 to the index of ";" inclusive: for "(A,B);" that is 0 to 5, so an insertion
  // can fall just before the ";" but never after it.
  for (size_t& place : places)
    place = rng() % (tree.find(';') + 1);
  // Inserting from the highest place down keeps the lower places pointing at the characters they
  // were drawn for, and no break lands inside another.
  std::sort(places.rbegin(), places.rend());
  for (const size_t place : places)
    tree.insert(place, breaks[rng() % (sizeof breaks / sizeof breaks[0])]);
  return tree;
}

// Random Nexus files of random trees, their commands laid out at random with
// or without a translate command, are read as the plain file of the tree.
TEST(NexusText, RandomLayoutsAreReadAsThePlainFile) {
  // The fixed seed makes the 200 files the same on every run, so a failure can be reproduced.
  std::mt19937 rng(20261215);
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> names = tarnvel_test::speciesNames(4 + rng() % 20);
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(names, tarnvel_test::variedTreeOptions(i), rng);
    const std::string plainTree = tarnvel_test::toNewick(*tree);
    const std::string plain = "#NEXUS\nbegin trees;\ntree t = " + plainTree + "\nend;\n";

    // Every third file opens with a comment before the header; every fourth has a taxa block whose
    // quoted names hold "[" and a doubled quote, which must not open a comment or end a name.
    std::string text = (i % 3 == 0 ? "[written by hand]\n#NEXUS\n" : "#NEXUS\n");
    if (i % 4 == 0)
      text += "begin taxa;" + randomGap(rng, true) + "taxlabels 'sp[1]' 'it''s' sp2;\nend;\n";
    // "begin" and "trees" always get a non-empty gap, while the ";" may touch either side.
    text += "begin" + randomGap(rng, false) + "trees" + randomGap(rng, true) + ";" +
            randomGap(rng, true);
    std::string described = plainTree;
    // Even files get a translate command and describe the tree by keys; odd files keep the names.
    if (i % 2 == 0) {
      // Every name becomes a number of the translate command.
      text += "translate";
      // Entries are joined by "," with no comma before the first, and key and name always get a
      // non-empty gap between them.
      for (size_t k = 0; k < names.size(); ++k) {
        text += (k == 0 ? "" : ",") + randomGap(rng, false) + std::to_string(k + 1) +
                randomGap(rng, false) + names[k] + randomGap(rng, true);
      }
      text += ";" + randomGap(rng, true);
      // Each leaf of a clone is renamed to its name's one-based place in names; for example
      // names[2] becomes "3", matching the entry "3 <names[2]>" written above.
      PhyloTreePtr numbered(tree->clone());
      for (bpp::Node* leaf : numbered->getLeaves())
        leaf->setName(std::to_string(
            std::find(names.begin(), names.end(), leaf->getName()) - names.begin() + 1));
      described = tarnvel_test::toNewick(*numbered);
    }
    // "tree" and "t" need a gap; "=", "end" and ";" may touch what is around them.
    text += "tree" + randomGap(rng, false) + "t" + randomGap(rng, true) + "=" +
            randomGap(rng, true) + withRandomBreaks(described, rng) + randomGap(rng, true) +
            "end" + randomGap(rng, true) + ";" + randomGap(rng, true);
    std::string read;
    ASSERT_NO_THROW(read = checkedReading(text)) << text;
    // Whatever the layout, translate command, comments or breaks, the reading must equal Bio++'s
    // reading of the one-line plain file of the same tree.
    ASSERT_EQ(read, bppNexusReading(plain)) << text;
  }
}

}  // namespace
