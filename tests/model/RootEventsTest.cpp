/*
 * Checks RootEvents and AllRootsEvents by capturing what their print methods write to standard
 * output and comparing it byte for byte with expected blocks. A RootEvents holds one root's
 * information lines and its transfer events, each a species list with a map of named test values.
 * The three flags choose whether test values, their names and the information lines appear.
 * AllRootsEvents, built from a parsed tree, records events under root numbers and prints them for
 * a list of roots, possibly relabelled through a root map. Writing to a file must give the same
 * text as standard output.
 */
#include "model/RootEvents.h"

#include <gtest/gtest.h>

#include <Bpp/Exceptions.h>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"
#include "model/treeRootMapper.h"
#include "support/ModelTestHelpers.h"

namespace {

// Root 4 with one information line, one event on C and A with three values, and one event with no
// species and no values. The expected texts show 0.000012 as 1.2e-05 and 99.9999999 as 100, as six
// significant digits give.
RootEvents twoEvents() {
  RootEvents events(4);
  events.addInfo("first line");
  events.addEvent({"C", "A"}, {{"BP1", 95.0}, {"BP10", 0.000012}, {"BP2", 99.9999999}});
  events.addEvent({}, {});
  return events;
}

// Passes an empty file name, so only the captured standard output is compared.
std::string printed(const RootEvents& events, bool tests, bool names, bool info) {
  testing::internal::CaptureStdout();
  events.printAllEvents(tests, names, info, "");
  return testing::internal::GetCapturedStdout();
}

TEST(RootEvents, BlockLinesFollowTheFlags) {
  const RootEvents events = twoEvents();
  struct Case {
    bool tests, names, info;
    const char* expected;
  };
  // Read off the expected texts: tests adds the transfer count and the Bps lines, names adds the
  // tab-separated value names, and info adds the lines marked ***. Every value and name is
  // followed by a tab, the last one included. For the empty event the names line is just a
  // newline.
  const Case cases[] = {
      {true, true, true,
       "===== Root 4 EVENTS =====\n*** first line\nNb of transfers : 2\n"
       "Stat_Dis_Sp : C A\nBP1\tBP10\tBP2\t\nBps : 95\t1.2e-05\t100\t\n"
       "Stat_Dis_Sp : \n\nBps : \n"},
      {true, false, false,
       "===== Root 4 EVENTS =====\nNb of transfers : 2\n"
       "Stat_Dis_Sp : C A\nBps : 95\t1.2e-05\t100\t\nStat_Dis_Sp : \nBps : \n"},
      {false, true, false, "===== Root 4 EVENTS =====\nStat_Dis_Sp : C A\nStat_Dis_Sp : \n"},
      {false, false, true,
       "===== Root 4 EVENTS =====\n*** first line\nStat_Dis_Sp : C A\nStat_Dis_Sp : \n"},
  };
  // The streamed flags, such as 100, tell which case failed.
  for (const Case& c : cases)
    EXPECT_EQ(printed(events, c.tests, c.names, c.info), c.expected)
        << c.tests << c.names << c.info;
}

TEST(RootEvents, LabelledBlockAndSingleEvent) {
  const RootEvents events = twoEvents();
  testing::internal::CaptureStdout();
  // The block is headed with the given number 11, not the stored root 4.
  events.printAllEventsMapRoots(11, false, false, false, "");
  // Per the expected text, the names line here runs straight into Bps without a newline, unlike
  // the block print.
  events.printEvent(0, true, true, "");
  events.printEvent(1, true, false, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "===== Root 11 EVENTS =====\nStat_Dis_Sp : C A\nStat_Dis_Sp : \n"
            "===== Root 4 EVENT 0 =====\nStat_Dis_Sp : C A\nBP1\tBP10\tBP2\tBps : "
            "95\t1.2e-05\t100\t\n"
            "===== Root 4 EVENT 1 =====\nStat_Dis_Sp : \nBps : \n");
  // Only indices 0 and 1 exist, so 2 and -1 must both throw.
  EXPECT_THROW(events.printEvent(2, true, true, ""), bpp::Exception);
  EXPECT_THROW(events.printEvent(-1, true, true, ""), bpp::Exception);
}

TEST(RootEvents, MismatchedListsAddNothing) {
  RootEvents events(0);
  EXPECT_THROW(events.addMultiEvents({{"A"}, {"B"}}, {ValueMap{}}), bpp::Exception);
  EXPECT_TRUE(events.getHGTList().empty());
  // With equal lengths both events go in, and the values keep their order.
  events.addMultiEvents({{"A"}, {"B"}}, {ValueMap{{"ELW", 0.01}}, ValueMap{}});
  EXPECT_EQ(events.getHGTList().size(), 2u);
  EXPECT_EQ(events.getResTestsHGT()[0].at("ELW"), 0.01);
}

TEST(RootEvents, FileReceivesTheBlockAndUnwritableFileEndsTheRun) {
  tarnvel_test::TempDir dir;
  const RootEvents events = twoEvents();
  const std::string file = (dir.path() / "events.txt").string();
  testing::internal::CaptureStdout();
  // The same block goes to stdout and to the file, so the two are compared whole.
  events.printAllEvents(false, false, false, file);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tarnvel_test::readFile(file), out);

  // A path inside folders that do not exist cannot be opened, and the run must end with
  // RunFailure.
  const std::string unwritable = (dir.path() / "no" / "such" / "folder.txt").string();
  testing::internal::CaptureStdout();
  EXPECT_THROW(events.printAllEvents(false, false, false, unwritable), tarnvel::RunFailure);
  // Capture is ended even after the throw, so that later output is not swallowed.
  testing::internal::GetCapturedStdout();
}

}  // namespace

namespace {

using tarnvel_test::parseTree;

class AllRootsEventsTest : public testing::Test {
 protected:
  // Roots are numbered over this five-leaf tree.
  AllRootsEventsTest() : events_(*parseTree("((A,B),(C,(D,E)));")) {}

  std::string print(const std::vector<unsigned int>& roots, bool tests, bool names, bool info) {
    testing::internal::CaptureStdout();
    events_.printMultiRootsEvents(roots, tests, names, info, "");
    return testing::internal::GetCapturedStdout();
  }

  AllRootsEvents events_;
};

TEST_F(AllRootsEventsTest, OneEventForTwoRootsCountsTwice) {
  // One event shared by roots 2 and 5 counts once per root, hence 2.
  events_.addMultiRootsEvent({2, 5}, {"C"}, {{"BP1", 95}});
  EXPECT_EQ(events_.getRootEventsNumber(), 2);
  EXPECT_EQ(print({2, 5}, true, false, true),
            "===== Root 2 EVENTS =====\nNb of transfers : 1\nStat_Dis_Sp : C\nBps : 95\t\n"
            "===== Root 5 EVENTS =====\nNb of transfers : 1\nStat_Dis_Sp : C\nBps : 95\t\n");
  // A listed root with nothing recorded prints as empty, under its own number.
  EXPECT_EQ(print({0, 2}, true, true, true),
            "===== Root 0 EVENTS =====\nNb of transfers : 0\n"
            "===== Root 2 EVENTS =====\nNb of transfers : 1\nStat_Dis_Sp : C\nBP1\t\nBps : 95\t\n");
  EXPECT_EQ(print({5}, false, false, false), "===== Root 5 EVENTS =====\nStat_Dis_Sp : C\n");
  // Root 0 was printed above with nothing recorded, and its map entry must still be absent.
  EXPECT_EQ(events_.getRootsEvents().count(0), 0u) << "printing must not create entries";
}

TEST_F(AllRootsEventsTest, InformationLinesAloneAreShownNotHidden) {
  // With no events at all, one line replaces every block.
  EXPECT_EQ(print({0, 1}, true, false, true), "No events to print. \n");
  // An information line alone leaves the event count at 0 but makes both listed roots print when
  // info is on.
  events_.addMultiRootsInfo({1}, "Dead-end. Tarnvel was not able to infer a transfer scenario for this root.");
  EXPECT_EQ(events_.getRootEventsNumber(), 0);
  EXPECT_EQ(print({0, 1}, true, false, true),
            "===== Root 0 EVENTS =====\nNb of transfers : 0\n"
            "===== Root 1 EVENTS =====\n*** Dead-end. Tarnvel was not able to infer a transfer "
            "scenario for this root.\nNb of transfers : 0\n");
  // With info off, or when only root 0 is listed, nothing is worth printing and the single line
  // returns.
  EXPECT_EQ(print({0, 1}, true, false, false), "No events to print. \n");
  EXPECT_EQ(print({0}, true, false, true), "No events to print. \n");
}

TEST_F(AllRootsEventsTest, MappedReportPrintsEachUnprunedRootUnderItsOwnNumber) {
  events_.addRootEvent(3, {"D", "E"}, {{"BP1", 99.5}});
  events_.addRootEvent(0, {"A"}, {{"BP1", 91}});
  // Printed numbers 7 and 8 both show root 3; 9 maps to no pruned root and 10 is absent, so both
  // print empty blocks. Root 0's event is never shown because no printed number maps to it.
  const std::map<unsigned int, unsigned int> rootMap{{7, 3}, {8, 3}, {9, NO_PRUNED_ROOT}};
  testing::internal::CaptureStdout();
  events_.printMultiRootsEventsMapRoots(rootMap, {7, 8, 9, 10}, true, false, true, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "===== Root 7 EVENTS =====\nNb of transfers : 1\nStat_Dis_Sp : D E\nBps : 99.5\t\n"
            "===== Root 8 EVENTS =====\nNb of transfers : 1\nStat_Dis_Sp : D E\nBps : 99.5\t\n"
            "===== Root 9 EVENTS =====\nNb of transfers : 0\n"
            "===== Root 10 EVENTS =====\nNb of transfers : 0\n");
}

TEST_F(AllRootsEventsTest, ReportFileHoldsEveryBlock) {
  tarnvel_test::TempDir dir;
  events_.addMultiRootsEvent({1, 4}, {"B"}, {{"ELW", 0.01}});
  const std::string file = (dir.path() / "report.txt").string();
  testing::internal::CaptureStdout();
  events_.printMultiRootsEvents({1, 4}, true, true, true, file);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tarnvel_test::readFile(file), out);
  EXPECT_NE(out.find("Root 1"), std::string::npos);
  EXPECT_NE(out.find("Root 4"), std::string::npos);
}

TEST_F(AllRootsEventsTest, MismatchedListsRecordNothing) {
  // Two roots with one species list and no value maps throw, and nothing is recorded.
  EXPECT_THROW(events_.addMultiRootsMultiEvents({1, 2}, {{"A"}}, {}), bpp::Exception);
  EXPECT_EQ(events_.getRootEventsNumber(), 0);
  events_.addMultiRootsMultiEvents({1, 2}, {{"A"}, {"B"}}, {ValueMap{}, ValueMap{}});
  events_.addRootMultiEvents(3, {{"C"}}, {ValueMap{}});
  // Two events at two roots make 4, plus one at root 3 makes 5.
  EXPECT_EQ(events_.getRootEventsNumber(), 5);
}

}  // namespace
