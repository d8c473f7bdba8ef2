// Starts one launch of a bundle's launcher as players start it, and ends whatever it leaves running.
#include "launch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace launch_test {

namespace {

using Clock = std::chrono::steady_clock;

// Written to on SIGCHLD, so that poll can wait for the launcher and a deadline at once.
int child_ended[2] = {-1, -1};
// The process group of the launch under way, ended with this process if CTest or a user ends it.
volatile sig_atomic_t launch_group = 0;

// A write whose failure changes nothing: a full wake-up pipe already holds a wake-up.
void write_or_not(int fd, const void* bytes, std::size_t size) {
    if (write(fd, bytes, size) < 0) return;
}

void on_child_ended(int) {
    const int saved = errno;
    const char byte = 0;
    write_or_not(child_ended[1], &byte, 1);
    errno = saved;
}

void on_ended(int signal) {
    if (launch_group > 0) kill(-launch_group, SIGKILL);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

bool close_on_exec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

void watch_children() {
    if (child_ended[0] >= 0) return;
    if (pipe(child_ended) != 0) std::abort();
    for (const int fd : child_ended) {
        close_on_exec(fd);
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = on_child_ended;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, on_ended);
#ifdef __linux__
    // Orphans of a launch become this process's children, so that none of them escapes being ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

void drain(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

void reap_ended_children() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

#ifdef __linux__
struct Process {
    pid_t pid, parent, group;
};

// Every process but zombies, from /proc/<pid>/stat: "pid (command) state parent group ...".
std::vector<Process> running_processes() {
    std::vector<Process> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        std::ifstream file(std::string("/proc/") + entry->d_name + "/stat");
        const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // The command may hold spaces and parentheses; the last ')' ends it.
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        char state = 0;
        long parent = 0, group = 0;
        if (std::sscanf(stat.c_str() + end + 1, " %c %ld %ld", &state, &parent, &group) != 3 || state == 'Z')
            continue;
        found.push_back({static_cast<pid_t>(std::atol(entry->d_name)), static_cast<pid_t>(parent),
                         static_cast<pid_t>(group)});
    }
    closedir(proc);
    return found;
}

std::string command_line(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string words{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    while (!words.empty() && words.back() == '\0') words.pop_back();
    for (char& byte : words)
        if (byte == '\0') byte = ' ';
    return words;
}

// The launch's process group, the orphans handed to this process, and everything they started.
std::vector<pid_t> processes_of_launch(pid_t group) {
    const std::vector<Process> all = running_processes();
    std::set<pid_t> found;
    for (const Process& process : all)
        if (process.group == group || process.parent == getpid()) found.insert(process.pid);
    for (bool grew = true; grew;) {
        grew = false;
        for (const Process& process : all)
            if (found.count(process.parent) && found.insert(process.pid).second) grew = true;
    }
    return {found.begin(), found.end()};
}

std::vector<std::string> end_processes_of_launch(pid_t group) {
    std::vector<std::string> named;
    std::set<pid_t> ended;
    // Each round ends what the last one found; a process may still start another in between.
    for (int round = 0; round < 100; ++round) {
        const std::vector<pid_t> found = processes_of_launch(group);
        if (found.empty()) break;
        for (const pid_t pid : found) {
            if (ended.insert(pid).second) named.push_back(std::to_string(pid) + " " + command_line(pid));
            kill(pid, SIGKILL);
        }
        reap_ended_children();
        usleep(10000);
    }
    return named;
}
#else
// Without a way to adopt orphans, the launch's process group is what can be found and ended.
std::vector<std::string> end_processes_of_launch(pid_t group) {
    if (kill(-group, 0) != 0) return {};
    killpg(group, SIGKILL);
    return {"processes of its process group " + std::to_string(group)};
}
#endif

int open_for(const std::filesystem::path& path, int flags) {
    return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

}  // namespace

Outcome launch(const std::vector<std::string>& command, const std::filesystem::path& out,
               const std::filesystem::path& err, int timeout_seconds) {
    watch_children();
    Outcome outcome;
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open_for(out, O_WRONLY | O_CREAT | O_TRUNC);
    const int errors = open_for(err, O_WRONLY | O_CREAT | O_TRUNC);
    // Stays open in the child only until its exec succeeds; what comes through it is exec's errno.
    int exec_failed[2] = {-1, -1};
    if (input < 0 || output < 0 || errors < 0 || pipe(exec_failed) != 0 || !close_on_exec(exec_failed[0]) ||
        !close_on_exec(exec_failed[1])) {
        outcome.error = std::string("cannot prepare the launch: ") + std::strerror(errno);
        for (const int fd : {input, output, errors, exec_failed[0], exec_failed[1]})
            if (fd >= 0) close(fd);
        return outcome;
    }
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execvp(argv[0], argv.data());
        const int error = errno;
        write_or_not(exec_failed[1], &error, sizeof error);
        _exit(127);
    }
    // Both sides set the group, so that it exists before either goes on.
    if (child > 0) {
        setpgid(child, child);
        launch_group = child;
    }
    close(input);
    close(output);
    close(errors);
    close(exec_failed[1]);
    if (child < 0) {
        close(exec_failed[0]);
        outcome.error = std::string("cannot start the launch: ") + std::strerror(errno);
        return outcome;
    }
    int exec_error = 0;
    const bool exec_refused = read(exec_failed[0], &exec_error, sizeof exec_error) == sizeof exec_error;
    close(exec_failed[0]);

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            outcome.timed_out = true;
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        pollfd wake{child_ended[0], POLLIN, 0};
        poll(&wake, 1, static_cast<int>(left < 1000 ? left : 1000));
        drain(child_ended[0]);
    }
    outcome.left_running = end_processes_of_launch(child);
    launch_group = 0;
    reap_ended_children();

    if (exec_refused) {
        outcome.error = "cannot execute " + command[0] + ": " + std::strerror(exec_error);
        return outcome;
    }
    outcome.started = true;
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

}  // namespace launch_test
