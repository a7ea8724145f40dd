#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zv {
namespace {

// Starts the program with a clean signal state and no inherited descriptors
// except the standard ones (standard output replaced by `stdoutFd` when given).
std::optional<pid_t> spawn(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                           int stdoutFd = -1) {
    if (arguments.empty() || arguments[0].empty()) return std::nullopt;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::nullopt;
    return pid;
}

// A program the engine waits for, in a process group of its own, that dies
// with the engine even when the engine is killed outright: a parent-death
// signal cannot be asked for through posix_spawn, so this one forks. The
// signal follows the thread that forks, and that thread waits for the child.
std::optional<pid_t> spawnTied(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder) {
    if (arguments.empty() || arguments[0].empty()) return std::nullopt;
    // A relative path with a folder in it names a file of the working folder, as after a chdir.
    const std::filesystem::path named(arguments[0]);
    const bool inFolder = arguments[0].find('/') != std::string::npos && named.is_relative() && !workingFolder.empty();
    const std::filesystem::path program = detail::findProgram(inFolder ? (workingFolder / named).string() : arguments[0]);
    if (program.empty()) return std::nullopt;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child reports a failed start through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t parent = getpid();
    // No handler of ours may run in the child between fork and exec.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        int error = 0;
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
        if (!error && getppid() != parent) error = ESRCH;  // the engine is already gone
        if (!error && !workingFolder.empty() && chdir(workingFolder.c_str()) != 0) error = errno;
        if (!error) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
            // Only the standard streams and the report pipe (closed by exec) stay.
            const unsigned keep = static_cast<unsigned>(report[1]);
            if (keep > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, keep - 1, 0);
            close_range(keep + 1, ~0U, 0);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(program.c_str(), argv.data(), environ);
            error = errno;
        }
        [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return std::nullopt;
    }
    setpgid(pid, pid);  // the same from this side: no kill can miss the group
    int error = 0;
    ssize_t n;
    do n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return std::nullopt;
    }
    return pid;
}

int waitExitCode(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program that is not waited for is still reaped, so it leaves no zombie.
void reapLater(pid_t pid) {
    std::thread([pid] { waitExitCode(pid); }).detach();
}

}  // namespace

bool launchProcess(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder) {
    const std::optional<pid_t> pid = spawn(arguments, workingFolder);
    if (!pid) return false;
    reapLater(*pid);
    return true;
}

bool launchProcessInConsole(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder) {
    if (arguments.empty()) return false;
    const std::filesystem::path terminal = detail::findProgram("x-terminal-emulator");
    if (terminal.empty()) return launchProcess(arguments, workingFolder);
    std::vector<std::string> wrapped{terminal.string(), "-e"};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return launchProcess(wrapped, workingFolder);
}

int runProcessAndWait(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                      int timeoutMs, const std::atomic<bool>* cancel) {
    // Its own group, so that a kill also reaches what the program started.
    const std::optional<pid_t> pid = spawnTied(arguments, workingFolder);
    if (!pid) return -1;
    if (timeoutMs < 0 && !cancel) return waitExitCode(*pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(*pid, &status, WNOHANG);
        if (done == *pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) return -1;
        const bool late = timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline;
        if (late || (cancel && cancel->load())) {
            kill(-*pid, SIGKILL);  // before the wait: the group's id cannot be reused yet
            waitExitCode(*pid);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool openWithShell(const std::filesystem::path& target) {
    if (target.empty()) return false;
    return launchProcess({"xdg-open", target.string()});
}

namespace detail {

bool runCapturingOutput(const std::vector<std::string>& arguments, std::string& output) {
    output.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::optional<pid_t> pid = spawn(arguments, {}, fds[1]);
    close(fds[1]);
    if (!pid) {
        close(fds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    return waitExitCode(*pid) == 0;
}

std::filesystem::path findProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? std::filesystem::path(name) : std::filesystem::path();
    const char* env = std::getenv("PATH");
    const std::string dirs = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) {
            std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace detail

}  // namespace zv
