/*
 * Starts child processes with posix_spawn, captures their stdout through a pipe, reads it with
 * poll-guarded reads and reaps them with waitpid. RunProcess drives one command to completion,
 * reading all of its output before waiting, so the child is not left blocked on a full pipe while
 * the parent waits. VkbdProcess makes a fresh temporary directory for the server socket and starts
 * the server, keeping its pid only once its stdout has shown "ready". In the destructor it sends
 * SIGTERM, reaps the server and removes the directory. Control runs the same binary as a client
 * against that socket.
 */
#include "tests/support/vkbd_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

extern char** environ;

namespace qv519::testing {

namespace {

// A pid of -1 marks a failed spawn; callers test pid <= 0.
struct Spawned {
    pid_t pid = -1;
    int stdoutFd = -1;
};

Spawned Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action below gives it a copy as
    // stdout without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> envStrings;
    // The child gets the parent's environment with the extra entries appended after it, not
    // replacing same-named ones.
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const auto& extra : env)
        envStrings.push_back(extra);
    // These pointers refer into envStrings and args, which must stay alive until posix_spawn
    // returns.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] must be a path to the binary.
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so the read end reaches end of file once the child exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// Reads until end of file, or until `stopAt` has been seen when it is not empty.
std::string ReadAll(int fd, const std::string& stopAt, int timeoutMs) {
    std::string data;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout applies to each wait, not to the whole read; a timeout or poll error ends
        // the read with whatever has arrived.
        if (poll(&p, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
        // Searching the whole buffer finds stopAt even when it arrives split across two reads.
        if (!stopAt.empty() && data.find(stopAt) != std::string::npos)
            break;
    }
    return data;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // Follows the shell convention, so a child killed by signal 9 gives 137; -1 means waitpid
    // failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               std::string* out) {
    Spawned s = Spawn(argv, env);
    if (s.pid <= 0)
        return -1;
    // An empty stopAt reads to end of file, which comes when every holder of the pipe's write end
    // has closed it.
    std::string data = ReadAll(s.stdoutFd, "", 60000);
    close(s.stdoutFd);
    if (out)
        *out = std::move(data);
    return Wait(s.pid);
}

VkbdProcess::VkbdProcess(std::string binary, int keyboards, std::vector<std::string> extra)
    : binary_(std::move(binary)) {
    char pattern[] = "/tmp/qv519-vkbd-XXXXXX";
    // mkdtemp replaces the Xs in place; on failure dir_ stays empty and pid_ stays -1, so ok() is
    // false.
    if (!mkdtemp(pattern))
        return;
    dir_ = pattern;
    socket_ = dir_ + "/vkbd.sock";
    std::vector<std::string> argv{binary_, "serve",       "--socket",
                                  socket_, "--keyboards", std::to_string(keyboards)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Spawned s = Spawn(argv, {});
    if (s.pid <= 0)
        return;
    const std::string first = ReadAll(s.stdoutFd, "ready", 10000);
    close(s.stdoutFd);
    // A server that has not printed "ready" within 10 seconds is killed and reaped, and pid_ is
    // left at -1.
    if (first.find("ready") == std::string::npos) {
        kill(s.pid, SIGKILL);
        Wait(s.pid);
        return;
    }
    pid_ = s.pid;
}

VkbdProcess::~VkbdProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Wait(pid_);
    }
    if (!dir_.empty()) {
        // The error_code overload keeps remove_all from throwing inside the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

int VkbdProcess::Control(const std::vector<std::string>& args, std::string* out) const {
    // Unlike the constructor there is no serve word: the socket option comes first, then the
    // caller's arguments.
    std::vector<std::string> argv{binary_, "--socket", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {}, out);
}

}  // namespace qv519::testing
