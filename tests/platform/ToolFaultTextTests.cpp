// The console tools, run as the programs they are, name what went wrong on
// the machine as Windows does: a full disk, a damaged store, a process out of
// file handles are not a refused access.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ProgramRun.h"
#include "support/SmallDisk.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the tool could not be waited for or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and error
};

// Runs a tool of the build on the test's host with only standard input,
// output and error open, and at most fileHandles descriptors when given.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& arguments, int fileHandles = 0) {
    // argv holds pointers into texts, so texts must outlive the execv call.
    std::vector<std::string> texts = {std::string(QUARNEL_BIN_DIR) + "/" + tool};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = testsupport::PointersOf(texts);
    int ends[2];
    // Both pipe ends are close-on-exec; the child's copies on 1 and 2 survive exec because dup2
    // does not carry that flag to the new descriptor.
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    // In the child, stdin reads /dev/null and stdout and stderr both go to the pipe, so output
    // holds the two interleaved in write order; exit code 127 means execv failed.
    if (pid == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        ::dup2(ends[1], 1);
        ::dup2(ends[1], 2);
        ::close_range(3, ~0U, 0);
        // close_range has just dropped every descriptor from 3 up, the pipe ends and /dev/null
        // included, so with a limit of 4 the tool starts with 0, 1 and 2 and may open one more.
        const rlimit limit{static_cast<rlim_t>(fileHandles), static_cast<rlim_t>(fileHandles)};
        // Soft and hard limit are both set, so the tool cannot raise it; 0 keeps the inherited
        // limit.
        if (fileHandles > 0) ::setrlimit(RLIMIT_NOFILE, &limit);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    ToolRun run;
    char buffer[4096];
    // The parent has closed its write end, so read returns 0 once every holder of the write end
    // has closed it; EINTR retries, any other error ends the read.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(ends[0]);
    int status = 0;
    // waitpid is retried on EINTR; a negative pid means fork failed and there is nothing to wait
    // for.
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal gives -1, as a failed fork does.
    run.exitCode = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each write carries 5000 characters, so it needs more than a few bytes of room in its store.
const std::vector<std::string> kRegAdd = {"add", "HKCU\\Software\\Quarnel", "/v", "Note", "/d", std::string(5000, 'y'),
                                          "/f"};
const std::vector<std::string> kRegQuery = {"query", "HKCU\\Software"};
const std::vector<std::string> kEventCreate = {"/L", "APPLICATION", "/T", "ERROR", "/ID", "7036", "/SO", "Quarnel Test",
                                               "/D", std::string(5000, 'd')};
// /f lets the task be created again over the one UseHost made.
const std::vector<std::string> kTaskCreate = {"/create", "/tn", "Quarnel Heartbeat", "/tr", "C:\\Quarnel.exe /heartbeat",
                                              "/sc", "daily", "/st", "08:00", "/f"};

// The stores and the task as a used host has them: a task created again
// with /f is replaced.
void UseHost() {
    // Runs before the fault is applied, so each store and the task already exist when the disk is
    // filled or a store damaged.
    for (const auto& [tool, arguments] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"reg.exe", {"add", "HKCU\\Software\\T", "/f"}},
                                                                       {"eventcreate.exe", {"/T", "ERROR", "/ID", "1", "/D", "x"}},
                                                                       {"schtasks.exe", kTaskCreate}})
        ASSERT_EQ(RunTool(tool, arguments).exitCode, 0) << tool;
}

void Damage(const fs::path& store) {
    // The -wal and -shm companions go first, so only the overwritten main file is left to read.
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(store.string() + end);
    std::string bytes;
    // 20000 bytes computed from their index, the same on every run.
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    testsupport::WriteHostFile(store, bytes);
}

enum class Fault { FullDisk, DamagedRegistry, DamagedEventLog, FewFileHandles };

#if defined(__SANITIZE_ADDRESS__)
// Set in builds with AddressSanitizer, whose macro GCC defines.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Case {
    const char* name;
    Fault fault;
    std::string tool;
    std::vector<std::string> arguments;
    std::string message;
};

// Makes gtest print the case's name instead of its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::string kDiskFull = "ERROR: There is not enough space on the disk.\n";
const std::string kCannotOpen = "ERROR: The system cannot open the file.\n";

const Case kCases[] = {
    {"RegAddOnAFullDisk", Fault::FullDisk, "reg.exe", kRegAdd, kDiskFull},
    {"EventCreateOnAFullDisk", Fault::FullDisk, "eventcreate.exe", kEventCreate, kDiskFull},
    {"TaskCreateOnAFullDisk", Fault::FullDisk, "schtasks.exe", kTaskCreate, kDiskFull},
    {"RegQueryOfADamagedRegistry", Fault::DamagedRegistry, "reg.exe", kRegQuery,
     "ERROR: The configuration registry database is corrupt.\n"},
    {"RegAddToADamagedRegistry", Fault::DamagedRegistry, "reg.exe", kRegAdd,
     "ERROR: The configuration registry database is corrupt.\n"},
    {"EventCreateIntoADamagedLog", Fault::DamagedEventLog, "eventcreate.exe", kEventCreate,
     "ERROR: The event log file is corrupted.\n"},
    {"RegAddWithoutFileHandles", Fault::FewFileHandles, "reg.exe", kRegAdd, kCannotOpen},
    {"EventCreateWithoutFileHandles", Fault::FewFileHandles, "eventcreate.exe", kEventCreate, kCannotOpen},
    {"TaskCreateWithoutFileHandles", Fault::FewFileHandles, "schtasks.exe", kTaskCreate, kCannotOpen},
};

class ToolFault : public ::testing::TestWithParam<Case> {};

TEST_P(ToolFault, IsNamedAsWindowsNamesIt) {
    const Case& c = GetParam();
    testsupport::TempHost host;
    std::unique_ptr<testsupport::SmallDisk> disk;
    if (c.fault == Fault::FullDisk) {
        // The small disk is mounted on the host folder before UseHost, so the stores are written
        // onto it; where it cannot be mounted the case is skipped with the reason.
        disk = std::make_unique<testsupport::SmallDisk>(host.Folder(), 1024);
        if (!disk->Mounted()) GTEST_SKIP() << disk->Reason();
    }
    UseHost();
    int fileHandles = 0;
    switch (c.fault) {
        case Fault::FullDisk: disk->Fill(); break;
        case Fault::DamagedRegistry: Damage(host.Folder() / "registry.db"); break;
        case Fault::DamagedEventLog: Damage(host.Folder() / "eventlog.db"); break;
        // Standard input, output and error, and one more.
        case Fault::FewFileHandles:
            if (kSanitized) GTEST_SKIP() << "the sanitizers' run time needs descriptors of its own (a pipe that probes memory)";
            fileHandles = 4;
            break;
    }
    const ToolRun run = RunTool(c.tool, c.arguments, fileHandles);
    // Every fault must end the tool with exit code 1 and exactly the one message line, nothing
    // more on stdout or stderr.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, c.message);
}

INSTANTIATE_TEST_SUITE_P(Machine, ToolFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
