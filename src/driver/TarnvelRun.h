#ifndef TARNVEL_DRIVER_TARNVELRUN_H
#define TARNVEL_DRIVER_TARNVELRUN_H

namespace tarnvel {

// The whole run from the command line: returns the exit status. Every error
// that ends the run is printed here, in one place: a RunFailure on its own
// stream, any other exception's text on standard error, both with status -1.
int runTarnvel(int argc, char* argv[]);

}  // namespace tarnvel

#endif
