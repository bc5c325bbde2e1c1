#ifndef TARNVEL_DRIVER_SLOWRUNPROGRAMS_H
#define TARNVEL_DRIVER_SLOWRUNPROGRAMS_H

#include "driver/RunSettings.h"

namespace tarnvel {

// A Slow run has tf answer its control scripts, and tf runs IQ-TREE. Both are
// found before anything is written: tf on the search path, as the run starts
// it, and what tf needs by tf itself (`tf --check`, which runs nothing and
// prints its own line on standard error when something is missing). Either
// failure is a RunFailure on standard error saying what to put on PATH. Does
// nothing for a Fast run.
void requireSlowRunPrograms(const RunSettings& settings);

}  // namespace tarnvel

#endif
