#include "model/RootEvents.h"

#include <gtest/gtest.h>

#include <Bpp/Exceptions.h>

#include "e2e/ProcessRunner.h"
#include "model/RunFailure.h"

namespace {

RootEvents twoEvents() {
  RootEvents events(4);
  events.addInfo("first line");
  events.addEvent({"C", "A"}, {{"BP1", 95.0}, {"BP10", 0.000012}, {"BP2", 99.9999999}});
  events.addEvent({}, {});
  return events;
}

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
  for (const Case& c : cases)
    EXPECT_EQ(printed(events, c.tests, c.names, c.info), c.expected)
        << c.tests << c.names << c.info;
}

TEST(RootEvents, LabelledBlockAndSingleEvent) {
  const RootEvents events = twoEvents();
  testing::internal::CaptureStdout();
  events.printAllEventsMapRoots(11, false, false, false, "");
  events.printEvent(0, true, true, "");
  events.printEvent(1, true, false, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "===== Root 11 EVENTS =====\nStat_Dis_Sp : C A\nStat_Dis_Sp : \n"
            "===== Root 4 EVENT 0 =====\nStat_Dis_Sp : C A\nBP1\tBP10\tBP2\tBps : "
            "95\t1.2e-05\t100\t\n"
            "===== Root 4 EVENT 1 =====\nStat_Dis_Sp : \nBps : \n");
  EXPECT_THROW(events.printEvent(2, true, true, ""), bpp::Exception);
  EXPECT_THROW(events.printEvent(-1, true, true, ""), bpp::Exception);
}

TEST(RootEvents, MismatchedListsAddNothing) {
  RootEvents events(0);
  EXPECT_THROW(events.addMultiEvents({{"A"}, {"B"}}, {ValueMap{}}), bpp::Exception);
  EXPECT_TRUE(events.getHGTList().empty());
  events.addMultiEvents({{"A"}, {"B"}}, {ValueMap{{"ELW", 0.01}}, ValueMap{}});
  EXPECT_EQ(events.getHGTList().size(), 2u);
  EXPECT_EQ(events.getResTestsHGT()[0].at("ELW"), 0.01);
}

TEST(RootEvents, FileReceivesTheBlockAndUnwritableFileEndsTheRun) {
  tarnvel_test::TempDir dir;
  const RootEvents events = twoEvents();
  const std::string file = (dir.path() / "events.txt").string();
  testing::internal::CaptureStdout();
  events.printAllEvents(false, false, false, file);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tarnvel_test::readFile(file), out);

  const std::string unwritable = (dir.path() / "no" / "such" / "folder.txt").string();
  testing::internal::CaptureStdout();
  EXPECT_THROW(events.printAllEvents(false, false, false, unwritable), tarnvel::RunFailure);
  testing::internal::GetCapturedStdout();
}

}  // namespace
