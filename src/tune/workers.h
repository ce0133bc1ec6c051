// The data generator's worker processes and the system calls it needs:
// forking, the pipes between the parent and its workers, waiting on them,
// and the stop signals.
//
// The search keeps process-wide state (its control, its table, the
// settings), so games are played side by side in processes, not threads.
// A worker gets its tasks through one pipe and sends its results through
// another; only the parent writes files. A worker ends when its task pipe
// reaches its end (the parent closed it or died) and on SIGINT or SIGTERM;
// the parent, while a run is under way, only notes those two signals
// (stopRequested), so that it can stop its workers and leave its files
// whole.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

struct WorkerProcess {
    int pid = -1;
    int taskFd = -1;    // the parent writes tasks here
    int resultFd = -1;  // and reads results here
};

// Forks a worker that runs body(taskFd, resultFd) and then ends; the parent
// gets its pid and its ends of the pipes. pid -1 when the fork failed. The
// worker first closes the parent's ends of the earlier workers' pipes
// (`others`): a task pipe must reach its end when the parent dies.
WorkerProcess startWorker(const std::function<void(int taskFd, int resultFd)>& body,
                          const std::vector<WorkerProcess>& others);

// Closes the task pipe, ends the worker (SIGTERM) unless it has already
// ended, and waits for it.
void stopWorker(WorkerProcess& worker);

// Reads or writes exactly `bytes` bytes, retrying short transfers and
// interruptions; false at the end of the pipe or on an error.
bool readExactly(int fd, void* data, size_t bytes);
bool writeExactly(int fd, const void* data, size_t bytes);

// The index in fds of a descriptor with something to read (or whose other
// end has closed), -1 when none became ready within timeoutMillis or a
// signal came first.
int waitForReadable(const int* fds, int count, int timeoutMillis);

// While the guard lives, SIGINT and SIGTERM only set the flag that
// stopRequested reads, and a write to a closed pipe fails instead of ending
// the process; the earlier handlers come back afterwards.
struct StopSignalGuard {
    StopSignalGuard();
    ~StopSignalGuard();
    StopSignalGuard(const StopSignalGuard&) = delete;
    StopSignalGuard& operator=(const StopSignalGuard&) = delete;
};

bool stopRequested();
