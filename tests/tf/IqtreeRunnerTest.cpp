// The IQ-TREE command of each answer, word for word.
#include <gtest/gtest.h>

#include "tf/IqtreeRunner.h"

namespace {

using Words = std::vector<std::string>;

// Builds the words every command starts with, in a fixed order. The seed is always 1 and the
// output prefix is the one the tests pass. The default "1" matches the commands built without a
// thread count.
const Words common(const std::string& alignment, const std::string& type, const std::string& model,
                   const std::string& threads = "1") {
  return {
      "iqtree2", "-s",    alignment, "-st",   type,     "-m",          model,  "-nt",
      threads,   "-seed", "1",       "-redo", "-quiet", "-keep-ident", "-pre", "/tmp/tf-x/iqtree"};
}

// Takes the list by value, so the shared start is copied and extended while the caller's list
// stays unchanged.
Words plus(Words words, const Words& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST(IqtreeCommands, WordForWord) {
  const tf::ModelText lg{tf::SequenceType::Protein, "LG", false, 8};
  const tf::ModelText wag{tf::SequenceType::Protein, "WAG", true, 8};
  const tf::ModelText gtr{tf::SequenceType::Dna, "GTR", true, 4};
  // The alignment "my aln.phy" stays one word with its space, because a command is a list of words
  // rather than a shell string.
  EXPECT_EQ(tf::reconstructionCommand("my aln.phy", lg, "/tmp/tf-x/iqtree"),
            plus(common("my aln.phy", "AA", "LG+F+G8"), {"-B", "1000"}));
  EXPECT_EQ(tf::branchLengthCommand("a.phy", gtr, "/tmp/tf-x/given.trees", "/tmp/tf-x/iqtree"),
            plus(common("a.phy", "DNA", "GTR+F+I+G4"), {"-te", "/tmp/tf-x/given.trees"}));
  // The replicate count 10000 becomes the word after -zb, and the trees file follows -z.
  EXPECT_EQ(
      tf::topologyTestCommand("a.phy", wag, "/tmp/tf-x/given.trees", 10000, "/tmp/tf-x/iqtree"),
      plus(common("a.phy", "AA", "WAG+F+I+G8"),
           {"-z", "/tmp/tf-x/given.trees", "-zb", "10000", "-zw", "-au", "-n", "0"}));
}

// tf's --threads reaches IQ-TREE's -nt in each command, and nothing else changes.
TEST(IqtreeCommands, ThreadCountGoesToEveryCommand) {
  const tf::ModelText lg{tf::SequenceType::Protein, "LG", false, 8};
  const tf::ModelText gtr{tf::SequenceType::Dna, "GTR", true, 8};
  // Each count from 1 to 64 appears only as the word after -nt; every other word matches the
  // default command.
  for (const int threads : {1, 2, 8, 64}) {
    const std::string nt = std::to_string(threads);
    EXPECT_EQ(tf::reconstructionCommand("a.phy", lg, "/tmp/tf-x/iqtree", threads),
              plus(common("a.phy", "AA", "LG+F+G8", nt), {"-B", "1000"}));
    EXPECT_EQ(
        tf::branchLengthCommand("a.phy", gtr, "/tmp/tf-x/given.trees", "/tmp/tf-x/iqtree", threads),
        plus(common("a.phy", "DNA", "GTR+F+I+G8", nt), {"-te", "/tmp/tf-x/given.trees"}));
    EXPECT_EQ(tf::topologyTestCommand("a.phy", gtr, "/tmp/tf-x/given.trees", 10000,
                                      "/tmp/tf-x/iqtree", threads),
              plus(common("a.phy", "DNA", "GTR+F+I+G8", nt),
                   {"-z", "/tmp/tf-x/given.trees", "-zb", "10000", "-zw", "-au", "-n", "0"}));
  }
}

}  // namespace
