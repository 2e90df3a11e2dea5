// The live monitor's speed, measured on the real Quarnel.exe of the build
// installed into a temporary host, each figure beside a floor measured in
// the same run by plain code that does the least work possible, the ratio,
// and the figure's target:
//  - alert latency: from before ReportEvent to the monitor's "DoAction
//    Initiated" line, over 1,000 records that only the last of 50 rule files
//    (in folder order) matches, with three exclusion lists of 100 lines;
//    floor: a record appended to a copy of the store in plain SQLite calls,
//    the doorbell rung, and a plain watcher process woken by it that reads
//    the record back and writes a line, until that line is read here;
//  - throughput: 4 writer processes, 10,000 records, each alert checked off
//    by the unique text it carries (none lost, none twice); floor: the same
//    pipeline in plain code, 4 plain writer processes appending to the copy
//    while the watcher hears each record; and the writers' own ceiling
//    without a monitor, beside the 4 plain writers on the real store;
//  - one eventcreate.exe as a whole process, median of 100, beside /bin/true
//    and beside the same two store operations in plain SQLite calls;
//  - the event-log store's size (database and write-ahead log) after the
//    throughput run;
//  - the monitor's wake-ups in 10 s without records, beside the watcher's.
// Work that fails (records lost, alerts missing, a process failing) ends the
// run with exit code 1; a missed target is only printed.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "PlainStore.h"
#include "platform/api/EventLog.h"
#include "platform/api/Program.h"
#include "platform/api/ProfileIni.h"
#include "support/ProgramRun.h"
#include "support/TempHost.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Micros;
using bench::Monitor;
using bench::Seconds;
using bench::Spread;
using bench::SpreadOf;
using bench::Verdict;
using testsupport::PointersOf;

constexpr int kRules = 50;
constexpr int kListLines = 100;
constexpr int kLatencyRecords = 1000;
constexpr int kFloorRounds = 1000;
constexpr int kWriters = 4;
constexpr int kThroughputRecords = 10000;
constexpr int kProcessRuns = 100;
constexpr int kIdleSeconds = 10;
constexpr const char* kSource = "Bench Source";
constexpr const char* kListNames[] = {"GlobalExclusion_EventID_List.txt", "GlobalExclusion_EventSource_List.txt",
                                      "GlobalExclusion_EventDesc_List.txt"};

// --- the installed program's files ------------------------------------------------------

// Rule 00 to Rule 49: only the last in folder order matches the records.
void PrepareRules(const fs::path& programFolder) {
    const fs::path rules = programFolder / "Rules";
    for (int i = 0; i < kRules; ++i) {
        const bool matching = i == kRules - 1;
        char name[32];
        std::snprintf(name, sizeof name, "Rule %02d.DAT", i);
        testsupport::WriteHostFile(rules / name,
                                   "[LogFile]\r\nApplication=1\r\nSecurity=0\r\nSystem=1\r\n"
                                   "[EventType]\r\nInfo=1\r\nWarning=1\r\nError=1\r\nSuccess=0\r\nFailure=0\r\n"
                                   "[EventDetail]\r\nEventID=" +
                                       std::string(matching ? "7036" : std::to_string(20000 + i)) +
                                       "\r\nEventSource=" + kSource + "\r\nEventDesc=\r\nEventDescEx=\r\n");
    }
    std::string lists[3];
    for (int i = 0; i < kListLines; ++i) {
        lists[0] += std::to_string(40000 + i) + "\r\n";
        lists[1] += "Excluded Source " + std::to_string(i) + "\r\n";
        lists[2] += "excluded words " + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < 3; ++i) testsupport::WriteHostFile(rules / kListNames[i], lists[i]);
}

// --- floors: plain code, no project code ---------------------------------------------------

// A scratch host beside the real one: copies of its two stores and a doorbell
// folder, so that the floors' records stay out of the store the monitor reads.
class FloorHost {
public:
    explicit FloorHost(const fs::path& hostFolder)
        : folder_(hostFolder / "floor-host"),
          ready_(fs::create_directories(folder_ / "eventlog.doorbell") &&
                 plainstore::CopyStore((hostFolder / "eventlog.db").string(), (folder_ / "eventlog.db").string()) &&
                 plainstore::CopyStore((hostFolder / "registry.db").string(), (folder_ / "registry.db").string())) {
        if (!ready_) bench::WorkFailed("floor: the copies of the stores were not made");
    }
    ~FloorHost() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    FloorHost(const FloorHost&) = delete;
    FloorHost& operator=(const FloorHost&) = delete;

    const fs::path& Folder() const { return folder_; }
    bool Ready() const { return ready_; }

private:
    fs::path folder_;
    bool ready_;
};

std::string FloorProgram() { return (fs::path(QUARNEL_BIN_DIR) / "quarnel_store_floor").string(); }

// The floor's monitor: a process blocked in a read of its doorbell watch that
// reads each new record and writes a line for it.
class FloorWatcher {
public:
    explicit FloorWatcher(const FloorHost& floor)
        : process_(std::vector<std::string>{FloorProgram(), "--watch", floor.Folder().string()}),
          ready_(floor.Ready() && !process_.WaitForLine("ready").empty()) {
        if (floor.Ready() && !ready_) bench::WorkFailed("floor: the watcher did not start");
    }
    bool Ready() const { return ready_; }
    Monitor& Process() { return process_; }

private:
    Monitor process_;
    bool ready_;
};

// One record's least work: written and committed, the doorbell rung, the
// watcher woken, the record read back and its line read here.
Spread LatencyFloor(const FloorHost& floor, FloorWatcher& watcher) {
    sqlite3* db = plainstore::Open((floor.Folder() / "eventlog.db").string());
    std::vector<double> rounds;
    int missing = 0;
    {
        plainstore::Writer writer(db);
        for (int i = 0; db && watcher.Ready() && i < kFloorRounds; ++i) {
            const std::string message = "latency " + std::to_string(i) + ".";
            const auto start = Clock::now();
            if (writer.Append("Application", kSource, message) == 0) {
                ++missing;
                continue;
            }
            plainstore::Ring(floor.Folder().string());
            if (watcher.Process().WaitForLine(": " + message, std::chrono::seconds(5)).empty()) ++missing;
            rounds.push_back(Micros(Clock::now() - start));
        }
    }
    sqlite3_close(db);
    if (!db) bench::WorkFailed("latency floor: the copy of the event-log store did not open");
    if (missing) bench::WorkFailed("latency floor: " + std::to_string(missing) + " records not heard");
    return rounds.empty() ? Spread{} : SpreadOf(rounds);
}

std::vector<std::string> EnvironmentOf(const testsupport::TempHost& host) {
    std::vector<std::string> variables = {"QUARNEL_HOST=" + host.Folder().string()};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "QUARNEL_", 8) != 0) variables.emplace_back(*entry);
    return variables;
}

// Four processes, each keeping one plain SQLite connection to the same store
// and appending its share of the records (BEGIN IMMEDIATE, next number,
// insert, COMMIT, doorbell): the least the writers do. The seconds they took.
double RunFloorWriters(const testsupport::TempHost& host, const fs::path& hostFolder) {
    std::vector<std::string> floorWriter = {FloorProgram(), hostFolder.string(), "Application", kSource,
                                            std::to_string(kThroughputRecords / kWriters)};
    std::vector<std::string> variables = EnvironmentOf(host);
    std::vector<char*> argv = PointersOf(floorWriter), envp = PointersOf(variables);
    const auto start = Clock::now();
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0) writers.push_back(pid);
    }
    int failures = kWriters - static_cast<int>(writers.size());
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    if (failures)
        bench::WorkFailed("floor writers: " + std::to_string(failures) + " of " + std::to_string(kWriters) + " failed");
    return Seconds(Clock::now() - start);
}

// The records a line each, counted by the text that makes each one unique
// (from the marker up to the first dot); lost and repeated ones are counted.
struct Heard {
    double seconds = 0;
    int lost = 0;
    int twice = 0;
    double Rate() const { return (kThroughputRecords - lost) / seconds; }
};

Heard HearAll(Monitor& process, const std::string& marker, Clock::time_point start) {
    std::set<std::string> seen;
    Heard heard;
    for (int i = 0; i < kThroughputRecords; ++i) {
        const std::string line = process.WaitForLine(marker);
        if (line.empty()) break;
        const std::size_t at = line.find(marker) + marker.size();
        if (!seen.insert(line.substr(at, line.find('.', at) - at)).second) ++heard.twice;
    }
    heard.seconds = Seconds(Clock::now() - start);
    heard.lost = kThroughputRecords - static_cast<int>(seen.size());
    return heard;
}

// The pipelined floor of throughput: the four plain writers appending to the
// floor's store while its watcher hears each record.
Heard ThroughputFloor(const testsupport::TempHost& host, const FloorHost& floor, FloorWatcher& watcher) {
    if (!watcher.Ready()) return {};
    const auto start = Clock::now();
    std::thread writers([&] { RunFloorWriters(host, floor.Folder()); });
    // Each line names its record's sequence number, unique in the store.
    const Heard heard = HearAll(watcher.Process(), "floor record ", start);
    writers.join();
    if (heard.lost || heard.twice)
        bench::WorkFailed("throughput floor: " + std::to_string(heard.lost) + " records lost, " +
                          std::to_string(heard.twice) + " heard twice");
    return heard;
}

// --- the monitor ------------------------------------------------------------------------------

// The installed monitor with its debug output on a pipe this process reads.
class EventSource {
public:
    EventSource() : handle_(win::RegisterEventSourceA(nullptr, kSource)) {}
    ~EventSource() { win::DeregisterEventSource(handle_); }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    bool Report(const std::string& message) {
        const char* strings[] = {message.c_str()};
        return win::ReportEventA(handle_, win::EVENTLOG_ERROR_TYPE, 0, 7036, nullptr, 1, 0, strings, nullptr) != 0;
    }

private:
    win::HANDLE handle_;
};

void SetShowTaskBar(const fs::path& programFolder, bool on) {
    platform::WriteIniValue(programFolder / "Quarnel.ini", "General", "ShowTaskBar", on ? "1" : "0");
}

void Latency(const testsupport::TempHost& host, const fs::path& programFolder, const FloorHost& floorHost,
             FloorWatcher& watcher) {
    const Spread floor = LatencyFloor(floorHost, watcher);
    SetShowTaskBar(programFolder, false);
    Monitor monitor(host, programFolder / "Quarnel.exe");
    if (monitor.WaitForLine(testsupport::kSubscribed).empty()) {
        bench::WorkFailed("latency: the monitor did not subscribe");
        return;
    }
    EventSource source;
    std::vector<double> latencies;
    int missing = 0;
    for (int i = 0; i < kLatencyRecords; ++i) {
        const auto before = Clock::now();
        source.Report("record " + std::to_string(i));
        if (monitor.WaitForLine("DoAction Initiated").empty()) ++missing;
        latencies.push_back(Micros(Clock::now() - before));
    }
    if (missing) bench::WorkFailed("alert latency: " + std::to_string(missing) + " alerts missing");
    const Spread latency = SpreadOf(latencies);
    std::printf("alert latency, %d records, last of %d rules matching: median %.0f us; floor %.0f us (a plain "
                "record written and committed, the doorbell rung, a plain watcher process woken that reads it back "
                "and writes its line); ratio %.1f; target <= 2x floor: %s\n",
                kLatencyRecords, kRules, latency.median, floor.median, latency.median / floor.median,
                Verdict(latency.median <= 2 * floor.median));
    std::printf("alert latency, 99th percentile %.0f us; floor %.0f us; ratio %.1f; target < 2000 us: %s\n",
                latency.p99, floor.p99, latency.p99 / floor.p99, Verdict(latency.p99 < 2000));

    // The same monitor and the floor's watcher, now without records, side by side.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = monitor.Switches(), floorBefore = watcher.Process().Switches();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const long wakeUps = monitor.Switches() - before;
    const long floorWakeUps = watcher.Process().Switches() - floorBefore;
    std::printf("idle monitor, %d s without records: %ld wake-ups; floor %ld (the plain watcher, blocked in its "
                "read, over the same seconds); target 0: %s\n",
                kIdleSeconds, wakeUps, floorWakeUps, Verdict(wakeUps == 0));
}

// 4 forked writers, kThroughputRecords in all; the seconds they took.
double RunWriters() {
    const auto start = Clock::now();
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            EventSource source;
            int failed = 0;
            for (int n = 0; n < kThroughputRecords / kWriters; ++n)
                if (!source.Report("w" + std::to_string(w) + "n" + std::to_string(n) + ".")) ++failed;
            _exit(failed ? 1 : 0);
        }
        writers.push_back(pid);
    }
    int failures = 0;
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    if (failures)
        bench::WorkFailed("writers: " + std::to_string(failures) + " of " + std::to_string(kWriters) +
                          " writers reported failed records");
    return Seconds(Clock::now() - start);
}

void Throughput(const testsupport::TempHost& host, const fs::path& programFolder, const FloorHost& floorHost,
                FloorWatcher& watcher) {
    const Heard floor = ThroughputFloor(host, floorHost, watcher);
    SetShowTaskBar(programFolder, true);
    Monitor monitor(host, programFolder / "Quarnel.exe");
    if (monitor.WaitForLine(testsupport::kSubscribed).empty()) {
        bench::WorkFailed("throughput: the monitor did not subscribe");
        return;
    }
    const auto start = Clock::now();
    std::thread writers(RunWriters);
    const Heard heard = HearAll(monitor, "Message: w", start);
    writers.join();
    if (heard.lost || heard.twice)
        bench::WorkFailed("throughput: " + std::to_string(heard.lost) + " records lost, " +
                          std::to_string(heard.twice) + " alerted twice");
    std::printf("throughput, %d writers, %d records: %.0f records/s, lost %d, twice %d; floor %.0f records/s "
                "(the same count by 4 plain writer processes while the plain watcher hears each record); "
                "ratio %.2f; target >= 2000 records/s: %s\n",
                kWriters, kThroughputRecords, heard.Rate(), heard.lost, heard.twice, floor.Rate(),
                heard.Rate() / floor.Rate(), Verdict(heard.Rate() >= 2000));
}

void StoreSize(const testsupport::TempHost& host) {
    std::error_code ec;
    const fs::path store = host.Folder() / "eventlog.db";
    const auto database = fs::file_size(store, ec);
    const auto wal = fs::exists(store.string() + "-wal") ? fs::file_size(store.string() + "-wal", ec) : 0;
    // The records' own text: log name, source and message.
    double ownBytes = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int n = 0; n < kThroughputRecords / kWriters; ++n)
            ownBytes += static_cast<double>(std::strlen("Application") + std::strlen(kSource) +
                                            ("w" + std::to_string(w) + "n" + std::to_string(n) + ".").size());
    std::printf("event-log store after the throughput run: database %.1f MB, write-ahead log %.2f MB; floor %.2f MB "
                "(the records' own text); ratio %.1f; target write-ahead log < 8 MB: %s\n",
                database / 1e6, wal / 1e6, ownBytes / 1e6, (database + wal) / ownBytes, Verdict(wal < 8u * 1024 * 1024));
}

void WritersCeiling(const testsupport::TempHost& host) {
    const double rate = kThroughputRecords / RunWriters();
    const double floor = kThroughputRecords / RunFloorWriters(host, host.Folder());
    std::printf("writers' ceiling without a monitor, %d writers, %d records: %.0f records/s; floor %.0f records/s "
                "(%d processes, each one plain SQLite connection to the same store); ratio %.2f; "
                "target >= 2000 records/s: %s\n",
                kWriters, kThroughputRecords, rate, floor, kWriters, rate / floor, Verdict(rate >= 2000));
}

// One run of a program, start to end, in microseconds; failed is counted up
// when it does not end with exit code 0.
double ProcessRun(std::vector<char*>& argv, std::vector<char*>& envp, const posix_spawn_file_actions_t* quiet,
                  int& failed) {
    const auto start = Clock::now();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], quiet, nullptr, argv.data(), envp.data()) == 0) waitpid(pid, &status, 0);
    const double micros = Micros(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    return micros;
}

// eventcreate.exe, the plain store floor and /bin/true are run in turn, so
// that all three see the machine alike.
void EventCreateProcess(const testsupport::TempHost& host, const fs::path& programFolder) {
    std::vector<std::string> tool = {(programFolder / "eventcreate.exe").string(), "/L", "APPLICATION", "/T",
                                     "INFORMATION", "/ID", "1", "/SO", kSource, "/D", "One record of the benchmark."};
    std::vector<std::string> storeFloor = {(fs::path(QUARNEL_BIN_DIR) / "quarnel_store_floor").string(),
                                           host.Folder().string(), "Application", kSource};
    std::vector<std::string> nothing = {"/bin/true"};
    std::vector<std::string> variables = EnvironmentOf(host);
    std::vector<char*> toolArgv = PointersOf(tool), floorArgv = PointersOf(storeFloor), nothingArgv = PointersOf(nothing);
    std::vector<char*> envp = PointersOf(variables);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    std::vector<double> toolRuns, floorRuns, nothingRuns;
    int failed = 0, floorFailed = 0, nothingFailed = 0;
    for (int i = 0; i < kProcessRuns; ++i) {
        toolRuns.push_back(ProcessRun(toolArgv, envp, &quiet, failed));
        floorRuns.push_back(ProcessRun(floorArgv, envp, &quiet, floorFailed));
        nothingRuns.push_back(ProcessRun(nothingArgv, envp, &quiet, nothingFailed));
    }
    posix_spawn_file_actions_destroy(&quiet);
    if (failed || floorFailed || nothingFailed)
        bench::WorkFailed("process runs: " + std::to_string(failed) + " of eventcreate.exe, " +
                          std::to_string(floorFailed) + " of the store floor, " + std::to_string(nothingFailed) +
                          " of /bin/true failed");
    const double median = SpreadOf(toolRuns).median, floor = SpreadOf(nothingRuns).median;
    const double storeMedian = SpreadOf(floorRuns).median;
    std::printf("eventcreate.exe as a whole process, median of %d: %.2f ms%s; floor %.2f ms (/bin/true); ratio %.1f; "
                "store floor %.2f ms%s (its two store operations in plain SQLite calls, one process: the source's key and "
                "message file found, the record appended and the doorbell rung); ratio %.2f; "
                "target <= 1.1x store floor: %s\n",
                kProcessRuns, median / 1000, failed ? (", " + std::to_string(failed) + " failed").c_str() : "",
                floor / 1000, median / floor, storeMedian / 1000,
                floorFailed ? (", " + std::to_string(floorFailed) + " failed").c_str() : "", median / storeMedian,
                Verdict(median <= 1.1 * storeMedian && failed == 0));
}

}  // namespace

int main(int argc, char** argv) {
    platform::InitProgram(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    testsupport::TempHost host;
    const fs::path programFolder = testsupport::InstallProgram(host);
    platform::WriteIniValue(programFolder / "Quarnel.ini", "General", "ShowTrayIcon", "1");
    PrepareRules(programFolder);
    // eventcreate registers the source with its message table, so records of it carry their text.
    EventCreateProcess(host, programFolder);
    {
        const FloorHost floor(host.Folder());
        FloorWatcher watcher(floor);
        Latency(host, programFolder, floor, watcher);
        Throughput(host, programFolder, floor, watcher);
    }
    StoreSize(host);
    WritersCeiling(host);
    return bench::ExitCode();
}
