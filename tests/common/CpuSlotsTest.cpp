// The CPU slots one user's runs share: reservations see each other's slots,
// whether they come from one object or two (each lock is taken on a file
// opened anew); a reservation takes all its slots at once or none, and while
// it waits it holds no slot and no gate; a run that asked earlier is served
// first, unless it is stopped, while a run whose CPUs nobody holds or waits
// for is served at once; slots go with the reservation; a folder made is the
// user's alone, an existing one is used as it is, or not at all when it or a
// lock file could be taken or held by another user; a file that no run made
// is never counted, changed or removed. Every test uses a folder of its own,
// never the user's. Threads and child processes learn of each other's
// progress from the lines written and the states the system shows, not from
// waiting a while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// What the user can do, as the warnings say it.
const std::string CHOOSE_A_FOLDER =
    "set TARNVEL_CPU_LOCK_FOLDER to a folder that only you can write in (a missing one is made)";
const std::string REMOVE_OWN_ENTRY = "remove or rename it, or " + CHOOSE_A_FOLDER;
const std::string ASK_THE_OWNER =
    CHOOSE_A_FOLDER + ", or ask its owner or the administrator to remove it";
const std::string REMOVE_LOCK_FILE = "remove it (runs make it anew), or " + CHOOSE_A_FOLDER;
const std::string MAKE_THE_PARENT = "make that folder first, or " + CHOOSE_A_FOLDER;

std::string unusableWarning(const std::string& unusable, const std::string& reason,
                            const std::string& advice) {
  return "Warning: the CPU lock " + unusable + " cannot be used: " + reason +
         "; RAxML starts without waiting for the CPUs your other Tarnvel runs use. For runs to "
         "share the CPUs, " +
         advice + ".\n";
}

// A claim as runs write it.
std::string claimText(const std::string& countAndCpus) {
  return "tarnvel-cpu-claim " + countAndCpus + "\n";
}

// The user id that tests run as root give to what another user owns, and
// how the warnings name it.
const uid_t OTHER_USER = 65534;
const std::string OTHER_USER_NAME = "nobody (user id 65534)";

// What a run must leave as it found it of an entry: kind and mode, owner,
// names, identity, and what it holds (a regular file's content, a link's
// target). A folder's size is no part of it: some file systems (tmpfs) grow
// it with every entry made in the folder, as runs make their lock files.
struct EntryState {
  mode_t mode = 0;
  uid_t owner = 0;
  nlink_t links = 0;
  dev_t device = 0;
  ino_t inode = 0;
  std::string content;
};
using EntryStates = std::map<std::string, EntryState>;

// The entries below `root`, by their paths relative to it.
EntryStates entriesBelow(const fs::path& root) {
  EntryStates entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info = {};
    if (lstat(entry.path().c_str(), &info) != 0)
      continue;
    EntryState state{info.st_mode, info.st_uid, info.st_nlink, info.st_dev, info.st_ino, ""};
    if (S_ISREG(info.st_mode))
      state.content = tarnvel_test::readFile(entry.path());
    else if (S_ISLNK(info.st_mode))
      state.content = fs::read_symlink(entry.path()).string();
    entries[fs::relative(entry.path(), root).string()] = state;
  }
  return entries;
}

// What changed in an entry from `was` to `is`, as "; mode 100600 -> 100644"
// and the like; empty when nothing did.
std::string entryChanges(const EntryState& was, const EntryState& is) {
  std::ostringstream changes;
  const auto compare = [&changes](const std::string& what, const auto& before, const auto& after) {
    if (!(before == after))
      changes << "; " << what << " " << before << " -> " << after;
  };
  changes << std::oct;
  compare("mode", was.mode, is.mode);
  changes << std::dec;
  compare("owner", was.owner, is.owner);
  compare("links", was.links, is.links);
  compare("device", was.device, is.device);
  compare("inode", was.inode, is.inode);
  compare("content", "\"" + was.content + "\"", "\"" + is.content + "\"");
  return changes.str();
}

// What changed from `before` to `after`, a line per entry made, removed or
// changed, naming what changed in it; empty when nothing did.
std::string changesBetween(const EntryStates& before, const EntryStates& after) {
  std::string changes;
  for (const auto& [name, was] : before) {
    const auto now = after.find(name);
    const std::string changed = now == after.end() ? "; removed" : entryChanges(was, now->second);
    if (!changed.empty())
      changes += name + ":" + changed.substr(1) + "\n";
  }
  for (const auto& entry : after)
    if (before.count(entry.first) == 0)
      changes += entry.first + ": made\n";
  return changes;
}

// The lines of /proc/locks on the file `path`, found by its device and
// inode as stat gives them ("fe:00:1234"): locks held, and "->" before the
// locks waited for. None on file systems that show other numbers there.
std::vector<std::string> procLocksLinesOn(const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0)
    return {};
  char file[64];
  std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  std::vector<std::string> lines;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find(file) != std::string::npos)
      lines.push_back(line);
  return lines;
}

bool procLocksShowsALockOn(const std::string& path) { return !procLocksLinesOn(path).empty(); }

// Waits until a process waits for the lock of the file `path`, as
// /proc/locks shows it ("->" before the waiter's lock).
void waitUntilSomeoneWaitsFor(const std::string& path) {
  for (;;) {
    for (const std::string& line : procLocksLinesOn(path))
      if (line.find(" -> ") != std::string::npos)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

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

// What `work` returns when run in a child process as OTHER_USER (the
// caller is root), or why the child failed.
std::string asOtherUser(const std::function<std::string()>& work) {
  return tarnvel_test::asUser(OTHER_USER, work);
}

// A child process that holds the lock of a file, as a waiting run holds its
// claim's or a run the gate, under the command name `name` when one is
// given. The test can stop it (SIGSTOP, as Ctrl-Z stops a run) or trace it
// (as a debugger stops a program), and continue it; it lets go of the lock
// and ends with the object.
class LockHoldingProcess {
 public:
  explicit LockHoldingProcess(const std::string& path, const std::string& name = "") {
    int ready[2];
    if (pipe(ready) != 0)
      return;
    if (pipe(end_) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(end_[1]);
      if (!name.empty())
        prctl(PR_SET_NAME, name.c_str());
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const char holds = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &holds, 1) != 1)
        _exit(2);
      // Until the test closes its end of the pipe.
      char ignored = 0;
      while (read(end_[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(end_[0]);
    char holds = 'n';
    holds_ = pid_ > 0 && read(ready[0], &holds, 1) == 1 && holds == 'y';
    close(ready[0]);
  }
  ~LockHoldingProcess() {
    if (traced_)
      untrace();
    if (stopped_)
      resume();
    close(end_[1]);
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
  }
  LockHoldingProcess(const LockHoldingProcess&) = delete;
  LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

  bool holds() const { return holds_; }
  pid_t pid() const { return pid_; }

  // Once these return, the system shows the process stopped or running.
  void stop() {
    int status = 0;
    stopped_ = kill(pid_, SIGSTOP) == 0 && waitpid(pid_, &status, WUNTRACED) == pid_;
  }
  void resume() {
    int status = 0;
    if (kill(pid_, SIGCONT) == 0)
      waitpid(pid_, &status, WCONTINUED);
    stopped_ = false;
  }
  // Stops the process under this one as a debugger does; false when the
  // system does not let it (a container may forbid ptrace).
  bool trace() {
    int status = 0;
    traced_ = ptrace(PTRACE_ATTACH, pid_, nullptr, nullptr) == 0 &&
              waitpid(pid_, &status, 0) == pid_ && WIFSTOPPED(status);
    return traced_;
  }
  void untrace() {
    ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    traced_ = false;
  }

 private:
  pid_t pid_ = -1;
  int end_[2] = {-1, -1};
  bool holds_ = false;
  bool stopped_ = false;
  bool traced_ = false;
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
    if (fs::create_directories(folder())) {
      EXPECT_EQ(chmod(folder().c_str(), 0700), 0);
    }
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

  // A folder of the test's own that OTHER_USER may enter and look into, as
  // /tmp (mode 0755), made where that user can reach it: the system's
  // temporary folder may lie below a home closed to others, such as root's.
  // Null when there is no such place, with `why` saying so.
  static std::unique_ptr<tarnvel_test::TempDir> folderOpenToOtherUser(std::string& why) {
    const fs::path base = tarnvel_test::temporaryFolderOpenTo(OTHER_USER, why);
    if (base.empty())
      return nullptr;
    auto folder = std::make_unique<tarnvel_test::TempDir>(base);
    EXPECT_EQ(chmod(folder->path().c_str(), 0755), 0);
    return folder;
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
  ReservingThread(const std::string& folder, const Cpus& cpus, int count,
                  std::chrono::milliseconds gatePatience = std::chrono::milliseconds(1000))
      : notices_(&buffer_), slots_(folder, notices_, std::chrono::milliseconds(200), gatePatience) {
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
  // Waits until the thread wrote `text`.
  void waitForText(const std::string& text) { buffer_.waitForText(text); }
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
  claim(5, claimText("2 0 1"), false);
  EXPECT_EQ(slots.reserve({0, 1}, 2, "RAxML").cpus(), (Cpus{0, 1}));
  EXPECT_FALSE(fs::exists(lockFile("wait-5")));
  EXPECT_EQ(quiet.str(), "");

  auto live = claim(3, claimText("1 1 2"), true);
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

// A waiting run that is stopped (Ctrl-Z, SIGSTOP, or under a debugger)
// cannot use the CPUs it waits for, and holds none back: a later run takes
// them, until the stopped run is continued; a run that waits meanwhile is
// queued after it. Seen where /proc/locks shows who holds a claim (it names
// the file as stat does); elsewhere a claim counts as a waiting run's.
TEST_F(CpuSlotsTest, AStoppedWaitingRunHoldsBackNothingUntilItIsContinued) {
  claim(5, claimText("1 0"), false);
  auto waiting = std::make_unique<LockHoldingProcess>(lockFile("wait-5"));
  ASSERT_TRUE(waiting->holds());
  const bool shown = procLocksShowsALockOn(lockFile("wait-5"));
  const Cpus whileStopped = shown ? Cpus{0} : Cpus{1};
  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  // The CPU that a run asking for one of 0 and 1 takes: 0, the claim's,
  // unless the claim holds it back.
  const auto taken = [&slots] { return slots.reserve({0, 1}, 1, "RAxML").cpus(); };
  EXPECT_EQ(taken(), Cpus{1}) << "waiting";
  waiting->stop();
  EXPECT_EQ(taken(), whileStopped) << "stopped";
  waiting->resume();
  EXPECT_EQ(taken(), Cpus{1}) << "continued";
  if (waiting->trace()) {
    EXPECT_EQ(taken(), whileStopped) << "under a debugger";
    waiting->untrace();
    EXPECT_EQ(taken(), Cpus{1}) << "let go by the debugger";
  }
  EXPECT_EQ(quiet.str(), "");

  // A run that waits for CPU 0 while the claim's run is stopped takes the
  // next ticket, and is served once CPU 0 is let go, the stopped run
  // waiting still.
  waiting->stop();
  // CPU 0 held as a run holds it.
  OpenFile holder(lockFile("cpu0"));
  ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
  ReservingThread later(folder(), {0}, 1);
  EXPECT_EQ(later.firstText(), WAITING_FOR_ONE);
  EXPECT_TRUE(fs::exists(lockFile("wait-6")));
  EXPECT_TRUE(fs::exists(lockFile("wait-5")));
  holder.reset();
  // Where the claim counts (or wrongly did above), its run ends, which lets
  // the later one go.
  if (!shown || HasFailure())
    waiting.reset();
  EXPECT_EQ(later.letGo(), WAITING_FOR_ONE + "holds 0\n");
  EXPECT_FALSE(fs::exists(lockFile("wait-6")));
  EXPECT_EQ(fs::exists(lockFile("wait-5")), waiting != nullptr);
}

// A folder made by a run, and the files made in it, are the user's alone
// whatever the umask, even one that takes the owner's own rights; an
// existing folder of the user's that no one else may write in is used as it
// is.
TEST_F(CpuSlotsTest, AFolderMadeIsTheUsersAloneAnExistingOneIsUsedAsItIs) {
  std::ostringstream quiet;
  for (const mode_t mask : {0000, 0277, 0377, 0777}) {
    const std::string made = folder() + std::to_string(mask);
    const mode_t previous = umask(mask);
    CpuSlots slots(made, quiet);
    {
      const CpuReservation held = slots.reserve({0, 1, 2}, 2, "RAxML");
      EXPECT_EQ(held.cpus(), (Cpus{0, 1})) << mask;
      // Only the slots held stay open, none past an exec.
      EXPECT_EQ(lockDescriptors(), (std::vector<bool>{true, true})) << mask;
    }
    umask(previous);
    EXPECT_TRUE(lockDescriptors().empty());
    struct stat info = {};
    ASSERT_EQ(lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u) << mask;
    EXPECT_EQ(info.st_uid, geteuid());
    for (const std::string name : {"gate", "cpu0", "cpu1", "cpu2"}) {
      ASSERT_EQ(lstat((made + "/" + name).c_str(), &info), 0) << name;
      EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
      EXPECT_EQ(info.st_size, 0) << name;
    }
  }
  for (const mode_t mode : {0755, 0700, 02750}) {
    const fs::path existing = dir_.path() / ("existing" + std::to_string(mode));
    fs::create_directory(existing);
    ASSERT_EQ(chmod(existing.c_str(), mode), 0);
    CpuSlots slots(existing.string(), quiet);
    EXPECT_EQ(slots.reserve({0}, 1, "RAxML").cpus(), (Cpus{0})) << mode;
    struct stat info = {};
    ASSERT_EQ(lstat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  EXPECT_EQ(quiet.str(), "");
  // Root may open a folder of mode 0000; another user may not.
  if (geteuid() == 0) {
    std::string why;
    const auto shared = folderOpenToOtherUser(why);
    if (shared == nullptr)
      GTEST_SKIP() << why;
    const fs::path theirs = shared->path() / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(chown(theirs.c_str(), OTHER_USER, OTHER_USER), 0);
    const std::string made = (theirs / "locks").string();
    const std::string told = asOtherUser([&made] {
      umask(0777);
      std::ostringstream notices;
      CpuSlots slots(made, notices);
      const CpuReservation held = slots.reserve({0}, 1, "RAxML");
      struct stat info = {};
      lstat(made.c_str(), &info);
      std::ostringstream result;
      result << held.cpus().size() << " held, mode " << std::oct << (info.st_mode & 07777) << "; "
             << notices.str();
      return result.str();
    });
    EXPECT_EQ(told, "1 held, mode 700; ");
  }
}

TEST_F(CpuSlotsTest, AFolderOrFileThatCannotBeUsedLeavesTheRunUnlockedAfterOneWarning) {
  struct Case {
    std::string name;
    std::string folder;
    std::string unusable;  // as named in the warning
    std::string reason;
    std::string advice;
  };
  const fs::path base = dir_.path();
  const std::string at = base.string() + "/";
  // Every folder is the user's alone but where a case says otherwise.
  const auto makeFolder = [&base](const std::string& name, mode_t mode = 0700) {
    fs::create_directory(base / name);
    EXPECT_EQ(chmod((base / name).c_str(), mode), 0);
  };
  const auto makeFile = [&base](const std::string& name, mode_t mode = 0600) {
    std::ofstream(base / name);
    EXPECT_EQ(chmod((base / name).c_str(), mode), 0);
  };
  makeFile("plain");
  makeFolder("real");
  fs::create_directory_symlink(base / "real", base / "link");
  makeFolder("group", 02775);
  makeFolder("sticky", 01777);
  makeFolder("odd");
  makeFolder("odd/cpu1");
  makeFolder("linked");
  fs::create_symlink(base / "plain", base / "linked" / "gate");
  makeFolder("fifo");
  ASSERT_EQ(mkfifo((base / "fifo" / "gate").c_str(), 0600), 0);
  makeFolder("hardlinked");
  makeFile("hardlinked/cpu0");
  fs::create_hard_link(base / "hardlinked" / "cpu0", base / "hardlinked" / "gate");
  makeFolder("readable");
  makeFile("readable/cpu0", 0644);
  std::vector<Case> cases = {
      {"under a file", at + "plain/locks", "folder " + at + "plain/locks", "Not a directory",
       CHOOSE_A_FOLDER},
      {"a file", at + "plain", "folder " + at + "plain", "it is a regular file, not a folder",
       REMOVE_OWN_ENTRY},
      {"a link", at + "link", "folder " + at + "link", "it is a symbolic link, not a folder",
       REMOVE_OWN_ENTRY},
      {"a link named with a final slash", at + "link/", "folder " + at + "link/",
       "it is a symbolic link, not a folder", REMOVE_OWN_ENTRY},
      {"a link named with a final \"/.\"", at + "link/.", "folder " + at + "link/.",
       "it is a symbolic link, not a folder", REMOVE_OWN_ENTRY},
      {"a link named with a final \"/./\"", at + "link/./", "folder " + at + "link/./",
       "it is a symbolic link, not a folder", REMOVE_OWN_ENTRY},
      {"a link named with final \"/./.\"", at + "link/./.", "folder " + at + "link/./.",
       "it is a symbolic link, not a folder", REMOVE_OWN_ENTRY},
      {"no parent", at + "none/locks", "folder " + at + "none/locks",
       "its parent folder " + at + "none does not exist", MAKE_THE_PARENT},
      {"a group's folder", at + "group", "folder " + at + "group",
       "other users can write in it (mode 2775)", CHOOSE_A_FOLDER},
      {"a folder for all", at + "sticky", "folder " + at + "sticky",
       "other users can write in it (mode 1777)", CHOOSE_A_FOLDER},
      {"a slot that is a folder", at + "odd", "file " + at + "odd/cpu1",
       "it is a folder, not a regular file", REMOVE_LOCK_FILE},
      {"a lock file that is a link", at + "linked", "file " + at + "linked/gate",
       "it is a symbolic link, not a regular file", REMOVE_LOCK_FILE},
      {"a lock file that is a named pipe", at + "fifo", "file " + at + "fifo/gate",
       "it is a named pipe, not a regular file", REMOVE_LOCK_FILE},
      {"two lock files that are one", at + "hardlinked", "file " + at + "hardlinked/gate",
       "it has 2 names (hard links)", REMOVE_LOCK_FILE},
      {"a lock file others may open", at + "readable", "file " + at + "readable/cpu0",
       "other users may open it (mode 0644)", REMOVE_LOCK_FILE},
  };
  // What another user owns can only be made by root.
  if (geteuid() == 0) {
    makeFolder("theirs");
    ASSERT_EQ(chown((base / "theirs").c_str(), OTHER_USER, OTHER_USER), 0);
    fs::create_directory_symlink(base / "real", base / "their-link");
    ASSERT_EQ(lchown((base / "their-link").c_str(), OTHER_USER, OTHER_USER), 0);
    makeFolder("planted");
    makeFile("planted/cpu0");
    ASSERT_EQ(chown((base / "planted" / "cpu0").c_str(), OTHER_USER, OTHER_USER), 0);
    cases.push_back({"another user's folder", at + "theirs", "folder " + at + "theirs",
                     "it belongs to another user, " + OTHER_USER_NAME, ASK_THE_OWNER});
    cases.push_back({"another user's link", at + "their-link", "folder " + at + "their-link",
                     "it is a symbolic link of another user, " + OTHER_USER_NAME + ", not a folder",
                     ASK_THE_OWNER});
    cases.push_back({"another user's lock file", at + "planted", "file " + at + "planted/cpu0",
                     "it belongs to another user, " + OTHER_USER_NAME, REMOVE_LOCK_FILE});
  }
  for (const Case& c : cases) {
    const auto before = entriesBelow(base);
    std::ostringstream notices;
    CpuSlots slots(c.folder, notices);
    EXPECT_TRUE(slots.reserve({0, 1}, 2, "RAxML").cpus().empty()) << c.name;
    EXPECT_TRUE(slots.reserve({0, 1}, 2, "RAxML").cpus().empty()) << c.name;
    EXPECT_EQ(notices.str(), unusableWarning(c.unusable, c.reason, c.advice)) << c.name;
    EXPECT_TRUE(lockDescriptors().empty()) << c.name;
    // Nothing changed; only lock files missing from a folder that serves
    // may have been made.
    auto after = entriesBelow(base);
    for (auto made = after.begin(); made != after.end();)
      made = before.count(made->first) == 0 && (made->first.find("/gate") != std::string::npos ||
                                                made->first.find("/cpu") != std::string::npos)
                 ? after.erase(made)
                 : std::next(made);
    EXPECT_EQ(changesBetween(before, after), "") << c.name;
  }
}

// Only claims that runs made are read, and only those are removed when their
// run has gone: a file of the user's named like a claim, a claim that others
// could have written or that has a second name, another user's claim (kept
// locked by that user) and a name no run gives hold back no CPU and stay as
// they are.
TEST_F(CpuSlotsTest, FilesThatRunsDidNotMakeAreNeitherCountedNorRemoved) {
  std::vector<std::unique_ptr<OpenFile>> held;
  held.push_back(claim(7, "some text of the user's\n", false));
  held.push_back(claim(8, claimText("2 0 1"), true));
  ASSERT_EQ(chmod(lockFile("wait-8").c_str(), 0644), 0);
  held.push_back(claim(2, claimText("2 0 1"), true));
  fs::create_hard_link(lockFile("wait-2"), lockFile("wait-2.copy"));
  held.push_back(claim(9, claimText("2 1 0") + "more\n", true));
  held.push_back(claim(10, "tarnvel-cpu-claim 2 0 1", true));
  for (const std::string name : {"wait-03", "wait-9223372036854775807", "wait-+4", "wait-5x"}) {
    held.push_back(std::make_unique<OpenFile>(lockFile(name), O_RDWR | O_CREAT | O_CLOEXEC));
    const std::string text = claimText("2 0 1");
    ASSERT_EQ(write(held.back()->get(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
    ASSERT_EQ(flock(held.back()->get(), LOCK_EX), 0);
  }
  if (geteuid() == 0) {
    held.push_back(claim(1, claimText("2 0 1"), true));
    ASSERT_EQ(chown(lockFile("wait-1").c_str(), OTHER_USER, OTHER_USER), 0);
  }
  const auto before = entriesBelow(dir_.path());

  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  EXPECT_EQ(slots.reserve({0, 1}, 2, "RAxML").cpus(), (Cpus{0, 1}));
  EXPECT_EQ(quiet.str(), "");
  auto after = entriesBelow(dir_.path());
  for (const std::string made : {"locks/gate", "locks/cpu0", "locks/cpu1"})
    EXPECT_EQ(after.erase(made), 1u) << made;
  EXPECT_EQ(changesBetween(before, after), "");
}

// A waiting run's ticket follows the last live claim's, past names that
// other files hold; when no name is left, the run waits without a place.
TEST_F(CpuSlotsTest, ATicketFollowsTheLastLiveClaimPastNamesTaken) {
  struct Case {
    std::string name;
    long liveTicket;
    std::vector<long> taken;  // names held by files that are no claims
    std::string expectedClaim;
  };
  const std::vector<Case> cases = {
      {"next", 5, {}, "wait-6"},
      {"past a user's file", 5, {6, 7}, "wait-8"},
      {"no name left", 999999999999999999, {}, ""},
  };
  for (const Case& c : cases) {
    tarnvel_test::TempDir own;
    const std::string locks = (own.path() / "locks").string();
    fs::create_directory(locks);
    ASSERT_EQ(chmod(locks.c_str(), 0700), 0);
    auto live = std::make_unique<OpenFile>(locks + "/wait-" + std::to_string(c.liveTicket),
                                           O_RDWR | O_CREAT | O_CLOEXEC);
    const std::string text = claimText("1 0");
    ASSERT_EQ(write(live->get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(flock(live->get(), LOCK_EX), 0);
    for (const long ticket : c.taken)
      std::ofstream(locks + "/wait-" + std::to_string(ticket)) << "not a claim\n";

    ReservingThread waiting(locks, {0}, 1);
    EXPECT_EQ(waiting.firstText(), WAITING_FOR_ONE) << c.name;
    std::vector<std::string> claims;
    for (const auto& entry : fs::directory_iterator(locks)) {
      const std::string name = entry.path().filename().string();
      const std::string content = tarnvel_test::readFile(entry.path());
      if (content == text && name != "wait-" + std::to_string(c.liveTicket))
        claims.push_back(name);
    }
    EXPECT_EQ(claims, c.expectedClaim.empty() ? std::vector<std::string>()
                                              : std::vector<std::string>{c.expectedClaim})
        << c.name;
    live.reset();
    EXPECT_EQ(waiting.letGo(), WAITING_FOR_ONE + "holds 0\n") << c.name;
  }
}

// The gate is held by a run for a look at the slots only; a run that finds
// it held longer says what it waits for, and goes on once it is let go.
TEST_F(CpuSlotsTest, ARunThatFindsTheGateHeldSaysWhatItWaitsForAndWhoHoldsItOnce) {
  std::ostringstream quiet;
  CpuSlots slots(folder(), quiet);
  CpuReservation holder = slots.reserve({0, 1}, 2, "RAxML");
  ASSERT_EQ(holder.cpus(), (Cpus{0, 1}));
  auto gate = std::make_unique<OpenFile>(lockFile("gate"));
  ASSERT_EQ(flock(gate->get(), LOCK_EX), 0);
  // The holder as the system shows it: this process, its command and user
  // (where /proc/locks names the file as stat does).
  std::string command;
  std::getline(std::ifstream("/proc/self/comm"), command);
  const bool shown = procLocksShowsALockOn(lockFile("gate"));
  const std::string gateHolder = shown ? "process " + std::to_string(getpid()) + " \"" + command +
                                       "\" of the user " + getpwuid(geteuid())->pw_name
                                 : "another process";
  const std::string gateLine = "Waiting for the CPU lock file " + lockFile("gate") + ", which " +
                               gateHolder +
                               " holds, before RAxML can take its CPUs (Tarnvel runs hold it "
                               "for a moment only)...\n";
  ReservingThread waiting(folder(), {0, 1}, 2, std::chrono::milliseconds(0));
  EXPECT_EQ(waiting.firstText(), gateLine);
  // Let go, the gate shows the CPUs held: the run waits for them, and finds
  // the gate held again at its next look, without saying so twice (seen
  // where /proc/locks shows who waits for the gate).
  gate.reset();
  waiting.waitForText(WAITING_FOR_TWO);
  if (shown) {
    gate = std::make_unique<OpenFile>(lockFile("gate"));
    ASSERT_EQ(flock(gate->get(), LOCK_EX), 0);
    waitUntilSomeoneWaitsFor(lockFile("gate"));
    gate.reset();
  }
  holder = CpuReservation();
  EXPECT_EQ(waiting.letGo(), gateLine + WAITING_FOR_TWO + "holds 0 1\n");
  EXPECT_EQ(quiet.str(), "");
}

// The holder's command name is shown with its control bytes written out: a
// name that holds an escape sequence or a line break does not act on the
// terminal.
TEST_F(CpuSlotsTest, AGateHoldersNameIsShownWithItsControlBytesWrittenOut) {
  std::ostringstream quiet;
  CpuSlots(folder(), quiet).reserve({0}, 1, "RAxML");
  ASSERT_EQ(quiet.str(), "");
  auto holder = std::make_unique<LockHoldingProcess>(lockFile("gate"), "gate\x1b[7m\nheld");
  ASSERT_TRUE(holder->holds());
  if (!procLocksShowsALockOn(lockFile("gate")))
    GTEST_SKIP() << "/proc/locks names the lock files otherwise than stat does";
  const std::string gateLine = "Waiting for the CPU lock file " + lockFile("gate") +
                               ", which process " + std::to_string(holder->pid()) +
                               " \"gate\\x1b[7m\\x0aheld\" of the user " +
                               getpwuid(geteuid())->pw_name +
                               " holds, before RAxML can take its CPUs (Tarnvel runs hold it "
                               "for a moment only)...\n";
  ReservingThread waiting(folder(), {0}, 1, std::chrono::milliseconds(0));
  EXPECT_EQ(waiting.firstText(), gateLine);
  holder.reset();
  EXPECT_EQ(waiting.letGo(), gateLine + "holds 0\n");
}

// Another user can open none of the lock files, so cannot take a lock that
// a run would wait for (as `flock -s <gate> sleep 1e9` once could); to that
// user, the folder is another user's.
TEST_F(CpuSlotsTest, AnotherUserCannotOpenTheLockFilesAndIsToldWhoseTheFolderIs) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can act as another user";
  // As in /tmp, any user may look at the lock folder's entry.
  std::string why;
  const auto shared = folderOpenToOtherUser(why);
  if (shared == nullptr)
    GTEST_SKIP() << why;
  const std::string locks = (shared->path() / "locks").string();
  std::ostringstream quiet;
  CpuSlots slots(locks, quiet);
  const CpuReservation held = slots.reserve({0}, 1, "RAxML");
  ASSERT_EQ(held.cpus(), (Cpus{0}));
  const std::string told = asOtherUser([&locks] {
    for (const std::string name : {"gate", "cpu0", "cpu1"}) {
      const int fd = open((locks + "/" + name).c_str(), O_RDONLY);
      if (fd >= 0 || errno != EACCES)
        return name + " could be opened";
    }
    std::ostringstream notices;
    CpuSlots theirs(locks, notices);
    if (!theirs.reserve({0}, 1, "RAxML").cpus().empty())
      return std::string("a slot was taken");
    return notices.str();
  });
  EXPECT_EQ(told, unusableWarning("folder " + locks, "it belongs to another user, root (user id 0)",
                                  ASK_THE_OWNER));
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
  EXPECT_EQ(tarnvel::relativeCpuLockFolderRefusal(), "");
}

// A relative path would give runs in different working folders lock
// folders of their own: it is refused, an absolute one or none is taken.
TEST(CpuLockFolder, ARelativePathIsRefused) {
  const std::string own = "/tmp/tarnvel-cpu-locks-" + std::to_string(geteuid());
  for (const std::string relative : {"locks", "./locks", "../locks/", "~/locks"}) {
    tarnvel_test::ScopedEnv chosen("TARNVEL_CPU_LOCK_FOLDER", relative);
    EXPECT_EQ(tarnvel::relativeCpuLockFolderRefusal(),
              "Error: the environment variable TARNVEL_CPU_LOCK_FOLDER holds the relative path \"" +
                  relative +
                  "\": runs started in different folders would each use a lock folder of their "
                  "own, and not share the CPUs. Set it to an absolute path, one that starts with "
                  "\"/\" (or unset it to use " + own + ").");
  }
  for (const std::string taken : {"/somewhere/locks", "/", ""}) {
    tarnvel_test::ScopedEnv chosen("TARNVEL_CPU_LOCK_FOLDER", taken);
    EXPECT_EQ(tarnvel::relativeCpuLockFolderRefusal(), "") << taken;
  }
}

}  // namespace
