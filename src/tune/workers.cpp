/*
 * Runs a function in forked child processes, each joined to the parent by two pipes, and supplies
 * the pipe and signal helpers such a run needs. startWorker and stopWorker bracket a child's life,
 * readExactly and writeExactly move whole blocks through a pipe, and waitForReadable picks the
 * pipe to serve next. The guard's handlers set a flag that stopRequested polls.
 */
#include "tune/workers.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Written inside a signal handler, where volatile sig_atomic_t is a type that may portably be set.
volatile std::sig_atomic_t stopFlag = 0;

struct sigaction savedInterrupt, savedTerminate, savedPipe;

void noteStop(int) { stopFlag = 1; }

void setHandler(int signal, void (*handler)(int), struct sigaction* saved) {
    struct sigaction action {};
    // The flags stay zero, without SA_RESTART, so a signal makes a blocking read return with
    // EINTR.
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, saved);
}

}  // namespace

WorkerProcess startWorker(const std::function<void(int, int)>& body, const std::vector<WorkerProcess>& others) {
    int tasks[2], results[2];
    WorkerProcess worker;
    if (pipe(tasks) != 0) return worker;
    if (pipe(results) != 0) {
        close(tasks[0]);
        close(tasks[1]);
        return worker;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The worker: the stop signals end it at once, as they would have
        // before the parent's guard.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        close(tasks[1]);
        close(results[0]);
        for (const WorkerProcess& other : others) {
            close(other.taskFd);
            close(other.resultFd);
        }
        body(tasks[0], results[1]);
        // _exit: the parent's buffered output must not be written twice.
        _exit(0);
    }
    // With the worker's ends closed here, reading its results reaches the end of the pipe once the
    // worker is gone.
    close(tasks[0]);
    close(results[1]);
    if (pid < 0) {
        close(tasks[1]);
        close(results[0]);
        return worker;
    }
    worker.pid = pid;
    worker.taskFd = tasks[1];
    worker.resultFd = results[0];
    return worker;
}

void stopWorker(WorkerProcess& worker) {
    if (worker.taskFd >= 0) close(worker.taskFd);
    if (worker.resultFd >= 0) close(worker.resultFd);
    if (worker.pid > 0) {
        kill(worker.pid, SIGTERM);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {}
    }
    // Back to -1 throughout, so a second call on the same worker does nothing.
    worker = WorkerProcess{};
}

bool readExactly(int fd, void* data, size_t bytes) {
    char* at = static_cast<char*>(data);
    while (bytes > 0) {
        ssize_t got = read(fd, at, bytes);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the pipe; bytes that came before it are already in data though the
        // result is false.
        if (got <= 0) return false;
        at += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

bool writeExactly(int fd, const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t put = write(fd, at, bytes);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        bytes -= static_cast<size_t>(put);
    }
    return true;
}

int waitForReadable(const int* fds, int count, int timeoutMillis) {
    std::vector<pollfd> polled(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) polled[i] = pollfd{fds[i], POLLIN, 0};
    if (poll(polled.data(), polled.size(), timeoutMillis) <= 0) return -1;
    // The lowest ready index wins: with 1 and 2 both ready, 1 is returned. poll reports POLLHUP
    // unasked, so a closed pipe counts too.
    for (int i = 0; i < count; ++i)
        if (polled[i].revents != 0) return i;
    return -1;
}

StopSignalGuard::StopSignalGuard() {
    // Cleared before the handlers go in, so a signal arriving during the set-up is still noted.
    stopFlag = 0;
    setHandler(SIGINT, noteStop, &savedInterrupt);
    setHandler(SIGTERM, noteStop, &savedTerminate);
    setHandler(SIGPIPE, SIG_IGN, &savedPipe);
}

StopSignalGuard::~StopSignalGuard() {
    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGTERM, &savedTerminate, nullptr);
    sigaction(SIGPIPE, &savedPipe, nullptr);
}

bool stopRequested() { return stopFlag != 0; }
