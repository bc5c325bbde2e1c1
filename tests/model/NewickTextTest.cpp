// The Newick checks run before Bio++'s reader: every text they pass is read
// whole, exactly as Bio++ reads it; every text they refuse gets a message
// naming the source, the fault and what is allowed.
#include <Bpp/Numeric/Number.h>
#include <Bpp/Phyl/Io/Newick.h>
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "e2e/ProcessRunner.h"
#include "model/NewickText.h"
#include "model/RunFailure.h"
#include "support/LiteralCutLeaves.h"
#include "support/ModelTestHelpers.h"
#include "support/RandomTrees.h"

namespace {

using tarnvel::NewickSource;
using tarnvel::RunFailure;

const std::string SOURCE = "the tree file \"t.nwk\"";
const std::string PREFIX = "Error: Cannot read " + SOURCE + ": ";
const std::string EXAMPLE = " A Newick tree reads like \"((A:0.1,B:0.2)95:0.3,C:0.4);\".";
const std::string LENGTHS_ALLOWED =
    ": a branch length is a finite decimal number of at least 0, such as 0.05 or 1e-05.";

// The text of Bio++'s own reading, ids and all, for comparison.
std::string bppReading(const std::string& text) {
  const PhyloTreePtr tree(bpp::TreeTemplateTools::parenthesisToTree(
      text, true, bpp::TreeTools::BOOTSTRAP, false, false));
  return bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP) +
         bpp::TreeTemplateTools::treeToParenthesis(*tree, false, "") +
         bpp::TreeTemplateTools::treeToParenthesis(*tree, true);
}

std::string checkedReading(const std::string& text, bool comments = true) {
  const PhyloTreePtr tree = tarnvel::parseNewickTree(text, NewickSource{SOURCE, comments});
  return bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP) +
         bpp::TreeTemplateTools::treeToParenthesis(*tree, false, "") +
         bpp::TreeTemplateTools::treeToParenthesis(*tree, true);
}

// The one-pass reading of a text that passes the checks, and Bio++'s reading
// of the same checked text, node for node to the last bit.
std::string onePassReading(const std::string& text, bool comments = true) {
  return tarnvel_test::exactTreeText(*tarnvel::treeOfCheckedNewickText(
      tarnvel::checkedNewickText(text, NewickSource{SOURCE, comments})));
}

std::string exactBppReading(const std::string& text, bool comments = true) {
  const PhyloTreePtr tree(bpp::TreeTemplateTools::parenthesisToTree(
      tarnvel::checkedNewickText(text, NewickSource{SOURCE, comments}), true,
      bpp::TreeTools::BOOTSTRAP, false, false));
  return tarnvel_test::exactTreeText(*tree);
}

std::string refusal(const std::string& text, bool comments = true) {
  try {
    tarnvel::checkedNewickText(text, NewickSource{SOURCE, comments});
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
    return failure.what();
  }
  return "(accepted)";
}

// `text` with comments made of random characters of `inside` put in at
// random places up to its ";" (inside names, supports and lengths too), put
// in from the last place so that no comment lands inside another.
std::string withRandomComments(std::string text, const std::string& inside, std::mt19937& rng) {
  std::vector<size_t> places(1 + rng() % 8);
  for (size_t& place : places)
    place = rng() % (text.find(';') + 1);
  std::sort(places.rbegin(), places.rend());
  for (const size_t place : places) {
    std::string body;
    for (int length = rng() % 12; length > 0; --length)
      body += inside[rng() % inside.size()];
    text.insert(place, "[" + body + "]");
  }
  return text;
}

TEST(NewickText, AcceptedTextsAreReadAsBppReadsThem) {
  const std::string texts[] = {
      "(A,B);",
      "(A:1,B:2)90:3;",
      " ( A , B ) ;\n",
      "((A:0.1,B:0.2)95:0.3,C:0.4);",
      "(A:1e-05,B:0,C:2.5e+3)0.5;",
      "(A:-0,B:.5,C:5.)100;",
      "(A,(B,C)0,D:1);",
      "(A B,C);",  // a blank inside a name is Bio++'s business
      "A;",        // a single leaf: later checks refuse it
      "(A:1,B:1)\t;  \n",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(refusal(text), "(accepted)") << text;
    EXPECT_EQ(checkedReading(text), bppReading(text)) << text;
    EXPECT_EQ(onePassReading(text), exactBppReading(text)) << text;
  }
  // Single-son nodes pass: they are refused later, with their own message.
  EXPECT_EQ(tarnvel::parseNewickTree("((A));", NewickSource{SOURCE, true})->getNumberOfNodes(), 3u);
  for (const std::string text : {"((A));", "(((A,B)7:1):2,C)8:3;", "((A,B)1e2, C :4 ) 5 : 6 ;"})
    EXPECT_EQ(onePassReading(text), exactBppReading(text)) << text;
}

TEST(NewickText, CommentsAreRemovedWhereAllowed) {
  EXPECT_EQ(tarnvel::checkedNewickText("[&R] (A[x],B:1[y])90;", NewickSource{SOURCE, true}),
            " (A,B:1)90;");
  EXPECT_EQ(checkedReading("[&R] (A[x],B:1[y])90;"), bppReading("(A,B:1)90;"));
  EXPECT_EQ(onePassReading("[&R] (A[x],B:1[y])90;"), exactBppReading("(A,B:1)90;"));
  EXPECT_EQ(onePassReading("(A[x],B);", false), exactBppReading("(A[x],B);", false));
  // A ";" inside a comment is part of the comment.
  EXPECT_EQ(tarnvel::checkedNewickText("(A[x;y],B[;])90[;];", NewickSource{SOURCE, true}),
            "(A,B)90;");
  // Without comments, brackets are plain characters of the labels.
  EXPECT_EQ(tarnvel::checkedNewickText("(A[x],B);", NewickSource{SOURCE, false}), "(A[x],B);");
  EXPECT_EQ(refusal("[&R](A,B);", false),
            PREFIX + "a \"(\" follows \"[&R]\" where a \",\" or \")\" is expected." + EXAMPLE);
}

TEST(NewickText, RandomTreesAreReadAsBppReadsThem) {
  std::mt19937 rng(12);
  for (int i = 0; i < 200; ++i) {
    tarnvel_test::RandomTreeOptions options;
    options.rooted = i % 2 == 0;
    options.supports = i % 3 != 0;
    options.lengths = i % 5 != 0;
    options.multifurcation = i % 4 == 0 ? 0.3 : 0.0;
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(tarnvel_test::speciesNames(2 + i % 40), options, rng);
    const std::string text =
        bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP);
    EXPECT_EQ(checkedReading(text), bppReading(text)) << text;
  }
}

// The one-pass reader gives the reference tree Bio++'s reader would give:
// random trees of every kind (lengths, zero lengths, supports on all, some or
// no inner branches, multifurcations, single-son nodes, a length and a
// support on the root), their texts with blanks of every kind put in at
// random places; every text the checks pass is read the same node for node.
TEST(NewickText, OnePassReadingIsBppsOnRandomTextsWithBlanks) {
  std::mt19937 rng(2718);
  const std::string blanks[] = {" ", "\t", "\r", "  \t "};
  size_t accepted = 0;
  for (int i = 0; i < 300; ++i) {
    const tarnvel_test::RandomTreeOptions options = tarnvel_test::variedTreeOptions(i);
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(tarnvel_test::speciesNames(2 + rng() % 60), options, rng);
    for (bpp::Node* node : tree->getNodes()) {
      if (rng() % 4 == 0 && node->hasBranchProperty(bpp::TreeTools::BOOTSTRAP))
        node->deleteBranchProperty(bpp::TreeTools::BOOTSTRAP);
      if (rng() % 6 == 0 && node->hasDistanceToFather())
        node->setDistanceToFather(0.0);
    }
    if (i % 3 == 0) {
      tree->getRootNode()->setDistanceToFather(0.5);
      tree->getRootNode()->setBranchProperty(bpp::TreeTools::BOOTSTRAP, bpp::Number<double>(9));
    }
    std::string text =
        bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP);
    // Blanks next to the delimiters (inside a number they are refused).
    for (int blank = 0; blank < 12; ++blank) {
      const size_t place = rng() % text.size();
      if (std::string("(),:;").find(text[place]) != std::string::npos)
        text.insert(place + rng() % 2, blanks[rng() % 4]);
    }
    if (refusal(text) != "(accepted)")
      continue;
    ++accepted;
    ASSERT_EQ(onePassReading(text), exactBppReading(text)) << text;
  }
  EXPECT_GT(accepted, 100u);
}

// Comments in square brackets are removed wherever they stand, as Bio++'s
// Newick reader with comments allowed removes them: random trees of every
// kind, their texts with comments put in at random places (inside names,
// supports and lengths too), are read by the one-pass reader node for node
// as Bio++'s reader reads the commented text itself.
TEST(NewickText, OnePassReadingIsBppsOnRandomTextsWithComments) {
  std::mt19937 rng(31415);
  const std::string inside = "abcXYZ019.,:()&=-_ \t";
  const bpp::Newick bppReader(true, false);
  for (int i = 0; i < 300; ++i) {
    const tarnvel_test::RandomTreeOptions options = tarnvel_test::variedTreeOptions(i);
    const PhyloTreePtr tree =
        tarnvel_test::randomTree(tarnvel_test::speciesNames(2 + rng() % 40), options, rng);
    const std::string text = withRandomComments(
        bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP), inside,
        rng);
    ASSERT_EQ(refusal(text), "(accepted)") << text;
    std::istringstream in(text);
    const PhyloTreePtr bpps(bppReader.read(in));
    ASSERT_EQ(onePassReading(text), tarnvel_test::exactTreeText(*bpps)) << text;
  }
}

// Bio++'s reader stops at the first ";" of a file, even inside a comment,
// and cannot read such a text: here a comment may hold ";" and line ends
// like any other character. Random trees of every kind, written to a file
// with such comments put in at random places, are read node for node as
// Bio++ reads the text without them, by the reader of the gene trees and by
// the one-pass reader of the reference tree.
TEST(NewickText, CommentsHoldingSemicolonsAndLineEndsAreRemovedFromFiles) {
  std::mt19937 rng(16180);
  const std::string inside = "ab;;XY:,()\n ";
  tarnvel_test::TempDir dir;
  for (int i = 0; i < 200; ++i) {
    const PhyloTreePtr tree = tarnvel_test::randomTree(
        tarnvel_test::speciesNames(2 + rng() % 40), tarnvel_test::variedTreeOptions(i), rng);
    const std::string plain =
        bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP);
    const std::string file = dir.write("t.nwk", withRandomComments(plain, inside, rng));
    const std::string expected = exactBppReading(plain);
    ASSERT_EQ(tarnvel_test::exactTreeText(*tarnvel::readNewickTreeFile(file, SOURCE)), expected)
        << tarnvel_test::readFile(file);
    ASSERT_EQ(onePassReading(tarnvel::newickFileText(file, SOURCE)), expected)
        << tarnvel_test::readFile(file);
  }
}

struct BadText {
  std::string text;
  std::string message;
};

TEST(NewickText, RefusedTextsNameTheFaultAndWhatIsAllowed) {
  const BadText cases[] = {
      {";", PREFIX + "there is no tree before its first \";\"." + EXAMPLE},
      {"  \n;", PREFIX + "there is no tree before its first \";\"." + EXAMPLE},
      {"", PREFIX + "there is no tree." + EXAMPLE},
      {"(A,B)", PREFIX + "the tree does not end with \";\"." + EXAMPLE},
      {"((A,B);", PREFIX + "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE},
      {"((A,B),(C,D);",
       PREFIX + "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE},
      {"((A,B)", PREFIX + "the tree has more \"(\" than \")\": 1 \"(\" never closed." + EXAMPLE},
      {"(A,B));", PREFIX + "the \")\" after \"(A,B)\" closes no \"(\"." + EXAMPLE},
      {"(A,B),C;",
       PREFIX + "the \",\" after \"(A,B)\" stands outside every parenthesis: a tree is one group." +
           EXAMPLE},
      {"(A,B)(C,D);",
       PREFIX + "a \"(\" follows \"(A,B)\" where a \",\" or \")\" is expected." + EXAMPLE},
      {"(A,x(B,C));",
       PREFIX + "a \"(\" follows \"(A,x\" where a \",\" or \")\" is expected." + EXAMPLE},
      {"(A,,B);", PREFIX + "a leaf has no name, after \"(A,\"." + EXAMPLE},
      {"(A,());", PREFIX + "a leaf has no name, after \"(A,(\"." + EXAMPLE},
      {"(A,:1);", PREFIX + "a leaf has no name, after \"(A,\"." + EXAMPLE},
      {"(A,B:1:2);", PREFIX + "a second \":\" after \"(A,B:1\"." + EXAMPLE},
      {"(A,B);(C,D);", PREFIX + "text follows the \";\" ending the tree." + EXAMPLE},
      {"((A,B)x,C);",
       PREFIX + "the label \"x\" of an inner node is not a number: an inner node may carry only "
                "a support value, a decimal number such as 95 or 0.95."},
      {"((A,B)1E5,C);",
       PREFIX + "the label \"1E5\" of an inner node is not a number: an inner node may carry "
                "only a support value, a decimal number such as 95 or 0.95."},
      {"(A,B)C;",
       PREFIX + "the label \"C\" of an inner node is not a number: an inner node may carry only "
                "a support value, a decimal number such as 95 or 0.95."},
      {"((A,B)1e400,C);", PREFIX + "the support \"1e400\" is not a finite number."},
      {"(A,B:abc);", PREFIX + "the branch length \"abc\" is not a number" + LENGTHS_ALLOWED},
      {"(A,B:1 .5);", PREFIX + "the branch length \"1 .5\" is not a number" + LENGTHS_ALLOWED},
      {"(A,B:-);", PREFIX + "the branch length \"-\" is not a number" + LENGTHS_ALLOWED},
      {"(A,B:inf);", PREFIX + "the branch length \"inf\" is not a number" + LENGTHS_ALLOWED},
      {"(A,B:);", PREFIX + "a \":\" without a branch length after \"(A,B:\"."},
      {"(A:-0.5,B);", PREFIX + "the branch length \"-0.5\" is negative" + LENGTHS_ALLOWED},
      {"(A,B:1e400);", PREFIX + "the branch length \"1e400\" is not finite" + LENGTHS_ALLOWED},
      {"(A,B)90:-1;", PREFIX + "the branch length \"-1\" is negative" + LENGTHS_ALLOWED},
      {"(A[x,B);",
       PREFIX + "a comment opened by \"[\" is never closed by \"]\" before the \";\" ending the "
                "tree."},
      {"(A[x[y]],B);", PREFIX + "a comment opened by \"[\" holds another \"[\"."},
      {"(A],B);", PREFIX + "a \"]\" closes no comment."},
      {"(the_long_name_of_a_leaf,B,):1;",
       PREFIX + "a leaf has no name, after \"...ng_name_of_a_leaf,B,\"." + EXAMPLE},
      // The mark is named, not printed: it is invisible.
      {"\xEF\xBB\xBF(A,B);",
       PREFIX + "it starts with a UTF-8 byte-order mark (bytes EF BB BF), which a Newick tree "
                "cannot hold: save the file without it (as plain UTF-8 or ASCII)."},
  };
  for (const BadText& c : cases)
    EXPECT_EQ(refusal(c.text), c.message) << c.text;
  // Without comments, a bracket holding a parenthesis is refused, as Bio++
  // would not read it.
  EXPECT_EQ(refusal("(A[(],B);", false),
            PREFIX + "a \"(\" follows \"(A[\" where a \",\" or \")\" is expected." + EXAMPLE);
}

TEST(NewickText, NestingAtTheLimitIsReadAndDeeperIsRefused) {
  const std::string atLimit = tarnvel_test::caterpillarText(tarnvel::MAX_NEWICK_DEPTH);
  EXPECT_EQ(tarnvel::newickNestingDepth(atLimit), tarnvel::MAX_NEWICK_DEPTH);
  const PhyloTreePtr tree = tarnvel::parseNewickTree(atLimit, NewickSource{SOURCE, true});
  EXPECT_EQ(tree->getNumberOfLeaves(), tarnvel::MAX_NEWICK_DEPTH + 1);

  const std::string deeper = tarnvel_test::caterpillarText(tarnvel::MAX_NEWICK_DEPTH + 1);
  EXPECT_EQ(refusal(deeper), PREFIX +
                                 "the tree is nested 5001 levels deep: Tarnvel reads trees "
                                 "nested at most 5000 levels deep.");
  // Far deeper texts are refused as cheaply, before any reading.
  EXPECT_EQ(refusal(std::string(100000, '(') + "A" + std::string(100000, ')') + ";"),
            PREFIX +
                "the tree is nested 100000 levels deep: Tarnvel reads trees nested at most "
                "5000 levels deep.");
  EXPECT_THROW(tarnvel::refuseDeeperThanLimit(5001, SOURCE), RunFailure);
  EXPECT_NO_THROW(tarnvel::refuseDeeperThanLimit(5000, SOURCE));
}

TEST(NewickText, NestingDepthSkipsComments) {
  EXPECT_EQ(tarnvel::newickNestingDepth("#NEXUS [((((] tree t = ((A,B),(C,(D,E)));"), 3u);
  EXPECT_EQ(tarnvel::newickNestingDepth("no tree"), 0u);
}

TEST(NewickText, FileTextIsTheTreeWithLinesJoined) {
  tarnvel_test::TempDir dir;
  const std::string path = dir.write("t.nwk", "(A:1,\nB:2)\r\n90;\r\n \t\n\n");
  EXPECT_EQ(tarnvel::newickFileText(path, SOURCE), "(A:1,B:2)\r90;");
  const PhyloTreePtr tree = tarnvel::readNewickTreeFile(path, SOURCE);
  EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*tree, true, bpp::TreeTools::BOOTSTRAP),
            "(A:1,B:2)90;\n");
  // Bio++'s own file reader gives the same tree.
  for (const std::string& text :
       {std::string("(A:1,\nB:2)\r\n90;  \n\f\n"), std::string(" [c]\n(A[x],\n\n(B,C)1:2);"),
        std::string("((A:0.1,B:0.2)95:0.3,C:0.4)\t;\n")}) {
    const std::string file = dir.write("v.nwk", text);
    const PhyloTreePtr mine = tarnvel::readNewickTreeFile(file, SOURCE);
    const std::unique_ptr<bpp::Tree> bpps(bpp::Newick(true, false).read(file));
    EXPECT_EQ(bpp::TreeTemplateTools::treeToParenthesis(*mine, true, bpp::TreeTools::BOOTSTRAP),
              bpp::TreeTools::treeToParenthesis(*bpps, true, bpp::TreeTools::BOOTSTRAP))
        << text;
  }
  const std::string noEnd = dir.write("u.nwk", "(A,B)\n");
  EXPECT_EQ(tarnvel::newickFileText(noEnd, SOURCE), "(A,B)");
  // A ";" inside a comment, on its line or on a later one, does not end the
  // tree; where comments are not allowed, brackets are text and it does.
  const std::pair<std::string, std::string> commented[] = {
      {"(A[x;y],B[;]);\n", "(A[x;y],B[;]);"},
      {"(A[x;\n;y],\nB)[&R;];\n\n", "(A[x;;y],B)[&R;];"},
      {"(A[x;B);\n(C,D);\n", "(A[x;B);(C,D);"},  // never closed: refused by the checks
      {"(A],B;\n", "(A],B;"},
  };
  for (const auto& c : commented) {
    const std::string file = dir.write("c.nwk", c.first);
    EXPECT_EQ(tarnvel::newickFileText(file, SOURCE), c.second) << c.first;
  }
  const std::string plainBrackets = dir.write("p.nwk", "(A,B)[x;\n");
  EXPECT_EQ(tarnvel::newickFileText(plainBrackets, SOURCE, false), "(A,B)[x;");
  try {
    tarnvel::newickFileText((dir.path() / "missing.nwk").string(), SOURCE);
    ADD_FAILURE() << "a missing file is refused";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Error: Cannot open " + SOURCE + ".");
  }
  // A named pipe (no process writes to it) or a device is refused at once,
  // found on the file opened without waiting, never read.
  const std::string pipe = (dir.path() / "pipe.nwk").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const auto& special : {std::make_pair(pipe, std::string("a named pipe")),
                              std::make_pair(std::string("/dev/zero"),
                                             std::string("a character device"))}) {
    try {
      tarnvel::newickFileText(special.first, SOURCE);
      ADD_FAILURE() << special.first << " is refused";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                PREFIX + "it is " + special.second + ", not a regular file.");
    }
  }
  // The text of a file read by the caller is taken as the file's.
  EXPECT_EQ(tarnvel::newickTextOfFile("(A:1,\nB:2)\r\n90;\r\n \t\n\n", SOURCE), "(A:1,B:2)\r90;");
}

// Bio++'s reader ignores what follows the first ";": a second tree (a file
// of bootstrap replicates given as a tree) or stray text would pass unseen.
TEST(NewickText, FileTextRefusesAnythingButBlanksAfterTheTree) {
  tarnvel_test::TempDir dir;
  const std::string secondTree = "a second tree follows the \";\" ending the first, on line ";
  const std::string text = "text follows the \";\" ending the tree, on line ";
  const std::string onlyBlanks = "\"; only blanks may follow the tree.";
  const BadText cases[] = {
      {"(A,B);(C,D);\n", PREFIX + secondTree + "1: the file must hold one tree only."},
      {"((A,B),C);\n((A,C),B);\n((B,C),A);\n",
       PREFIX + secondTree + "2: the file must hold one tree only."},
      {"(A,B); garbage\n", PREFIX + text + "1: \"garbage" + onlyBlanks},
      {"(A,\nB);\n\n \t x y\n", PREFIX + text + "4: \"x y" + onlyBlanks},
      {"(A,B);\r\nEND;\r\n", PREFIX + text + "2: \"END;" + onlyBlanks},
      {"(A,B);[a comment]\n", PREFIX + text + "1: \"[a comment]" + onlyBlanks},
      {"(A[x;y],B);\n[c;d]\n", PREFIX + text + "2: \"[c;d]" + onlyBlanks},
      {"(A[x\n;y],B);(C,D);\n", PREFIX + secondTree + "2: the file must hold one tree only."},
      {"(A,B);\nthe rest of a much longer line\n",
       PREFIX + text + "2: \"the rest of a much l..." + onlyBlanks},
  };
  for (const BadText& c : cases) {
    const std::string path = dir.write("t.nwk", c.text);
    try {
      tarnvel::newickFileText(path, SOURCE);
      ADD_FAILURE() << c.text << ": no refusal";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message) << c.text;
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err) << c.text;
    }
  }
  // Where comments are not allowed, the first ";" ends the tree.
  const std::string path = dir.write("t.nwk", "(A[x;y],B);\n");
  try {
    tarnvel::newickFileText(path, SOURCE, false);
    ADD_FAILURE() << "no refusal without comments";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), PREFIX + text + "1: \"y],B);" + onlyBlanks);
  }
}

TEST(NewickText, BadLengthsOfATreeReadElsewhereAreRefused) {
  PhyloTreePtr tree(bpp::TreeTemplateTools::parenthesisToTree(
      "(A:1,B:2);", true, bpp::TreeTools::BOOTSTRAP, false, false));
  EXPECT_NO_THROW(tarnvel::refuseBadBranchLengths(*tree, SOURCE));
  tree->getRootNode()->getSon(1)->setDistanceToFather(-0.5);
  try {
    tarnvel::refuseBadBranchLengths(*tree, SOURCE);
    ADD_FAILURE() << "a negative length is refused";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              PREFIX + "the branch length -0.5 is negative" + LENGTHS_ALLOWED);
  }
  tree->getRootNode()->getSon(1)->setDistanceToFather(std::numeric_limits<double>::infinity());
  EXPECT_THROW(tarnvel::refuseBadBranchLengths(*tree, SOURCE), RunFailure);
}

TEST(NewickText, ExceptionsOfTheReaderThreadReachTheCaller) {
  EXPECT_THROW(tarnvel::runWithReaderStack([]() { throw RunFailure("stop"); }), RunFailure);
  int ran = 0;
  tarnvel::runWithReaderStack([&]() { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
