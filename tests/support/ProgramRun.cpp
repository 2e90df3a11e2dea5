/*
 * Starts host programs as children that lead their own process group, with an environment naming
 * the temporary host and the raw command line, and sends their standard error to a numbered file
 * in the host. RunningProgram reaps the child through waitpid and records its exit code once.
 * Wait, WaitForOutput and WaitForItsGroupToEnd poll that state and the output file. RunInstalled
 * drives one run to its end, telling what the program became by the marker lines it writes: a
 * configuration window, a history view, or a live monitor that is stopped by writing its own
 * event-log record.
 */
#include "ProgramRun.h"

#include "ScopedVariable.h"
#include "platform/api/EventLog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/api/CommandLine.h"

// The test process's own environment, copied entry by entry into the child's.
extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The files InstallProgram copies from the build folder into the host's program folder.
constexpr const char* kInstalledFiles[] = {"Quarnel.exe", "Quarnel_Stop.exe", "wintool", "eventcreate.exe", "reg.exe",
                                          "schtasks.exe"};

bool IsDroppedVariable(const char* entry) {
    // Each prefix includes "=", so a variable such as QUARNEL_HOSTNAME does not match and is kept.
    static const char* const dropped[] = {"QUARNEL_HOST=", "QUARNEL_CMDLINE=", "DISPLAY=", "WAYLAND_DISPLAY=",
                                          "QT_QPA_PLATFORM="};
    for (const char* prefix : dropped)
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// The environment of a program of the host: the test's own, without a
// display unless one is given, with the host folder and the exact command-line text.
std::vector<std::string> ChildEnvironment(const TempHost& host, const std::string& commandLine,
                                          const std::string& display) {
    std::vector<std::string> variables;
    // Inherited host, command-line and display variables are filtered out first, so the values
    // added below are the only ones the child sees.
    for (char** entry = environ; *entry; ++entry)
        if (!IsDroppedVariable(*entry)) variables.emplace_back(*entry);
    variables.push_back("QUARNEL_HOST=" + host.Folder().string());
    variables.push_back("QUARNEL_CMDLINE=" + commandLine);
    // A platform is set only together with a display; without one, the test's own QT_QPA_PLATFORM
    // is dropped as well.
    if (!display.empty()) {
        variables.push_back("DISPLAY=" + display);
        variables.push_back("QT_QPA_PLATFORM=xcb");
    }
    return variables;
}

fs::path NewOutputFile(const TempHost& host) {
    // One counter for all hosts and threads gives each run its own file name, such as
    // debug-output-3.txt.
    static std::atomic<int> counter{0};
    return host.Folder() / ("debug-output-" + std::to_string(++counter) + ".txt");
}

int ExitCodeOf(int status) {
    // A program ended by a signal has no exit status and is reported as -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

}  // namespace

std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

fs::path InstallProgram(const TempHost& host) {
    const fs::path folder = host.HostOf(kProgramFolder);
    fs::create_directories(folder);
    for (const char* name : kInstalledFiles)
        fs::copy_file(fs::path(QUARNEL_BIN_DIR) / name, folder / name, fs::copy_options::overwrite_existing);
    return folder;
}

fs::path InstalledIni(const TempHost& host) { return host.HostOf(kProgramFolder) / "Quarnel.ini"; }

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes after the end of each match, so overlaps count once: "aa" in "aaa" counts
    // 1.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

bool WaitForRestart(const RunningProgram& program) {
    // 600 turns of 100 ms give the one-minute limit. Two starting lines mean the first start and
    // one restart.
    for (int turn = 0; turn < 600; ++turn) {
        if (CountOf(program.DebugOutput(), kStartingLine) >= 2) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

RunningProgram::RunningProgram(const TempHost& host, const fs::path& executable, const std::string& commandLine,
                               const std::string& display, const fs::path& standardOutput)
    : outputFile_(NewOutputFile(host)) {
    std::vector<std::string> arguments{executable.string()};
    // The child's argv is the command line split by the platform's rules, while QUARNEL_CMDLINE
    // keeps the unsplit text.
    for (std::string& argument : platform::SplitCommandLineArguments(commandLine)) arguments.push_back(std::move(argument));
    std::vector<std::string> variables = ChildEnvironment(host, commandLine, display);
    std::vector<char*> argv = PointersOf(arguments);
    std::vector<char*> envp = PointersOf(variables);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as standard input, any read by the program gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND keeps writes from the program and its children from overwriting one another in the
    // shared file.
    posix_spawn_file_actions_addopen(&actions, 2, outputFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (standardOutput.empty())
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, standardOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child the leader of a new group whose id is its pid, so kill(-pid_)
    // reaches the programs it starts that stay in that group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const int error = posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, hence strerror(error).
    if (error != 0) throw std::runtime_error("cannot start " + executable.string() + ": " + std::strerror(error));
}

RunningProgram::~RunningProgram() {
    if (pid_ <= 0) return;
    // The whole group is killed even when the leader has already ended, so programs it started do
    // not outlive the object.
    kill(-pid_, SIGKILL);
    // Reaping here is needed only when neither IsRunning nor Wait has reaped the child already.
    if (!ended_) waitpid(pid_, nullptr, 0);
}

ProgramResult RunningProgram::Wait(std::chrono::seconds killAfter) {
    ProgramResult result;
    const auto deadline = Clock::now() + killAfter;
    // Polls every 10 ms; IsRunning reaps the child and stores its exit code as soon as it ends.
    while (IsRunning()) {
        if (Clock::now() >= deadline) {
            kill(-pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            ended_ = true;
            result.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A killed program keeps exitCode at -1.
    if (!result.killed) result.exitCode = exitCode_;
    result.debugOutput = DebugOutput();
    return result;
}

bool RunningProgram::IsRunning() {
    if (ended_) return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    // EINTR counts as still running so that the next poll asks again. Any other error is taken as
    // an end with no exit code recorded.
    if (done == 0 || (done < 0 && errno == EINTR)) return true;
    ended_ = true;
    if (done == pid_) exitCode_ = ExitCodeOf(status);
    return false;
}

std::string RunningProgram::DebugOutput() const { return ReadHostFile(outputFile_); }

bool RunningProgram::WaitForOutput(const std::string& text, std::chrono::seconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (DebugOutput().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool RunningProgram::WaitForItsGroupToEnd(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    // The group's leader counts until it is reaped.
    while (IsRunning() || kill(-pid_, 0) == 0) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void WriteOwnRecord(const TempHost& host, const std::string& message) {
    const ScopedVariable machine("QUARNEL_HOST", host.Folder().string());
    const win::HANDLE source = win::RegisterEventSourceA(nullptr, "Quarnel");
    const char* strings[] = {message.c_str()};
    const unsigned char data = 1;
    // One information record with the message as its only string and one byte of data.
    win::ReportEventA(source, win::EVENTLOG_INFORMATION_TYPE, 0, 10177, nullptr, 1, 1, strings, &data);
    win::DeregisterEventSource(source);
}

ProgramResult StopLiveMonitor(const TempHost& host, RunningProgram& program, std::chrono::seconds killAfter) {
    // The subscription starts a moment after the icon: write until it is heard.
    const auto deadline = Clock::now() + killAfter;
    while (program.IsRunning() && Clock::now() < deadline) {
        WriteOwnRecord(host);
        // Between records it waits up to 300 ms in 10 ms steps, leaving early once the monitor has
        // ended.
        for (int i = 0; i < 30 && program.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The short final Wait reaps a program that has ended, or kills one still running after the
    // deadline.
    return program.Wait(std::chrono::seconds(1));
}

ProgramResult RunInstalled(const TempHost& host, const std::string& exeName, const std::string& commandLine,
                           std::chrono::seconds killAfter) {
    RunningProgram program(host, host.HostOf(kProgramFolder) / exeName, commandLine);
    const auto deadline = Clock::now() + killAfter;
    while (program.IsRunning() && Clock::now() < deadline) {
        if (program.DebugOutput().find(kConfigWindowLoaded) != std::string::npos) {
            // A zero limit reaps an ended program or kills a running one at once. killed is then
            // cleared, because the window was ended by the test and not by the limit.
            ProgramResult window = program.Wait(std::chrono::seconds(0));
            window.killed = false;
            window.configWindow = true;
            return window;
        }
        if (program.DebugOutput().find(kTrayIconAdded) != std::string::npos) {
            // A subscription within 3 seconds marks a live monitor, which is stopped through its
            // own records. An icon with no subscription is a history view.
            if (program.WaitForOutput(kSubscribed, std::chrono::seconds(3))) return StopLiveMonitor(host, program, killAfter);
            // A program that ended during the wait falls through to the final Wait, which reports
            // its own exit code.
            if (!program.IsRunning()) break;
            ProgramResult view = program.Wait(std::chrono::seconds(0));
            view.killed = false;
            view.historyView = true;
            return view;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // If the deadline passes with no marker line, Wait kills the program within a second and
    // reports it as killed.
    return program.Wait(std::chrono::seconds(1));
}

}  // namespace testsupport
