// The journal's way into the live monitor, measured on the real Quarnel.exe
// of the build in a temporary host that follows a namespace journald of its
// own, each figure beside its floor: a plain reader in this process that
// follows the same namespace with sd_journal_wait (journald's own notice).
//  - entry to balloon: from before a unit-stop entry (written as process 1)
//    to the monitor's "DoAction Initiated", over 1,000 entries that the
//    shipped "Service Stopped" rule picks; floor: the same entry seen by the
//    plain reader;
//  - a burst of 50,000 entries: all imported, each once; import time and CPU
//    per entry beside the plain reader's;
//  - the monitor's wake-ups in 10 s without entries, beside the plain reader's.
// It ends with 1 when an alert or a record of the burst was lost.
// Root only (a namespace journald); otherwise it says why and ends.
#include <sqlite3.h>
#include <systemd/sd-journal.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "platform/api/ProfileIni.h"
#include "platform/host/EventLogStore.h"
#include "support/NamespaceJournal.h"
#include "support/ProgramRun.h"

namespace {

using bench::Clock;
using bench::Micros;
using bench::Spread;
using bench::SpreadOf;
using bench::Verdict;
namespace fs = std::filesystem;

constexpr int kLatencyEntries = 1000;
// QUARNEL_JOURNAL_BENCH_ENTRIES=n measures fewer entries (a quick look).
int LatencyEntries() {
    const char* n = std::getenv("QUARNEL_JOURNAL_BENCH_ENTRIES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : kLatencyEntries;
}
constexpr int kBurstEntries = 50000;
constexpr int kIdleSeconds = 10;

// Follows the namespace as plainly as a reader can: the time each entry of
// a given text prefix was first seen, and the CPU its thread spent.
class PlainReader {
public:
    PlainReader(const std::string& nameSpace, std::function<void()> wake) : wake_(std::move(wake)) {
        sd_journal_open_namespace(&journal_, nameSpace.c_str(), SD_JOURNAL_LOCAL_ONLY);
        sd_journal_seek_tail(journal_);
        sd_journal_previous(journal_);
        thread_ = std::thread([this] { Run(); });
    }
    // The last entry's writer wakes it once more.
    ~PlainReader() {
        stop_ = true;
        wake_();
        thread_.join();
        sd_journal_close(journal_);
    }

    // When the entry with this message was seen; waits for it with a bound.
    std::optional<Clock::time_point> SeenAt(const std::string& message) {
        for (int i = 0; i < 30000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (const auto found = seen_.find(message); found != seen_.end()) return found->second;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    double CpuSeconds() const { return cpu_.load(); }
    // Its thread's context switches so far: how often it woke.
    long Switches() const {
        std::ifstream status("/proc/self/task/" + std::to_string(tid_.load()) + "/status");
        std::string key;
        long total = 0, value = 0;
        while (status >> key)
            if ((key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") && status >> value)
                total += value;
        return total;
    }
    long Count() {
        std::lock_guard lock(mutex_);
        return static_cast<long>(seen_.size());
    }

private:
    void Run() {
        tid_ = ::gettid();
        while (!stop_) {
            while (sd_journal_next(journal_) > 0) {
                const void* data = nullptr;
                std::size_t length = 0;
                if (sd_journal_get_data(journal_, "MESSAGE", &data, &length) < 0) continue;
                const auto now = Clock::now();
                std::lock_guard lock(mutex_);
                seen_.emplace(std::string(static_cast<const char*>(data) + 8, length - 8), now);
            }
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            cpu_ = cpu.tv_sec + cpu.tv_nsec / 1e9;
            sd_journal_wait(journal_, static_cast<std::uint64_t>(-1));
        }
    }

    sd_journal* journal_ = nullptr;
    std::function<void()> wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> tid_{0};
    std::atomic<double> cpu_{0};
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> seen_;
};

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Records of the source in the store, and how many distinct messages they carry.
std::pair<long, long> StoreCount(const fs::path& store, const std::string& source) {
    sqlite3* db = nullptr;
    std::pair<long, long> counts{0, 0};
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_busy_timeout(db, 5000);
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*), COUNT(DISTINCT strings) FROM records WHERE source = ?1", -1,
                               &query, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(query, 1, source.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(query) == SQLITE_ROW) counts = {sqlite3_column_int64(query, 0), sqlite3_column_int64(query, 1)};
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return counts;
}

void UnitStopped(const testsupport::NamespaceJournal& journal, const std::string& name) {
    journal.Native("MESSAGE_ID=9d1aaa27d60140bd96365438aad20286\nUNIT=" + name +
                       ".service\nJOB_TYPE=stop\nJOB_RESULT=done\nSYSLOG_IDENTIFIER=systemd\nPRIORITY=6\nMESSAGE=Stopped " +
                       name + ".service.\n",
                   1);
}

}  // namespace

int main() {
    const std::string why = testsupport::NamespaceJournal::WhyNot();
    if (!why.empty()) {
        std::printf("journal benchmark skipped: %s\n", why.c_str());
        return 0;
    }
    testsupport::NamespaceJournal journal;
    testsupport::TempHost host;
    host.WriteHostIni("Journal", "Enabled", "1");
    host.WriteHostIni("Journal", "Namespace", journal.Name());
    const fs::path programFolder = testsupport::InstallProgram(host);
    platform::WriteIniValue(testsupport::InstalledIni(host), "General", "ShowTrayIcon", "1");
    platform::WriteIniValue(testsupport::InstalledIni(host), "General", "ShowTaskBar", "1");
    fs::create_directories(programFolder / "Rules");
    fs::copy_file(fs::path(QUARNEL_SOURCE_DIR) / "resources" / "ExampleRules" / "Service Stopped.DAT",
                  programFolder / "Rules" / "Service Stopped.DAT");

    PlainReader reader(journal.Name(), [&journal] { journal.Native("SYSLOG_IDENTIFIER=bench\nMESSAGE=end\n"); });
    bench::Monitor monitor(host, programFolder / "Quarnel.exe");
    if (monitor.WaitForLine(testsupport::kSubscribed).empty()) {
        std::printf("journal benchmark: the monitor did not subscribe\n");
        return 1;
    }

    std::vector<double> latencies, floors;
    int missing = 0;
    for (int i = 0; i < LatencyEntries(); ++i) {
        const std::string name = "bench" + std::to_string(i);
        const auto before = Clock::now();
        UnitStopped(journal, name);
        if (monitor.WaitForLine("DoAction Initiated").empty()) ++missing;
        latencies.push_back(Micros(Clock::now() - before));
        const auto seen = reader.SeenAt("Stopped " + name + ".service.");
        floors.push_back(seen ? Micros(*seen - before) : 0);
        if (i < 5) std::printf("  entry %d: balloon %.0f us, plain reader %.0f us\n", i, latencies.back(), floors.back());
    }
    const Spread latency = SpreadOf(latencies), floor = SpreadOf(floors);
    std::printf("entry to balloon, %d unit stops: median %.0f us; floor (plain sd_journal_wait reader) %.0f us; "
                "target <= floor + 2000 us: %s\n",
                LatencyEntries(), latency.median, floor.median, Verdict(latency.median <= floor.median + 2000));
    std::printf("entry to balloon, 99th percentile %.0f us; floor %.0f us; target <= floor + 10000 us: %s%s\n",
                latency.p99, floor.p99, Verdict(latency.p99 <= floor.p99 + 10000),
                missing ? (", " + std::to_string(missing) + " alerts missing").c_str() : "");

    const fs::path store = host.Folder() / "eventlog.db";
    const double monitorCpu = ProcessCpuSeconds(monitor.Pid());
    const double readerCpu = reader.CpuSeconds();
    const long readerBefore = reader.Count();
    const auto start = Clock::now();
    for (int i = 0; i < kBurstEntries; ++i)
        journal.Native("SYSLOG_IDENTIFIER=burst\nPRIORITY=6\nMESSAGE=burst " + std::to_string(i) + "\n");
    const auto written = Clock::now();
    Clock::time_point readerDone = written, importDone = written;
    std::pair<long, long> counts;
    for (int i = 0; i < 6000; ++i) {
        if (reader.Count() >= readerBefore + kBurstEntries && readerDone == written) readerDone = Clock::now();
        counts = StoreCount(store, "burst");
        if (counts.first >= kBurstEntries) {
            importDone = Clock::now();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (readerDone == written) readerDone = reader.SeenAt("burst " + std::to_string(kBurstEntries - 1)).value_or(written);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double importSeconds = bench::Seconds(importDone - start);
    const double readSeconds = bench::Seconds(readerDone - start);
    const bool burstWhole = counts.first == kBurstEntries && counts.second == kBurstEntries;
    std::printf("burst of %d entries (written in %.2f s): %ld records, %ld distinct, all once: %s; imported in %.2f s "
                "(%.0f entries/s); floor: plain reader %.2f s (%.0f entries/s)\n",
                kBurstEntries, bench::Seconds(written - start), counts.first, counts.second,
                Verdict(burstWhole), importSeconds,
                kBurstEntries / importSeconds, readSeconds, kBurstEntries / readSeconds);
    std::printf("burst CPU per entry: monitor %.1f us; floor: plain reader %.1f us\n",
                (ProcessCpuSeconds(monitor.Pid()) - monitorCpu) * 1e6 / kBurstEntries,
                (reader.CpuSeconds() - readerCpu) * 1e6 / kBurstEntries);

    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = monitor.Switches(), readerSwitches = reader.Switches();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const long wakeUps = monitor.Switches() - before, readerWakeUps = reader.Switches() - readerSwitches;
    std::printf("idle monitor with the importer, %d s without entries: %ld wake-ups; floor: plain reader %ld; "
                "target 0: %s\n",
                kIdleSeconds, wakeUps, readerWakeUps, Verdict(wakeUps == 0));
    // A missed target is a figure; lost alerts or records are a failed run.
    return missing == 0 && burstWhole ? 0 : 1;
}
