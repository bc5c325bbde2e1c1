#ifndef TARNVEL_OUTSIDE_RAXMLCPUS_H
#define TARNVEL_OUTSIDE_RAXMLCPUS_H

#include "common/CpuSlots.h"
#include "common/ProgramRunner.h"

namespace tarnvel {

// The CPUs a run's RAxML programs run on. RAxML gets `processes` threads, 2
// when it is less (the fewest RAxML's threaded builds take), and no more
// than the CPUs this process may use (UsableCpus.h): its threads wait for
// each other by spinning, and more threads than CPUs can stall a run for
// many minutes. As many CPU slots, shared with the user's other Tarnvel runs
// (CpuSlots.h), are taken when the object is made, which may wait (saying so
// on standard error), and held until it goes: a run that keeps it from its
// first RAxML program to its last does not queue again between them. Each
// RAxML program runs on the CPUs of the slots and holds them too (see
// ProgramPlacement), so a run killed outright leaves them held until RAxML
// ends. When the slots cannot be used (after a warning), RAxML runs on every
// CPU this process may use. Move-only.
class RaxmlCpus {
 public:
  explicit RaxmlCpus(int processes);

  // The threads RAxML is given ("-T").
  int threads() const { return threads_; }
  // Where each RAxML program runs.
  ProgramPlacement placement() const;

 private:
  int threads_;
  CpuReservation slots_;
};

}  // namespace tarnvel

#endif
