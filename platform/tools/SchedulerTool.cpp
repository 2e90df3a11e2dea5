/*
 * Implements a schtasks.exe work-alike for the Windows host, with create, delete, run and query.
 * The argument text is split by Windows rules into Options, and RunSchedulerTool hands it to one
 * operation. Each task is a small "key=value" file in the host folder's Tasks folder, named after
 * the task's lower-cased, escaped name. Create writes that file and then installs the task: a
 * crontab line for DAILY and WEEKLY, an XDG autostart entry for ONLOGON, each time removing the
 * other kind. Delete removes the file and then both kinds of entry. TaskFolder sweeps leftover
 * temporaries once per folder and process before any task file is touched.
 */
#include "platform/tools/SchedulerTool.h"
#include "platform/host/HostProcess.h"
#include "platform/host/HostSearchPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>

#include "platform/api/CommandLine.h"
#include "platform/api/DateTime.h"
#include "platform/api/Environment.h"
#include "platform/host/AutostartEntries.h"
#include "platform/host/HostFolder.h"
#include "platform/api/Process.h"
#include "platform/api/Program.h"
#include "platform/api/WinError.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"
#include "platform/tools/ToolHelp.h"
#include "platform/tools/WindowsTools.h"
#include "platform/host/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Printed both for a task that does not exist and for a run whose command line could not be
// started.
const char* const kNotFound = "ERROR: The system cannot find the file specified.";
// Length limit of /tr in bytes, checked by Create; its error text spells the same number.
constexpr size_t kMaxTaskToRun = 261;
// Labels of the list output are padded to this width; a longer label still gets one space after
// it.
constexpr int kLabelWidth = 38;

// ---- reading the command line -------------------------------------------------

struct Options {
    // Stays empty until one of the four operation options is read; ReadOptions turns an empty
    // operation into a syntax error.
    std::string operation;                       // "create", "delete", "run", "query"
    // Holds only the options TakesValue names, each at most once; values with control characters
    // never get in.
    std::map<std::string, std::string> values;   // option without "/" in lower case -> value
    // Skips the Y/N question of Create and Delete.
    bool force = false;
    bool interactive = false;
    bool verbose = false;
    // When set, RunSchedulerTool prints it and returns 1 without running any operation.
    std::string error;                           // the whole error text when the line is wrong
};

// A lone "/" or "-" is not an option, so ReadOptions reports it as an invalid argument.
bool IsOption(const std::string& argument) {
    return argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-');
}

// For example "create" gives: Type "SCHTASKS /CREATE /?" for usage.; an empty operation gives the
// generic line.
std::string UsageLine(const std::string& operation) {
    const std::string upper = TextUpper(operation);
    return upper.empty() ? "Type \"SCHTASKS /?\" for usage." : "Type \"SCHTASKS /" + upper + " /?\" for usage.";
}

// The options that take the next argument as their value; a name that is neither one of these nor
// a flag is an invalid option.
bool TakesValue(const std::string& option) {
    static const char* const withValue[] = {"sc", "d", "st", "tn", "tr", "ru", "rp", "rl", "fo", "mo", "s", "u", "p"};
    return std::any_of(std::begin(withValue), std::end(withValue), [&](const char* name) { return option == name; });
}

// Any byte below 0x20 counts, tab and line breaks included, as these would break a task file,
// crontab or desktop-entry line.
bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Reads left to right and stops at the first error; the error's usage line names the operation
// seen so far, so "/create /tn" reports a missing value with the /CREATE usage.
Options ReadOptions(const std::string& argumentText) {
    Options options;
    const std::vector<std::string> arguments = SplitCommandLineArguments(argumentText);
    for (size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (!IsOption(argument)) {
            options.error = "ERROR: Invalid argument/option - '" + argument + "'.\n" + UsageLine(options.operation);
            break;
        }
        const std::string option = TextLower(argument.substr(1));
        if (option == "create" || option == "delete" || option == "run" || option == "query") {
            if (!options.operation.empty()) {
                options.error = "ERROR: Invalid syntax.\n" + UsageLine("");
                break;
            }
            options.operation = option;
        } else if (option == "f") {
            options.force = true;
        } else if (option == "it") {
            options.interactive = true;
        } else if (option == "v") {
            options.verbose = true;
        } else if (TakesValue(option)) {
            // Only /tr may take a value that looks like an option, so "/tr /usr/bin/backup" is
            // read as a command and not as an option.
            if (i + 1 >= arguments.size() || (IsOption(arguments[i + 1]) && option != "tr")) {
                options.error = "ERROR: Invalid syntax. Value expected for '/" + option + "'.\n" +
                                UsageLine(options.operation);
            } else if (options.values.count(option)) {
                options.error = "ERROR: Invalid syntax. '/" + option + "' option is not allowed more than '1' time(s).\n" +
                                UsageLine(options.operation);
            } else if (HasControlCharacter(arguments[i + 1])) {
                options.error = "ERROR: Invalid syntax.\n" + UsageLine(options.operation);
            } else {
                // The pre-increment consumes the value, so the loop goes on with the argument
                // after it.
                options.values[option] = arguments[++i];
            }
        } else {
            options.error = "ERROR: Invalid argument/option - '" + argument + "'.\n" + UsageLine(options.operation);
        }
    }
    // A line of flags and values alone, such as "/f", is a syntax error; an empty line never gets
    // here, as RunSchedulerTool reads it as "/query".
    if (options.error.empty() && options.operation.empty())
        options.error = "ERROR: Invalid syntax.\n" + UsageLine("");
    return options;
}

// An absent option and an empty value both give ""; callers that must tell them apart use count().
std::string Value(const Options& options, const char* option) {
    auto it = options.values.find(option);
    return it == options.values.end() ? std::string() : it->second;
}

std::string MissingOption(const Options& options, const char* option) {
    return "ERROR: Invalid syntax. Mandatory option '/" + std::string(option) + "' is missing.\n" +
           UsageLine(options.operation);
}

// Strips every leading backslash, so "\Backup" and "\\Backup" name the task "Backup", and "\"
// alone names nothing.
std::string TaskNameOf(const std::string& given) {
    std::string name = given;
    while (!name.empty() && name.front() == '\\') name.erase(0, 1);
    return name;
}

// The flush shows the question before the read blocks; end of input counts as no, and only "y" or
// "yes", trimmed and in any case, count as yes.
bool AnswersYes(std::ostream& out, std::istream& in) {
    out.flush();
    std::string answer;
    if (!std::getline(in, answer)) return false;
    answer = TextLower(TrimCommandLineBlanks(answer));
    return answer == "y" || answer == "yes";
}

// "8:05" or "08:05:30" as "08:05:00" / "08:05:30"; nothing for another form.
std::optional<std::string> NormalStartTime(const std::string& text) {
    // Worked case: "8:05" collects 8 and 5, count is 2, and the result is "08:05:00". The loop
    // runs one step past the end to close the last group, so "8:" fails on an empty group, "008"
    // on a group of three digits and "1:2:3:4" on a fourth group.
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::string digits;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits += text[i];
            continue;
        }
        if ((i < text.size() && text[i] != ':') || digits.empty() || digits.size() > 2 || count == 3) return std::nullopt;
        parts[count++] = std::stoi(digits);
        digits.clear();
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    char normal[40];
    std::snprintf(normal, sizeof normal, "%02d:%02d:%02d", parts[0], parts[1], parts[2]);
    return std::string(normal);
}

// Seconds are always written as 00; this is the default /st of a daily or weekly task.
std::string CurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:00", local.tm_hour, local.tm_min);
    return text;
}

// The index of each name is its cron day number, with Sunday as 0.
const char* const kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

// "MON,WED" as cron's "1,3", "*" as "*"; nothing for an unknown day.
std::optional<std::string> CronDays(const std::string& days) {
    // Trims each name and ignores its case, so "mon, Wed" gives "1,3"; a duplicate stays,
    // "MON,MON" giving "1,1". An empty list or an empty name between commas gives nothing.
    if (days == "*") return std::string("*");
    std::string cron;
    std::stringstream list(days);
    std::string day;
    while (std::getline(list, day, ',')) {
        day = TrimCommandLineBlanks(day);
        const auto* found = std::find_if(std::begin(kDayNames), std::end(kDayNames),
                                         [&](const char* name) { return TextCompareEqual(day, name); });
        if (found == std::end(kDayNames)) return std::nullopt;
        if (!cron.empty()) cron += ",";
        cron += std::to_string(found - std::begin(kDayNames));
    }
    if (cron.empty()) return std::nullopt;
    return cron;
}

// ---- the task folder ------------------------------------------------------------

std::string FileNameOfTask(const std::string& name) {
    // Lower-casing makes names that differ only in case share one file. Every other byte, "%"
    // included, becomes %XX, so "a/b" gives "a%2Fb.task" and two different lower-cased names never
    // share a file name.
    std::string file;
    for (unsigned char c : TextLower(name)) {
        if (std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c >= 0x80) {
            file += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    return file + ".task";
}

// Strips leading backslashes before escaping, so "\X" and "x" reach the same file.
fs::path TaskFileOf(const std::string& name) { return TaskFolder() / FileNameOfTask(TaskNameOf(name)); }

// Lines without "=" and unknown keys are skipped, a trailing CR is dropped, and a value keeps any
// later "=". A missing file, or one without a Name line, is no task.
std::optional<ScheduledTask> ReadTaskFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    ScheduledTask task;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "Name") task.name = value;
        else if (key == "ScheduleType") task.scheduleType = value;
        else if (key == "StartTime") task.startTime = value;
        else if (key == "Days") task.days = value;
        else if (key == "TaskToRun") task.taskToRun = value;
        else if (key == "RunAsUser") task.runAsUser = value;
        else if (key == "RunLevel") task.runLevel = value;
        else if (key == "InteractiveOnly") task.interactiveOnly = value == "1";
    }
    if (task.name.empty()) return std::nullopt;
    return task;
}

// Writes every field, one per line, in the form ReadTaskFile reads back.
std::string TaskFileText(const ScheduledTask& task) {
    return "Name=" + task.name + "\nScheduleType=" + task.scheduleType + "\nStartTime=" + task.startTime +
           "\nDays=" + task.days + "\nTaskToRun=" + task.taskToRun + "\nRunAsUser=" + task.runAsUser +
           "\nRunLevel=" + task.runLevel + "\nInteractiveOnly=" + (task.interactiveOnly ? "1" : "0") + "\n";
}

// 0, or the errno of the failure.
int WriteTaskFile(const ScheduledTask& task) {
    // errno is reset so that a folder failure leaving errno unset is reported as EACCES and not as
    // a stale value.
    errno = 0;
    if (!MakePrivateFolder(TaskFolder())) return errno != 0 ? errno : EACCES;
    return ReplaceWholeFile(TaskFileOf(task.name), TaskFileText(task));
}

// ---- host programs -------------------------------------------------------------

bool SchedulerSwitchOn(const char* key) { return HostSetting("Scheduler", key, "1") != "0"; }

// The command an entry runs: this host's tool running the task now.
std::vector<std::string> RunTaskCommand(const ScheduledTask& task) {
    // When the tool's path is unknown, the bare name "wintool" goes into the command as it stands.
    fs::path tool = WindowsToolProgram();
    if (tool.empty()) tool = "wintool";
    // At fire time the tool re-reads the task file, so the entry runs the task's current /tr and
    // not a copy.
    return {tool.string(), "schtasks", "/run", "/tn", task.name};
}

// ---- crontab ----------------------------------------------------------------------

std::string ShellQuoted(const std::string& text) {
    // An embedded quote closes the quoting, adds an escaped quote and reopens it, so "it's"
    // becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// cron turns an unescaped "%" into a line break.
std::string CronEscaped(const std::string& text) {
    // Applied to the whole command after shell quoting, so a "%" in a name or path reaches the
    // shell unchanged.
    std::string escaped;
    for (char c : text) {
        if (c == '%') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The host folder in the tag tells apart lines of tasks of one name from different host folders.
std::string CrontabTag(const ScheduledTask& task) {
    return CronEscaped("# Quarnel task \"" + task.name + "\" of " + HostFolder().string());
}

// The tag is compared with letter case ignored, as task names are.
bool IsOwnCronLine(const std::string& line, const std::string& name) {
    // A line is this task's only if it ends with the tag right after a space, so another entry
    // whose text merely contains the tag is left alone.
    ScheduledTask probe;
    probe.name = name;
    const std::string tag = CrontabTag(probe);
    return line.size() > tag.size() && TextCompareEqual(line.substr(line.size() - tag.size()), tag) &&
           line[line.size() - tag.size() - 1] == ' ';
}

// Nothing when the Crontab switch of the host's Scheduler settings is "0".
std::optional<fs::path> CrontabProgram() {
    if (!SchedulerSwitchOn("Crontab")) return std::nullopt;
    return FindOnHostSearchPath("crontab");
}

// The user's crontab, or nothing when it cannot be read (then it is not written).
std::optional<std::string> ReadCrontab(const fs::path& program) {
    // Runs "crontab -l"; a failure whose message says there is no crontab means an empty table,
    // any other failure means nothing, so a table that was not read is never written back.
    const HostRun run = RunHostProgram({program.string(), "-l"}, "");
    if (run.exitCode == 0) return run.output;
    if (TextLower(run.error).find("no crontab") != std::string::npos) return std::string();
    return std::nullopt;
}

// The whole table is read, edited and fed to "crontab -" only when CrontabWithLine changed it; any
// failure just leaves the table as it was, and the task file stays written.
void ReplaceCronLine(const std::string& name, const std::optional<std::string>& newLine) {
    const auto program = CrontabProgram();
    if (!program) return;
    const auto current = ReadCrontab(*program);
    if (!current) return;
    if (const auto changed = CrontabWithLine(*current, name, newLine)) RunHostProgram({program->string(), "-"}, *changed);
}

// ---- XDG autostart --------------------------------------------------------------

std::optional<fs::path> AutostartFolder() {
    // The folder comes from UserAutostartFolder; an empty path means no folder, and no entry is
    // made.
    if (!SchedulerSwitchOn("Autostart")) return std::nullopt;
    fs::path folder = UserAutostartFolder();
    if (folder.empty()) return std::nullopt;
    return folder;
}

// A new account's desktop has no autostart folder yet: it is made as the XDG
// rules allow, the configuration folder too when missing, each for its owner
// only. A home that does not exist is not made.
bool MakeAutostartFolder(const fs::path& autostart) {
    // The autostart folder's grandparent, the home, must already exist. mkdir with mode 0700 makes
    // the configuration folder and then the autostart folder; EEXIST is accepted, and the final
    // check catches a name that exists but is not a folder.
    std::error_code ec;
    const fs::path config = autostart.parent_path();
    if (!fs::is_directory(config.parent_path(), ec)) return false;
    for (const fs::path& folder : {config, autostart})
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(autostart, ec);
}

// A desktop-entry string value: backslashes doubled.
std::string DesktopString(const std::string& text) {
    // The desktop-entry level of escaping; DesktopExecArgument puts it over its own quoting.
    std::string escaped;
    for (char c : text) {
        if (c == '\\') escaped += "\\\\";
        else escaped += c;
    }
    return escaped;
}

// One argument of an Exec key: quoted, with the quoting's and the field codes' escapes.
std::string DesktopExecArgument(const std::string& argument) {
    // For a"b the quoting gives "a\"b", and DesktopString then doubles the backslash; a "%" is
    // doubled so it is not read as a field code.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return DesktopString(quoted + "\"");
}

// The value of the first line starting with "key=", untrimmed; an empty string when there is none.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    std::stringstream lines(entry);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// Removes an entry file only when it is this host's entry of the task.
void RemoveOwnAutostartFile(const fs::path& file, const std::string& name) {
    // The host must match exactly and the task name with case ignored; a user's file of the same
    // name, or another host's entry, is never removed.
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    if (DesktopValue(text.str(), "X-Quarnel-Host") != DesktopString(HostFolder().string()) ||
        !TextCompareEqual(DesktopValue(text.str(), "X-Quarnel-Task"), DesktopString(name)))
        return;
    std::error_code ec;
    fs::remove(file, ec);
}

// The task's name made a file name: no folder separators, no control characters.
std::string FileNamePart(const std::string& text) {
    // Only "/", "\" and control characters become "_"; every other byte, case included, is kept.
    std::string part;
    for (unsigned char c : text) part += (c == '/' || c == '\\' || c < 0x20) ? '_' : static_cast<char>(c);
    return part;
}

// Entries were once named after the task alone, so that hosts overwrote each other's.
fs::path FormerAutostartFileOf(const fs::path& folder, const std::string& name) {
    // Such a file is only removed through RemoveOwnAutostartFile, so an older entry of another
    // host under that name is kept.
    return folder / (FileNamePart(name) + ".desktop");
}

// Both the current and the former file name are tried, each removed only when its X- keys name
// this host and task.
void RemoveAutostartEntry(const std::string& name) {
    const auto folder = AutostartFolder();
    if (!folder) return;
    ScheduledTask probe;
    probe.name = name;
    RemoveOwnAutostartFile(*folder / AutostartFileNameOf(probe), name);
    RemoveOwnAutostartFile(FormerAutostartFileOf(*folder, name), name);
}

// Nothing happens when the Autostart switch is off or the folder cannot be made.
void InstallAutostartEntry(const ScheduledTask& task) {
    const auto folder = AutostartFolder();
    if (!folder || !MakeAutostartFolder(*folder)) return;
    // The former entry is removed only after the new one was written, so a failed write leaves the
    // old entry working.
    if (ReplaceWholeFile(*folder / AutostartFileNameOf(task), AutostartEntryOf(task)) == 0)
        RemoveOwnAutostartFile(FormerAutostartFileOf(*folder, task.name), task.name);
}

// ---- installation ----------------------------------------------------------------

void UninstallFromHost(const std::string& name) {
    // Both kinds are removed whatever the task's schedule type was, so no entry of the task is
    // left behind.
    ReplaceCronLine(name, std::nullopt);
    RemoveAutostartEntry(name);
}

// Each schedule type lives in one place only: changing a task between ONLOGON and a timed type
// removes the entry of the other kind.
void InstallIntoHost(const ScheduledTask& task) {
    if (task.scheduleType == "ONLOGON") {
        ReplaceCronLine(task.name, std::nullopt);
        InstallAutostartEntry(task);
    } else {
        RemoveAutostartEntry(task.name);
        ReplaceCronLine(task.name, CrontabLineOf(task));
    }
}

// ---- the operations ---------------------------------------------------------------

int Fail(std::ostream& out, const std::string& text) {
    // The text is followed by a line break, and 1 becomes the tool's exit code.
    out << text << "\n";
    return 1;
}

// The option values are checked as they are read; the host folder and the
// tool's path also go into the crontab line and the autostart entry, where a
// line break would add lines of its own.
bool HostPathsAreSafe() {
    // The path of the tool is checked as it goes into the run command of both entry kinds.
    return !HasControlCharacter(HostFolder().string()) && !HasControlCharacter(WindowsToolProgram().string());
}

// Checks run in a fixed order, and the first failure ends the command before anything is written:
// mandatory options, name, schedule type, /tr length, start time, days, run level, host paths.
int Create(const Options& options, std::ostream& out, std::istream& in) {
    for (const char* mandatory : {"sc", "tn", "tr"})
        if (!options.values.count(mandatory)) return Fail(out, MissingOption(options, mandatory));
    ScheduledTask task;
    task.name = TaskNameOf(Value(options, "tn"));
    // A name of backslashes alone, such as "/tn \", is empty once stripped.
    if (task.name.empty()) return Fail(out, "ERROR: Invalid syntax.\n" + UsageLine("create"));
    task.scheduleType = TextUpper(Value(options, "sc"));
    if (task.scheduleType != "DAILY" && task.scheduleType != "WEEKLY" && task.scheduleType != "ONLOGON")
        return Fail(out, "ERROR: Invalid value for /SC option.\n" + UsageLine("create"));
    task.taskToRun = Value(options, "tr");
    if (task.taskToRun.size() > kMaxTaskToRun)
        return Fail(out, "ERROR: Invalid syntax. Value for '/tr' option cannot be more than 261 character(s).");
    if (task.scheduleType != "ONLOGON") {
        // With no /st the current time is used; a /st that NormalStartTime rejects fails, as does
        // any /st with ONLOGON.
        const auto start = options.values.count("st") ? NormalStartTime(Value(options, "st")) : CurrentTime();
        if (!start) return Fail(out, "ERROR: Invalid Start Time value.");
        task.startTime = *start;
    } else if (options.values.count("st")) {
        return Fail(out, "ERROR: Incorrect Start Time.\n" + UsageLine("create"));
    }
    if (options.values.count("d") && task.scheduleType != "WEEKLY")
        return Fail(out, "ERROR: Invalid syntax. /D option is not applicable for the schedule type.");
    if (task.scheduleType == "WEEKLY") {
        // A weekly task without /d runs on Mondays.
        task.days = options.values.count("d") ? Value(options, "d") : "MON";
        if (!CronDays(task.days)) return Fail(out, "ERROR: Invalid value for /D option.\n" + UsageLine("create"));
    }
    // Without /ru the task's user is the USERNAME environment value.
    task.runAsUser = options.values.count("ru") ? Value(options, "ru") : vb::Environ("USERNAME");
    // The level is taken first and checked after, so any /rl other than "highest" or "limited", in
    // any case, fails, while no /rl means LIMITED.
    task.runLevel = TextCompareEqual(Value(options, "rl"), "highest") ? "HIGHEST" : "LIMITED";
    if (options.values.count("rl") && !TextCompareEqual(Value(options, "rl"), "highest") &&
        !TextCompareEqual(Value(options, "rl"), "limited"))
        return Fail(out, "ERROR: Invalid value for /RL option.\n" + UsageLine("create"));
    task.interactiveOnly = options.interactive;
    if (!HostPathsAreSafe()) return Fail(out, "ERROR: The parameter is incorrect.");

    // A task found under another letter case keeps its stored spelling, so the file and the host
    // entries go on under that name; a refused replacement still returns 0.
    if (const auto existing = FindScheduledTask(task.name)) {
        task.name = existing->name;
        if (!options.force) {
            out << "WARNING: The task name \"" << task.name << "\" already exists. Do you want to replace it (Y/N)? ";
            if (!AnswersYes(out, in)) {
                out << "\nSUCCESS: The scheduled task \"" << task.name << "\" was not created.\n";
                return 0;
            }
            out << "\n";
        }
    }
    // The task file is written before the host entries; failures while installing the entries are
    // not reported.
    if (const int error = WriteTaskFile(task))
        return Fail(out, "ERROR: " + SystemErrorText(ErrorOfErrno(error)));
    InstallIntoHost(task);
    out << "SUCCESS: The scheduled task \"" << task.name << "\" has successfully been created.\n";
    return 0;
}

int Delete(const Options& options, std::ostream& out, std::istream& in) {
    if (!options.values.count("tn")) return Fail(out, MissingOption(options, "tn"));
    // The stored name, not the given one, is used in the question, the file removal and the entry
    // removal.
    const auto task = FindScheduledTask(Value(options, "tn"));
    if (!task) return Fail(out, kNotFound);
    if (!options.force) {
        out << "WARNING: Are you sure you want to remove the task \"" << task->name << "\" (Y/N)? ";
        if (!AnswersYes(out, in)) {
            out << "\nSUCCESS: The scheduled task \"" << task->name << "\" was not deleted.\n";
            return 0;
        }
        out << "\n";
    }
    std::error_code ec;
    // A file that is already gone also makes remove return false, and this is reported as access
    // denied too.
    if (!fs::remove(TaskFileOf(task->name), ec) || ec) return Fail(out, "ERROR: Access is denied.");
    UninstallFromHost(task->name);
    out << "SUCCESS: The scheduled task \"" << task->name << "\" was successfully deleted.\n";
    return 0;
}

// Starts the task's command line and returns without waiting for it; an exception from the start
// is reported as the file not found.
int Run(const Options& options, std::ostream& out) {
    if (!options.values.count("tn")) return Fail(out, MissingOption(options, "tn"));
    const auto task = FindScheduledTask(Value(options, "tn"));
    if (!task) return Fail(out, kNotFound);
    try {
        StartCommandLine(task->taskToRun);
    } catch (const std::exception&) {
        return Fail(out, kNotFound);
    }
    out << "SUCCESS: Attempted to run the scheduled task \"" << task->name << "\".\n";
    return 0;
}

std::string Label(const std::string& label) {
    std::string padded = label;
    // "HostName:" is padded to 38 characters, while a 40-character label gets 41.
    padded.resize(std::max<size_t>(kLabelWidth, label.size() + 1), ' ');
    return padded;
}

std::string ScheduleTypeText(const ScheduledTask& task) {
    if (task.scheduleType == "DAILY") return "Daily ";
    if (task.scheduleType == "WEEKLY") return "Weekly";
    return "At logon time";
}

std::string RunAsText(const std::string& user) {
    // Both spellings of the system account, in any case, are shown as "SYSTEM".
    if (TextCompareEqual(user, "system") || TextCompareEqual(user, "NT AUTHORITY\\SYSTEM")) return "SYSTEM";
    return user;
}

// The days of the week a weekly task runs on (0 Sunday), as its crontab line has them.
bool RunsOnDay(const ScheduledTask& task, int weekday) {
    // Days that CronDays rejects fall back to Monday, just as CrontabLineOf does, so the shown
    // next run matches the crontab line.
    const std::string days = CronDays(task.days).value_or("1");
    if (days == "*") return true;
    std::stringstream list(days);
    for (std::string day; std::getline(list, day, ',');)
        if (day == std::to_string(weekday)) return true;
    return false;
}

// When the task runs next by its schedule, after now; nothing for a log-on task.
std::optional<std::time_t> NextRunTime(const ScheduledTask& task, std::time_t now) {
    // The start time needs at least hour and minute; a log-on task has no next run.
    int hour = 0, minute = 0, second = 0;
    if (task.scheduleType == "ONLOGON" ||
        std::sscanf(task.startTime.c_str(), "%d:%d:%d", &hour, &minute, &second) < 2)
        return std::nullopt;
    std::tm today{};
    localtime_r(&now, &today);
    // Today and the next seven days are tried. mktime carries an overflowing tm_mday into the next
    // month, and tm_isdst of -1 lets it choose daylight saving time. A weekly task due today at an
    // hour already past is found only at seven days ahead, for example a Monday task at 08:00
    // looked at on a Monday at 09:00.
    for (int ahead = 0; ahead <= 7; ++ahead) {
        std::tm at = today;
        at.tm_mday += ahead;
        at.tm_hour = hour;
        at.tm_min = minute;
        at.tm_sec = second;
        at.tm_isdst = -1;
        const std::time_t when = std::mktime(&at);
        if (when > now && (task.scheduleType == "DAILY" || RunsOnDay(task, at.tm_wday))) return when;
    }
    return std::nullopt;
}

// "N/A", or the next run time in the machine's short date and time formats.
std::string NextRunTimeText(const ScheduledTask& task) {
    // Formats with the short date pattern and the time pattern, joined by a space.
    const std::optional<std::time_t> next = NextRunTime(task, vb::Now());
    return next ? FormatDateTime(*next, ShortDatePattern() + " " + TimePattern()) : "N/A";
}

// The task scheduler's result for a task that has not yet run.
constexpr const char* kNotYetRun = "267011";

// Fields this host does not track are printed with fixed values; the days of a weekly task appear
// as they were stored.
void PrintVerbose(const ScheduledTask& task, std::ostream& out) {
    const std::string na = "N/A";
    out << Label("HostName:") << ComputerName() << "\n"
        << Label("TaskName:") << "\\" << task.name << "\n"
        << Label("Next Run Time:") << NextRunTimeText(task) << "\n"
        << Label("Status:") << "Ready\n"
        << Label("Logon Mode:") << (task.interactiveOnly ? "Interactive only" : "Interactive/Background") << "\n"
        << Label("Last Run Time:") << na << "\n"
        << Label("Last Result:") << kNotYetRun << "\n"
        << Label("Author:") << vb::Environ("USERNAME") << "\n"
        << Label("Task To Run:") << task.taskToRun << "\n"
        << Label("Start In:") << na << "\n"
        << Label("Comment:") << na << "\n"
        << Label("Scheduled Task State:") << "Enabled\n"
        << Label("Run As User:") << RunAsText(task.runAsUser) << "\n"
        << Label("Schedule Type:") << ScheduleTypeText(task) << "\n"
        << Label("Start Time:") << (task.startTime.empty() ? na : task.startTime) << "\n"
        << Label("Days:") << (task.scheduleType == "WEEKLY" ? task.days : task.scheduleType == "DAILY" ? "Every 1 day(s)" : na)
        << "\n\n";
}

int Query(const Options& options, std::ostream& out) {
    // Only "list" and "table" are accepted, in any case; no /fo means the table.
    const std::string format = TextLower(Value(options, "fo"));
    if (!format.empty() && format != "list" && format != "table")
        return Fail(out, "ERROR: Invalid value for /FO option.\n" + UsageLine("query"));
    std::vector<ScheduledTask> tasks;
    if (options.values.count("tn")) {
        const auto task = FindScheduledTask(Value(options, "tn"));
        if (!task) return Fail(out, kNotFound);
        tasks.push_back(*task);
    } else {
        tasks = ListScheduledTasks();
    }
    // With no tasks at all this is information and exit code 0, while a named task that is missing
    // fails with 1.
    if (tasks.empty()) {
        out << "INFO: There are no scheduled tasks presently available at your access level.\n";
        return 0;
    }
    out << "\nFolder: \\\n";
    // /V changes the list format only; the table ignores it.
    if (format == "list") {
        for (const ScheduledTask& task : tasks) {
            if (options.verbose) {
                PrintVerbose(task, out);
                continue;
            }
            out << Label("HostName:") << ComputerName() << "\n"
                << Label("TaskName:") << "\\" << task.name << "\n"
                << Label("Next Run Time:") << NextRunTimeText(task) << "\n"
                << Label("Status:") << "Ready\n\n";
        }
        return 0;
    }
    out << "TaskName                                 Next Run Time          Status\n"
        << "======================================== ====================== ===============\n";
    for (const ScheduledTask& task : tasks) {
        std::string name = task.name;
        // Columns are 41 and 23 characters wide; a longer value still gets one space, shifting the
        // rest of its row.
        name.resize(std::max<size_t>(41, name.size() + 1), ' ');
        std::string next = NextRunTimeText(task);
        next.resize(std::max<size_t>(23, next.size() + 1), ' ');
        out << name << next << "Ready\n";
    }
    return 0;
}

}  // namespace

namespace {

// A writer killed while it wrote a task leaves its temporary
// (".<file>.<pid>-<n>.tmp"), which a new temporary of the same file would
// remove; for a task never written again only a look at the whole folder does.
void RemoveTemporariesOfEndedWriters(const fs::path& tasks) {
    // Worked case: ".backup.task.1234-0.tmp" gives the stem "backup.task.1234-0", cut at its last
    // dot to "backup.task", which ends in ".task" and is kept. The 5 removes the leading dot and
    // ".tmp". The set passes each task file to RemoveStaleTemporaries once, however many
    // temporaries it has.
    std::set<std::string> files;
    std::error_code ec;
    // An error, a missing folder among them, ends the walk without a report.
    for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 2 || name.front() != '.' || !name.ends_with(".tmp")) continue;
        const std::string stem = name.substr(1, name.size() - 5);
        const size_t dot = stem.rfind('.');
        if (dot != std::string::npos && stem.substr(0, dot).ends_with(".task")) files.insert(stem.substr(0, dot));
    }
    for (const std::string& file : files) RemoveStaleTemporaries(tasks / file);
}

}  // namespace

// Once per process and host folder, the folder is cleared of what killed writers left.
fs::path TaskFolder() {
    // The set is keyed by the folder's native path, so each distinct host folder is swept once per
    // process. The sweep runs under the lock, so a concurrent caller waits for it before getting
    // the path.
    static std::mutex sweptMutex;
    static std::set<std::string> swept;
    fs::path tasks = HostFolder() / "Tasks";
    std::lock_guard lock(sweptMutex);
    if (swept.insert(tasks.native()).second) RemoveTemporariesOfEndedWriters(tasks);
    return tasks;
}

// Only ".task" files that read as tasks are listed; a missing folder gives an empty list. Sorting
// by lower-cased name keeps the order independent of letter case.
std::vector<ScheduledTask> ListScheduledTasks() {
    std::vector<ScheduledTask> tasks;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(TaskFolder(), ec))
        if (entry.path().extension() == ".task")
            if (auto task = ReadTaskFile(entry.path())) tasks.push_back(*task);
    std::sort(tasks.begin(), tasks.end(),
              [](const ScheduledTask& a, const ScheduledTask& b) { return TextLower(a.name) < TextLower(b.name); });
    return tasks;
}

std::optional<ScheduledTask> FindScheduledTask(const std::string& name) {
    // Without this check a name of backslashes alone would look up the file ".task".
    if (TaskNameOf(name).empty()) return std::nullopt;
    return ReadTaskFile(TaskFileOf(name));
}

// Worked case: "08:05:00" gives hour 8 and minute 5, and a task on "MON,WED" gets "5 8 * * 1,3"
// ahead of its command. The start time must be in the HH:MM:SS form Create writes, or stoi throws.
// Seconds are dropped, and the tag is escaped on its own by CrontabTag.
std::string CrontabLineOf(const ScheduledTask& task) {
    const std::string hour = std::to_string(std::stoi(task.startTime.substr(0, 2)));
    const std::string minute = std::to_string(std::stoi(task.startTime.substr(3, 2)));
    const std::string days = task.scheduleType == "WEEKLY" ? CronDays(task.days).value_or("1") : "*";
    std::string command = "QUARNEL_HOST=" + ShellQuoted(HostFolder().string());
    for (const std::string& argument : RunTaskCommand(task)) command += " " + ShellQuoted(argument);
    return minute + " " + hour + " * * " + days + " " + CronEscaped(command) + " " + CrontabTag(task);
}

// Every line of the task is taken out; the first one is replaced in place when there is a new
// line, and later duplicates are dropped. A new line with no old one is appended. Nothing is
// returned only when no line of the task existed and none is added, so an identical line is still
// written back.
std::optional<std::string> CrontabWithLine(const std::string& crontab, const std::string& name,
                                           const std::optional<std::string>& newLine) {
    std::string kept;
    bool changed = false;
    std::stringstream lines(crontab);
    std::string line;
    bool placed = false;
    while (std::getline(lines, line)) {
        if (!IsOwnCronLine(line, name)) {
            kept += line + "\n";
            continue;
        }
        changed = true;
        // A replaced entry keeps its place in the table.
        if (newLine && !placed) kept += *newLine + "\n";
        placed = true;
    }
    if (newLine && !placed) {
        kept += *newLine + "\n";
        changed = true;
    }
    if (!changed) return std::nullopt;
    return kept;
}

// Tells host folders of one name apart (FNV-1a of the folder's path).
std::string HostFolderDigest(const std::string& folder) {
    // 32-bit FNV-1a with its standard offset basis and prime, written as eight hex digits.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : folder) hash = (hash ^ c) * 16777619u;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return digits;
}

std::string AutostartFileNameOf(const ScheduledTask& task) {
    // Trailing slashes are stripped so that "/srv/host/" and "/srv/host" give the same file name
    // and digest; a lone "/" is kept.
    std::string host = HostFolder().string();
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    const std::string hostName = fs::path(host).filename().string();
    // A task "a/b" of the host folder "/srv/hostA" gets "a_b (hostA <digest>).desktop", so hosts
    // with folders of one name no longer share a file.
    return FileNamePart(task.name) + " (" + FileNamePart(hostName) + " " + HostFolderDigest(host) + ").desktop";
}

// At log-on the entry runs the task only while its host folder is there: a
// folder that is gone is not made again, and the entry is removed by the
// next start of a program.
std::string AutostartEntryOf(const ScheduledTask& task) {
    // The shell script gets "quarnel-task" as $0, the host folder as $1, and the run command after
    // it. It exits 0 when the folder is missing, and otherwise exports QUARNEL_HOST and execs the
    // command. The X- keys are what RemoveOwnAutostartFile compares.
    const std::string host = HostFolder().string();
    std::string exec = "/bin/sh -c " +
                       DesktopExecArgument("[ -d \"$1\" ] || exit 0; QUARNEL_HOST=$1; export QUARNEL_HOST; shift; "
                                           "exec \"$@\"") +
                       " quarnel-task " + DesktopExecArgument(host);
    for (const std::string& argument : RunTaskCommand(task)) exec += " " + DesktopExecArgument(argument);
    return "[Desktop Entry]\nType=Application\nName=" + DesktopString(task.name) +
           "\nComment=Scheduled task of the Windows host " + DesktopString(host) + "\nExec=" + exec +
           "\nTerminal=false\nX-Quarnel-Task=" + DesktopString(task.name) + "\nX-Quarnel-Host=" +
           DesktopString(host) + "\n";
}

namespace {

// The help of schtasks.exe for the operations this host carries out.
const char* const kUsage =
    "\n"
    "SCHTASKS /parameter [arguments]\n"
    "\n"
    "Description:\n"
    "    Enables an administrator to create, delete, query, change, run and\n"
    "    end scheduled tasks on a local or remote system.\n"
    "\n"
    "Parameter List:\n"
    "    /Create         Creates a new scheduled task.\n"
    "\n"
    "    /Delete         Deletes the scheduled task(s).\n"
    "\n"
    "    /Query          Displays all scheduled tasks.\n"
    "\n"
    "    /Run            Runs the scheduled task on demand.\n"
    "\n"
    "    /?              Displays this help message.\n"
    "\n"
    "Examples:\n"
    "    SCHTASKS\n"
    "    SCHTASKS /?\n"
    "    SCHTASKS /Run /?\n"
    "    SCHTASKS /Create /?\n"
    "    SCHTASKS /Delete /?\n"
    "    SCHTASKS /Query  /?\n";

// ToolHelpAskedFor chooses between this and the other usage texts by the operation on the line.
const char* const kCreateUsage =
    "\n"
    "SCHTASKS /Create [/RU username] /SC schedule [/D days] [/ST starttime]\n"
    "    /TN taskname /TR taskrun [/RL level] [/IT] [/F]\n"
    "\n"
    "Description:\n"
    "    Enables an administrator to create scheduled tasks on a local or\n"
    "    remote system.\n"
    "\n"
    "Parameter List:\n"
    "    /RU  username      Specifies the \"run as\" user account (user context)\n"
    "                       under which the task runs. For the system account,\n"
    "                       valid values are \"\", \"NT AUTHORITY\\SYSTEM\"\n"
    "                       or \"SYSTEM\".\n"
    "\n"
    "    /SC   schedule     Specifies the schedule frequency.\n"
    "                       Valid schedule types: DAILY, WEEKLY, ONLOGON.\n"
    "\n"
    "    /D    days         Specifies the day of the week to run the task. Valid\n"
    "                       values: MON, TUE, WED, THU, FRI, SAT, SUN.\n"
    "\n"
    "    /TN   taskname     Specifies a name which uniquely\n"
    "                       identifies this scheduled task.\n"
    "\n"
    "    /TR   taskrun      Specifies the path and file name of the program to be\n"
    "                       run at the scheduled time.\n"
    "\n"
    "    /ST   starttime    Specifies the start time to run the task. The time\n"
    "                       format is HH:mm (24 hour time) for example, 14:30 for\n"
    "                       2:30 PM.\n"
    "\n"
    "    /IT                Enables the task to run interactively only if the /RU\n"
    "                       user is currently logged on at the time the job runs.\n"
    "\n"
    "    /RL   level        Sets the Run Level for the job. Valid values are\n"
    "                       LIMITED and HIGHEST. The default is LIMITED.\n"
    "\n"
    "    /F                 Forcefully creates the task and suppresses warnings if\n"
    "                       the specified task already exists.\n"
    "\n"
    "    /?                 Displays this help message.\n";

const char* const kDeleteUsage =
    "\n"
    "SCHTASKS /Delete /TN taskname [/F]\n"
    "\n"
    "Description:\n"
    "    Deletes one or more scheduled tasks.\n"
    "\n"
    "Parameter List:\n"
    "    /TN    taskname      Specifies the name of the scheduled task to\n"
    "                         delete. Wildcard \"*\" may be used to delete\n"
    "                         all tasks.\n"
    "\n"
    "    /F                   Forcefully deletes the task and suppresses\n"
    "                         warnings if the specified task is currently\n"
    "                         running.\n"
    "\n"
    "    /?                   Displays this help message.\n";

const char* const kQueryUsage =
    "\n"
    "SCHTASKS /Query [/FO format] [/V] [/TN taskname]\n"
    "\n"
    "Description:\n"
    "    Enables an administrator to display the scheduled tasks on the\n"
    "    local or remote system.\n"
    "\n"
    "Parameter List:\n"
    "    /FO    format        Specifies the format for the output.\n"
    "                         Valid values: TABLE, LIST, CSV.\n"
    "\n"
    "    /V                   Displays verbose task output.\n"
    "\n"
    "    /TN    taskname      Specifies the task name for which to retrieve\n"
    "                         the information, else all of them.\n"
    "\n"
    "    /?                   Displays this help message.\n";

const char* const kRunUsage =
    "\n"
    "SCHTASKS /Run /TN taskname\n"
    "\n"
    "Description:\n"
    "    Runs a scheduled task on demand.\n"
    "\n"
    "Parameter List:\n"
    "    /TN   taskname      Identifies the scheduled task to run now.\n"
    "\n"
    "    /?                  Displays this help message.\n";

}  // namespace

// Help is answered before any parsing, so an invalid line that asks for help still prints it and
// returns 0.
int RunSchedulerTool(const std::string& argumentText, std::ostream& out, std::istream& in) {
    const std::vector<std::string> arguments = SplitCommandLineArguments(argumentText);
    if (const char* help = ToolHelpAskedFor(arguments, kUsage,
                                            {{"/create", kCreateUsage}, {"/delete", kDeleteUsage},
                                             {"/query", kQueryUsage}, {"/run", kRunUsage}})) {
        out << help;
        return 0;
    }
    // Without arguments, schtasks lists the tasks.
    const Options options = ReadOptions(arguments.empty() ? std::string("/query") : argumentText);
    // A line error is printed with its usage hint, and the exit code is 1.
    if (!options.error.empty()) return Fail(out, options.error);
    if (options.operation == "create") return Create(options, out, in);
    if (options.operation == "delete") return Delete(options, out, in);
    if (options.operation == "run") return Run(options, out);
    return Query(options, out);
}

// InitProgram runs first so that vb::Command() has the program's argument text to return.
int SchedulerToolMain(int argc, char** argv) {
    InitProgram(argc, argv);
    return RunSchedulerTool(vb::Command(), std::cout, std::cin);
}

}  // namespace platform
