// Whether the rootings file fits on its disk, judged before anything is
// written; the free space is read by an injected reader here.
#include <Bpp/Phyl/TreeTemplateTools.h>
#include <Bpp/Phyl/TreeTools.h>
#include <gtest/gtest.h>

#include <vector>

#include "driver/RootingsFileRoom.h"
#include "model/RootingsFileSize.h"
#include "model/RunFailure.h"

namespace {

using tarnvel::requireRoomForRootingsFile;
using tarnvel::RunFailure;

// Reads a Newick text into a tree; bpp::TreeTools::BOOTSTRAP makes the internal node labels
// bootstrap values.
PhyloTreePtr parse(const std::string& newick) {
  return PhyloTreePtr(bpp::TreeTemplateTools::parenthesisToTree(
      newick, true, bpp::TreeTools::BOOTSTRAP, false, false));
}

TEST(RootingsFileRoom, SizesInBytesAndInTheirUnit) {
  // Below 1000 the size is given in bytes; from 1000 on, in 1000-based units with one decimal.
  // 999950 bytes would round to 1000.0 kB, so it is shown as 1.0 MB instead.
  const std::pair<std::uintmax_t, std::string> cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1.0 kB (1000 bytes)"},
      {462442, "462.4 kB (462442 bytes)"},
      {999949, "999.9 kB (999949 bytes)"},
      {999950, "1.0 MB (999950 bytes)"},
      {3301234567, "3.3 GB (3301234567 bytes)"},
      {570000000000000, "570.0 TB (570000000000000 bytes)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarnvel::sizeText(c.first), c.second) << c.first;
}

TEST(RootingsFileRoom, AFileLargerThanTheFreeSpaceIsRefusedWithBothSizes) {
  const PhyloTreePtr tree = parse("((A:1,B:1):1,(C:1,(D:1,E:1):1):1);");
  const std::uintmax_t size = rootingsFileSize(*tree);
  ASSERT_GT(size, 0u);
  struct Case {
    std::string file;
    std::optional<std::uintmax_t> free;
    std::string folderAsked;
    bool refused;
  };
  // Free space equal to the size passes, and one byte less is refused. The reader is asked about
  // the file's folder ("." for a bare name). Unknown free space passes unchecked, and a device
  // path is never measured.
  const Case cases[] = {
      {"aln.phy.ref_tree_all_roots", size, ".", false},
      {"aln.phy.ref_tree_all_roots", size - 1, ".", true},
      {"data/run 1/aln.phy.ref_tree_all_roots", size - 1, "data/run 1", true},
      {"/aln.phy.ref_tree_all_roots", size * 1000, "/", false},
      {"aln.phy.ref_tree_all_roots", std::nullopt, ".", false},  // unknown: not checked
      {"/dev/null", 0, "", false},                               // a device takes no room
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    // Records every folder it is asked about and answers with the case's free space.
    const tarnvel::SpaceReader reader = [&](const std::string& folder) {
      asked.push_back(folder);
      return c.free;
    };
    try {
      requireRoomForRootingsFile(c.file, *tree, reader);
      EXPECT_FALSE(c.refused) << c.file;
    } catch (const RunFailure& failure) {
      EXPECT_TRUE(c.refused) << c.file;
      EXPECT_EQ(failure.getStream(), RunFailure::Stream::Err);
      EXPECT_EQ(failure.getStatus(), -1);
      // The message gives the tree's five species, the file size and the free space, which is size
      // - 1 in every refused case.
      EXPECT_EQ(std::string(failure.what()),
                "Error: The rootings file " + c.file +
                    " (every rooting of the reference tree, of 5 species) would take " +
                    std::to_string(size) + " bytes, more than the " + std::to_string(size - 1) +
                    " bytes free on its disk. Nothing was written.\n"
                    "Set multi_root.bool=false to search only the rooting of the reference tree "
                    "as given, or give as input.tree.file a reference tree of about the family's "
                    "species, or free space on that disk.\nEnd of execution.");
    }
    // At most one query per check: exactly the folder expected, or none for /dev/null.
    EXPECT_EQ(asked, c.folderAsked.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.folderAsked})
        << c.file;
  }
}

}  // namespace
