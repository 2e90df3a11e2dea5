/*
 * Runs a fixed table of Windows console tools on this host, each a function that takes the
 * argument text after the program name and returns an exit code. WindowsToolMain finds the tool
 * and its argument text from argv and the raw command line variable, then runs it through
 * RunWindowsTool. ping, tskill and taskkill answer with Windows' messages over the host's name
 * lookup and process list. cmd is a small interpreter: it expands variables, splits &, && and ||
 * chains, applies redirections per part, runs built-ins, table tools in-process and other commands
 * as children or batch files, and unwinds exit through exceptions.
 */
#include "platform/tools/WindowsTools.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/api/CommandLine.h"
#include "platform/api/Environment.h"
#include "platform/api/EventLoop.h"
#include "platform/host/HostFolder.h"
#include "platform/host/HostTools.h"
#include "platform/api/Process.h"
#include "platform/api/Program.h"
#include "platform/api/RuntimeError.h"
#include "platform/tools/SchedulerTool.h"
#include "platform/tools/TaskViewerTool.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Declared ahead so that kTools can name them; their bodies follow further down.
int RunCmd(const std::string& argumentText);
int RunPing(const std::string& argumentText);
int RunTskill(const std::string& argumentText);
int RunTaskkill(const std::string& argumentText);

// FindWindowsTool compares these names with a lowercased name without ".exe", so each name here
// must stay lowercase; schtasks gets the standard streams, mmc and control standard output only.
const WindowsTool kTools[] = {
    {"cmd", RunCmd},
    {"ping", RunPing},
    {"tskill", RunTskill},
    {"taskkill", RunTaskkill},
    {"schtasks", [](const std::string& argumentText) { return RunSchedulerTool(argumentText, std::cout, std::cin); }},
    {"mmc", [](const std::string& argumentText) { return RunMmcTool(argumentText, std::cout); }},
    {"control", [](const std::string& argumentText) { return RunControlTool(argumentText, std::cout); }},
};

// The part after the last backslash, slash or drive colon: "C:\Windows\ping.exe" gives "ping.exe",
// "c:cmd" gives "cmd".
std::string FileNameOf(const std::string& program) {
    const size_t slash = program.find_last_of("\\/:");
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// Letter case is ignored; a tail longer than the text never matches.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && TextCompareEqual(text.substr(text.size() - tail.size()), tail);
}

// "PING.EXE" gives "PING"; the four characters dropped are the length of ".exe".
std::string WithoutExe(const std::string& name) {
    return EndsWithNoCase(name, ".exe") ? name.substr(0, name.size() - 4) : name;
}

// Digits only and at most nine of them, so std::stol on it cannot overflow a long; "" and "-5" are
// not whole numbers.
bool IsWholeNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Flushes the C++ streams and every C stdio stream so that text written so far reaches its
// descriptor before a redirection changes it, a child starts or the process exits.
void FlushOutput() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// Matches "/n" or "-n" in any letter case; the name must make up the whole rest, so "/nx" is not
// "/n".
bool IsSwitch(const std::string& argument, const char* name) {
    return argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-') &&
           TextCompareEqual(argument.substr(1), name);
}

// ---- ping ---------------------------------------------------------------

bool IsLoopbackTarget(const std::string& target) {
    // Any 127.x address, "localhost", "::1" or this computer's own name gets replies; every other
    // target only times out.
    return target.rfind("127.", 0) == 0 || TextCompareEqual(target, "localhost") || target == "::1" ||
           TextCompareEqual(target, ComputerName());
}

// Loopback targets get instant replies; other names are only resolved, failing when unknown, and
// then time out. The exit code is 0 when any reply came, else 1.
int RunPing(const std::string& argumentText) {
    const std::vector<std::string> arguments = SplitCommandLineArguments(argumentText);
    // Windows' defaults: four echoes of 32 bytes.
    long count = 4;
    long size = 32;
    bool forever = false;
    std::string target;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        // Takes the value after a switch and moves i past it; a missing or non-numeric value is
        // left for the loop and the fallback kept, so "-n x" keeps count 4 and "x" may then become
        // the target.
        auto numberAfter = [&](long fallback) {
            if (i + 1 >= arguments.size() || !IsWholeNumber(arguments[i + 1])) return fallback;
            return std::stol(arguments[++i]);
        };
        // -w and -i consume their value and ignore it; only the first bare word is the target,
        // later ones and unknown switches are skipped.
        if (IsSwitch(argument, "n")) count = numberAfter(count);
        else if (IsSwitch(argument, "l")) size = numberAfter(size);
        else if (IsSwitch(argument, "w") || IsSwitch(argument, "i")) numberAfter(0);
        else if (IsSwitch(argument, "t")) forever = true;
        else if (argument[0] != '-' && argument[0] != '/' && target.empty()) target = argument;
    }
    if (target.empty()) {
        std::cout << "\nUsage: ping [-t] [-n count] [-l size] [-w timeout] target_name\n";
        return 1;
    }
    const bool loopback = IsLoopbackTarget(target);
    if (!loopback) {
        // Resolving the name is the only network step; it decides between "could not find host"
        // and the timeout path.
        addrinfo* found = nullptr;
        if (getaddrinfo(target.c_str(), nullptr, nullptr, &found) != 0) {
            std::cout << "Ping request could not find host " << target
                      << ". Please check the name and try again.\n";
            return 1;
        }
        freeaddrinfo(found);
    }
    const bool isAddress = target.find_first_not_of("0123456789.") == std::string::npos || target == "::1";
    const std::string address = isAddress ? target : (loopback ? std::string("127.0.0.1") : target);
    std::cout << "\nPinging " << (isAddress ? target : target + " [" + address + "]") << " with " << size
              << " bytes of data:\n";
    long received = 0;
    // With -t the loop never ends on its own, so the statistics below are reached only without it.
    for (long echo = 1; forever || echo <= count; ++echo) {
        if (loopback) {
            std::cout << "Reply from " << address << ": bytes=" << size << " time<1ms TTL=128\n";
            ++received;
        } else {
            // This host sends no echo requests of its own.
            std::cout << "Request timed out.\n";
        }
        FlushOutput();
        // One second between echoes and none after the last, so the default four take about three
        // seconds.
        if (forever || echo < count) win::Sleep(1000);
    }
    // Loss is in whole percent, rounded down: 4 sent and 0 received gives 100%; "-n 0" sends
    // nothing and prints 0% instead of dividing by zero.
    const long lost = count - received;
    std::cout << "\nPing statistics for " << address << ":\n"
              << "    Packets: Sent = " << count << ", Received = " << received << ", Lost = " << lost << " ("
              << (count > 0 ? lost * 100 / count : 0) << "% loss),\n";
    if (received > 0)
        std::cout << "Approximate round trip times in milli-seconds:\n"
                  << "    Minimum = 0ms, Maximum = 0ms, Average = 0ms\n";
    return received > 0 ? 0 : 1;
}

// ---- tskill and taskkill --------------------------------------------------

std::vector<ProcessInfo> OtherProcesses() {
    // Drops this process from the list so that a name or pattern never ends the tool itself.
    std::vector<ProcessInfo> processes = ListProcesses();
    const int self = getpid();
    processes.erase(std::remove_if(processes.begin(), processes.end(),
                                   [self](const ProcessInfo& p) { return p.pid == self; }),
                    processes.end());
    return processes;
}

// Ends every other process whose pid equals the target or whose image name matches it, ".exe"
// ignored on both sides; switches other than /v are accepted and ignored. Returns 1 when nothing
// matched or any end failed.
int RunTskill(const std::string& argumentText) {
    std::string target;
    bool verbose = false;
    for (const std::string& argument : SplitCommandLineArguments(argumentText)) {
        if (argument.empty()) continue;
        if (IsSwitch(argument, "v")) verbose = true;
        else if (argument[0] == '/' || argument[0] == '-') continue;   // /a, /server:, /id: ask nothing more here
        else if (target.empty()) target = argument;
    }
    if (target.empty()) {
        std::cout << "Invalid parameter(s)\nEnds a process.\n\nTSKILL processid | processname [/SERVER:servername] "
                     "[/ID:sessionid | /A] [/V]\n";
        return 1;
    }
    bool found = false;
    bool failed = false;
    for (const ProcessInfo& process : OtherProcesses()) {
        // A numeric target may match by pid and by image name at once; each process is still ended
        // only once, as the loop visits it once.
        const bool byId = IsWholeNumber(target) && std::stol(target) == process.pid;
        const bool byName = TextCompareEqual(WithoutExe(process.imageName), WithoutExe(target));
        if (!byId && !byName) continue;
        found = true;
        // Passes 1 and force true, whereas taskkill passes its /f choice.
        if (EndProcessOfImage(process.pid, process.imageName, 1, true)) {
            if (verbose) std::cout << "End Process(" << process.pid << ")\n";
        } else {
            failed = true;
            std::cout << "Could not kill process " << process.pid << "\n";
        }
    }
    if (!found) {
        std::cout << "Could not find process: " << target << "\n";
        return 1;
    }
    return failed ? 1 : 0;
}

// Parsed taskkill switches: /f, /t and every /im and /pid value in order; valid turns false on any
// argument not understood, including a valued switch at the end without its value.
struct TaskkillRequest {
    bool force = false;
    bool tree = false;
    std::vector<std::string> imageNames;
    std::vector<std::string> processIds;
    bool valid = true;
};

TaskkillRequest ParseTaskkill(const std::string& argumentText) {
    TaskkillRequest request;
    const std::vector<std::string> arguments = SplitCommandLineArguments(argumentText);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // /s, /u, /p and /fi take their value but have no effect, so a /fi filter alone still ends
        // in the "Neither /FI nor /PID nor /IM" error.
        if (IsSwitch(argument, "f")) request.force = true;
        else if (IsSwitch(argument, "t")) request.tree = true;
        else if (IsSwitch(argument, "im") && hasValue) request.imageNames.push_back(arguments[++i]);
        else if (IsSwitch(argument, "pid") && hasValue) request.processIds.push_back(arguments[++i]);
        else if ((IsSwitch(argument, "s") || IsSwitch(argument, "u") || IsSwitch(argument, "p") ||
                  IsSwitch(argument, "fi")) && hasValue) ++i;
        else request.valid = false;
    }
    return request;
}

// Walks parent links breadth-first from root, one generation per round; seen keeps a pid from
// being taken twice even if parent links form a loop. Reversing puts the last generation first:
// root 10 with child 11 and grandchild 12 gives 12 then 11. The pointers point into processes,
// which must outlive the result.
std::vector<const ProcessInfo*> DescendantsDeepestFirst(const std::vector<ProcessInfo>& processes, int root) {
    std::vector<const ProcessInfo*> found;
    std::set<int> seen{root};
    std::vector<int> frontier{root};
    while (!frontier.empty()) {
        std::vector<int> next;
        for (const ProcessInfo& process : processes)
            if (!seen.count(process.pid) &&
                std::find(frontier.begin(), frontier.end(), process.parentPid) != frontier.end()) {
                seen.insert(process.pid);
                found.push_back(&process);
                next.push_back(process.pid);
            }
        frontier = next;
    }
    std::reverse(found.begin(), found.end());
    return found;
}

// A failure gets one error line; a child names its parent's pid; a forced root is reported
// terminated, an unforced one only as sent a termination signal.
void ReportTaskkill(const ProcessInfo& process, bool ended, bool force, bool asChild) {
    if (!ended) {
        std::cout << "ERROR: The process with PID " << process.pid << " could not be terminated.\n";
        return;
    }
    if (asChild) {
        std::cout << "SUCCESS: The process with PID " << process.pid << " (child process of PID "
                  << process.parentPid << ") has been terminated.\n";
    } else if (force) {
        std::cout << "SUCCESS: The process \"" << process.imageName << "\" with PID " << process.pid
                  << " has been terminated.\n";
    } else {
        std::cout << "SUCCESS: Sent termination signal to the process \"" << process.imageName << "\" with PID "
                  << process.pid << ".\n";
    }
}

// Patterns with "*" go to MatchesWildcard; without one the whole image name must match, so "note"
// does not match "note.exe".
bool MatchesImage(const std::string& pattern, const std::string& imageName) {
    if (pattern.find('*') != std::string::npos) return MatchesWildcard(pattern, imageName);
    return TextCompareEqual(pattern, imageName);
}

// Exit code 128 when any name or pid was not found, even if others were ended; otherwise 1 when
// any end failed, else 0.
int RunTaskkill(const std::string& argumentText) {
    const TaskkillRequest request = ParseTaskkill(argumentText);
    if (!request.valid) {
        std::cout << "ERROR: Invalid argument/option.\nType \"TASKKILL /?\" for usage.\n";
        return 1;
    }
    if (request.imageNames.empty() && request.processIds.empty()) {
        std::cout << "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\n"
                     "Type \"TASKKILL /?\" for usage.\n";
        return 1;
    }
    // One snapshot serves every /im and /pid, so a process matched by two of them is asked to end
    // twice.
    const std::vector<ProcessInfo> processes = OtherProcesses();
    bool notFound = false;
    bool failed = false;
    // The root goes first, so that it cannot go on when its children end;
    // the report lists the children first.
    auto endWithTree = [&](const ProcessInfo& process) {
        // With /t the descendants come from the snapshot taken before the root was ended, so
        // processes started after it are not ended.
        const bool rootEnded = EndProcessOfImage(process.pid, process.imageName, 1, request.force);
        if (request.tree)
            for (const ProcessInfo* descendant : DescendantsDeepestFirst(processes, process.pid)) {
                const bool ended = EndProcessOfImage(descendant->pid, descendant->imageName, 1, request.force);
                ReportTaskkill(*descendant, ended, request.force, true);
                failed = failed || !ended;
            }
        ReportTaskkill(process, rootEnded, request.force, false);
        failed = failed || !rootEnded;
    };
    // Each /im pattern that matches nothing is reported on its own.
    for (const std::string& name : request.imageNames) {
        bool any = false;
        for (const ProcessInfo& process : processes)
            if (MatchesImage(name, process.imageName)) {
                any = true;
                endWithTree(process);
            }
        if (!any) {
            std::cout << "ERROR: The process \"" << name << "\" not found.\n";
            notFound = true;
        }
    }
    for (const std::string& id : request.processIds) {
        // A non-numeric /pid value matches no process and is reported as not found.
        auto it = std::find_if(processes.begin(), processes.end(), [&](const ProcessInfo& p) {
            return IsWholeNumber(id) && p.pid == std::stol(id);
        });
        if (it == processes.end()) {
            std::cout << "ERROR: The process \"" << id << "\" not found.\n";
            notFound = true;
        } else {
            endWithTree(*it);
        }
    }
    if (notFound) return 128;
    return failed ? 1 : 0;
}

// ---- cmd ----------------------------------------------------------------

// "exit" ends the interpreter; "exit /b" only the batch file that runs it.
struct ExitInterpreter {
    // The code cmd returns; RunCmd catches the throw from any depth of batch files and calls.
    int code;
};
// Thrown only inside a batch file; RunBatchFile catches it and takes its code as the error level.
struct ExitBatchFile {
    int code;
};

// The error level of a command that names no tool, program or batch file.
constexpr int kNotRecognized = 9009;

// Keeps a duplicate of every descriptor it replaces, so one object scopes the redirections of one
// simple command.
class Redirections {
public:
    // Restoring in the destructor undoes the redirections even when the command throws, as exit
    // does.
    ~Redirections() { Restore(); }

    // Takes "> file", ">> file", "2> nul", "2>&1" and "< file" out of a line
    // (outside quotes) and applies them; false when a target cannot be opened.
    bool Apply(std::string& line) {
        // Only characters that are no redirection are kept; the line is rewritten with them once
        // every target has been applied.
        std::string kept;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') quoted = !quoted;
            // Quoted text and every character but > and < are kept, the quote itself included.
            if (quoted || (c != '>' && c != '<')) {
                kept += c;
                continue;
            }
            // A 1 or 2 standing alone right before the sign names the descriptor, so "2>nul"
            // redirects standard error while in "a2>x" the 2 stays part of the word.
            int fd = c == '<' ? 0 : 1;
            if (!kept.empty() && (kept.back() == '1' || kept.back() == '2') &&
                (kept.size() == 1 || IsCommandLineBlank(kept[kept.size() - 2]))) {
                fd = kept.back() - '0';
                kept.pop_back();
            }
            bool append = false;
            // ">>" appends; "2>>log" sends descriptor 2 to log in append mode.
            if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') {
                append = true;
                ++i;
            }
            size_t j = i + 1;
            while (j < line.size() && IsCommandLineBlank(line[j])) ++j;
            // "&0", "&1" or "&2" duplicates that descriptor as it stands at this point, so in ">
            // out 2>&1" standard error follows the already redirected output.
            if (j + 1 < line.size() && line[j] == '&' && (line[j + 1] >= '0' && line[j + 1] <= '2')) {
                if (!Redirect(fd, dup(line[j + 1] - '0'))) return false;
                i = j + 1;
                continue;
            }
            std::string target;
            bool targetQuoted = false;
            // The target runs to the next blank outside quotes and its quotes are dropped, so >"a
            // b.txt" opens a b.txt.
            while (j < line.size() && (targetQuoted || !IsCommandLineBlank(line[j]))) {
                if (line[j] == '"') targetQuoted = !targetQuoted;
                else target += line[j];
                ++j;
            }
            // i lands on the target's last character so that the loop resumes right after it.
            i = j - 1;
            if (!Redirect(fd, OpenTarget(target, c == '<', append))) return false;
        }
        line = kept;
        return true;
    }

private:
    // "nul" in any case is /dev/null; other names go through ToHostPath, and -1 stands for a path
    // that cannot be mapped or opened. New files get mode 0644 and are truncated unless appending.
    static int OpenTarget(const std::string& target, bool forInput, bool append) {
        if (TextCompareEqual(target, "nul")) return open("/dev/null", forInput ? O_RDONLY : O_WRONLY);
        const auto hostPath = ToHostPath(target);
        if (!hostPath) return -1;
        if (forInput) return open(hostPath->c_str(), O_RDONLY);
        return open(hostPath->c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    }

    // A negative source prints cmd's path error and stops the command. Flushing first keeps
    // earlier output with the old target; the saved duplicate is what Restore puts back.
    bool Redirect(int fd, int source) {
        if (source < 0) {
            std::cerr << "The system cannot find the path specified.\n";
            return false;
        }
        FlushOutput();
        saved_.emplace_back(fd, dup(fd));
        dup2(source, fd);
        close(source);
        return true;
    }

    void Restore() {
        FlushOutput();
        // Reverse order matters when one descriptor was redirected twice: the first saved copy,
        // the original, is put back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            dup2(it->second, it->first);
            close(it->second);
        }
        saved_.clear();
    }

    std::vector<std::pair<int, int>> saved_;
};

// What %0, %1 to %9, %* and %~dp0 expand to while a batch file runs.
struct BatchContext {
    std::string invokedAs;               // %0 as it was written
    // The batch file's Windows path, used by %~dp0.
    std::string windowsPath;
    std::vector<std::string> arguments;  // %1 ... with their quotes
    std::string argumentText;            // %*
};

// Batch parameters as cmd reads them: blanks, commas, semicolons and equal
// signs separate, quotes group and are kept.
std::vector<std::string> BatchParameters(const std::string& text) {
    std::vector<std::string> parameters;
    std::string current;
    bool quoted = false;
    auto isDelimiter = [](char c) { return IsCommandLineBlank(c) || c == ',' || c == ';' || c == '='; };
    // a,"b c";d gives a, "b c" and d; runs of delimiters yield no empty parameters.
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && isDelimiter(c)) {
            if (!current.empty()) parameters.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parameters.push_back(current);
    return parameters;
}

// Removes every quote, not only an outer pair.
std::string StripQuotes(const std::string& text) {
    std::string stripped;
    for (char c : text)
        if (c != '"') stripped += c;
    return stripped;
}

// "C:\dir\run.bat" gives "C:\dir\"; a path without a backslash gives an empty string.
std::string FolderWithBackslash(const std::string& windowsPath) {
    const size_t slash = windowsPath.rfind('\\');
    return slash == std::string::npos ? std::string() : windowsPath.substr(0, slash + 1);
}

// A variable counts as set when either of the two lookups finds it.
bool EnvironmentHas(const std::string& name) {
    std::string value;
    return win::GetEnvironmentVariableA(name, value) > 0 || !vb::Environ(name).empty();
}

// A tool of the table that a command line names runs in cmd's own process:
// the tool and the text after its name, unless a reading of the command line
// before names a program or batch file.
std::optional<std::pair<const WindowsTool*, std::string>> ToolOfCommandLine(const std::string& line) {
    // When no reading names a tool or a program the line is left to ResolveCommandLine.
    for (const ProgramPartReading& reading : ProgramPartReadings(line)) {
        if (const WindowsTool* tool = FindWindowsTool(reading.program)) return std::make_pair(tool, reading.rest);
        if (ResolveProgramName(reading.program)) return std::nullopt;
    }
    return std::nullopt;
}

// Keeps the error level and echo state across lines; RunLine handles one line, RunBatchFile feeds
// a file's lines to RunLine with their batch context, and a batch file named on a line reenters
// RunBatchFile in the same interpreter.
class Interpreter {
public:
    int RunLine(const std::string& line, const BatchContext* batch) {
        // Variables are expanded once for the whole line before chaining, so "set" in an earlier
        // part does not change a %var% in a later part.
        const std::string expanded = Expand(line, batch);
        for (const auto& [part, condition] : SplitChain(expanded)) {
            // A skipped part leaves the error level as it was, so in "a || b && c" c runs when a
            // succeeded.
            if (condition == Condition::OnSuccess && errorLevel_ != 0) continue;
            if (condition == Condition::OnFailure && errorLevel_ == 0) continue;
            errorLevel_ = RunSimple(part, batch);
        }
        return errorLevel_;
    }

    // Reads the whole file first, carriage returns dropped, so goto can move the index both ways;
    // the result is the last command's error level or the code of "exit /b".
    int RunBatchFile(const ResolvedCommand& file, const std::string& invokedAs) {
        std::ifstream in(file.hostPath, std::ios::binary);
        if (!in) {
            std::cout << "The system cannot find the path specified.\n";
            return 1;
        }
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        // file.arguments gives both the split %1 to %9 and the raw %*.
        BatchContext context{invokedAs, file.windowsPath, BatchParameters(file.arguments), file.arguments};
        try {
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string statement = TrimCommandLineBlanks(lines[i]);
                if (statement.empty() || statement[0] == ':') continue;
                // goto is read before expansion and before RunLine, so it works only as a whole
                // statement, not inside a chain.
                if (const auto jump = GotoTarget(statement)) {
                    if (TextCompareEqual(*jump, "eof")) break;
                    const auto target = FindLabel(lines, *jump);
                    if (!target) {
                        std::cout << "The system cannot find the batch label specified - " << *jump << "\n";
                        return 1;
                    }
                    // The loop's ++i then continues at the line after the label.
                    i = *target;
                    continue;
                }
                // The statement is echoed as written, before expansion.
                Echo(statement);
                RunLine(statement, &context);
            }
        } catch (const ExitBatchFile& exit) {
            errorLevel_ = exit.code;
        }
        return errorLevel_;
    }

    // Changed by "echo on" and "echo off"; while off, batch statements are not echoed.
    bool echoOn = true;

private:
    enum class Condition { Always, OnSuccess, OnFailure };

    // Each part carries the condition of the operator before it, the first part Always. A "^"
    // outside quotes keeps the next character literally, so "a ^& b" is the one part "a & b"; a
    // single "|" does not split.
    static std::vector<std::pair<std::string, Condition>> SplitChain(const std::string& line) {
        std::vector<std::pair<std::string, Condition>> parts;
        std::string current;
        Condition condition = Condition::Always;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') quoted = !quoted;
            if (!quoted && c == '^' && i + 1 < line.size()) {
                current += line[++i];
                continue;
            }
            const bool andThen = !quoted && c == '&';
            const bool orElse = !quoted && c == '|' && i + 1 < line.size() && line[i + 1] == '|';
            if (!andThen && !orElse) {
                current += c;
                continue;
            }
            // "2>&1" is a redirection, not a chain.
            if (andThen && !current.empty() && current.back() == '>') {
                current += c;
                continue;
            }
            parts.emplace_back(current, condition);
            current.clear();
            if (andThen && i + 1 < line.size() && line[i + 1] == '&') {
                condition = Condition::OnSuccess;
                ++i;
            } else if (orElse) {
                condition = Condition::OnFailure;
                ++i;
            } else {
                condition = Condition::Always;
            }
        }
        parts.emplace_back(current, condition);
        return parts;
    }

    // In a batch file "%%" gives "%" and parameters are tried first; then %name% is replaced when
    // the variable is set. Outside batch files an unset %name% stays as written; a "%" without a
    // closing one, or a name with blanks, is always kept.
    static std::string Expand(const std::string& line, const BatchContext* batch) {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '%') {
                out += line[i];
                continue;
            }
            if (batch) {
                if (i + 1 < line.size() && line[i + 1] == '%') {
                    out += '%';
                    ++i;
                    continue;
                }
                if (auto parameter = ExpandParameter(line, i, *batch)) {
                    out += *parameter;
                    continue;
                }
            }
            const size_t close = line.find('%', i + 1);
            if (close != std::string::npos && close > i + 1) {
                const std::string name = line.substr(i + 1, close - i - 1);
                if (name.find_first_of(" \t") == std::string::npos && EnvironmentHas(name)) {
                    out += vb::Environ(name);
                    i = close;
                    continue;
                }
                if (batch && name.find_first_of(" \t") == std::string::npos) {
                    i = close;   // an unset variable reads as nothing in a batch file
                    continue;
                }
            }
            out += '%';
        }
        return out;
    }

    // %0 ... %9, %*, %~1, %~dp0; i is moved to the last character used.
    static std::optional<std::string> ExpandParameter(const std::string& line, size_t& i, const BatchContext& batch) {
        size_t j = i + 1;
        if (j < line.size() && line[j] == '*') {
            i = j;
            return batch.argumentText;
        }
        bool tilde = false;
        std::string modifiers;
        if (j < line.size() && line[j] == '~') {
            tilde = true;
            ++j;
            while (j < line.size() && std::isalpha(static_cast<unsigned char>(line[j]))) modifiers += line[j++];
        }
        // No digit after the optional ~ and letters: i stays put and Expand reads the "%" as the
        // start of a variable.
        if (j >= line.size() || line[j] < '0' || line[j] > '9') return std::nullopt;
        const int index = line[j] - '0';
        i = j;
        std::string value = index == 0 ? batch.invokedAs
                                       : (static_cast<size_t>(index) <= batch.arguments.size() ? batch.arguments[index - 1] : "");
        if (!tilde) return value;
        value = StripQuotes(value);
        // Only "dp" on %0 yields the folder; any other modifier just strips quotes, and an index
        // past the arguments gives "", e.g. %~2 with one argument.
        if (TextLower(modifiers) == "dp" && index == 0) return FolderWithBackslash(batch.windowsPath);
        return value;
    }

    // "goto end" and "@GOTO :end" both give "end"; a blank must follow goto, so "gotoend" is no
    // jump.
    static std::optional<std::string> GotoTarget(const std::string& statement) {
        std::string text = statement;
        if (!text.empty() && text[0] == '@') text.erase(0, 1);
        if (text.size() < 5 || !TextCompareEqual(text.substr(0, 4), "goto") || !IsCommandLineBlank(text[4]))
            return std::nullopt;
        std::string label = TrimCommandLineBlanks(text.substr(5));
        if (!label.empty() && label[0] == ':') label.erase(0, 1);
        return label;
    }

    // The first matching label from the top wins; blanks after the colon are trimmed, so ": end"
    // matches "end", and a lone ":" never matches.
    static std::optional<size_t> FindLabel(const std::vector<std::string>& lines, const std::string& label) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string text = TrimCommandLineBlanks(lines[i]);
            if (text.size() > 1 && text[0] == ':' && TextCompareEqual(TrimCommandLineBlanks(text.substr(1)), label))
                return i;
        }
        return std::nullopt;
    }

    // Prints a blank line, then the current folder as a Windows path and ">" before the statement,
    // as a prompt would.
    void Echo(const std::string& statement) const {
        if (!echoOn || statement[0] == '@') return;
        std::error_code ec;
        std::cout << "\n" << ToWindowsPath(fs::current_path(ec)) << ">" << statement << "\n";
    }

    // Strips any number of leading "@", applies this part's redirections until it returns, then
    // dispatches on the first word.
    int RunSimple(const std::string& text, const BatchContext* batch) {
        std::string line = TrimCommandLineBlanks(text);
        while (!line.empty() && line[0] == '@') line = TrimCommandLineBlanks(line.substr(1));
        // An empty part, e.g. after a trailing "&", keeps the error level.
        if (line.empty()) return errorLevel_;
        Redirections redirections;
        if (!redirections.Apply(line)) return 1;
        line = TrimCommandLineBlanks(line);
        if (line.empty()) return errorLevel_;
        // The word also ends at a dot, so "echo." is echo with the rest ".".
        const size_t wordEnd = line.find_first_of(" \t.");
        const std::string word = TextLower(line.substr(0, wordEnd));
        const std::string rest = wordEnd == std::string::npos ? "" : line.substr(wordEnd);
        if (word == "rem" || line.rfind("::", 0) == 0) return errorLevel_;
        if (word == "echo") return EchoCommand(rest);
        if (word == "exit") return ExitCommand(DropLeadingCommandLineBlanks(rest), batch);
        // The rest goes through RunLine again, so its variables are expanded a second time.
        if (word == "call") return RunLine(DropLeadingCommandLineBlanks(rest), batch);
        if (word == "set") return SetCommand(DropLeadingCommandLineBlanks(rest));
        // These built-ins do nothing here and set the error level to 0.
        if (word == "setlocal" || word == "endlocal" || word == "title" || word == "cls") return 0;
        return RunProgram(line);
    }

    // "echo." prints what follows the dot, even nothing as an empty line; "echo" alone reports the
    // state; "echo on" and "echo off" switch it in any letter case.
    int EchoCommand(const std::string& rest) {
        if (!rest.empty() && rest[0] == '.') {
            std::cout << rest.substr(1) << "\n";
            return 0;
        }
        const std::string text = DropLeadingCommandLineBlanks(rest);
        if (TextCompareEqual(TrimCommandLineBlanks(text), "off")) echoOn = false;
        else if (TextCompareEqual(TrimCommandLineBlanks(text), "on")) echoOn = true;
        else if (text.empty()) std::cout << (echoOn ? "ECHO is on.\n" : "ECHO is off.\n");
        else std::cout << text << "\n";
        return 0;
    }

    // Never returns: "exit /b" without a number keeps the current error level, plain "exit"
    // defaults to 0, and a non-numeric code reads as 0 through atoi. "exit /b" outside a batch
    // file ends the interpreter.
    int ExitCommand(const std::string& rest, const BatchContext* batch) {
        std::vector<std::string> words = SplitCommandLineArguments(rest);
        bool batchOnly = false;
        if (!words.empty() && IsSwitch(words[0], "b")) {
            batchOnly = true;
            words.erase(words.begin());
        }
        int code = batchOnly ? errorLevel_ : 0;
        if (!words.empty()) code = std::atoi(words[0].c_str());
        FlushOutput();
        if (batchOnly && batch) throw ExitBatchFile{code};
        throw ExitInterpreter{code};
    }

    // Sets a variable of this process that later %name% expansions see; quotes are removed from
    // the name only, and a rest without "=" or with nothing before it returns 1.
    static int SetCommand(const std::string& rest) {
        const size_t equals = rest.find('=');
        if (equals == std::string::npos || equals == 0) return 1;
        setenv(StripQuotes(rest.substr(0, equals)).c_str(), rest.substr(equals + 1).c_str(), 1);
        return 0;
    }

    // Table tools run inside this process with the text after their name; batch files run in this
    // interpreter; host programs run as a child that is waited for, its exit code becoming the
    // error level.
    int RunProgram(const std::string& line) {
        if (const auto tool = ToolOfCommandLine(line)) return RunWindowsTool(tool->first->name, tool->second);
        const auto command = ResolveCommandLine(line);
        if (!command) {
            const auto readings = ProgramPartReadings(line);
            // Names the program as the first reading reads it, or the whole line when there is no
            // reading.
            std::cerr << "'" << (readings.empty() ? line : readings.front().program)
                      << "' is not recognized as an internal or external command,\n"
                         "operable program or batch file.\n";
            return kNotRecognized;
        }
        // Flushed before a child or batch file writes to the same descriptors.
        FlushOutput();
        switch (command->kind) {
        case ResolvedCommand::Kind::BatchFile: return RunBatchFile(*command, command->windowsPath);
        case ResolvedCommand::Kind::HostProgram: break;
        }
        try {
            const long pid = StartCommandLine(line);
            return static_cast<int>(WaitForChildExit(pid));
        } catch (const RuntimeError&) {
            std::cerr << "The system cannot execute the specified program.\n";
            return 1;
        }
    }

    int errorLevel_ = 0;
};

// cmd drops the first and the last quote of a /c command line unless it has
// exactly two quotes around a program that exists and nothing special.
std::string CmdCommandText(const std::string& text, bool stripQuotes) {
    // With /s or more than two quotes, the first and last quotes go: ""C:\My App\a.exe" arg"
    // becomes "C:\My App\a.exe" arg.
    const std::string command = DropLeadingCommandLineBlanks(text);
    if (command.empty() || command[0] != '"') return command;
    const size_t quotes = std::count(command.begin(), command.end(), '"');
    const size_t close = command.find('"', 1);
    if (!stripQuotes && quotes == 2) {
        const std::string inner = command.substr(1, close - 1);
        // Kept whole only when the quoted text has a blank, none of &<>()@^| and resolves to a
        // program, e.g. "C:\My App\a.exe".
        const bool plain = inner.find_first_of("&<>()@^|") == std::string::npos &&
                           inner.find_first_of(" \t") != std::string::npos;
        if (plain && ResolveProgramName(inner)) return command;
    }
    const size_t last = command.rfind('"');
    std::string stripped = command.substr(1, last - 1);
    // With a lone opening quote, last is 0 and substr(1, last - 1) takes the rest, so "abc becomes
    // abc with nothing appended.
    if (last != 0) stripped += command.substr(last + 1);
    return stripped;
}

// Reads standard input line by line with no prompt, carriage returns dropped; the result is the
// last line's error level, 0 for empty input.
int RunInteractive(Interpreter& interpreter) {
    std::string line;
    int code = 0;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        code = interpreter.RunLine(line, nullptr);
    }
    return code;
}

// Skips switches until /c or /k, whose rest is the command; /s turns quote stripping on and other
// switches are skipped word by word. /k returns after its command just like /c; without either,
// commands come from standard input.
int RunCmd(const std::string& argumentText) {
    std::string text = DropLeadingCommandLineBlanks(argumentText);
    bool stripQuotes = false;
    std::optional<std::string> command;
    // A switch is "/" and one letter; "/c" may be glued to its command, so "/cecho hi" runs "echo
    // hi".
    while (!text.empty() && text[0] == '/' && text.size() >= 2) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
        if (letter == 'c' || letter == 'k') {
            command = text.substr(2);
            break;
        }
        if (letter == 's') stripQuotes = true;
        const size_t end = text.find_first_of(" \t");
        text = end == std::string::npos ? "" : DropLeadingCommandLineBlanks(text.substr(end));
    }
    Interpreter interpreter;
    try {
        if (!command) return RunInteractive(interpreter);
        const int code = interpreter.RunLine(CmdCommandText(*command, stripQuotes), nullptr);
        FlushOutput();
        return code;
    } catch (const ExitInterpreter& exit) {
        return exit.code;
    } catch (const ExitBatchFile& exit) {
        return exit.code;
    }
}

}  // namespace

// Lists the table's names in order, e.g. "usage: wintool <cmd|ping|...> [arguments]".
std::string WindowsToolUsage() {
    std::string names;
    for (const WindowsTool& tool : kTools) names += (names.empty() ? "" : "|") + std::string(tool.name);
    return "usage: wintool <" + names + "> [arguments]";
}

// "C:\WINDOWS\system32\PING.EXE" finds ping; the pointer points into the static table and stays
// valid for the program's life.
const WindowsTool* FindWindowsTool(const std::string& program) {
    const std::string name = TextLower(WithoutExe(FileNameOf(program)));
    for (const WindowsTool& tool : kTools)
        if (name == tool.name) return &tool;
    return nullptr;
}

// For cmd each argument is quoted on its own unless it already holds a quote, in which case it is
// kept verbatim so its quoting survives; other tools get JoinCommandLineArguments.
std::string ToolArgumentText(const std::string& toolName, const std::vector<std::string>& arguments) {
    const WindowsTool* tool = FindWindowsTool(toolName);
    if (!tool || std::string(tool->name) != "cmd") return JoinCommandLineArguments(arguments);
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        text += argument.find('"') != std::string::npos ? argument : QuoteCommandLineArgument(argument);
    }
    return text;
}

// An unknown name gives 1 with a message on standard error; otherwise the tool's own code, after
// flushing what it wrote.
int RunWindowsTool(const std::string& toolName, const std::string& argumentText) {
    const WindowsTool* tool = FindWindowsTool(toolName);
    if (!tool) {
        std::cerr << "'" << toolName << "' is not a tool of this host.\n";
        return 1;
    }
    const int code = tool->run(argumentText);
    FlushOutput();
    return code;
}

// The "wintool" program beside this executable, or an empty path when there is no own folder or
// the file is not executable.
fs::path WindowsToolProgram() {
    const fs::path own = OwnExecutableFolder();
    if (own.empty()) return {};
    const fs::path candidate = own / "wintool";
    return access(candidate.c_str(), X_OK) == 0 ? candidate : fs::path();
}

// The tool comes from the program name when that is one ("ping.exe ..."), else from the first
// argument ("wintool ping ..."); complaint is set only when nothing is returned.
std::optional<WindowsToolCall> WindowsToolCallOf(std::vector<std::string> commandLine, const char* raw,
                                                 std::string& complaint) {
    std::string tool = commandLine.empty() ? "" : FileNameOf(commandLine.front());
    // With an empty command line both tool and arguments are empty, which ends in the usage text.
    std::vector<std::string> arguments(commandLine.begin() + (commandLine.empty() ? 0 : 1), commandLine.end());
    if (!FindWindowsTool(tool)) {
        if (arguments.empty()) {
            complaint = WindowsToolUsage();
            return std::nullopt;
        }
        tool = arguments.front();
        arguments.erase(arguments.begin());
    }
    if (!FindWindowsTool(tool)) {
        complaint = "'" + tool + "' is not a tool of this host.";
        return std::nullopt;
    }
    // The raw text is used only when splitting it gives exactly the remaining arguments, keeping
    // its spacing and quoting; otherwise the text is rebuilt from the arguments.
    if (raw && SplitCommandLineArguments(raw) == arguments) return WindowsToolCall{tool, raw};
    return WindowsToolCall{tool, ToolArgumentText(tool, arguments)};
}

// The raw command line variable and the exit-code channel are taken before InitProgram runs; the
// tool's code then goes to HandOverExitCode.
int WindowsToolMain(int argc, char** argv) {
    const char* raw = std::getenv(kRawCommandLineVariable);
    // A copy is kept because getenv's pointer may not survive later changes to the environment.
    const std::string rawText = raw ? raw : "";
    const int exitCodeChannel = TakeExitCodeChannel();
    InitProgram(argc, argv);
    std::string complaint;
    const auto call = WindowsToolCallOf(std::vector<std::string>(argv, argv + argc), raw ? rawText.c_str() : nullptr,
                                        complaint);
    if (!call) {
        std::cerr << complaint << "\n";
        return 1;
    }
    const int code = RunWindowsTool(call->tool, call->argumentText);
    return HandOverExitCode(exitCodeChannel, static_cast<win::DWORD>(code));
}

}  // namespace platform
