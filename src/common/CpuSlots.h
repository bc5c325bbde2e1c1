#ifndef TARNVEL_COMMON_CPUSLOTS_H
#define TARNVEL_COMMON_CPUSLOTS_H

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

// The CPUs that one user's Tarnvel runs on a machine share: an outside
// program that runs several threads (RAxML) holds one slot per thread, so
// that the user's runs together never start more such threads than the CPUs
// they may use. The slots bound how many threads run, not where: the kernel
// places them (see RaxmlCpus.h).
//
// A slot is an advisory lock (flock) on the lock file "cpu<n>" of CPU n, in a
// folder of the user's that no other user can write in. A missing folder is
// made with mode 0700, and its files with mode 0600, whatever the umask; an
// existing one is used as it is, never changed, and only when it is the
// user's own and no other user may write in it (a link to a folder is no
// folder, with a final slash or "/." or without). A lock file is trusted
// only when it is a regular file of the user's, with one name and no access
// for others: another user can neither take a slot nor hold up a run.
//
// A run takes all the slots it needs at once or none: under the lock file
// "gate", held only while it looks at the slots (never while waiting), it
// takes free slots when there are enough, else leaves a claim (a file
// "wait-<ticket>" holding "tarnvel-cpu-claim <count> <cpus...>", locked for as
// long as it waits) and tries again a moment later. A slot counts as free
// when no run holds it and no run that asked earlier (a live claim of a lower
// ticket) would take it first: a waiting run is never overtaken by later
// ones, and a run whose CPUs nobody holds or waits for never waits, whatever
// other runs wait for elsewhere. But a waiting run that is stopped (Ctrl-Z,
// SIGSTOP, a debugger), as the system shows the process that holds its
// claim's lock (/proc/locks, /proc/<pid>/stat), holds back nothing: later
// runs go ahead of it while it cannot use the CPUs, and once continued it
// waits again in its place. A claim whose holder the system does not show
// counts as a waiting run's. The kernel drops a process's locks when it
// ends, however it ends; a claim whose lock is gone is removed by the next
// run that looks. Only claims that runs made are read or removed: a file of
// another kind, another user's, or not holding a claim is left alone. Each
// lock is taken on a file opened anew, so two holders in one process exclude
// each other as two processes do.

namespace tarnvel {

// The lock folder of this user's runs: the value of the environment variable
// TARNVEL_CPU_LOCK_FOLDER when it is set and not empty (runs that should not
// share CPUs with the user's other runs, such as a test suite's, name a
// folder of their own), else "/tmp/tarnvel-cpu-locks-" + the user id.
std::string cpuLockFolder();

// The refusal of a TARNVEL_CPU_LOCK_FOLDER that holds a relative path, which
// would give runs started in different working folders lock folders of
// their own, and so no sharing; empty when the variable is unset, empty or
// an absolute path.
std::string relativeCpuLockFolderRefusal();

// Slots held until the object goes (or is assigned another reservation).
// Move-only. The descriptors are closed on exec, unless a program is started
// to hold them (see ProgramRunner.h): then the slots stay held until both
// this object and that program have let them go.
class CpuReservation {
 public:
  CpuReservation() = default;
  ~CpuReservation();
  CpuReservation(CpuReservation&& other) noexcept;
  CpuReservation& operator=(CpuReservation&& other) noexcept;
  CpuReservation(const CpuReservation&) = delete;
  CpuReservation& operator=(const CpuReservation&) = delete;

  // The CPU numbers of the slots held, in the order they were asked for;
  // empty when the program runs without locks.
  const std::vector<int>& cpus() const { return cpus_; }
  // The open lock files of the slots, one per CPU of cpus().
  const std::vector<int>& descriptors() const { return fds_; }

 private:
  friend class CpuSlots;
  void release();

  std::vector<int> cpus_;
  std::vector<int> fds_;
};

class CpuSlots {
 public:
  // Slots in `folder`; waiting and warning lines go to `notices`. A run that
  // waits looks at the slots again every `retryInterval`. A run that finds
  // the gate held (another run looks at the slots, which takes a moment, or
  // some other process holds it) says that it waits once it has waited
  // `gatePatience`.
  explicit CpuSlots(std::string folder = cpuLockFolder(), std::ostream& notices = std::cerr,
                    std::chrono::milliseconds retryInterval = std::chrono::milliseconds(200),
                    std::chrono::milliseconds gatePatience = std::chrono::milliseconds(1000));
  CpuSlots(const CpuSlots&) = delete;
  CpuSlots& operator=(const CpuSlots&) = delete;

  // Holds `count` slots of the CPUs `cpus` (all of them when there are fewer;
  // a CPU named twice counts once), the first free ones in the order given.
  // When too few are free it writes one line, "Waiting for <count> free CPUs
  // for <purpose> (your other Tarnvel runs are using or waiting for
  // them)...", and waits, holding no slot; a run stopped meanwhile removes
  // its claim as one of its temporary files (RunCleanup.h). A folder or lock
  // file that cannot be made, locked or trusted (not a folder, a link,
  // another user's, one that others may write in or open, a missing parent
  // folder) gives an empty reservation, after one warning line saying what
  // it is and what the user can do (the first time only). A thread that holds a reservation must not ask for another before
  // letting it go: it would wait for itself.
  CpuReservation reserve(const std::vector<int>& cpus, int count, const std::string& purpose);

 private:
  // Takes the lock of the gate open as `gate`, waiting as long as it takes
  // and, once it has waited `gatePatience_`, saying so and who holds the
  // gate, unless `told` (set once said); false when the file system has no
  // locks (errno set).
  bool takeGate(int gate, const std::string& purpose, bool& told);
  // Writes, the first time only, that `what` (the folder or a lock file)
  // cannot be used (`reason`), that `purpose` runs unlocked, and `advice`.
  void warnUnusable(const std::string& what, const std::string& reason, const std::string& advice,
                    const std::string& purpose);

  std::string folder_;
  std::ostream& notices_;
  std::chrono::milliseconds retryInterval_;
  std::chrono::milliseconds gatePatience_;
  std::atomic<bool> warned_{false};
};

}  // namespace tarnvel

#endif
