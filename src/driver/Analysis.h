#ifndef TARNVEL_DRIVER_ANALYSIS_H
#define TARNVEL_DRIVER_ANALYSIS_H

#include "driver/RunInputs.h"
#include "driver/RunSettings.h"

namespace tarnvel {

// Numbers the rootings of the reference tree, chooses those to search, ends
// early on identical topologies, runs the chosen search and prints the events
// report and the execution time. Returns the exit status.
int runAnalysis(const RunSettings& settings, PreparedInputs& inputs);

}  // namespace tarnvel

#endif
