// The CPU slots one user's runs share: reservations see each other's slots,
// whether they come from one object or two (each lock is taken on a file
// opened anew); a reservation takes all its slots at once or none, and while
// it waits it holds no slot and no gate; a run that asked earlier is served
// first, while a run whose CPUs nobody holds or waits for is served at once;
// slots go with the reservation; the folder and its files are the user's
// alone. Every test uses a folder of its own, never the user's. Threads
// learn of each other's progress from the lines written, not from waiting a
// while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    "Waiting for 2 free CPUs for RAxML (your other Tarnvel runs are using or waiting for "
    "them)...\n";
const std::string WAITING_FOR_ONE =
    "Waiting for 1 free CPU for RAxML (your other Tarnvel runs are using or waiting for it)...\n";

// The user id that tests run as root give to what another user owns.
const uid_t OTHER_USER = 65534;

// A descriptor of the test's own, closed with the object.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path, int flags = O_RDONLY | O_CLOEXEC, mode_t mode = 0600)
      : fd_(open(path.c_str(), flags, mode)) {}
  ~OpenFile() { reset(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class CpuSlotsTest : public testing::Test {
 protected:
  std::string folder() const { return (dir_.path() / "locks").string(); }
  std::string lockFile(const std::string& name) const { return folder() + "/" + name; }

  // Whether the lock of `name` is free for a lock taken on the file opened
  // anew, as another run would take it.
  bool isFree(const std::string& name) const {
    const OpenFile fd(lockFile(name));
    if (fd.get() < 0)
      return true;
    return flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  }
  bool slotIsFree(int cpu) const { return isFree("cpu" + std::to_string(cpu)); }

  // A claim as a waiting run leaves it: `text` in the file "wait-<ticket>",
  // locked (the run still waits) while the returned file stays open.
  std::unique_ptr<OpenFile> claim(int ticket, const std::string& text, bool live) const {
    fs::create_directories(folder());
    const std::string path = lockFile("wait-" + std::to_string(ticket));
    auto fd = std::make_unique<OpenFile>(path, O_RDWR | O_CREAT | O_CLOEXEC);
    EXPECT_EQ(write(fd->get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (live)
      EXPECT_EQ(flock(fd->get(), LOCK_EX), 0);
    else
      fd->reset();
    return fd;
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
  EXPECT_EQ(first->descriptors().size(), 2u);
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
  // More than the CPUs named: all of them; a CPU named twice counts once;
  // the CPUs in the order asked for.
  EXPECT_EQ(other.reserve({5, 3, 5}, 4, "RAxML").cpus(), (Cpus{5, 3}));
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
  EXPECT_EQ(one.firstText(), WAITING_FOR_ONE);
  holder = CpuReservation();
  EXPECT_EQ(one.letGo(), WAITING_FOR_ONE + "holds 4\n");
}

// While a run waits, it holds no slot and no gate: runs on other CPUs, and
// any process, can take them; but the free slot it waits beside is kept
// for it against runs that ask later.
TEST_F(CpuSlotsTest, AWaitingReservationHoldsNothingAndKeepsItsPlace) {
  CpuSlots slots(folder(), std::cerr);
  CpuReservation holder = slots.reserve({0}, 1, "RAxML");
  ReservingThread waiting(folder(), {0, 1}, 2);
  EXPECT_EQ(waiting.firstText(), WAITING_FOR_TWO);

  EXPECT_TRUE(slotIsFree(1));
  EXPECT_TRUE(isFree("gate"));
  std::ostringstream quiet;
  CpuSlots other(folder(), quiet);
  EXPECT_EQ(other.reserve({2, 3}, 2, "RAxML").cpus(), (Cpus{2, 3}));
  EXPECT_EQ(quiet.str(), "");

  // Slot 1 is free, but the waiting run asked for it first.
  ReservingThread later(folder(), {1}, 1);
  EXPECT_EQ(later.firstText(), WAITING_FOR_ONE);
  holder = CpuReservation();
  EXPECT_EQ(waiting.letGo(), WAITING_FOR_TWO + "holds 0 1\n");
  EXPECT_EQ(later.letGo(), WAITING_FOR_ONE + "holds 1\n");
}

// Runs waiting for the same CPUs are served in the order they asked: a
// large request is not passed over by smaller ones that came later, and
// every wait ends.
TEST_F(CpuSlotsTest, WaitingReservationsAreServedInTheOrderTheyAsked) {
  CpuSlots slots(folder(), std::cerr);
  CpuReservation first = slots.reserve({0, 1}, 2, "RAxML");
  ReservingThread second(folder(), {0, 1}, 2);
  EXPECT_EQ(second.firstText(), WAITING_FOR_TWO);
  ReservingThread third(folder(), {0, 1}, 1);
  EXPECT_EQ(third.firstText(), WAITING_FOR_ONE);
  ReservingThread fourth(folder(), {1, 0}, 1);
  EXPECT_EQ(fourth.firstText(), WAITING_FOR_ONE);
  first = CpuReservation();
  // Both slots go to the second; the third and fourth get one each once the
  // second lets go, the third its first choice.
  EXPECT_EQ(second.letGo(), WAITING_FOR_TWO + "holds 0 1\n");
  EXPECT_EQ(third.letGo(), WAITING_FOR_ONE + "holds 0\n");
  EXPECT_EQ(fourth.letGo(), WAITING_FOR_ONE + "holds 1\n");
}

// A claim is a run's place in the queue for as long as it waits (its lock
// held, here by the test): it holds back only the CPUs it may take. A claim
// whose run has gone (its lock free) holds back nothing and is removed.
TEST_F(CpuSlotsTest, ClaimsOfRunsThatWaitHoldBackTheirCpusOnly) {
  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  claim(5, "2 0 1\n", false);
  EXPECT_EQ(slots.reserve({0, 1}, 2, "RAxML").cpus(), (Cpus{0, 1}));
  EXPECT_FALSE(fs::exists(lockFile("wait-5")));
  EXPECT_EQ(quiet.str(), "");

  auto live = claim(3, "1 1 2\n", true);
  // Wants one of 1 and 2, both free: takes 1, which leaves 2.
  EXPECT_EQ(slots.reserve({1, 2, 3}, 2, "RAxML").cpus(), (Cpus{2, 3}));
  EXPECT_EQ(slots.reserve({4, 5}, 2, "RAxML").cpus(), (Cpus{4, 5}));
  EXPECT_EQ(quiet.str(), "");
  ReservingThread behind(folder(), {0, 1}, 2);
  EXPECT_EQ(behind.firstText(), WAITING_FOR_TWO);
  // The waiting run ends without being served: its claim goes.
  live.reset();
  EXPECT_EQ(behind.letGo(), WAITING_FOR_TWO + "holds 0 1\n");
  EXPECT_FALSE(fs::exists(lockFile("wait-3")));
}

TEST_F(CpuSlotsTest, TheFolderAndItsFilesAreTheUsersAloneAndNoDescriptorIsLeft) {
  const mode_t previous = umask(0);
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
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  for (const std::string name : {"gate", "cpu0", "cpu1", "cpu2"}) {
    ASSERT_EQ(lstat(lockFile(name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    EXPECT_EQ(info.st_size, 0) << name;
  }
  // A folder of the user's made with a wider mode (as runs once made it for
  // every user) is narrowed.
  ASSERT_EQ(chmod(folder().c_str(), 01777), 0);
  EXPECT_EQ(slots.reserve({0}, 1, "RAxML").cpus(), (Cpus{0}));
  ASSERT_EQ(lstat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(quiet.str(), "");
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
  std::vector<Case> cases = {
      {"under a file", base + "/plain/locks", "folder " + base + "/plain/locks", "Not a directory"},
      {"a link", base + "/link", "folder " + base + "/link", "Not a directory"},
      {"no parent", base + "/none/locks", "folder " + base + "/none/locks",
       "No such file or directory"},
      {"a slot that is a folder", base + "/odd", "file " + base + "/odd/cpu1", "Is a directory"},
      {"a lock file that is a link", base + "/linked", "file " + base + "/linked/gate",
       "Too many levels of symbolic links"},
  };
  // What another user owns can only be made by root.
  if (geteuid() == 0) {
    fs::create_directory(dir_.path() / "theirs");
    ASSERT_EQ(chown((dir_.path() / "theirs").c_str(), OTHER_USER, OTHER_USER), 0);
    fs::create_directory(dir_.path() / "planted");
    dir_.write("planted/cpu0", "");
    ASSERT_EQ(chown((dir_.path() / "planted" / "cpu0").c_str(), OTHER_USER, OTHER_USER), 0);
    cases.push_back({"another user's folder", base + "/theirs", "folder " + base + "/theirs",
                     "it belongs to another user"});
    cases.push_back({"another user's lock file", base + "/planted",
                     "file " + base + "/planted/cpu0", "it belongs to another user"});
  }
  for (const Case& c : cases) {
    std::ostringstream notices;
    CpuSlots slots(c.folder, notices);
    EXPECT_TRUE(slots.reserve({0, 1}, 2, "RAxML").cpus().empty()) << c.name;
    EXPECT_TRUE(slots.reserve({0, 1}, 2, "RAxML").cpus().empty()) << c.name;
    EXPECT_EQ(notices.str(), "Warning: the CPU lock " + c.unusable + " cannot be used (" +
                                 c.reason +
                                 "); RAxML starts without waiting for the CPUs your other "
                                 "Tarnvel runs use. For runs to share the CPUs, remove it or set "
                                 "TARNVEL_CPU_LOCK_FOLDER to a folder of your own.\n")
        << c.name;
    EXPECT_TRUE(lockDescriptors().empty()) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "real" / "gate"));
}

// Another user can open none of the lock files, so cannot take a lock that
// a run would wait for (as `flock -s <gate> sleep 1e9` once could).
TEST_F(CpuSlotsTest, AnotherUserCannotOpenTheLockFiles) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can act as another user";
  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  const CpuReservation held = slots.reserve({0}, 1, "RAxML");
  ASSERT_EQ(held.cpus(), (Cpus{0}));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
      _exit(2);
    for (const std::string name : {"gate", "cpu0", "cpu1"}) {
      const int fd = open((folder() + "/" + name).c_str(), O_RDONLY);
      if (fd >= 0 || errno != EACCES)
        _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CpuLockFolder, TheUsersOwnUnlessTheEnvironmentNamesOne) {
  const std::string own = "/tmp/tarnvel-cpu-locks-" + std::to_string(geteuid());
  {
    tarnvel_test::ScopedEnv chosen("TARNVEL_CPU_LOCK_FOLDER", "/somewhere/locks");
    EXPECT_EQ(tarnvel::cpuLockFolder(), "/somewhere/locks");
  }
  {
    tarnvel_test::ScopedEnv empty("TARNVEL_CPU_LOCK_FOLDER", "");
    EXPECT_EQ(tarnvel::cpuLockFolder(), own);
  }
  tarnvel_test::ScopedEnv unset("TARNVEL_CPU_LOCK_FOLDER", "");
  unsetenv("TARNVEL_CPU_LOCK_FOLDER");
  EXPECT_EQ(tarnvel::cpuLockFolder(), own);
}

}  // namespace
