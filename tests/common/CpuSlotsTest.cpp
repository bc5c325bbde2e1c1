// The CPU slots runs share: reservations see each other's slots, whether
// they come from one object or two (each lock is taken on a file opened
// anew); a reservation that finds too few free slots says so once and waits
// until they are let go; slots go with the reservation; no descriptor stays
// open or reaches a child. Every test uses a folder of its own, never the
// machine's. Threads learn of each other's progress from the lines written,
// not from waiting a while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "common/CpuSlots.h"
#include "e2e/ProcessRunner.h"
#include "support/SignallingBuffer.h"

namespace {

namespace fs = std::filesystem;
using tarnvel::CpuReservation;
using tarnvel::CpuSlots;
using tarnvel_test::SignallingBuffer;
using Cpus = std::vector<int>;

const std::string WAITING_FOR_TWO =
    "Waiting for 2 free CPUs for RAxML (other Tarnvel runs are using them)...\n";

class CpuSlotsTest : public testing::Test {
 protected:
  std::string folder() const { return (dir_.path() / "locks").string(); }

  // Whether the slot of `cpu` is free for a lock taken on the file opened
  // anew, as another run would take it.
  bool slotIsFree(int cpu) const {
    const int fd =
        open((fs::path(folder()) / ("cpu" + std::to_string(cpu))).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return true;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
  }

  // The descriptors of this process open on files in the test's folder, and
  // whether each is closed on exec.
  std::vector<bool> lockDescriptors() const {
    const std::string within = dir_.path().string() + "/";
    std::vector<bool> closedOnExec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (error || target.compare(0, within.size(), within) != 0)
        continue;
      const int fd = std::stoi(entry.path().filename().string());
      closedOnExec.push_back((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
    }
    return closedOnExec;
  }

  tarnvel_test::TempDir dir_;
};

TEST_F(CpuSlotsTest, ReservationsFromTwoObjectsTakeDifferentSlots) {
  std::ostringstream notices;
  CpuSlots one(folder(), notices);
  CpuSlots other(folder(), notices);
  auto first = std::make_unique<CpuReservation>(one.reserve({0, 1, 2}, 2, "RAxML"));
  EXPECT_EQ(first->cpus(), (Cpus{0, 1}));
  // Two opens of one file in one process: the second does not get the lock.
  EXPECT_FALSE(slotIsFree(0));
  EXPECT_FALSE(slotIsFree(1));
  EXPECT_TRUE(slotIsFree(2));
  {
    const CpuReservation second = other.reserve({0, 1, 2}, 1, "RAxML");
    EXPECT_EQ(second.cpus(), (Cpus{2}));
    const CpuReservation none = one.reserve({0, 1, 2}, 0, "RAxML");
    EXPECT_TRUE(none.cpus().empty());
  }
  // Let go with the reservation.
  first.reset();
  for (const int cpu : {0, 1, 2})
    EXPECT_TRUE(slotIsFree(cpu)) << cpu;
  // More than the CPUs named: all of them; a CPU named twice counts once.
  EXPECT_EQ(other.reserve({3, 5, 5}, 4, "RAxML").cpus(), (Cpus{3, 5}));
  EXPECT_EQ(notices.str(), "");

  // A moved reservation keeps the slots; the one it replaces lets its own go.
  CpuReservation held = one.reserve({0, 1}, 1, "RAxML");
  CpuReservation moved(std::move(held));
  EXPECT_TRUE(held.cpus().empty());
  EXPECT_EQ(moved.cpus(), (Cpus{0}));
  EXPECT_FALSE(slotIsFree(0));
  moved = other.reserve({0, 1}, 1, "RAxML");
  EXPECT_EQ(moved.cpus(), (Cpus{1}));
  EXPECT_TRUE(slotIsFree(0));
}

// A reservation asked for in a thread of its own: it writes its waiting line,
// if any, then "holds" and the CPUs it got, to a stream the test watches; it
// holds them until let go.
class ReservingThread {
 public:
  ReservingThread(const std::string& folder, const Cpus& cpus, int count)
      : notices_(&buffer_), slots_(folder, notices_) {
    thread_ = std::thread([this, cpus, count] {
      reservation_ = slots_.reserve(cpus, count, "RAxML");
      std::string line = "holds";
      for (const int cpu : reservation_.cpus())
        line += " " + std::to_string(cpu);
      notices_ << line << std::endl;
    });
  }
  ~ReservingThread() {
    if (thread_.joinable())
      thread_.join();
  }
  // Waits until the thread wrote something: a waiting line, or that it holds its slots.
  std::string firstText() {
    buffer_.waitForText();
    return buffer_.text();
  }
  // Waits until the thread holds its slots, then lets them go.
  std::string letGo() {
    thread_.join();
    reservation_ = CpuReservation();
    return buffer_.text();
  }

 private:
  SignallingBuffer buffer_;
  std::ostream notices_;
  CpuSlots slots_;
  CpuReservation reservation_;
  std::thread thread_;
};

TEST_F(CpuSlotsTest, AReservationWaitsUntilTheSlotsAreLetGoAndSaysSoOnce) {
  CpuSlots slots(folder(), std::cerr);
  CpuReservation holder = slots.reserve({0, 1}, 2, "RAxML");
  ASSERT_EQ(holder.cpus(), (Cpus{0, 1}));
  {
    ReservingThread waiting(folder(), {0, 1}, 2);
    EXPECT_EQ(waiting.firstText(), WAITING_FOR_TWO);
    holder = CpuReservation();
    EXPECT_EQ(waiting.letGo(), WAITING_FOR_TWO + "holds 0 1\n");
  }
  // One CPU asked for, one of two busy: taken at once.
  holder = slots.reserve({4}, 1, "RAxML");
  {
    ReservingThread free(folder(), {4, 5}, 1);
    EXPECT_EQ(free.letGo(), "holds 5\n");
  }
  ReservingThread one(folder(), {4}, 1);
  EXPECT_EQ(one.firstText(),
            "Waiting for 1 free CPU for RAxML (other Tarnvel runs are using it)...\n");
  holder = CpuReservation();
  EXPECT_EQ(one.letGo(),
            "Waiting for 1 free CPU for RAxML (other Tarnvel runs are using it)...\nholds 4\n");
}

// A run waiting for slots keeps the others out until it is served: a large
// request is not passed over by smaller ones, and every wait ends.
TEST_F(CpuSlotsTest, AWaitingReservationIsServedBeforeLaterOnes) {
  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  CpuReservation first = slots.reserve({0, 1}, 2, "RAxML");
  const std::string waitingForOne =
      "Waiting for 1 free CPU for RAxML (other Tarnvel runs are using it)...\n";
  ReservingThread second(folder(), {0, 1}, 2);
  // Holds the gate and waits for the slots.
  EXPECT_EQ(second.firstText(), WAITING_FOR_TWO);
  ReservingThread third(folder(), {0, 1}, 1);
  // Waits for the gate.
  EXPECT_EQ(third.firstText(), waitingForOne);
  first = CpuReservation();
  // Both slots go to the second; the third gets one when the second lets go.
  EXPECT_EQ(second.letGo(), WAITING_FOR_TWO + "holds 0 1\n");
  EXPECT_EQ(third.letGo(), waitingForOne + "holds 0\n");
}

TEST_F(CpuSlotsTest, FilesForEveryUserAndNoDescriptorLeft) {
  const mode_t previous = umask(022);
  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  {
    const CpuReservation held = slots.reserve({0, 1, 2}, 2, "RAxML");
    // Only the slots held stay open, none past an exec.
    EXPECT_EQ(lockDescriptors(), (std::vector<bool>{true, true}));
  }
  umask(previous);
  EXPECT_TRUE(lockDescriptors().empty());

  struct stat info = {};
  ASSERT_EQ(lstat(folder().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 01777u);
  for (const std::string name : {"gate", "cpu0", "cpu1", "cpu2"}) {
    ASSERT_EQ(lstat((fs::path(folder()) / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, 0666u) << name;
    EXPECT_EQ(info.st_size, 0) << name;
  }
}

TEST_F(CpuSlotsTest, AFolderOrFileThatCannotBeUsedLeavesTheRunUnlockedAfterOneWarning) {
  struct Case {
    std::string name;
    std::string folder;
    std::string unusable;  // as named in the warning
    std::string reason;
  };
  const std::string base = dir_.path().string();
  dir_.write("plain", "");
  fs::create_directory(dir_.path() / "real");
  fs::create_directory_symlink(dir_.path() / "real", dir_.path() / "link");
  fs::create_directories(dir_.path() / "odd" / "cpu1");
  fs::create_directory(dir_.path() / "linked");
  fs::create_symlink(dir_.path() / "plain", dir_.path() / "linked" / "gate");
  const std::vector<Case> cases = {
      {"under a file", base + "/plain/locks", "folder " + base + "/plain/locks", "Not a directory"},
      {"a link", base + "/link", "folder " + base + "/link", "Not a directory"},
      {"no parent", base + "/none/locks", "folder " + base + "/none/locks",
       "No such file or directory"},
      {"a slot that is a folder", base + "/odd", "file " + base + "/odd/cpu1", "Invalid argument"},
      {"a lock file that is a link", base + "/linked", "file " + base + "/linked/gate",
       "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    std::ostringstream notices;
    CpuSlots slots(c.folder, notices);
    EXPECT_TRUE(slots.reserve({0, 1}, 2, "RAxML").cpus().empty()) << c.name;
    EXPECT_TRUE(slots.reserve({0, 1}, 2, "RAxML").cpus().empty()) << c.name;
    EXPECT_EQ(notices.str(), "Warning: the CPU lock " + c.unusable + " cannot be used (" +
                                 c.reason +
                                 "); RAxML starts without waiting for the CPUs other Tarnvel "
                                 "runs use. Let every user write in " +
                                 c.folder + " (mode 1777) for runs to share the CPUs.\n")
        << c.name;
    EXPECT_TRUE(lockDescriptors().empty()) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "real" / "gate"));
}

}  // namespace
