// The machine's journal in the event log, end to end: a journald of the
// test's own namespace, real writers (logger, the native protocol, a journal
// file of the kernel's transport), the installed Quarnel.exe with the shipped
// example rules, and the event-log store the records land in.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/ProfileIni.h"
#include "support/NamespaceJournal.h"
#include "support/PeerProcess.h"
#include "support/ShellCommand.h"
#include "support/ProgramRun.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::NamespaceJournal;
using testsupport::ProgramResult;
using testsupport::RunningProgram;

constexpr const char* kUnitStoppedId = "9d1aaa27d60140bd96365438aad20286";
// The text the tests count in the monitor's debug output, one occurrence per rule action carried
// out.
const std::string kDoAction = "\tDoAction Initiated\n";

// Counts matches that do not overlap, because the search resumes past each match. For example,
// Count("aaaa", "aa") gives 2.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

// Builds a new store object on each call, so it reads what is stored at that moment. Matching
// records are moved out of AllRecords' result and keep its order. The tests that compare lists of
// messages in order rely on that order.
std::vector<platform::EventRecord> RecordsWhere(const std::function<bool(const platform::EventRecord&)>& wanted) {
    platform::EventLogStore store;
    std::vector<platform::EventRecord> found;
    for (platform::EventRecord& r : store.AllRecords())
        if (wanted(r)) found.push_back(std::move(r));
    return found;
}

// The first insertion string is used as the message; a record without strings gives "".
std::string MessageOf(const platform::EventRecord& r) { return r.strings.empty() ? "" : r.strings[0]; }

std::vector<platform::EventRecord> RecordsOfSource(const std::string& source) {
    return RecordsWhere([&](const platform::EventRecord& r) { return r.source == source; });
}

// Waits, with a bound, until the store holds at least that many records of the source.
bool WaitForRecords(const std::string& source, std::size_t count, std::chrono::seconds limit = std::chrono::seconds(120)) {
    // Re-reads the whole store every 100 ms until the count is reached or the limit passes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (RecordsOfSource(source).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class JournalMonitor : public testing::Test {
protected:
    // The journal is made first because its Name goes into host.ini. That must happen before the
    // program is installed and started.
    void SetUp() override {
        const std::string why = NamespaceJournal::WhyNot();
        if (!why.empty()) GTEST_SKIP() << why;
        journal_ = std::make_unique<NamespaceJournal>();
        host_.WriteHostIni("Journal", "Enabled", "1");
        host_.WriteHostIni("Journal", "Namespace", journal_->Name());
        programFolder_ = testsupport::InstallProgram(host_);
        Setting("General", "ShowTrayIcon", "1");
        Setting("General", "ShowTaskBar", "1");
        // The tests exercise the shipped example rules, copied unchanged from the source tree into
        // the installed Rules folder.
        fs::create_directories(programFolder_ / "Rules");
        for (const auto& rule : fs::directory_iterator(fs::path(QUARNEL_SOURCE_DIR) / "resources" / "ExampleRules"))
            fs::copy_file(rule.path(), programFolder_ / "Rules" / rule.path().filename());
    }

    // Writes to the installed program's own ini file, not to the host's host.ini.
    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host_), section, key, value);
    }

    // The monitor is returned even if it never subscribes. The EXPECT records the failure, and
    // later waits then fail with its output.
    std::unique_ptr<RunningProgram> StartMonitor() {
        auto monitor = std::make_unique<RunningProgram>(host_, programFolder_ / "Quarnel.exe", "");
        EXPECT_TRUE(monitor->WaitForOutput(testsupport::kSubscribed)) << monitor->DebugOutput();
        return monitor;
    }

    // What the service manager writes when a unit's stop job is done, with the credentials of process 1.
    static void UnitStopped(const NamespaceJournal& journal, const std::string& name) {
        // A stop-job entry as the service manager writes it. The name gets ".service" added, and
        // JOB_TYPE=stop and JOB_RESULT=done are set.
        journal.Native(std::string("MESSAGE_ID=") + kUnitStoppedId + "\nUNIT=" + name +
                           ".service\nJOB_TYPE=stop\nJOB_RESULT=done\nSYSLOG_IDENTIFIER=systemd\nPRIORITY=6\n"
                           "MESSAGE=Stopped " + name + ".service.\n",
                       1);
    }
    // The static form serves a journal made inside a test, such as the late one. This form uses
    // the fixture's journal.
    void UnitStopped(const std::string& name) { UnitStopped(*journal_, name); }

    // A plain entry at priority 6, sent by the test process under the given identifier.
    void Entry(const std::string& source, const std::string& message) {
        journal_->Native("SYSLOG_IDENTIFIER=" + source + "\nPRIORITY=6\nMESSAGE=" + message + "\n");
    }

    // "\\r\\n" in the source is a literal backslash, r, backslash, n, which is how the expected
    // balloon text appears in the monitor's output.
    static std::string StoppedBalloon(const std::string& name) {
        return "Event Log: System\\r\\nEvent Type: Information\\r\\nEvent ID: 7036\\r\\nSource Name: Service Control "
               "Manager\\r\\nMessage: The " + name + " service entered the stopped state.\\r\\n";
    }

    // Members are destroyed in reverse order, so host_ goes before journal_.
    std::unique_ptr<NamespaceJournal> journal_;
    testsupport::TempHost host_;
    fs::path programFolder_;
};

TEST_F(JournalMonitor, ShippedRulesFireOnAUnitStopOfTheServiceManagerAndAKernelIoError) {
    // Two events follow, and the stop must find exactly two actions in the output.
    auto monitor = StartMonitor();
    UnitStopped("quarnelprobe");
    ASSERT_TRUE(monitor->WaitForOutput(StoppedBalloon("quarnelprobe"))) << monitor->DebugOutput();
    journal_->KernelLine("I/O error, dev sdz, sector 4242 op 0x0:(READ) flags 0x0 phys_seg 1 prio class 2", 3,
                         host_.Folder() / "scratch");
    // The device named sdz in the kernel line must reappear as \Device\sdz in the Disk record.
    ASSERT_TRUE(monitor->WaitForOutput("Event Log: System\\r\\nEvent Type: Error\\r\\nEvent ID: 7\\r\\nSource Name: "
                                       "Disk\\r\\nMessage: The device, \\Device\\sdz, has a bad block"))
        << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_EQ(Count(result.debugOutput, kDoAction), 2) << result.debugOutput;
}

// A real sshd whose /dev/log is the test's journal socket refuses a real client's password.
class RealSshd {
public:
    // The child makes its own process group, and the parent sets the same group too. Whichever
    // runs first, the destructor's kill of -pid_ reaches the script and everything it started.
    RealSshd(const std::string& nameSpace, const std::string& address, int port, const fs::path& folder) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            const std::string script = std::string(QUARNEL_PEERS_DIR) + "/sshd_in_journal.sh";
            const std::string portText = std::to_string(port);
            ::execl("/bin/sh", "sh", script.c_str(), nameSpace.c_str(), address.c_str(), portText.c_str(),
                    folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }
    // SIGTERM goes to the whole group. Only the script is reaped.
    ~RealSshd() {
        ::kill(-pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Not copyable, so the group is signalled by one owner only.
    RealSshd(const RealSshd&) = delete;
    RealSshd& operator=(const RealSshd&) = delete;

private:
    pid_t pid_ = -1;
};

// Each attempt opens a fresh socket, connects and closes it, retrying every 50 ms until the
// deadline.
bool Listening(const std::string& address, int port, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        ::close(fd);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(JournalMonitor, ShippedFailedLogonRuleFiresOnARealSshdRefusingAPassword) {
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/sshpass", "/usr/bin/unshare"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is missing (openssh-server, openssh-client, sshpass)";
    const std::string address = testsupport::OwnLoopbackAddress(31, 0);
    constexpr int kPort = 2222;
    RealSshd sshd(journal_->Name(), address, kPort, host_.Folder() / "sshd");
    // The monitor is started only once sshd accepts connections, so the client's attempt cannot
    // come before the daemon is ready.
    ASSERT_TRUE(Listening(address, kPort, std::chrono::seconds(30)));
    auto monitor = StartMonitor();
    // sshpass ends with 5 when the password is refused.
    EXPECT_EQ(testsupport::ShellCommand("sshpass -p wrong ssh -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                                        " -o PreferredAuthentications=password -o PubkeyAuthentication=no"
                                        " -o ConnectTimeout=20 -b " + address + " -p " + std::to_string(kPort) + " quarnelnobody@" +
                                        address + " true"),
              5);
    ASSERT_TRUE(monitor->WaitForOutput("Event Log: Security\\r\\nEvent Type: Failure Audit\\r\\nEvent ID: 4625\\r\\n"
                                       "Source Name: Microsoft-Windows-Security-Auditing\\r\\nMessage: An account "
                                       "failed to log on."))
        << monitor->DebugOutput();
    testsupport::StopLiveMonitor(host_, *monitor);
    // Read after the monitor is stopped. Every 4625 record must be in Security with type 16 and
    // carry the client's account and address on their own fields.
    const auto refused = RecordsWhere([](const platform::EventRecord& r) { return r.eventId == 4625; });
    ASSERT_FALSE(refused.empty());
    for (const auto& r : refused) {
        EXPECT_EQ(r.log, "Security");
        EXPECT_EQ(r.type, 16);
        EXPECT_NE(MessageOf(r).find("Account Name:\t\tquarnelnobody\r\n"), std::string::npos) << MessageOf(r);
        EXPECT_NE(MessageOf(r).find("Source Network Address:\t" + address + "\r\n"), std::string::npos) << MessageOf(r);
    }
}


TEST_F(JournalMonitor, ForgeriesAlertNothingAndStopNothing) {
    auto monitor = StartMonitor();
    // Each forged line is sent by logger under another account, claiming identities whose entries
    // the rules act on.
    for (const std::string account : {"nobody", "daemon"}) {
        EXPECT_EQ(journal_->Logger("sshd", "authpriv.warning", "Failed password for root from 10.0.0.1 port 22 ssh2",
                                   account), 0);
        EXPECT_EQ(journal_->Logger("systemd", "user.notice", "Stopped x.service", account), 0);
        EXPECT_EQ(journal_->Logger("Service Control Manager", "daemon.err",
                                   "The x service entered the stopped state.", account), 0);
        EXPECT_EQ(journal_->Logger("Quarnel", "user.notice", "x " + account, account), 0);
    }
    // root's own logger, and the job message sent by a process that is not the service manager
    EXPECT_EQ(journal_->Logger("Quarnel", "user.notice", "x root"), 0);
    // Unlike UnitStopped, this entry is sent without process 1's credentials and has no JOB_TYPE.
    journal_->Native(std::string("MESSAGE_ID=") + kUnitStoppedId +
                     "\nUNIT=y.service\nJOB_RESULT=done\nSYSLOG_IDENTIFIER=systemd\nMESSAGE=Stopped y.service.\n");
    // Entries are imported in order: once this one alerts, the forgeries have been through.
    UnitStopped("quarnelmarker");
    ASSERT_TRUE(monitor->WaitForOutput(StoppedBalloon("quarnelmarker"))) << monitor->DebugOutput();
    // Still running shows that no forged line stopped it.
    EXPECT_TRUE(monitor->IsRunning());
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    // Only the marker's unit stop led to an action.
    EXPECT_EQ(Count(result.debugOutput, kDoAction), 1) << result.debugOutput;

    // The system account's lines are there as its own, unrecognised; nobody's are not imported at all.
    const auto sshd = RecordsOfSource("sshd");
    // Only daemon's sshd line is stored. Event ID 0 means it was not recognised as a failed logon.
    ASSERT_EQ(sshd.size(), 1u);
    EXPECT_EQ(sshd[0].log, "Security");
    EXPECT_EQ(sshd[0].eventId, 0u);
    EXPECT_EQ(MessageOf(sshd[0]), "Failed password for root from 10.0.0.1 port 22 ssh2");
    // Two systemd records: daemon's logger line and the y.service entry.
    EXPECT_EQ(RecordsOfSource("systemd").size(), 2u);  // daemon's line and y.service's
    // Every record stored under Quarnel carries this message, so none of the logger lines sent
    // under that identifier landed there.
    for (const auto& r : RecordsOfSource("Quarnel")) EXPECT_EQ(MessageOf(r), "Stop signal of the test.");
    EXPECT_TRUE(RecordsOfSource("Service Control Manager").size() == 1u);
}

TEST_F(JournalMonitor, EveryEntryIsOneRecordAcrossKillsOfTheMonitor) {
    // 20000 entries are written in 7 rounds; after each round's last entry, until becomes 20000 ×
    // (round + 1) / 7. Round 0 ends at 2857 and round 6 at 20000.
    constexpr int kEntries = 20000;
    constexpr int kKills = 6;
    auto monitor = StartMonitor();
    int written = 0;
    for (int round = 0; round <= kKills; ++round) {
        const int until = kEntries * (round + 1) / (kKills + 1);
        for (; written < until; ++written) Entry("burst", "entry " + std::to_string(written));
        if (round == kKills) break;
        // Killed while it imports: once some of this round is in the store.
        const std::size_t before = RecordsOfSource("burst").size();
        ASSERT_TRUE(WaitForRecords("burst", before + 1)) << monitor->DebugOutput();
        ASSERT_EQ(::kill(monitor->Pid(), SIGKILL), 0);
        monitor->Wait();
        monitor = StartMonitor();
    }
    // The last monitor gets up to 300 s to catch up.
    ASSERT_TRUE(WaitForRecords("burst", kEntries, std::chrono::seconds(300))) << monitor->DebugOutput();
    testsupport::StopLiveMonitor(host_, *monitor);
    std::map<std::string, int> seen;
    for (const auto& r : RecordsOfSource("burst")) ++seen[MessageOf(r)];
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEntries));
    // Each entry must appear exactly once: none lost to a kill and none imported twice after a
    // restart.
    for (int i = 0; i < kEntries; ++i) EXPECT_EQ(seen["entry " + std::to_string(i)], 1) << i;
    // Event 6100 reports entries removed before import, so none must have been.
    EXPECT_TRUE(RecordsWhere([](const platform::EventRecord& r) {
                    return r.eventId == 6100;
                }).empty());
}

TEST_F(JournalMonitor, EveryEntryOnceAcrossARestartOfJournald) {
    auto monitor = StartMonitor();
    Entry("probe", "before the restart");
    ASSERT_TRUE(WaitForRecords("probe", 1)) << monitor->DebugOutput();
    // journald is restarted while the monitor runs, and again below while no monitor runs.
    journal_->Restart();
    Entry("probe", "after the restart");
    ASSERT_TRUE(WaitForRecords("probe", 2)) << monitor->DebugOutput();
    ASSERT_EQ(::kill(monitor->Pid(), SIGKILL), 0);
    monitor->Wait();
    journal_->Restart();
    Entry("probe", "while no monitor ran");
    monitor = StartMonitor();
    Entry("probe", "after the monitor's restart");
    ASSERT_TRUE(WaitForRecords("probe", 4)) << monitor->DebugOutput();
    testsupport::StopLiveMonitor(host_, *monitor);
    std::vector<std::string> messages;
    for (const auto& r : RecordsOfSource("probe")) messages.push_back(MessageOf(r));
    // Order and count must match exactly, so an entry read twice across a restart would show.
    EXPECT_EQ(messages, (std::vector<std::string>{"before the restart", "after the restart", "while no monitor ran",
                                                  "after the monitor's restart"}));
    EXPECT_TRUE(RecordsWhere([](const platform::EventRecord& r) { return r.eventId == 6100; }).empty());
}

TEST_F(JournalMonitor, EntriesRemovedBeforeTheyWereReadGiveOneRecord) {
    auto monitor = StartMonitor();
    Entry("probe", "read");
    ASSERT_TRUE(WaitForRecords("probe", 1));
    testsupport::StopLiveMonitor(host_, *monitor);
    for (int i = 0; i < 5; ++i) Entry("probe", "unread " + std::to_string(i));
    // Rotation archives the file holding the unread entries. Vacuuming to one file then removes it
    // before any monitor reads them.
    ASSERT_EQ(journal_->Journalctl("--rotate"), 0);
    ASSERT_EQ(journal_->Journalctl("--vacuum-files=1"), 0);
    Entry("probe", "after");
    monitor = StartMonitor();
    ASSERT_TRUE(WaitForRecords("probe", 2)) << monitor->DebugOutput();
    testsupport::StopLiveMonitor(host_, *monitor);
    std::vector<std::string> messages;
    for (const auto& r : RecordsOfSource("probe")) messages.push_back(MessageOf(r));
    EXPECT_EQ(messages, (std::vector<std::string>{"read", "after"}));
    const auto removed = RecordsWhere([](const platform::EventRecord& r) { return r.eventId == 6100; });
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].log, "System");
    EXPECT_EQ(removed[0].type, 2);
    EXPECT_EQ(removed[0].source, "EventLog");
    EXPECT_NE(MessageOf(removed[0]).find(" journal entries were removed before they were imported."), std::string::npos);
    // stoi reads the leading count. For example, "5 journal entries were removed…" gives 5. At
    // least 5 is required, since the removed file may have held more than the five unread entries.
    EXPECT_GE(std::stoi(MessageOf(removed[0])), 5);
}

TEST_F(JournalMonitor, StartsAtTheEndThenImportsTheBacklogBeforeItListensAndSaysWhatWasCut) {
    // Backlog 3 lets a restarted monitor import at most three entries that arrived while none ran.
    host_.WriteHostIni("Journal", "Backlog", "3");
    // Written before any monitor started, so it is never imported: a first start begins at the
    // end.
    UnitStopped("before");
    auto monitor = StartMonitor();
    UnitStopped("first");
    ASSERT_TRUE(monitor->WaitForOutput(StoppedBalloon("first"))) << monitor->DebugOutput();
    testsupport::StopLiveMonitor(host_, *monitor);
    // Five waiting entries against a backlog of 3. waiting3 to waiting5 are imported and 5 − 3 = 2
    // are cut.
    for (int i = 1; i <= 5; ++i) UnitStopped("waiting" + std::to_string(i));
    monitor = StartMonitor();
    UnitStopped("second");
    ASSERT_TRUE(monitor->WaitForOutput(StoppedBalloon("second"))) << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    // Backlog entries are stored but not acted on, so only "second" leads to an action.
    EXPECT_EQ(Count(result.debugOutput, kDoAction), 1) << result.debugOutput;

    std::vector<std::string> stopped;
    for (const auto& r : RecordsOfSource("Service Control Manager")) stopped.push_back(MessageOf(r));
    const auto text = [](const std::string& name) { return "The " + name + " service entered the stopped state."; };
    EXPECT_EQ(stopped, (std::vector<std::string>{text("first"), text("waiting3"), text("waiting4"), text("waiting5"),
                                                 text("second")}));
    // One 6101 record reports the cut, beginning with its count, 2.
    const auto cut = RecordsWhere([](const platform::EventRecord& r) { return r.eventId == 6101; });
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(MessageOf(cut[0]).rfind("2 journal entries that arrived while no monitor ran were not imported", 0), 0u)
        << MessageOf(cut[0]);
}

TEST_F(JournalMonitor, SwitchedOffTheJournalIsNeverOpened) {
    // The journal is switched off in host.ini before the monitor starts.
    host_.WriteHostIni("Journal", "Enabled", "0");
    auto monitor = StartMonitor();
    UnitStopped("ignored");
    Entry("probe", "ignored");
    testsupport::WriteOwnRecord(host_, "marker");
    // Waits up to 60 s for the monitor to end and collects its debug output.
    const ProgramResult result = monitor->Wait(std::chrono::seconds(60));
    // No line prefixed "\tJournal: " shows the journal was never opened, and no journal entry
    // reached the store.
    EXPECT_EQ(result.debugOutput.find("\tJournal: "), std::string::npos) << result.debugOutput;
    EXPECT_TRUE(RecordsOfSource("probe").empty());
    EXPECT_TRUE(RecordsOfSource("Service Control Manager").empty());
}

// A monitor started before the journal's daemon (at boot) alerts once the
// daemon writes; a journal not there yet is not one this user cannot read.
TEST_F(JournalMonitor, AJournalWhoseDaemonComesUpAfterTheMonitorAlerts) {
    // The journal's daemon is not started yet, so the monitor subscribes before the namespace has
    // any files.
    NamespaceJournal late(false);
    host_.WriteHostIni("Journal", "Namespace", late.Name());
    auto monitor = StartMonitor();
    late.Start();
    UnitStopped(late, "quarnellate");
    ASSERT_TRUE(monitor->WaitForOutput(StoppedBalloon("quarnellate"))) << monitor->DebugOutput();
    testsupport::StopLiveMonitor(host_, *monitor);
    const std::string output = monitor->DebugOutput();
    // The missing journal is reported exactly once, and never as unreadable. No 6102 record is
    // written.
    EXPECT_EQ(Count(output, "has no files yet"), 1) << output;
    EXPECT_EQ(Count(output, "cannot be read by this user"), 0) << output;
    EXPECT_TRUE(RecordsWhere([](const platform::EventRecord& r) { return r.eventId == 6102; }).empty());
}

TEST_F(JournalMonitor, OneImporterPerHostFolder) {
    // Another program of the host holds the importer's lock.
    const int lock = ::open((host_.Folder() / "journal.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    auto monitor = StartMonitor();
    EXPECT_TRUE(monitor->WaitForOutput("\tJournal: another program of this host imports the journal"))
        << monitor->DebugOutput();
    Entry("probe", "not by this one");
    UnitStopped("notbythisone");
    testsupport::StopLiveMonitor(host_, *monitor);
    ::close(lock);
    // Neither entry was imported, and no action ran.
    EXPECT_TRUE(RecordsOfSource("probe").empty());
    EXPECT_EQ(Count(monitor->DebugOutput(), kDoAction), 0);
}

}  // namespace
