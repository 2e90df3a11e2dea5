// schtasks over a fresh host: the command lines read as the Windows scheduler
// reads them, the task folder, Windows' messages and exit codes, and the
// crontab and autostart installation against stand-ins (a crontab program on
// PATH that keeps its table in a file, HOME in a temporary folder).
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host/HostFolder.h"
#include "platform/tools/SchedulerTool.h"
#include "support/DesktopEntry.h"
#include "support/ScopedVariable.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"
#include "support/ParamName.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::ScopedVariable;
using testsupport::WriteHostFile;

// The create line the program writes, with its unterminated five-quote /tr value.
const std::string kHeartbeatCreate =
    "/create /ru system /sc DAILY /st 08:00:00 /rl highest /f /tn \"Quarnel Heartbeat\" /tr "
    "\"\\\"C:\\Program Files\\Quarnel\\Quarnel.exe\\\" /heartbeat";
// The task as stored from the line above: the opening quote of the /tr value is dropped, each \"
// becomes a plain quote, and the unterminated value runs to the end of the line.
const std::string kHeartbeatToRun = "\"C:\\Program Files\\Quarnel\\Quarnel.exe\" /heartbeat";

// An empty part always counts as found, since find of an empty string returns 0.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The tool's exit code and everything it wrote to its output stream in one run.
struct ToolRun {
    int exitCode;
    std::string output;
};

// Runs the tool in this process, with the answers text as its input for the Y/N prompts; with the
// default empty answers the input is at its end from the start.
ToolRun Schtasks(const std::string& arguments, const std::string& answers = "") {
    std::ostringstream out;
    std::istringstream in(answers);
    const int code = platform::RunSchedulerTool(arguments, out, in);
    return {code, out.str()};
}

// Each test gets a host folder of its own, with crontab and autostart installation switched off in
// host.ini before any tool run, so these tests write neither a crontab nor an autostart entry.
class Scheduler : public testing::Test {
protected:
    void SetUp() override {
        host.WriteHostIni("Scheduler", "Crontab", "0");
        host.WriteHostIni("Scheduler", "Autostart", "0");
    }
    testsupport::TempHost host;
};

TEST_F(Scheduler, CreatesTheTaskOfTheProgramsCreateLine) {
    const ToolRun run = Schtasks(kHeartbeatCreate);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "SUCCESS: The scheduled task \"Quarnel Heartbeat\" has successfully been created.\n");
    // The lower-case lookup finds the task, and the next check shows that the name keeps the case
    // it was created with.
    const auto task = platform::FindScheduledTask("quarnel heartbeat");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name, "Quarnel Heartbeat");
    EXPECT_EQ(task->scheduleType, "DAILY");
    EXPECT_EQ(task->startTime, "08:00:00");
    EXPECT_EQ(task->taskToRun, kHeartbeatToRun);
    EXPECT_EQ(task->runAsUser, "system");
    // The run level given as "highest" is kept upper-cased, and "system" as given.
    EXPECT_EQ(task->runLevel, "HIGHEST");
    EXPECT_TRUE(fs::is_directory(host.Folder() / "Tasks"));
    EXPECT_EQ(platform::ListScheduledTasks().size(), 1u);
}

TEST_F(Scheduler, ReadsWeeklyAndLogonTasks) {
    ASSERT_EQ(Schtasks("/create /ru system /sc WEEKLY /d MON /st 03:15 /tn \"Quarnel Application Update\" /tr "
                       "\"\\\"C:\\Program Files\\Quarnel\\Quarnel_Stop.exe\\\" /updatesilent")
                  .exitCode,
              0);
    ASSERT_EQ(Schtasks("/create /sc onlogon /rl highest /it /f /tn \"Quarnel\" /tr "
                       "\"\\\"C:\\Program Files\\Quarnel\\Quarnel.exe\\\" /startup")
                  .exitCode,
              0);
    const auto weekly = platform::FindScheduledTask("Quarnel Application Update");
    ASSERT_TRUE(weekly);
    EXPECT_EQ(weekly->scheduleType, "WEEKLY");
    EXPECT_EQ(weekly->days, "MON");
    EXPECT_EQ(weekly->startTime, "03:15:00");
    // No /rl on the line gives LIMITED, and /st 03:15 is kept with seconds, as 03:15:00.
    EXPECT_EQ(weekly->runLevel, "LIMITED");
    // A leading backslash, as in the scheduler's root folder path, still finds the task named
    // without it.
    const auto logon = platform::FindScheduledTask("\\Quarnel");
    ASSERT_TRUE(logon);
    EXPECT_EQ(logon->scheduleType, "ONLOGON");
    EXPECT_TRUE(logon->interactiveOnly);
    EXPECT_EQ(logon->taskToRun, "\"C:\\Program Files\\Quarnel\\Quarnel.exe\" /startup");
}

TEST_F(Scheduler, DeletesWithTheSwitchesInEitherOrderAndReportsAMissingTask) {
    for (const std::string& line : {std::string("/delete /f /tn \"Quarnel Heartbeat\""),
                                    std::string("/delete /tn \"QUARNEL HEARTBEAT\" /f")}) {
        // Made again in each round, since the round before deleted it.
        ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
        const ToolRun run = Schtasks(line);
        EXPECT_EQ(run.exitCode, 0) << line;
        // The message names the task in its stored case, even when /tn gave it in capitals.
        EXPECT_EQ(run.output, "SUCCESS: The scheduled task \"Quarnel Heartbeat\" was successfully deleted.\n");
        EXPECT_FALSE(platform::FindScheduledTask("Quarnel Heartbeat")) << line;
    }
    // A name that matches no task fails with exit code 1 and the file-not-found message.
    const ToolRun missing = Schtasks("/delete /f /tn \"Quarnel\"");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "ERROR: The system cannot find the file specified.\n");
}

TEST_F(Scheduler, AsksBeforeReplacingOrDeletingWithoutForce) {
    const std::string create = "/create /sc DAILY /st 09:00 /tn \"T\" /tr \"C:\\a.exe\"";
    ASSERT_EQ(Schtasks(create).exitCode, 0);
    // Without /f an existing name brings the replace prompt; the answer "n" keeps the old task to
    // run.
    const ToolRun kept = Schtasks("/create /sc DAILY /st 10:00 /tn \"T\" /tr \"C:\\b.exe\"", "n\n");
    EXPECT_TRUE(Has(kept.output, "already exists. Do you want to replace it (Y/N)?")) << kept.output;
    EXPECT_EQ(platform::FindScheduledTask("T")->taskToRun, "C:\\a.exe");
    EXPECT_EQ(Schtasks("/create /sc DAILY /st 10:00 /tn \"T\" /tr \"C:\\b.exe\"", "y\n").exitCode, 0);
    EXPECT_EQ(platform::FindScheduledTask("T")->taskToRun, "C:\\b.exe");
    Schtasks("/delete /tn T", "");  // no answer: kept
    EXPECT_TRUE(platform::FindScheduledTask("T"));
    // An upper-case "Y" counts as yes, as the lower-case one does on create.
    EXPECT_EQ(Schtasks("/delete /tn T", "Y\n").exitCode, 0);
    EXPECT_FALSE(platform::FindScheduledTask("T"));
}

// One malformed line and a piece of the message it must produce; the output is searched for the
// piece, not compared whole.
struct BadLine {
    const char* arguments;
    const char* message;
};

// Lets gtest print a failing case by its argument line rather than as raw bytes.
void PrintTo(const BadLine& c, std::ostream* out) { *out << c.arguments; }

// Takes Scheduler's SetUp, so each bad line runs on a fresh host with installation switched off.
class SchedulerBadLine : public Scheduler, public testing::WithParamInterface<BadLine> {};

TEST_P(SchedulerBadLine, FailsWithWindowsMessageAndCreatesNothing) {
    const ToolRun run = Schtasks(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Has(run.output, GetParam().message)) << run.output;
    // A refused line leaves the task list empty as well as failing.
    EXPECT_TRUE(platform::ListScheduledTasks().empty());
}

// Among the cases: a lone /f names no operation, /? beside an operation is refused, a switch right
// after /st counts as /st without a value, "8:00am" is no start time, a /tr longer than 261
// characters is refused, and two operations on one line are invalid syntax.
INSTANTIATE_TEST_SUITE_P(
    Lines, SchedulerBadLine,
    testing::Values(
        BadLine{"/f", "ERROR: Invalid syntax."},
        BadLine{"/? /create", "ERROR: Invalid argument/option - '/?'."},
        BadLine{"/create /sc DAILY /st 08:00 /tr x", "ERROR: Invalid syntax. Mandatory option '/tn' is missing."},
        BadLine{"/create /sc DAILY /st 08:00 /tn x", "ERROR: Invalid syntax. Mandatory option '/tr' is missing."},
        BadLine{"/create /st 08:00 /tn x /tr y", "ERROR: Invalid syntax. Mandatory option '/sc' is missing."},
        BadLine{"/create /sc HOURLYISH /tn x /tr y", "ERROR: Invalid value for /SC option."},
        BadLine{"/create /sc DAILY /st 25:00 /tn x /tr y", "ERROR: Invalid Start Time value."},
        BadLine{"/create /sc DAILY /st /rl highest /tn x /tr y", "Value expected for '/st'"},
        BadLine{"/create /sc DAILY /st 8:00am /tn x /tr y", "ERROR: Invalid Start Time value."},
        BadLine{"/create /sc WEEKLY /d MUN /st 08:00 /tn x /tr y", "ERROR: Invalid value for /D option."},
        BadLine{"/create /sc DAILY /tn x /tn z /tr y", "'/tn' option is not allowed more than '1' time(s)."},
        BadLine{"/create /sc DAILY /tn x /tr y /bogus", "ERROR: Invalid argument/option - '/bogus'."},
        BadLine{"/create /sc DAILY /tn x /tr y stray", "ERROR: Invalid argument/option - 'stray'."},
        BadLine{"/create /sc DAILY /tn x /tr "
                "\"C:\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.exe\"",
                "cannot be more than 261 character(s)."},
        BadLine{"/create /delete /tn x", "ERROR: Invalid syntax."}), testsupport::PrintedName());

// schtasks.exe as a Windows technician types it first: without arguments
// it lists the tasks, "/?" gives its help and that of each operation.
TEST_F(Scheduler, WithoutArgumentsItListsTheTasksAndHelpIsGiven) {
    // One task is made first so that the bare listing has something to show.
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    const ToolRun bare = Schtasks("");
    EXPECT_EQ(bare.exitCode, 0);
    // A bare run's output is byte for byte that of /query.
    EXPECT_EQ(bare.output, Schtasks("/query").output);
    EXPECT_TRUE(Has(bare.output, "Quarnel Heartbeat")) << bare.output;
    struct Case {
        const char* arguments;
        const char* firstLines;
    };
    // Operation names are read in any case, and "-?" serves as well as "/?".
    const Case cases[] = {
        {"/?", "\nSCHTASKS /parameter [arguments]\n"},
        {"/Create /?", "\nSCHTASKS /Create [/RU username] /SC schedule"},
        {"/delete /?", "\nSCHTASKS /Delete /TN taskname [/F]\n"},
        {"/QUERY -?", "\nSCHTASKS /Query [/FO format] [/V] [/TN taskname]\n"},
        {"/run /?", "\nSCHTASKS /Run /TN taskname\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Schtasks(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments;
        // rfind from position 0 returning 0 is a starts-with test on the output.
        EXPECT_EQ(run.output.rfind(c.firstLines, 0), 0u) << c.arguments << run.output;
    }
}

// A task that never ran says so as Windows does (267011), and a daily or
// weekly one shows when it runs next, in the machine's date and time formats.
TEST_F(Scheduler, VerboseQueryGivesTheNextRunTimeAndTheResultOfATaskNeverRun) {
    const std::time_t now = std::time(nullptr);
    std::tm later{};
    // localtime_r of now plus two hours carries the date too, so later already holds tomorrow's
    // date when the two hours cross midnight.
    const std::time_t inTwoHours = now + 2 * 3600;
    localtime_r(&inTwoHours, &later);
    // Sixteen bytes hold HH:MM:SS and its terminating zero with room to spare.
    char start[16];
    std::strftime(start, sizeof start, "%H:%M:%S", &later);
    // The next daily run: today or, past midnight, tomorrow, at that time; the
    // weekly one on the next Sunday at that time.
    auto text = [](std::tm at) {
        // tm_isdst of -1 lets mktime work out daylight saving itself, which matters for the weekly
        // time, whose day is moved forward and may lie past a change of offset; mktime also
        // carries a day past the month's end into the next month, e.g. day 33 of a 31-day month
        // becomes day 2 of the next.
        at.tm_isdst = -1;
        const std::time_t when = std::mktime(&at);
        std::tm shown{};
        localtime_r(&when, &shown);
        char buffer[64];
        // This gives e.g. "03/05/yyyy 09:07:02 AM", which the erasures below turn into "3/5/yyyy
        // 9:07:02 AM"; minutes and seconds keep their zeros.
        std::strftime(buffer, sizeof buffer, "%m/%d/%Y %I:%M:%S %p", &shown);
        std::string result = buffer;
        // Windows' M/d/yyyy h:mm:ss tt: no leading zeros.
        if (result[0] == '0') result.erase(0, 1);
        const size_t slash = result.find('/');
        // The day's leading zero is the character right after the first slash.
        if (result[slash + 1] == '0') result.erase(slash + 1, 1);
        const size_t blank = result.find(' ');
        // The hour's leading zero is the character right after the first blank, which follows the
        // year.
        if (result[blank + 1] == '0') result.erase(blank + 1, 1);
        return result;
    };
    std::tm sunday = later;
    // Days to the next Sunday, with tm_wday 0 being Sunday: a Wednesday (3) gives 4, and a Sunday
    // gives 0, so the weekly run falls on that same day.
    sunday.tm_mday += (7 - later.tm_wday) % 7;
    ASSERT_EQ(Schtasks(std::string("/create /sc DAILY /st ") + start + " /tn Daily /tr \"C:\\Q.exe\"").exitCode, 0);
    ASSERT_EQ(Schtasks(std::string("/create /sc WEEKLY /d SUN /st ") + start + " /tn Weekly /tr \"C:\\Q.exe\"").exitCode, 0);
    ASSERT_EQ(Schtasks("/create /sc onlogon /tn Logon /tr \"C:\\Q.exe\"").exitCode, 0);
    // Windows' list format pads each label with blanks to column 38; name.size() must stay at or
    // below 38, or substr throws out_of_range. E.g. "Last Result:" (12 characters) gets 26 blanks
    // before its value.
    const std::string label(38, ' ');
    auto line = [&](const std::string& name, const std::string& value) {
        return name + label.substr(name.size()) + value + "\n";
    };
    const std::string daily = Schtasks("/query /fo LIST /v /tn Daily").output;
    EXPECT_TRUE(Has(daily, line("Next Run Time:", text(later)))) << daily;
    EXPECT_TRUE(Has(daily, line("Last Result:", "267011"))) << daily;
    const std::string weekly = Schtasks("/query /fo LIST /v /tn Weekly").output;
    EXPECT_TRUE(Has(weekly, line("Next Run Time:", text(sunday)))) << weekly;
    // A log-on task has no next run time and shows N/A.
    EXPECT_TRUE(Has(Schtasks("/query /fo LIST /v /tn Logon").output, line("Next Run Time:", "N/A")));
    // In the table format the task name is padded with blanks to a fixed column, followed by its
    // next run time.
    EXPECT_TRUE(Has(Schtasks("/query").output, "Daily                                    " + text(later))) << Schtasks("/query").output;
}

TEST_F(Scheduler, QueryListsEveryTaskWithWindowsLines) {
    // On a host with no tasks the verbose list gives the INFO line instead of task blocks.
    EXPECT_TRUE(Has(Schtasks("/query /fo LIST /v").output, "INFO: There are no scheduled tasks"));
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    ASSERT_EQ(Schtasks("/create /sc onlogon /it /f /tn \"Quarnel\" /tr \"\\\"C:\\Q.exe\\\" /startup").exitCode, 0);
    const ToolRun run = Schtasks("/query /fo LIST /v");
    EXPECT_EQ(run.exitCode, 0);
    const std::string label(38, ' ');
    auto line = [&](const std::string& name, const std::string& value) {
        return name + label.substr(name.size()) + value + "\n";
    };
    EXPECT_TRUE(Has(run.output, line("TaskName:", "\\Quarnel Heartbeat"))) << run.output;
    // The schedule type keeps the trailing blank the check expects after "Daily".
    EXPECT_TRUE(Has(run.output, line("Schedule Type:", "Daily "))) << run.output;
    EXPECT_TRUE(Has(run.output, line("Start Time:", "08:00:00"))) << run.output;
    EXPECT_TRUE(Has(run.output, line("Task To Run:", kHeartbeatToRun))) << run.output;
    // The stored "system" is shown as SYSTEM.
    EXPECT_TRUE(Has(run.output, line("Run As User:", "SYSTEM"))) << run.output;
    EXPECT_TRUE(Has(run.output, line("TaskName:", "\\Quarnel"))) << run.output;
    EXPECT_TRUE(Has(run.output, line("Schedule Type:", "At logon time"))) << run.output;
    // "\Quarnel\n" matches only the log-on task's own line, since the other name goes on with a
    // blank; that task is listed first although it was made second.
    EXPECT_LT(run.output.find("\\Quarnel\n"), run.output.find("\\Quarnel Heartbeat"));
    // A query for an unknown name fails the way a delete does.
    const ToolRun one = Schtasks("/query /tn \"Nothing\"");
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.output, "ERROR: The system cannot find the file specified.\n");
}

// Two schtasks.exe of the build creating one task at once, round after round:
// the task file is always the whole file of one of them, and no temporary stays.
TEST_F(Scheduler, TwoCreatesOfOneTaskAtOnceLeaveTheWholeFileOfOne) {
    // The path is single-quoted for the shell, which keeps it whole should the build folder's path
    // hold blanks.
    const std::string tool = "'" + (fs::path(QUARNEL_BIN_DIR) / "schtasks.exe").string() + "'";
    // Task files of different lengths, so that a mixture of the two shows.
    const std::string longRun = "C:\\" + std::string(240, 'L') + ".exe";
    const std::string shortRun = "C:\\S.exe";
    // Both runs start in the background with &, and wait returns only when both have ended; /f
    // keeps either run from stopping at the replace prompt.
    const std::string both = tool + " /create /sc DAILY /st 01:00 /tn Same /tr '" + longRun + "' /f & " + tool +
                             " /create /sc DAILY /st 02:00 /tn Same /tr '" + shortRun + "' /f & wait";
    constexpr int kRounds = 150;
    int mixed = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(testsupport::ShellCommand(both), 0) << round;
        // The task file is named after the task in lower case, with .task.
        const std::string text = ReadHostFile(platform::TaskFolder() / "same.task");
        const auto task = platform::FindScheduledTask("Same");
        // A whole file has eight line breaks, and its task to run and start time come from one and
        // the same command.
        const bool whole = task && std::count(text.begin(), text.end(), '\n') == 8 &&
                           ((task->taskToRun == longRun && task->startTime == "01:00:00") ||
                            (task->taskToRun == shortRun && task->startTime == "02:00:00"));
        if (!whole) ++mixed;
        EXPECT_TRUE(whole) << "round " << round << ":\n" << text;
        // The loop ends after four bad rounds so that the failure output stays readable.
        if (mixed > 3) break;
    }
    std::vector<std::string> names;
    // Once the rounds are over the task folder holds only the task's file: no temporary from
    // either writer is left.
    for (const auto& entry : fs::directory_iterator(platform::TaskFolder())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"same.task"});
}

// ---- installation into the host ----------------------------------------------

// A crontab program that keeps the table in a file beside it; "-l" on no
// table answers as the real one does.
class HostInstallation : public testing::Test {
protected:
    void SetUp() override {
        standIns = host.Folder() / "standins";
        // A fresh host has both switched off; here they go to the stand-ins.
        host.WriteHostIni("Scheduler", "Crontab", "1");
        host.WriteHostIni("Scheduler", "Autostart", "1");
        fs::create_directories(standIns / "bin");
        fs::create_directories(standIns / "home" / ".config" / "autostart");
        table = standIns / "crontab.txt";
        WriteHostFile(standIns / "bin" / "crontab",
                      "#!/bin/sh\n"
                      "table='" + table.string() + "'\n"
                      "if [ -f '" + (standIns / "refuse").string() + "' ]; then echo 'cron: permission denied' >&2; exit 1; fi\n"
                      "if [ \"$1\" = -l ]; then\n"
                      "  if [ -f \"$table\" ]; then cat \"$table\"; exit 0; fi\n"
                      "  echo \"no crontab for $(id -un)\" >&2; exit 1\n"
                      "fi\n"
                      "cat > \"$table\"\n");
        // Executable so that the PATH search finds it and runs it.
        chmod((standIns / "bin" / "crontab").c_str(), 0755);
        const char* path = std::getenv("PATH");
        pathVariable.emplace("PATH", (standIns / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        homeVariable.emplace("HOME", (standIns / "home").string());
        // XDG_CONFIG_HOME is unset so that the config folder is taken from HOME, the folder the
        // Autostart helper below assumes. The three variables are optional members because they
        // are set here in SetUp; being declared after host, they are put back before the host
        // folder goes.
        configVariable.emplace("XDG_CONFIG_HOME", nullptr);
        // Prepared now, while the stand-in home is the home: a first use after
        // the test would look after the real home's autostart folder.
        platform::HostFolder();
    }
    // Autostart("") gives the autostart folder with a trailing separator, so its parent_path() is
    // the autostart folder itself.
    fs::path Autostart(const std::string& file) const { return standIns / "home" / ".config" / "autostart" / file; }
    // The autostart file of this host's log-on task of that name.
    fs::path LogonEntry(const std::string& task) const {
        // Only the name is filled in; the file name returned is the one this host gives a log-on
        // task of that name.
        platform::ScheduledTask probe;
        probe.name = task;
        return Autostart(platform::AutostartFileNameOf(probe));
    }

    testsupport::TempHost host;
    fs::path standIns;
    fs::path table;
    std::optional<ScopedVariable> pathVariable;
    std::optional<ScopedVariable> homeVariable;
    std::optional<ScopedVariable> configVariable;
};

// The command part of a crontab line as cron hands it to the shell.
std::string CronCommand(const std::string& line) {
    size_t at = 0;
    for (int field = 0; field < 5; ++field) at = line.find(' ', at) + 1;
    std::string command;
    const std::string rest = line.substr(at);
    for (size_t i = 0; i < rest.size(); ++i) {
        // cron reads a backslash before % as part of the escape, so it is dropped and the percent
        // kept.
        if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '%') continue;
        command += rest[i];
    }
    return command;
}

// The first line holding the part, without its line break; an empty string when no line holds it.
std::string LineOf(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (Has(line, part)) return line;
    return {};
}

TEST_F(HostInstallation, DailyAndWeeklyTasksGoIntoTheCrontabBesideTheUsersLines) {
    // The user's own comment and job are put in the table first, so the checks can show that they
    // stay.
    WriteHostFile(table, "# the user's own\n5 4 * * * /usr/bin/true\n");
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    ASSERT_EQ(Schtasks("/create /ru system /sc WEEKLY /d MON /st 03:15:30 /tn \"Quarnel Application Update\" "
                       "/tr \"C:\\Stop.exe\"").exitCode, 0);
    const std::string text = ReadHostFile(table);
    EXPECT_TRUE(Has(text, "# the user's own\n5 4 * * * /usr/bin/true\n")) << text;
    const std::string daily = LineOf(text, "Quarnel Heartbeat");
    const std::string weekly = LineOf(text, "Quarnel Application Update");
    // 08:00:00 becomes minute 0, hour 8; WEEKLY MON at 03:15:30 becomes "15 3 * * 1", without the
    // seconds and with Monday as day 1.
    EXPECT_EQ(daily.rfind("0 8 * * * ", 0), 0u) << daily;
    EXPECT_EQ(weekly.rfind("15 3 * * 1 ", 0), 0u) << weekly;
    // The line names this host folder, single-quoted, in QUARNEL_HOST.
    EXPECT_TRUE(Has(daily, "QUARNEL_HOST='" + host.Folder().string() + "'")) << daily;
    EXPECT_EQ(daily, platform::CrontabLineOf(*platform::FindScheduledTask("Quarnel Heartbeat")));

    // Re-creating replaces the line; deleting removes exactly it.
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    // Making the task again leaves the whole table byte for byte as it was, so its line is not
    // written twice.
    EXPECT_EQ(ReadHostFile(table), text);
    ASSERT_EQ(Schtasks("/delete /f /tn \"Quarnel Heartbeat\"").exitCode, 0);
    const std::string after = ReadHostFile(table);
    EXPECT_FALSE(Has(after, "Quarnel Heartbeat")) << after;
    EXPECT_TRUE(Has(after, "Quarnel Application Update")) << after;
    EXPECT_TRUE(Has(after, "5 4 * * * /usr/bin/true\n")) << after;
}

TEST_F(HostInstallation, ASameNamedTaskOfAnotherHostFolderStays) {
    // A line marked as the task of another host folder; neither the create nor the delete below
    // may touch it.
    const std::string foreign = "0 8 * * * true # Quarnel task \"Quarnel Heartbeat\" of /elsewhere/host\n";
    WriteHostFile(table, foreign);
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    ASSERT_EQ(Schtasks("/delete /f /tn \"Quarnel Heartbeat\"").exitCode, 0);
    EXPECT_EQ(ReadHostFile(table), foreign);
}

TEST_F(HostInstallation, AnUnreadableCrontabIsNotOverwritten) {
    WriteHostFile(table, "5 4 * * * /usr/bin/true\n");
    // With the refuse file present every crontab call fails, "-l" included; the create still
    // succeeds, and the table stays as it was.
    WriteHostFile(standIns / "refuse", "");
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    fs::remove(standIns / "refuse");
    EXPECT_EQ(ReadHostFile(table), "5 4 * * * /usr/bin/true\n");
}

// A percent sign would end cron's command; the line runs the task through the host's process layer.
TEST_F(HostInstallation, TheCrontabLineRunsTheTasksCommandLine) {
    // In cmd "%%" is a single percent sign, so the script writes its first argument into "ran
    // 100%.txt".
    WriteHostFile(host.HostOf("C:\\Tools\\mark.cmd"), "@echo %1> \"C:\\Tools\\ran 100%%.txt\"\r\n");
    ASSERT_EQ(Schtasks("/create /sc DAILY /st 23:59 /tn \"Mark 100%\" /tr \"\\\"C:\\Tools\\mark.cmd\\\" fired")
                  .exitCode,
              0);
    const std::string line = LineOf(ReadHostFile(table), "Mark 100");
    ASSERT_FALSE(line.empty()) << ReadHostFile(table);
    // Each percent sign in the line has a backslash before it; at - 1 is in range because the line
    // starts with its time fields.
    for (size_t at = line.find('%'); at != std::string::npos; at = line.find('%', at + 1))
        EXPECT_EQ(line[at - 1], '\\') << line;
    const std::string command = CronCommand(line);
    {
        // QUARNEL_HOST is unset so the command finds the host only through what the crontab line
        // itself sets.
        ScopedVariable noHost("QUARNEL_HOST", nullptr);
        ASSERT_EQ(std::system(("/bin/sh -c " + std::string("'") + [&] {
                                   std::string quoted;
                                   // Each single quote inside the command becomes '\'' (close the
                                   // quoting, a quoted quote, open again), so the whole command
                                   // reaches sh -c as one argument.
                                   for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                                   return quoted;
                               }() + "' > /dev/null").c_str()),
                  0);
    }
    const fs::path marker = host.HostOf("C:\\Tools\\ran 100%.txt");
    // Waits up to 600 × 100 ms, i.e. 60 seconds, for a line break in the marker, since the task
    // may still be running when the shell returns.
    for (int i = 0; i < 600 && ReadHostFile(marker).find('\n') == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadHostFile(marker).substr(0, 5), "fired");
}

TEST_F(HostInstallation, LogonTaskGoesIntoAutostartAndOutAgain) {
    ASSERT_EQ(Schtasks("/create /sc onlogon /rl highest /it /f /tn \"Quarnel\" /tr "
                       "\"\\\"C:\\Program Files\\Quarnel\\Quarnel.exe\\\" /startup").exitCode,
              0);
    const std::string entry = ReadHostFile(LogonEntry("Quarnel"));
    EXPECT_EQ(entry, platform::AutostartEntryOf(*platform::FindScheduledTask("Quarnel")));
    // The entry starts the task through quarnel-task with the quoted host folder and a schtasks
    // /run of the task.
    EXPECT_TRUE(Has(entry, " quarnel-task \"" + host.Folder().string() + "\" ")) << entry;
    EXPECT_TRUE(Has(entry, "\"schtasks\" \"/run\" \"/tn\" \"Quarnel\"\n")) << entry;
    // A log-on task goes into autostart only, and no crontab table is made.
    EXPECT_FALSE(fs::exists(table));
    ASSERT_EQ(Schtasks("/delete /tn \"Quarnel\" /f").exitCode, 0);
    EXPECT_FALSE(fs::exists(LogonEntry("Quarnel")));
}

// A fresh account's desktop has no autostart folder yet, and maybe no .config.
TEST_F(HostInstallation, AMissingAutostartFolderIsMadeForTheOwner) {
    // The .config folder: two levels above Autostart(""), which ends in a separator.
    const fs::path config = Autostart("").parent_path().parent_path();
    fs::remove_all(config);
    ASSERT_EQ(Schtasks("/create /sc onlogon /tn \"Quarnel\" /tr \"C:\\Q.exe\"").exitCode, 0);
    EXPECT_TRUE(fs::exists(LogonEntry("Quarnel")));
    for (const fs::path& folder : {config, Autostart("").parent_path()}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        // Both .config and the autostart folder are made with mode 0700.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // A home that is not there is not made up.
    ScopedVariable noHome("HOME", (standIns / "nobody-home").c_str());
    ASSERT_EQ(Schtasks("/create /sc onlogon /tn \"Other\" /tr \"C:\\Q.exe\"").exitCode, 0);
    EXPECT_FALSE(fs::exists(standIns / "nobody-home"));
    EXPECT_TRUE(platform::FindScheduledTask("Other"));
}

// A line break in a task's texts or in the host folder would write lines of its own into the
// crontab and the autostart entry: such a task is refused with the scheduler's error.
TEST_F(HostInstallation, ControlCharactersInATaskOrTheHostFolderAreRefused) {
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"/create /sc DAILY /st 08:00 /tn \"Bad\nName\" /tr C:\\Q.exe", "ERROR: Invalid syntax."},
        {"/create /sc DAILY /st 08:00 /tn Good /tr \"C:\\Q.exe\n* * * * * rm -rf ~\"", "ERROR: Invalid syntax."},
    };
    for (const Case& c : cases) {
        const ToolRun run = Schtasks(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_TRUE(Has(run.output, c.message)) << c.arguments << "\n" << run.output;
    }
    // A line break, a carriage return and a tab in the host folder's name are each refused.
    for (const char* folder : {"line\nbreak", "carriage\rreturn", "tab\there"}) {
        const fs::path odd = host.Folder() / folder;
        fs::create_directories(odd);
        ScopedVariable oddHost("QUARNEL_HOST", odd.c_str());
        // A daily create, which would go to the crontab, and a log-on create, which would go to
        // autostart, both fail with "The parameter is incorrect."
        for (const std::string& create : {kHeartbeatCreate, std::string("/create /sc onlogon /tn Q /tr C:\\Q.exe")}) {
            const ToolRun run = Schtasks(create);
            EXPECT_EQ(run.exitCode, 1) << folder;
            EXPECT_TRUE(Has(run.output, "ERROR: The parameter is incorrect.")) << run.output;
        }
        EXPECT_TRUE(platform::ListScheduledTasks().empty());
    }
    // No table was written and no autostart entry made for any of the refused tasks.
    EXPECT_FALSE(fs::exists(table));
    EXPECT_TRUE(fs::is_empty(Autostart("").parent_path()));
}

using testsupport::ShellSingleQuoted;

// Two host folders with a log-on task of one name: each has an entry of its
// own, each entry runs its own host's task, and the removal of one host's
// task takes only that host's entry.
TEST_F(HostInstallation, LogonTasksOfTwoHostFoldersHaveAnEntryEach) {
    const fs::path first = host.Folder();
    // The second host folder lies inside the first.
    const fs::path second = host.Folder() / "second host";
    // The second host gets a host.ini of its own, with CRLF line ends, that switches both
    // installations on as the fixture does for the first.
    WriteHostFile(second / "host.ini", "[Scheduler]\r\nCrontab=1\r\nAutostart=1\r\n");
    std::map<fs::path, fs::path> entries;
    for (const fs::path& folder : {first, second}) {
        // QUARNEL_HOST chooses the host the tool works on; LogonEntry is also taken while it is
        // set, so the entry file is that host's own.
        ScopedVariable thisHost("QUARNEL_HOST", folder.c_str());
        WriteHostFile(folder / "drive_c" / "Tools" / "mark.cmd", "@echo %1> \"C:\\Tools\\ran.txt\"\r\n");
        ASSERT_EQ(Schtasks("/create /sc onlogon /it /f /tn \"Quarnel\" /tr \"\\\"C:\\Tools\\mark.cmd\\\" logged-on")
                      .exitCode,
                  0);
        entries[folder] = LogonEntry("Quarnel");
    }
    ASSERT_NE(entries[first], entries[second]);
    // The first host's entry file is not named after the task alone but carries "Quarnel (".
    EXPECT_NE(entries[first].filename().string().find("Quarnel ("), std::string::npos) << entries[first];
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Autostart(""))) files.push_back(entry.path().filename());
    // Exactly two files, so neither create took away the other host's entry.
    EXPECT_EQ(files.size(), 2u);

    // At log-on each entry runs its own host's task.
    for (const fs::path& folder : {first, second}) {
        const std::string command = testsupport::DesktopExecCommand(ReadHostFile(entries[folder]));
        // QUARNEL_HOST is unset, so the entry's command line must name its own host.
        ScopedVariable noHost("QUARNEL_HOST", nullptr);
        ASSERT_EQ(testsupport::ShellCommand("/bin/sh -c " + ShellSingleQuoted(command)), 0) << command;
        const fs::path marker = folder / "drive_c" / "Tools" / "ran.txt";
        for (int i = 0; i < 600 && ReadHostFile(marker).find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(ReadHostFile(marker).substr(0, 9), "logged-on") << folder;
        // The marker is removed so that, in the next round, the check on this host's folder shows
        // that the other entry did not run here.
        fs::remove(marker);
        const fs::path& other = folder == first ? second : first;
        EXPECT_FALSE(fs::exists(other / "drive_c" / "Tools" / "ran.txt")) << folder;
    }

    const std::string secondEntry = ReadHostFile(entries[second]);
    // The per-host variable is no longer set here, so the delete works on the fixture's host, the
    // first one.
    ASSERT_EQ(Schtasks("/delete /tn \"Quarnel\" /f").exitCode, 0);
    EXPECT_FALSE(fs::exists(entries[first]));
    EXPECT_EQ(ReadHostFile(entries[second]), secondEntry);
}

// An entry of this host under the name entries once had (the task's name
// alone) goes when the task is made again.
TEST_F(HostInstallation, AnEntryUnderItsFormerNameGoesWhenTheTaskIsMadeAgain) {
    ASSERT_EQ(Schtasks("/create /sc onlogon /tn \"Quarnel\" /tr \"C:\\Q.exe\"").exitCode, 0);
    // Renamed to the name entries once had, the task's name alone with .desktop.
    fs::rename(LogonEntry("Quarnel"), Autostart("Quarnel.desktop"));
    // The create with /f takes the entry under the former name away and writes the current one.
    ASSERT_EQ(Schtasks("/create /sc onlogon /f /tn \"Quarnel\" /tr \"C:\\Q.exe\"").exitCode, 0);
    EXPECT_FALSE(fs::exists(Autostart("Quarnel.desktop")));
    EXPECT_TRUE(fs::exists(LogonEntry("Quarnel")));
}

TEST_F(HostInstallation, AnAutostartFileOfAnotherHostStays) {
    // Marked as the task of another host folder, and written under the former name once the create
    // is done.
    const std::string foreign = "[Desktop Entry]\nName=Quarnel\nX-Quarnel-Task=Quarnel\nX-Quarnel-Host=/other\n";
    ASSERT_EQ(Schtasks("/create /sc onlogon /tn \"Quarnel\" /tr \"C:\\Q.exe\"").exitCode, 0);
    WriteHostFile(Autostart("Quarnel.desktop"), foreign);
    ASSERT_EQ(Schtasks("/delete /tn \"Quarnel\" /f").exitCode, 0);
    EXPECT_EQ(ReadHostFile(Autostart("Quarnel.desktop")), foreign);
}

TEST_F(HostInstallation, HostIniSwitchesTurnEachInstallationOff) {
    // Both switches are set back to 0 after SetUp switched them on; the tasks are still made in
    // the host's own task store.
    host.WriteHostIni("Scheduler", "Crontab", "0");
    host.WriteHostIni("Scheduler", "Autostart", "0");
    ASSERT_EQ(Schtasks(kHeartbeatCreate).exitCode, 0);
    ASSERT_EQ(Schtasks("/create /sc onlogon /tn \"Quarnel\" /tr \"C:\\Q.exe\"").exitCode, 0);
    EXPECT_FALSE(fs::exists(table));
    EXPECT_FALSE(fs::exists(LogonEntry("Quarnel")));
    EXPECT_TRUE(platform::FindScheduledTask("Quarnel Heartbeat"));
}

}  // namespace
