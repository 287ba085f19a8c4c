// A program started in the background, for tests that signal it while it
// runs: its stdout and stderr go to files, its status is had by Wait.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace ferlan::support {

class TChild {
public:
    // Starts `argv[0]` with `argv`, its output into `out` and `err`. `env`
    // entries ("NAME=value") are added to this process's environment.
    TChild(const std::vector<std::string>& argv, const std::filesystem::path& out, const std::filesystem::path& err,
           const std::vector<std::string>& env = {})
        : err_(err), out_(out) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // An entry given replaces this process's own of that name: the child
        // reads the first, so a duplicate would be ignored.
        auto named = [&env](const char* entry) {
            const std::string_view e(entry);
            for (const std::string& given : env)
                if (const size_t eq = given.find('='); eq != std::string::npos && e.size() > eq &&
                                                       e.substr(0, eq + 1) == std::string_view(given).substr(0, eq + 1))
                    return true;
            return false;
        };
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e)
            if (!named(*e)) envText.push_back(*e);
        for (const std::string& e : env) envText.push_back(e);
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Its own process group, so that a signal to the group reaches what it starts.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = posix_spawn(&pid_, args[0], &fa, &attr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    void Signal(int sig) const { ::kill(pid_, sig); }
    pid_t Pid() const { return pid_; }
    // The processes `parent` started that still run (mpirun's ranks, say).
    static std::vector<pid_t> ChildrenOf(pid_t parent) {
        std::vector<pid_t> found;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            // "pid (comm) state ppid ...": the name in parentheses may hold spaces.
            const std::string stat = Slurp(e.path() / "stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z')
                found.push_back(pid_t(std::stol(name)));
        }
        return found;
    }
    // Whether it has ended (without waiting for it).
    bool Running() {
        if (pid_ <= 0) return false;
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return false;
        }
        return true;
    }
    // The exit status (128 + the signal when a signal ended it).
    int Wait() {
        if (pid_ > 0) {
            int st = 0;
            while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return status_;
    }
    std::string Err() const { return Slurp(err_); }
    std::string Out() const { return Slurp(out_); }

    static std::string Slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::filesystem::path err_, out_;
};

// Waits up to `seconds` for `done`; false when it never came.
inline bool WaitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace ferlan::support
