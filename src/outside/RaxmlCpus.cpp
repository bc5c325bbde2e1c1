#include "outside/RaxmlCpus.h"

#include <algorithm>
#include <vector>

#include "common/UsableCpus.h"
#include "model/ProgramNameConstants.h"

namespace tarnvel {

namespace {

// Asked for one thread, RAxML's threaded builds take two; a sequential
// build ignores the option (below 2 usable CPUs the run has checked that
// RAxML is one).
const int kFewestRaxmlThreads = 2;

// The slots of the machine, one object for the process so that a lock
// folder that cannot be used is reported once.
CpuSlots& userCpuSlots() {
  static CpuSlots slots;
  return slots;
}

// The threads a RAxML run gets for `processes` on `usableCpus` CPUs.
int raxmlThreads(int processes, int usableCpus) {
  return std::min(std::max(processes, kFewestRaxmlThreads), usableCpus);
}

}  // namespace

RaxmlCpus::RaxmlCpus(int processes) {
  const std::vector<int> usable = usableCpus();
  threads_ = raxmlThreads(processes, static_cast<int>(usable.size()));
  slots_ = userCpuSlots().reserve(usable, threads_, RAXML);
}

}  // namespace tarnvel
