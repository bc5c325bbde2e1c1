#ifndef TARNVEL_OUTSIDE_RAXMLCPUS_H
#define TARNVEL_OUTSIDE_RAXMLCPUS_H

#include <vector>

#include "common/CpuSlots.h"

namespace tarnvel {

// The CPUs a run's RAxML programs take. RAxML gets `processes` threads, 2
// when it is less (the fewest RAxML's threaded builds take), and no more
// than the CPUs this process may use (UsableCpus.h): its threads wait for
// each other by spinning, and more threads than CPUs can stall a run for
// many minutes. As many CPU slots, shared with the user's other Tarnvel runs
// (CpuSlots.h), are taken when the object is made, which may wait (saying so
// on standard error), and held until it goes: a run that keeps it from its
// first RAxML program to its last does not queue again between them. So the
// user's runs together never start more RAxML threads than the CPUs they may
// use.
//
// RAxML is not pinned to the CPUs of its slots: it runs on every CPU this
// process may use, and the kernel places its threads on idle ones, away from
// what other users' runs and other programs keep busy, now and as that
// changes. Each RAxML program holds the slots' locks too (runProgramIntoLog),
// so a run killed outright leaves them held until RAxML ends. When the slots
// cannot be used (after a warning), RAxML runs without them. Move-only.
class RaxmlCpus {
 public:
  explicit RaxmlCpus(int processes);

  // The threads RAxML is given ("-T").
  int threads() const { return threads_; }
  // The open lock files of the slots, for each RAxML program to inherit.
  const std::vector<int>& slotLocks() const { return slots_.descriptors(); }

 private:
  int threads_;
  CpuReservation slots_;
};

}  // namespace tarnvel

#endif
