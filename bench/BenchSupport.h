#pragma once
// What the benchmarks share: spreads of timings, the verdict beside a
// target, the count of work that failed, and the installed Quarnel.exe (or a
// floor's program) run as a live monitor whose output is read line by line
// and whose wake-ups are counted.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempHost.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }
inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Spread {
    double median = 0;
    double p99 = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 99 / 100]};
}

inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// Work that failed (records or files lost, no answer) is printed and ends the
// run non-zero; a missed target is only printed.
inline std::atomic<int>& Failures() {
    static std::atomic<int> failures = 0;
    return failures;
}
inline void WorkFailed(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    ++Failures();
}
inline int ExitCode() { return Failures() ? 1 : 0; }

class Monitor {
public:
    // The program's debug output (standard error) is read.
    Monitor(const testsupport::TempHost& host, const fs::path& exe)
        : Monitor({exe.string()}, host.Folder(), STDERR_FILENO) {}
    // Any program with its arguments, its standard output read.
    explicit Monitor(const std::vector<std::string>& argv) : Monitor(argv, {}, STDOUT_FILENO) {}
    ~Monitor() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(output_);
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    pid_t Pid() const { return pid_; }

    // The next whole line holding the text; empty when none comes within the limit.
    std::string WaitForLine(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n', scanned_)) != std::string::npos;) {
                const std::size_t begin = scanned_;
                scanned_ = end + 1;
                if (std::string_view(buffer_).substr(begin, end - begin).find(text) != std::string_view::npos) {
                    std::string line = buffer_.substr(begin, end - begin);
                    Consume();
                    return line;
                }
            }
            Consume();
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            pollfd wait{output_, POLLIN, 0};
            if (left <= 0 || ::poll(&wait, 1, left) <= 0) return "";
            char chunk[65536];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Context switches of all its threads: each one a wake-up.
    long Switches() const {
        long total = 0;
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream status(task.path() / "status");
            std::string key;
            long value = 0;
            while (status >> key) {
                if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                    status >> value;
                    total += value;
                }
            }
        }
        return total;
    }

private:
    Monitor(const std::vector<std::string>& argv, const fs::path& hostFolder, int childOutput) {
        std::vector<char*> pointers;
        for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) std::perror("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], childOutput);
            close(fds[0]);
            if (!hostFolder.empty()) setenv("QUARNEL_HOST", hostFolder.c_str(), 1);
            setenv("QUARNEL_CMDLINE", "", 1);
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) unsetenv(name);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        close(fds[1]);
        output_ = fds[0];
    }

    void Consume() {
        buffer_.erase(0, scanned_);
        scanned_ = 0;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::size_t scanned_ = 0;
};


}  // namespace bench
