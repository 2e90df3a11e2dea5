/*
 * Starts, tracks and ends host processes behind the Windows process calls. StartCommandLine
 * resolves a command line as Windows would, by path or by searching program, system and
 * search-path folders with .exe optional, runs batch files through %ComSpec% /c, and spawns the
 * program with its raw argument text and an optional pipe for a full 32-bit exit code. Each child
 * goes into ChildTable, where a watch thread collects it when it ends. OpenProcess handles point
 * at such a Child, sharing its exit state, or at a pidfd of another process whose environment
 * names the same host folder; signals go through pidfds.
 */
#include "platform/api/Process.h"
#include "platform/host/HostSearchPath.h"

#include "platform/api/Registry.h"
#include "platform/api/Security.h"
#include "platform/api/Toolhelp.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/api/CommandLine.h"
#include "platform/api/Environment.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileHandles.h"
#include "platform/host/HostAccounts.h"
#include "platform/host/HostDescriptors.h"
#include "platform/host/HostFileOperations.h"
#include "platform/host/HostFolder.h"
#include "platform/host/HostProcess.h"
#include "platform/host/HostTools.h"
#include "platform/host/OwnProcess.h"
#include "platform/host/ProcessHandles.h"
#include "platform/host/RunningProcesses.h"
#include "platform/api/Program.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// ---- processes started here -------------------------------------------------

struct Child {
    int pid = 0;
    // Used to signal the child; closed and set to -1 once it is collected.
    int pidfd = -1;
    int exitCodePipe = -1;   // read end of the channel for a tool's full exit code
    std::filesystem::path machine;   // host folder it was started in
    bool exited = false;
    // STILL_ACTIVE until collected.
    win::DWORD exitCode = win::STILL_ACTIVE;
    // Code given by TerminateProcess or a forced end; reported when the child ends by a signal or
    // was collected elsewhere.
    std::optional<win::DWORD> terminateCode;
};

// The exit code Windows would report for a process that ended this way.
win::DWORD ExitCodeOf(const ChildCollection& end, const Child& child) {
    // A normal exit reports its host status as is; any other end uses terminateCode when set, else
    // the fixed code for its cause, and 1 for causes not listed.
    if (end.cause == ChildEndCause::Exited) return static_cast<win::DWORD>(end.exitStatus);
    if (child.terminateCode) return *child.terminateCode;
    switch (end.cause) {
    case ChildEndCause::MemoryFault: return 0xC0000005;
    case ChildEndCause::IllegalInstruction: return 0xC000001D;
    case ChildEndCause::ArithmeticFault: return 0xC0000094;
    case ChildEndCause::Abort: return 3;
    case ChildEndCause::Interrupt: return 0xC000013A;
    default: return 1;
    }
}

class ChildTable {
public:
    // A child with the pid of an older entry replaces it.
    void Add(std::shared_ptr<Child> child) {
        std::lock_guard lock(mutex_);
        children_[child->pid] = std::move(child);
        PruneLocked();
    }

    std::shared_ptr<Child> Find(int pid) {
        std::lock_guard lock(mutex_);
        auto it = children_.find(pid);
        return it == children_.end() ? nullptr : it->second;
    }

    // Polls every running child without blocking; callers run it first so that ended children show
    // their code.
    void ReapExited() {
        std::lock_guard lock(mutex_);
        for (auto& [pid, child] : children_)
            if (!child->exited) Collect(*child, false);
    }

    void Wait(Child& child) {
        // The table lock is held across the blocking collect, so other table calls wait until this
        // child ends; interrupted collects loop.
        std::lock_guard lock(mutex_);
        while (!child.exited) Collect(child, true);
    }

private:
    static void Collect(Child& child, bool wait) {
        const ChildCollection end = CollectChild(child.pid, wait);
        // Interrupted or still running: the child stays as it is and is tried again later.
        if (end.state == ChildCollection::State::Interrupted || end.state == ChildCollection::State::Running) return;
        if (end.state == ChildCollection::State::Lost) {
            // Someone else collected it; its code is lost.
            MarkExited(child, child.terminateCode.value_or(0));
            return;
        }
        MarkExited(child, FullExitCode(child, end, ExitCodeOf(end, child)));
    }

    // The host keeps 8 bits of an exit status; our tool hands over all 32.
    static win::DWORD FullExitCode(Child& child, const ChildCollection& end, win::DWORD status) {
        if (child.exitCodePipe < 0) return status;
        const std::optional<std::uint32_t> full = ReadExitCodeChannel(child.exitCodePipe);
        CloseHostDescriptor(child.exitCodePipe);
        child.exitCodePipe = -1;
        // The pipe value counts only for a normal exit whose low 8 bits match the host status: a
        // tool ending with 0x103 exits with status 3 and 0x103 is kept, while a signal end or a
        // mismatch keeps the status.
        if (end.cause == ChildEndCause::Exited && full && (*full & 0xFF) == status) return *full;
        return status;
    }

    static void MarkExited(Child& child, win::DWORD code) {
        child.exited = true;
        child.exitCode = code;
        // Descriptors are set to -1 once closed, so a pipe already closed by FullExitCode is not
        // closed again.
        if (child.pidfd >= 0) CloseProcessHandle(child.pidfd);
        child.pidfd = -1;
        if (child.exitCodePipe >= 0) CloseHostDescriptor(child.exitCodePipe);
        child.exitCodePipe = -1;
    }

    // Ended children stay known for a while, so that a handle opened after
    // the end still reads the exit code.
    void PruneLocked() {
        // Only ended entries held by nothing but the table are dropped, lowest pid first, until
        // 128 ended remain; ones still held by a handle or caller stay, so more than 128 may
        // remain.
        constexpr size_t kKeptEnded = 128;
        size_t ended = 0;
        for (auto& entry : children_)
            if (entry.second->exited) ++ended;
        for (auto it = children_.begin(); it != children_.end() && ended > kKeptEnded;) {
            if (it->second->exited && it->second.use_count() == 1) {
                it = children_.erase(it);
                --ended;
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::map<int, std::shared_ptr<Child>> children_;
};

// Never destroyed: a child's watch may still report its end while the
// process exits.
ChildTable& Children() {
    static auto* table = new ChildTable;
    return *table;
}

// A child nobody waits for is collected as soon as it ends, as Windows
// keeps no trace of an ended process but its handle: one short watch per
// child waits for its end without collecting it (and without a descriptor
// of its own), then collects what has ended.
void CollectWhenEnded(int pid) {
    try {
        // The watch reaps every ended child, not just this one.
        std::thread([pid] {
            AwaitChildEnd(pid);
            Children().ReapExited();
        }).detach();
    } catch (const std::system_error&) {
        // Collected at the next call that looks at the children.
    }
}

// ---- which machine a process belongs to ------------------------------------

fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    // When the path cannot be resolved, the lexical form is compared instead.
    return ec ? path.lexically_normal() : canonical;
}

// The host folder a process's environment names, chosen as HostFolder() chooses it.
std::optional<fs::path> HostFolderOfProcess(int pid) {
    // An unreadable environment gives nothing, so the process belongs to no machine.
    if (!ProcessEnvironmentReadable(pid)) return std::nullopt;
    auto variables = EnvironmentOfProcess(pid);
    if (variables.empty()) {
        // A child of ours still without one belongs where we started it. Its
        // environment comes first: a child may have left our host folder by
        // the time it execs, and for a moment in the exec it reads as empty.
        if (const auto child = Children().Find(pid); child && !child->exited && !child->machine.empty())
            return child->machine;
    }
    return Canonical(HostFolderNamedByProcess(pid, variables));
}

bool IsOfThisMachine(int pid, const fs::path& thisMachine) {
    // Our own process always counts, whatever its environment reads.
    if (pid == OwnProcessId()) return true;
    const auto folder = HostFolderOfProcess(pid);
    return folder && *folder == thisMachine;
}

fs::path ThisMachineFolder() { return Canonical(HostFolder()); }

std::string LoginNameOf(std::uint32_t uid) {
    const auto account = HostAccountOfUser(uid);
    return account ? account->name : std::to_string(uid);
}

// Signals a process of this machine through a pidfd, so that an id reused
// after the checks is never hit.
bool SignalProcessOfThisMachine(int pid, EndRequest request, const std::string& imageName,
                                std::optional<unsigned> exitCode) {
    if (pid <= 0) return false;
    Children().ReapExited();
    const int pidfd = OpenProcessHandle(pid);
    if (pidfd < 0) return false;
    bool ok = IsOfThisMachine(pid, ThisMachineFolder());
    if (ok && !imageName.empty()) {
        const auto exe = ExecutableOfProcess(pid);
        // With an image name the executable's file name must match it; an unreadable executable
        // fails.
        ok = exe && TextCompareEqual(exe->filename().string(), imageName);
    }
    if (ok) {
        const auto child = Children().Find(pid);
        // The code is recorded before the signal so the collect after the end sees it; only a
        // running child of ours gets one.
        if (child && !child->exited && exitCode) child->terminateCode = *exitCode;
        ok = SendEndThroughHandle(pidfd, request);
    }
    CloseProcessHandle(pidfd);
    return ok;
}

// ---- finding the program ----------------------------------------------------

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A colon counts, so "C:tool" is taken as a path and not searched for.
bool HasFolderPart(const std::string& program) { return program.find_first_of("\\/:") != std::string::npos; }

std::string FileNamePart(const std::string& program) {
    const size_t slash = program.find_last_of("\\/:");
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && TextCompareEqual(text.substr(text.size() - tail.size()), tail);
}

bool HasExtension(const std::string& fileName) { return fileName.find('.') != std::string::npos; }

// The names one program name may have on the host: ".exe" is optional.
std::vector<std::string> NameVariants(const std::string& name) {
    // "tool.exe" gives tool.exe then tool; "tool" gives tool then tool.exe; "notes.txt" only
    // itself. The extension test looks at the file name only, so a folder named dir.v2 does not
    // stop .exe being added.
    if (EndsWithNoCase(name, ".exe")) return {name, name.substr(0, name.size() - 4)};
    if (!HasExtension(FileNamePart(name))) return {name, name + ".exe"};
    return {name};
}

// A file named *.exe is a program whatever its execute bit, as Windows sees
// it (an archive unpacked by another tool leaves the bit clear); starting it
// gives it the bit. Any other host file must be executable.
bool CountsAsProgram(const fs::path& hostPath) {
    return EndsWithNoCase(hostPath.filename().string(), ".exe") || HostFileRunnable(hostPath);
}

std::optional<ResolvedCommand> ProgramOrBatchFile(const fs::path& hostPath, bool mustBeExecutable) {
    if (!IsRegularFile(hostPath)) return std::nullopt;
    ResolvedCommand found;
    found.hostPath = hostPath;
    found.windowsPath = ToWindowsPath(hostPath);
    // Batch files skip the executable check; they run through the command processor.
    if (IsBatchFileName(hostPath.filename().string())) {
        found.kind = ResolvedCommand::Kind::BatchFile;
        return found;
    }
    // FindByPath passes false, so any regular file given by path is taken as a program.
    if (mustBeExecutable && !CountsAsProgram(hostPath)) return std::nullopt;
    found.kind = ResolvedCommand::Kind::HostProgram;
    return found;
}

// The exact name first, then a case-insensitive match, as Windows finds names.
std::optional<ResolvedCommand> FindInFolder(const fs::path& folder, const std::string& name) {
    for (const std::string& variant : NameVariants(name)) {
        if (auto found = ProgramOrBatchFile(folder / variant, true)) return found;
        if (auto mapped = ToHostPath(ToWindowsPath(folder) + "\\" + variant))
            if (auto found = ProgramOrBatchFile(*mapped, true)) return found;
    }
    return std::nullopt;
}

// Where Windows looks for a bare program name: the program's own folder, the
// system folders, then the search path (here the host's).
std::vector<fs::path> SearchFolders() {
    std::vector<fs::path> folders;
    if (auto programFolder = ToHostPath(vb::App::Path())) folders.push_back(*programFolder);
    if (fs::path own = OwnExecutableFolder(); !own.empty()) folders.push_back(own);
    for (const char* system : {"C:\\Windows\\System32", "C:\\Windows"})
        if (auto folder = ToHostPath(system)) folders.push_back(*folder);
    for (fs::path& folder : HostSearchPathFolders()) folders.push_back(std::move(folder));
    return folders;
}

std::optional<ResolvedCommand> FindByPath(const std::string& program) {
    // An empty normalized path gives nothing; each variant is mapped on its own, since a name may
    // map only with or without .exe.
    const std::string windowsPath = NormalizeWindowsPath(program);
    if (windowsPath.empty()) return std::nullopt;
    for (const std::string& variant : NameVariants(windowsPath)) {
        const auto hostPath = ToHostPath(variant);
        if (!hostPath) continue;
        if (auto found = ProgramOrBatchFile(*hostPath, false)) return found;
    }
    return std::nullopt;
}

std::optional<ResolvedCommand> FindBareName(const std::string& program) {
    // Folders are tried in SearchFolders order, each with every name variant before the next
    // folder.
    for (const fs::path& folder : SearchFolders())
        if (auto found = FindInFolder(folder, program)) return found;
    return std::nullopt;
}

// ---- starting ---------------------------------------------------------------

struct LaunchPlan {
    std::vector<std::string> argv;
    std::string rawArguments;
};

LaunchPlan PlanLaunch(const ResolvedCommand& command) {
    LaunchPlan plan;
    if (command.kind == ResolvedCommand::Kind::HostProgram) {
        // Sets the execute bit that CountsAsProgram may have waived for *.exe files.
        platform::MakeExeRunnable(command.hostPath);
        plan.argv.push_back(command.hostPath.string());
        plan.rawArguments = command.arguments;
    } else {
        // A batch file runs as Windows runs one: %ComSpec% /c ""<file>" <arguments>".
        const auto commandProcessor = ToHostPath(vb::Environ("ComSpec"));
        if (!commandProcessor) throw RuntimeError::FileNotFound();
        plan.argv = {commandProcessor->string()};
        std::string inner = "\"" + command.windowsPath + "\"";
        if (!command.arguments.empty()) inner += " " + command.arguments;
        // C:\x\run.bat with arguments a b gives /c ""C:\x\run.bat" a b".
        plan.rawArguments = "/c \"" + inner + "\"";
    }
    // The raw text is split into argv after argv[0] and also kept whole for the child's
    // environment.
    for (std::string& argument : SplitCommandLineArguments(plan.rawArguments)) plan.argv.push_back(std::move(argument));
    return plan;
}

std::vector<std::string> ChildEnvironment(const std::string& rawArguments, bool withExitCodeChannel) {
    std::vector<std::string> variables;
    const std::string rawPrefix = std::string(kRawCommandLineVariable) + "=";
    const std::string channelPrefix = std::string(kExitCodeChannelVariable) + "=";
    for (const std::string_view entry : OwnEnvironmentEntries()) {
        const std::string variable(entry);
        // Our own raw-command-line and channel variables are dropped so the child sees only its
        // own; the channel variable names the descriptor number the child receives the pipe as.
        if (variable.rfind(rawPrefix, 0) != 0 && variable.rfind(channelPrefix, 0) != 0) variables.push_back(variable);
    }
    variables.push_back(rawPrefix + rawArguments);
    if (withExitCodeChannel) variables.push_back(channelPrefix + std::to_string(kPassedDescriptorInChild));
    return variables;
}

int Spawn(const LaunchPlan& plan, int exitCodeChannel, ChildOutput output) {
    const std::vector<std::string> environment = ChildEnvironment(plan.rawArguments, exitCodeChannel >= 0);
    HostProgramStart start;
    start.argv = plan.argv;
    start.environment = &environment;
    start.passedDescriptor = exitCodeChannel;
    start.defaultSignals = true;
    start.discardOutput = output == ChildOutput::Hidden;
    const HostSpawn spawned = SpawnHostProgram(start);
    // A missing program or folder part gives FileNotFound; any other spawn error an invalid
    // procedure call.
    if (spawned.error == ENOENT || spawned.error == ENOTDIR) throw RuntimeError::FileNotFound();
    if (spawned.error != 0) throw RuntimeError::InvalidProcedureCall();
    return spawned.pid;
}

// ---- handles ----------------------------------------------------------------

struct HandleEntry {
    std::shared_ptr<Child> child;   // a process started here
    int pidfd = -1;                 // any other process of this machine
    int pid = 0;
    // Code given through TerminateProcess to a non-child; GetExitCodeProcess reports it, or 0,
    // once the process has ended.
    std::optional<win::DWORD> terminateCode;
};

class HandleTable {
public:
    win::HANDLE Add(HandleEntry entry) {
        std::lock_guard lock(mutex_);
        const win::HANDLE handle = next_;
        // Handles start at 0x1000 and step by 4; none is reused.
        next_ += 4;
        entries_.emplace(handle, std::move(entry));
        return handle;
    }

    // Takes no lock: callers hold Mutex() while they use the returned pointer.
    HandleEntry* Find(win::HANDLE handle) {
        auto it = entries_.find(handle);
        return it == entries_.end() ? nullptr : &it->second;
    }

    bool Remove(win::HANDLE handle) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(handle);
        if (it == entries_.end()) return false;
        // Only a non-child's pidfd belongs to the entry; a child's pidfd is closed by MarkExited.
        if (it->second.pidfd >= 0) CloseProcessHandle(it->second.pidfd);
        entries_.erase(it);
        return true;
    }

    std::mutex& Mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::map<win::HANDLE, HandleEntry> entries_;
    win::HANDLE next_ = 0x1000;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace

// ---- public -------------------------------------------------------------------

std::optional<ResolvedCommand> ResolveProgramName(const std::string& program) {
    if (program.empty()) return std::nullopt;
    // A name with \, / or : is taken as a path; any other is searched for.
    return HasFolderPart(program) ? FindByPath(program) : FindBareName(program);
}

std::optional<ResolvedCommand> ResolveCommandLine(const std::string& commandLine) {
    // Readings are tried in order; the first whose program resolves wins and the rest of that
    // reading becomes the arguments.
    for (const ProgramPartReading& reading : ProgramPartReadings(commandLine)) {
        if (auto found = ResolveProgramName(reading.program)) {
            found->arguments = reading.rest;
            return found;
        }
    }
    return std::nullopt;
}

long StartCommandLine(const std::string& commandLine, ChildOutput output) {
    Children().ReapExited();
    // A blank command line is an invalid call; one that resolves to no file is not found.
    if (TrimCommandLineBlanks(commandLine).empty()) throw RuntimeError::InvalidProcedureCall();
    const auto command = ResolveCommandLine(commandLine);
    if (!command) throw RuntimeError::FileNotFound();
    LaunchPlan plan = PlanLaunch(*command);
    auto child = std::make_shared<Child>();
    // Any program may be one of our tools (wintool, sc.exe) that hands its full exit code back.
    const auto channel = OpenExitCodeChannel().value_or(std::pair(-1, -1));
    try {
        child->pid = Spawn(plan, channel.second, output);
    } catch (...) {
        if (channel.first >= 0) CloseHostDescriptor(channel.first);
        if (channel.second >= 0) CloseHostDescriptor(channel.second);
        throw;
    }
    // After this only the child holds the write end; the read end stays with the Child until it is
    // collected.
    if (channel.second >= 0) CloseHostDescriptor(channel.second);
    child->exitCodePipe = channel.first;
    child->pidfd = OpenProcessHandle(child->pid);
    // HostFolderOfProcess uses this while the child's environment still reads empty.
    child->machine = ThisMachineFolder();
    // Added before the watch starts, so the watch's ReapExited finds it.
    Children().Add(child);
    CollectWhenEnded(child->pid);
    return child->pid;
}

win::DWORD WaitForChildExit(long pid) {
    const auto child = Children().Find(static_cast<int>(pid));
    // A pid not started here, or already pruned, gives STILL_ACTIVE at once without waiting.
    if (!child) return win::STILL_ACTIVE;
    Children().Wait(*child);
    return child->exitCode;
}

std::vector<ProcessInfo> ListProcesses() {
    Children().ReapExited();
    const fs::path thisMachine = ThisMachineFolder();
    std::vector<ProcessInfo> processes;
    for (int pid : RunningProcessIds()) {
        const auto exe = ExecutableOfProcess(pid);
        // Processes whose executable cannot be read, or of another machine, are left out.
        if (!exe || !IsOfThisMachine(pid, thisMachine)) continue;
        ProcessInfo info;
        info.pid = pid;
        info.imageName = exe->filename().string();
        // An unknown owner becomes uid -1 and is named as LoginNameOf names it.
        info.ownerName = LoginNameOf(OwnerOfProcess(pid).value_or(static_cast<std::uint32_t>(-1)));
        info.executablePath = ToWindowsPath(*exe);
        const ProcessFacts facts = FactsOfProcess(pid);
        info.parentPid = facts.parentPid;
        info.threadCount = facts.threadCount;
        info.startMicroseconds = facts.startMicroseconds;
        processes.push_back(std::move(info));
    }
    return processes;
}

bool TerminateProcessById(int pid, unsigned exitCode) {
    return SignalProcessOfThisMachine(pid, EndRequest::Kill, "", exitCode);
}

bool EndProcessOfImage(int pid, const std::string& imageName, unsigned exitCode, bool force) {
    if (imageName.empty()) return false;
    // Without force the process is only asked to end and no exit code is recorded.
    return SignalProcessOfThisMachine(pid, force ? EndRequest::Kill : EndRequest::Ask, imageName,
                                      force ? std::optional<unsigned>(exitCode) : std::nullopt);
}

bool IsBatchFileName(const std::string& name) { return EndsWithNoCase(name, ".cmd") || EndsWithNoCase(name, ".bat"); }

int TakeExitCodeChannel() {
    const char* value = std::getenv(kExitCodeChannelVariable);
    int channel = -1;
    if (value && *value) {
        channel = std::atoi(value);
        // Descriptors below 3, and ones KeepFromChildren fails on, are not used as a channel.
        if (channel < 3 || !KeepFromChildren(channel)) channel = -1;
    }
    // Removed in every case so our own children never inherit the channel number.
    RemoveOwnEnvironmentVariable(kExitCodeChannelVariable);
    return channel;
}

int HandOverExitCode(int channel, win::DWORD exitCode) {
    if (channel >= 0) {
        WriteExitCodeChannel(channel, exitCode);
        CloseHostDescriptor(channel);
    }
    // The host status keeps only the low 8 bits, 0x103 exiting as 3; the parent's FullExitCode
    // accepts the pipe value only when these match.
    return static_cast<int>(exitCode & 0xFF);
}

}  // namespace platform

namespace vb {

long Shell(const std::string& commandLine, int windowStyle) {
    constexpr int vbHide = 0;  // the only style that matters here: this host shows no console windows
    return platform::StartCommandLine(commandLine,
                                      windowStyle == vbHide ? platform::ChildOutput::Hidden : platform::ChildOutput::Ours);
}

}  // namespace vb

namespace win {

DWORD GetCurrentProcessId() { return static_cast<DWORD>(platform::OwnProcessId()); }

HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) {
    (void)desiredAccess;
    (void)inheritHandle;
    const int pid = static_cast<int>(processId);
    // Access rights and inheritance are ignored; a pid of 0 or less is an invalid parameter.
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    platform::HandleEntry entry;
    entry.pid = pid;
    // A child of ours shares its Child, so its exit code stays readable through this handle even
    // after it ends, as pruning skips held entries.
    entry.child = platform::Children().Find(pid);
    platform::Children().ReapExited();
    if (!entry.child) {
        entry.pidfd = platform::OpenProcessHandle(pid);
        // Any other process needs a pidfd and must be of this machine; the pidfd is closed on
        // refusal.
        if (entry.pidfd < 0 || !platform::IsOfThisMachine(pid, platform::ThisMachineFolder())) {
            if (entry.pidfd >= 0) platform::CloseProcessHandle(entry.pidfd);
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return platform::Handles().Add(std::move(entry));
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    platform::Children().ReapExited();
    // ReapExited runs before the handle lock is taken, so a Child's state is current when read.
    std::lock_guard lock(platform::Handles().Mutex());
    const platform::HandleEntry* entry = platform::Handles().Find(process);
    if (!entry || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    if (entry->child) {
        *exitCode = entry->child->exited ? entry->child->exitCode : STILL_ACTIVE;
    } else {
        // The code of a process started elsewhere is not known here; one we
        // ended reports the code we gave it.
        *exitCode = platform::ProcessHandleShowsEnd(entry->pidfd) ? entry->terminateCode.value_or(0) : STILL_ACTIVE;
    }
    return TRUE_;
}

namespace {
// True once the process behind a handle has ended; nothing for a bad handle.
std::optional<bool> HasEnded(HANDLE process) {
    platform::Children().ReapExited();
    std::lock_guard lock(platform::Handles().Mutex());
    const platform::HandleEntry* entry = platform::Handles().Find(process);
    if (!entry) return std::nullopt;
    if (entry->child) return entry->child->exited;
    return platform::ProcessHandleShowsEnd(entry->pidfd);
}
}  // namespace

DWORD WaitForSingleObject(HANDLE process, DWORD milliseconds) {
    // The deadline is checked only for a finite wait; a timeout of 0 checks once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const std::optional<bool> ended = HasEnded(process);
        if (!ended) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (*ended) return WAIT_OBJECT_0;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
        // Polls every 5 ms, since nothing signals the end of a process here.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    platform::Children().ReapExited();
    std::lock_guard lock(platform::Handles().Mutex());
    platform::HandleEntry* entry = platform::Handles().Find(process);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    if (entry->child) {
        // An ended child, or one whose pidfd could not be opened, reports access denied.
        if (entry->child->exited || entry->child->pidfd < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE_;
        }
        // Set before the signal so the collect after the end reports this code.
        entry->child->terminateCode = exitCode;
        return platform::SendEndThroughHandle(entry->child->pidfd, platform::EndRequest::Kill) ? TRUE_ : FALSE_;
    }
    if (platform::ProcessHandleShowsEnd(entry->pidfd) || !platform::SendEndThroughHandle(entry->pidfd, platform::EndRequest::Kill)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    // For a non-child the code is kept only after the signal went through.
    entry->terminateCode = exitCode;
    return TRUE_;
}

BOOL CloseHandle(HANDLE handle) {
    platform::Children().ReapExited();
    // The handle tables are tried in turn; the first that owns the handle closes it.
    if (platform::Handles().Remove(handle)) return TRUE_;
    if (CloseTokenHandle(handle)) return TRUE_;
    if (CloseSnapshotHandle(handle)) return TRUE_;
    if (CloseTransactionHandle(handle)) return TRUE_;
    if (CloseFileHandle(handle)) return TRUE_;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE_;
}

}  // namespace win
