#ifndef TARNVEL_COMMON_INTERRUPTION_H
#define TARNVEL_COMMON_INTERRUPTION_H

#include <string>

// What a program does when SIGINT, SIGTERM or SIGHUP (a closed terminal, a
// dropped remote session) asks it to stop: the signal goes on to every
// running outside program (see RunningChildren.h), which is waited for; the
// registered temporary files and folders are removed (see RunCleanup.h); one
// line is written on standard error (if it can still be: a terminal or pipe
// that is gone makes the write fail, not the process); the process ends with
// status 128 + the signal number. Works whether or not an outside program is
// running at that moment. A second signal while the programs stop kills
// them (SIGKILL); the status stays that of the first.

namespace tarnvel {

// The line written when the process is interrupted by the signal named
// `signalName` ("SIGINT", "SIGTERM" or "SIGHUP"), without its line end.
using InterruptionLine = std::string (*)(const std::string& signalName);

// Call once, from the main thread, before any other thread is started: the
// three signals are blocked in every thread and received by a thread of their
// own, which does the above. A signal ignored when the program starts (as
// SIGINT is for a job started in the background by a shell, and SIGHUP under
// nohup) stays ignored, for the outside programs too.
void handleInterruptions(InterruptionLine line);

}  // namespace tarnvel

#endif
