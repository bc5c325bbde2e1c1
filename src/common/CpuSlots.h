#ifndef TARNVEL_COMMON_CPUSLOTS_H
#define TARNVEL_COMMON_CPUSLOTS_H

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

// The CPUs that the runs of Tarnvel on one machine share, whoever starts them
// and wherever: an outside program that runs several threads (RAxML) holds
// one slot per thread while it runs, and a run whose threads would not find
// free CPUs waits for them instead of crowding the CPUs others use. A slot is
// an advisory lock (flock) on the lock file "cpu<n>" of CPU n in one folder
// of the machine. Allocators take turns through the lock file "gate": each
// takes the free slots it needs at once; one that finds too few keeps the
// gate and waits for busy slots in order until it holds enough. Holders never
// wait while holding slots, so every wait ends. The lock files are created
// readable and writable by every user and never written; the kernel drops a
// process's locks when it ends, however it ends. Each lock is taken on a file
// opened anew, so two holders in one process exclude each other as two
// processes do.

namespace tarnvel {

// The lock folder of the machine, made (mode 1777) by the first run that needs it.
extern const char* const MACHINE_CPU_LOCK_FOLDER;

// Slots held until the object goes (or is assigned another reservation).
// Move-only. The descriptors are closed on exec: no outside program holds them.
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

 private:
  friend class CpuSlots;
  void release();

  std::vector<int> cpus_;
  std::vector<int> fds_;
};

class CpuSlots {
 public:
  // Slots in `folder`; waiting and warning lines go to `notices`.
  explicit CpuSlots(std::string folder = MACHINE_CPU_LOCK_FOLDER,
                    std::ostream& notices = std::cerr);
  CpuSlots(const CpuSlots&) = delete;
  CpuSlots& operator=(const CpuSlots&) = delete;

  // Holds `count` slots of the CPUs `cpus` (all of them when there are fewer;
  // a CPU named twice counts once), the free ones first. When too few are
  // free, or another run holds the gate at that moment (it may be waiting
  // for slots), it writes one line, "Waiting for <count> free CPUs for
  // <purpose> (other Tarnvel runs are using them)...", and waits. A folder or
  // lock file that cannot be made or locked gives an empty reservation, after
  // one warning line naming it (the first time only). A thread that holds a
  // reservation must not ask for another before letting it go: it would wait
  // for itself.
  CpuReservation reserve(const std::vector<int>& cpus, int count, const std::string& purpose);

 private:
  // Writes, the first time only, that `what` (the folder or a lock file)
  // cannot be used (`error`, an errno value) and that `purpose` runs unlocked.
  void warnUnusable(const std::string& what, int error, const std::string& purpose);

  std::string folder_;
  std::ostream& notices_;
  std::atomic<bool> warned_{false};
};

}  // namespace tarnvel

#endif
