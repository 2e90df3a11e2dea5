// Real schtasks.exe processes killed (SIGKILL) while they write a task, each
// a task of a name never written again: the temporaries they leave in the
// task folder go with the next run of the tool, whatever that run does.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/HostFolder.h"
#include "platform/tools/SchedulerTool.h"
#include "support/ProgramRun.h"
#include "support/TempHost.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kMaxRounds = 200;
constexpr int kKills = 20;

bool IsTemporary(const fs::path& file) { return file.filename().string().ends_with(".tmp"); }

std::vector<std::string> TemporariesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (IsTemporary(entry.path())) names.push_back(entry.path().filename().string());
    return names;
}

std::string SchtasksCommand(const std::string& arguments) {
    return "'" + (fs::path(QUARNEL_BIN_DIR) / "schtasks.exe").string() + "' " + arguments;
}

// The tool itself (the shell execs it), so that the kill reaches the writer.
pid_t StartSchtasks(const std::string& arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec " + SchtasksCommand(arguments) + " </dev/null >/dev/null 2>&1"};
    std::vector<char*> pointers = testsupport::PointersOf(argv);
    pid_t pid = -1;
    return posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) == 0 ? pid : -1;
}

int RunSchtasks(const std::string& arguments) {
    const int status = std::system((SchtasksCommand(arguments) + " </dev/null >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (bounded) until a temporary appears in the watched folder; false when the writer ended first.
bool AwaitTemporary(int watch, pid_t writer) {
    alignas(inotify_event) char buffer[4096];
    for (int waited = 0; waited < 10000; waited += 5) {
        pollfd polled{watch, POLLIN, 0};
        if (::poll(&polled, 1, 5) > 0) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len > 0 && std::string(event->name).ends_with(".tmp")) return true;
            }
        }
        if (::waitpid(writer, nullptr, WNOHANG) == writer) return false;
    }
    return true;
}

// Kills writers of new task names as soon as their temporary is there,
// until one was killed with its temporary still there (a writer may finish
// between the temporary's creation and the kill); the temporaries left behind.
int LeaveTemporaries(const std::string& prefix) {
    const fs::path tasks = platform::TaskFolder();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, tasks.c_str(), IN_CREATE);
    int killed = 0;
    for (int round = 0; round < kMaxRounds && (killed < kKills || TemporariesIn(tasks).empty()); ++round) {
        const pid_t writer = StartSchtasks("/create /sc DAILY /st 08:00 /f /tn \"" + prefix + " " +
                                           std::to_string(round) + "\" /tr \"C:\\x.exe\"");
        if (writer < 0) break;
        if (!AwaitTemporary(watch, writer)) continue;
        ++killed;
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    ::close(watch);
    return static_cast<int>(TemporariesIn(tasks).size());
}

TEST(SchedulerToolKilled, TheNextRunRemovesTemporariesOfKilledWriters) {
    testsupport::TempHost host;
    ASSERT_EQ(RunSchtasks("/create /sc DAILY /st 08:00 /tn \"First\" /tr \"C:\\x.exe\""), 0);
    for (const std::string& later :
         {std::string("/query"), std::string("/create /sc DAILY /st 09:00 /f /tn \"Other\" /tr \"C:\\y.exe\""),
          std::string("/delete /f /tn \"First\""), std::string("/run /tn \"No such task\"")}) {
        const int left = LeaveTemporaries("Killed before " + later.substr(1, 6));
        ASSERT_GT(left, 0) << "no writer was killed with its temporary open";
        RunSchtasks(later);
        EXPECT_EQ(TemporariesIn(platform::TaskFolder()), std::vector<std::string>{}) << "after " << later;
    }
    // The later runs did their work.
    EXPECT_TRUE(platform::FindScheduledTask("Other"));
}

}  // namespace
