#ifndef TARNVEL_COMMON_RUNNINGCHILDREN_H
#define TARNVEL_COMMON_RUNNINGCHILDREN_H

#include <sys/types.h>

#include <vector>

// The outside programs this process is running, so that an interruption can
// stop every one of them, whichever thread started it. Each child leads a
// process group of its own: a signal sent to the group also reaches the
// programs it starts in turn (a wrapper script's real program, for one).
// Every function is safe to call from several threads.

namespace tarnvel {

// Forks a child that leads a new process group. Returns 0 in the child, the
// child's id in the parent (registered as running), or -1 when fork fails.
// Once an interruption has begun, no child is started: the calling thread
// waits until the process ends.
pid_t forkRegisteredChild();

// Records that `pid` no longer runs; the caller has waited for its end
// without reaping it (waitid with WNOWAIT) and reaps it afterwards. Once an
// interruption has begun the calling thread then waits until the process
// ends, so that no one acts on the status of a child stopped on purpose.
void childEnded(pid_t pid);

// The ids of the running children, in increasing order.
std::vector<pid_t> runningChildren();

// Sends `signal` to the process group of every running child.
void signalRunningChildren(int signal);

// Begins an interruption: no child is started from now on, and `signal` is
// sent to every running one. Then waits until each has been reaped.
void stopRunningChildren(int signal);

}  // namespace tarnvel

#endif
