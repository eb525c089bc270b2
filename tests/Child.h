#pragma once
// Runs a piece of a test in a child process, so that it can be killed, put
// under a resource limit or run as another user without touching the test.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace child {

struct Result {
    bool killed = false;
    int exitCode = -1;
};

// Forks; the child runs `body` and exits with what it returns. The parent
// kills the child with SIGKILL after `killAfter` unless it ended by then.
inline Result run(const std::function<int()> &body, std::chrono::milliseconds killAfter = std::chrono::milliseconds(-1))
{
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        std::_Exit(code);
    }
    int status = 0;
    if (killAfter.count() >= 0) {
        std::this_thread::sleep_for(killAfter);
        kill(pid, SIGKILL);
    }
    waitpid(pid, &status, 0);
    Result result;
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// In a child: writes to files may not pass `bytes` (EFBIG instead of a signal).
inline void limitFileSize(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace child
