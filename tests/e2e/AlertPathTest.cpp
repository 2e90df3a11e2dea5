// The alert path of the real Quarnel.exe on what real machines give it:
// rules in German, in Windows-1252, in Windows-932 and in UTF-16LE, a FIFO
// in place of a rule file, several copies started at once, a doorbell that
// cannot ring, a long run of records, and a session without a tray whose
// balloons go to the desktop's notification service on a private session bus.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/Process.h"
#include "support/BusSocket.h"
#include "support/NotificationPeer.h"
#include "support/PeerProcess.h"
#include "support/ProgramRun.h"
#include "support/ScopedVariable.h"
#include "support/TempHost.h"
#include "support/EventCreateRun.h"
#include "support/RuleFile.h"
#include "support/Utf16Text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PeerProcess;
using testsupport::ProgramResult;
using testsupport::RunningProgram;

// Counts non-overlapping matches, moving past each one: "aaaa" holds "aa" twice.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

// Waits until the debug output holds the text that many times (or a minute passes).
bool OutputCounts(const RunningProgram& program, const std::string& text, int times) {
    // Polls the debug output every 20 ms for up to a minute, then counts once more so the result
    // reflects the last output.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(program.DebugOutput(), text) < times && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Count(program.DebugOutput(), text) >= times;
}

// All type and security fields are set to "0", so only the description and its excluded words vary
// between tests; descEx is empty unless given.
std::string RuleText(const std::string& desc, const std::string& descEx = "") {
    testsupport::RuleFile rule;
    rule.security = "0";
    rule.info = rule.warning = rule.success = rule.failure = "0";
    rule.desc = desc;
    rule.descEx = descEx;
    return testsupport::RuleFileText(rule);
}

class AlertPath : public testing::Test {
protected:
    // Each test installs the program into its own host, turns on the tray icon and task bar in the
    // installed settings and makes the Rules folder.
    void SetUp() override {
        programFolder_ = testsupport::InstallProgram(host_);
        platform::WriteIniValue(testsupport::InstalledIni(host_), "General", "ShowTrayIcon", "1");
        platform::WriteIniValue(testsupport::InstalledIni(host_), "General", "ShowTaskBar", "1");
        fs::create_directories(programFolder_ / "Rules");
    }

    // Writes the bytes as given, so encodings and byte-order marks reach the program unchanged.
    void Rule(const std::string& name, const std::string& bytes) {
        testsupport::WriteHostFile(programFolder_ / "Rules" / name, bytes);
    }

    void EventCreate(const std::string& arguments) {
        // A failed assertion here returns from this helper only; the test goes on after it.
        ASSERT_EQ(testsupport::RunInstalledEventCreate(arguments), 0u) << arguments;
    }

    std::unique_ptr<RunningProgram> StartMonitor() {
        auto monitor = std::make_unique<RunningProgram>(host_, programFolder_ / "Quarnel.exe", "");
        // Waiting for the subscription line means records written afterwards are seen; an EXPECT,
        // not an ASSERT, so the monitor is returned even on failure.
        EXPECT_TRUE(monitor->WaitForOutput(testsupport::kSubscribed)) << monitor->DebugOutput();
        return monitor;
    }

    // A live monitor's run over the record eventcreate.exe writes, up to its stop record.
    ProgramResult RunOver(const std::string& record) {
        auto monitor = StartMonitor();
        EventCreate(record);
        testsupport::WriteOwnRecord(host_);
        const ProgramResult result = monitor->Wait(std::chrono::seconds(60));
        EXPECT_FALSE(result.killed) << result.debugOutput;
        EXPECT_EQ(result.exitCode, 0);
        return result;
    }

    testsupport::TempHost host_;
    fs::path programFolder_;
};

}  // namespace

// A and B match the record's lower-case word whatever their case; C and D match "netz" but their
// excluded word is in the record, so two alerts are expected.
TEST_F(AlertPath, GermanRulesMatchIgnoringCaseAndAnExcludedWordExcludes) {
    Rule("A upper.DAT", RuleText("ÄRGER"));
    Rule("B ansi.DAT", RuleText("\xC4RGER IM"));  // saved in Windows-1252
    Rule("C excluded.DAT", RuleText("netz", "ÄRGER"));
    Rule("D ansi excluded.DAT", "\xEF\xBB\xBF" + RuleText("netz", "\xC3\xA4rger"));  // UTF-8 with its mark
    const ProgramResult result = RunOver("/L SYSTEM /T ERROR /ID 100 /SO Netzdienst /D \"Der Dienst meldet ärger im Netz.\"");
    EXPECT_EQ(Count(result.debugOutput, "\tDoAction Initiated\n"), 2) << result.debugOutput;
}

// On a machine whose code page is 932, a rule saved in it and one saved as
// UTF-16LE (Notepad's "Unicode") both alert on a record in Japanese that
// eventcreate.exe writes; a third rule, for another word, does not.
TEST_F(AlertPath, RulesInADoubleByteCodePageAndInUnicodeAlertOnAJapaneseRecord) {
    // The host's settings give the program code page 932, which decides how the rules saved
    // without a mark are read.
    host_.WriteHostIni("International", "ANSICodePage", "932");
    Rule("A shift-jis.DAT", RuleText("\x83\x47\x83\x89\x81\x5B"));  // エラー
    Rule("B unicode.DAT", testsupport::Utf16LeWithMark(RuleText("ディスク")));
    Rule("C other word.DAT", RuleText("\x83\x6C\x83\x62\x83\x67"));  // ネット
    const ProgramResult result = RunOver("/L SYSTEM /T ERROR /ID 100 /SO Disk /D \"ディスク エラー\"");
    // A and B alert on words in the record; C's word is not in it.
    EXPECT_EQ(Count(result.debugOutput, "\tDoAction Initiated\n"), 2) << result.debugOutput;
}

TEST_F(AlertPath, AFifoRuleFileLeavesTheGoodRuleAlertingAndTheStopRecordObeyed) {
    // A FIFO and two links to /dev/zero stand where a rule and the exclusion list are read; the
    // good rule must still alert and the monitor must still stop within 30 s.
    ASSERT_EQ(::mkfifo((programFolder_ / "Rules" / "A fifo.DAT").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", programFolder_ / "Rules" / "B device.DAT");
    Rule("C good.DAT", RuleText("spooler"));
    fs::create_symlink("/dev/zero", programFolder_ / "Rules" / "GlobalExclusion_EventDesc_List.txt");
    auto monitor = StartMonitor();
    EventCreate("/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"");
    ASSERT_TRUE(monitor->WaitForOutput("\tDoAction Initiated\n", std::chrono::seconds(30))) << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor, std::chrono::seconds(30));
    EXPECT_FALSE(result.killed) << result.debugOutput;
    EXPECT_EQ(Count(result.debugOutput, "\tDoAction Initiated\n"), 1) << result.debugOutput;
}

// A sparse gigabyte named as a rule and a hundred megabytes as a list cost
// the live monitor one line each, not a read per record.
TEST_F(AlertPath, FilesFarLargerThanAnyRuleOrListAreSkippedWithOneLineEach) {
    Rule("A huge.DAT", "");
    // Resizing an empty file makes it sparse: 1 << 30 is 1073741824 bytes and 300 << 20 is
    // 314572800, the sizes in the expected lines.
    fs::resize_file(programFolder_ / "Rules" / "A huge.DAT", std::uintmax_t{1} << 30);
    Rule("GlobalExclusion_EventID_List.txt", "");
    fs::resize_file(programFolder_ / "Rules" / "GlobalExclusion_EventID_List.txt", std::uintmax_t{300} << 20);
    Rule("B spooler.DAT", RuleText("spooler"));
    auto monitor = StartMonitor();
    // Three records, three alerts, yet each skip line appears once, so the large files are not
    // read again per record.
    for (int i = 0; i < 3; ++i)
        EventCreate("/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"");
    ASSERT_TRUE(OutputCounts(*monitor, "\tDoAction Initiated\n", 3)) << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_FALSE(result.killed) << result.debugOutput;
    EXPECT_EQ(Count(result.debugOutput, "skipped a rule file of 1073741824 bytes"), 1) << result.debugOutput;
    EXPECT_EQ(Count(result.debugOutput, "skipped an exclusion list of 314572800 bytes"), 1) << result.debugOutput;
}

TEST_F(AlertPath, FourCopiesStartedTogetherLeaveExactlyOneMonitor) {
    std::vector<std::unique_ptr<RunningProgram>> copies;
    // Four copies are started at once; within a minute all but one must have ended.
    for (int i = 0; i < 4; ++i)
        copies.push_back(std::make_unique<RunningProgram>(host_, programFolder_ / "Quarnel.exe", ""));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto running = [&] {
        int count = 0;
        for (auto& copy : copies) count += copy->IsRunning() ? 1 : 0;
        return count;
    };
    while (running() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(running(), 1);
    // The copy left must be subscribed and still running half a second later, then stop cleanly on
    // its stop record.
    for (auto& copy : copies) {
        if (!copy->IsRunning()) continue;
        EXPECT_TRUE(copy->WaitForOutput(testsupport::kSubscribed)) << copy->DebugOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(copy->IsRunning()) << copy->DebugOutput();
        const ProgramResult result = testsupport::StopLiveMonitor(host_, *copy);
        EXPECT_FALSE(result.killed) << result.debugOutput;
    }
}

TEST_F(AlertPath, AMonitorThatCannotListenSaysWhyAndEnds) {
    // A plain file where the doorbell folder belongs leaves the monitor nothing to listen on; it
    // must end by itself after one line.
    fs::remove_all(host_.Folder() / "eventlog.doorbell");
    testsupport::WriteHostFile(host_.Folder() / "eventlog.doorbell", "not a folder");
    RunningProgram monitor(host_, programFolder_ / "Quarnel.exe", "");
    const ProgramResult result = monitor.Wait(std::chrono::seconds(60));
    EXPECT_FALSE(result.killed) << result.debugOutput;
    EXPECT_EQ(Count(result.debugOutput, "cannot listen for new event-log records"), 1) << result.debugOutput;
    // A writer whose record is stored says so.
    EventCreate("/L APPLICATION /T ERROR /ID 1 /SO Quarnel /D \"Stored.\"");
}

namespace {

enum class SpoiltBell { Fifo, Folder, Link };

// Indexed by the enum's value, so the names must stay in the enum's order.
std::string NameOf(SpoiltBell bell) {
    static const char* const kNames[] = {"Fifo", "Folder", "LinkOutOfTheHost"};
    return kNames[static_cast<int>(bell)];
}

void PrintTo(SpoiltBell bell, std::ostream* out) { *out << NameOf(bell); }

class AlertPathSpoiltBell : public AlertPath, public testing::WithParamInterface<SpoiltBell> {
protected:
    // What the case names where the writers' bell should be; a link points
    // at a file that must stay as it is.
    void SpoilTheBell() {
        // The bell is the file ring in the doorbell folder; it is removed first so the FIFO,
        // folder or link can be made in its place.
        const fs::path bell = host_.Folder() / "eventlog.doorbell" / "ring";
        fs::remove(bell);
        switch (GetParam()) {
            // A failed assertion here returns from SpoilTheBell only.
            case SpoiltBell::Fifo: ASSERT_EQ(::mkfifo(bell.c_str(), 0644), 0); break;
            case SpoiltBell::Folder: fs::create_directory(bell); break;
            case SpoiltBell::Link:
                // The file behind the link holds "kept", checked at the end to show that no writer
                // followed the link.
                testsupport::WriteHostFile(outside_, "kept");
                fs::create_symlink(outside_, bell);
                break;
        }
    }

    // Counts the stored records whose source matches, over every record in the store.
    int StoredRecordsOf(const std::string& source) {
        platform::EventLogStore store;
        int count = 0;
        for (const platform::EventRecord& r : store.AllRecords()) count += r.source == source ? 1 : 0;
        return count;
    }

    // Beside the host folder, not inside it, named after it; host_ belongs to the base class, so
    // it is built before this member.
    fs::path outside_ = host_.Folder().parent_path() / (host_.Folder().filename().string() + "-outside.txt");
};

}  // namespace

// The bell spoilt under a running monitor: it says why it can hear no more
// in one line and ends, and so does a monitor started then. The writers,
// eventcreate.exe and the removal, neither hang on the bell nor follow it,
// and their records are stored.
TEST_P(AlertPathSpoiltBell, TheMonitorSaysWhyItCannotHearAndTheWritersGoOn) {
    Rule("A spooler.DAT", RuleText("spooler"));
    const std::string record = "/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"";
    const std::string cannotHear = "not a file: writers cannot ring it";
    auto monitor = StartMonitor();
    // The first record proves the monitor alerts before the bell is spoilt.
    EventCreate(record);
    ASSERT_TRUE(monitor->WaitForOutput("\tDoAction Initiated\n", std::chrono::seconds(30))) << monitor->DebugOutput();
    SpoilTheBell();
    const ProgramResult ended = monitor->Wait(std::chrono::seconds(30));
    EXPECT_FALSE(ended.killed) << ended.debugOutput;
    EXPECT_EQ(Count(ended.debugOutput, cannotHear), 1) << ended.debugOutput;

    // A monitor started after the spoiling must refuse with the same single line.
    RunningProgram later(host_, programFolder_ / "Quarnel.exe", "");
    const ProgramResult refused = later.Wait(std::chrono::seconds(60));
    EXPECT_FALSE(refused.killed) << refused.debugOutput;
    EXPECT_EQ(Count(refused.debugOutput, cannotHear), 1) << refused.debugOutput;

    // The writer must store its record and exit with 0 though it cannot ring the bell.
    RunningProgram writer(host_, programFolder_ / "eventcreate.exe", record);
    const ProgramResult written = writer.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(written.killed) << written.debugOutput;
    EXPECT_EQ(written.exitCode, 0) << written.debugOutput;
    const ProgramResult removal = testsupport::RunInstalled(host_, "Quarnel.exe", "/uninstaller", std::chrono::seconds(60));
    EXPECT_FALSE(removal.killed) << removal.debugOutput;
    // Two Service Control Manager records, the first and the writer's; the one Quarnel record
    // comes from the removal.
    EXPECT_EQ(StoredRecordsOf("Service Control Manager"), 2);
    EXPECT_EQ(StoredRecordsOf("Quarnel"), 1);
    if (GetParam() == SpoiltBell::Link) {
        EXPECT_EQ(testsupport::ReadHostFile(outside_), "kept");
        // The outside file is removed here because it lies beside the host folder, not in it.
        fs::remove(outside_);
    }
}

INSTANTIATE_TEST_SUITE_P(Bells, AlertPathSpoiltBell,
                         testing::Values(SpoiltBell::Fifo, SpoiltBell::Folder, SpoiltBell::Link),
                         [](const testing::TestParamInfo<SpoiltBell>& info) { return NameOf(info.param); });

TEST_F(AlertPath, TheWriteAheadLogStaysBoundedWithAMonitorRunning) {
    Rule("A all.DAT", RuleText(""));
    auto monitor = StartMonitor();
    // Writes as its own source so its records can be told from the monitor's.
    const win::HANDLE source = win::RegisterEventSourceA(nullptr, "Bench Writer");
    ASSERT_NE(source, 0u);
    const std::string text = "Record of the long run, written while the monitor reads.";
    const char* strings[] = {text.c_str()};
    std::uintmax_t largest = 0;
    // 10000 records, with the write-ahead log's size sampled every 500 and once more at the end;
    // it must stay under 8 MiB, 8388608 bytes.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(win::ReportEventA(source, win::EVENTLOG_INFORMATION_TYPE, 0, 1000, nullptr, 1, 0, strings, nullptr));
        if (i % 500 == 0) {
            std::error_code ec;
            const auto size = fs::file_size(host_.Folder() / "eventlog.db-wal", ec);
            // A sample whose size cannot be read is ignored.
            if (!ec) largest = std::max(largest, size);
        }
    }
    win::DeregisterEventSource(source);
    std::error_code ec;
    largest = std::max(largest, fs::file_size(host_.Folder() / "eventlog.db-wal", ec));
    EXPECT_LT(largest, 8u * 1024 * 1024);
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_FALSE(result.killed) << result.debugOutput;
}

TEST_F(AlertPath, WithoutATrayTheBalloonGoesToTheNotificationService) {
    // A private bus daemon in the host folder; its first line is the address the monitor gets
    // through the scoped variable.
    PeerProcess bus(testsupport::SessionBusDaemon(host_.Folder() / "bus"));
    ASSERT_TRUE(bus.Ready());
    testsupport::ScopedVariable busVariable("DBUS_SESSION_BUS_ADDRESS", bus.FirstLine());
    const fs::path shown = host_.Folder() / "notifications.txt";
    // The notification service writes each notification it shows as a line to notifications.txt.
    PeerProcess server(testsupport::NotificationService(shown));
    ASSERT_TRUE(server.Ready());

    Rule("A spooler.DAT", RuleText("spooler"));
    auto monitor = StartMonitor();
    EventCreate("/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"");
    ASSERT_TRUE(monitor->WaitForOutput("balloon shown by the desktop's notification service", std::chrono::seconds(30)))
        << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_FALSE(result.killed) << result.debugOutput;
    const std::string lines = testsupport::ReadHostFile(shown);
    // rfind from position 0 checks that the first line starts with "Event Alert|".
    EXPECT_EQ(lines.rfind("Event Alert|", 0), 0u) << lines;
    // The line break in the body appears as the four characters backslash, r, backslash, n.
    EXPECT_NE(lines.find("\\r\\nEvent ID: 7036\\r\\nSource Name: Service Control Manager\\r\\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("|1|10000|quarnel\n"), std::string::npos) << lines;  // an information balloon: normal urgency
}

// A monitor started at log-on before the session bus: once the bus and its
// notification service are there, the next balloon reaches them.
TEST_F(AlertPath, ASessionBusThatStartsLaterIsFoundAtTheNextBalloon) {
    // The variable names a socket that does not exist yet, as at log-on before the bus.
    const fs::path socket = host_.Folder() / "bus";
    testsupport::ScopedVariable busVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string());
    Rule("A spooler.DAT", RuleText("spooler"));
    auto monitor = StartMonitor();
    const std::string record = "/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"";
    EventCreate(record);
    // The first alert finds no session bus and says so.
    ASSERT_TRUE(monitor->WaitForOutput("no tray and no notification service (no session bus)", std::chrono::seconds(30)))
        << monitor->DebugOutput();
    PeerProcess bus(testsupport::SessionBusDaemon(socket));
    ASSERT_TRUE(bus.Ready());
    const fs::path shown = host_.Folder() / "notifications.txt";
    PeerProcess server(testsupport::NotificationService(shown));
    ASSERT_TRUE(server.Ready());
    EventCreate(record);
    ASSERT_TRUE(monitor->WaitForOutput("balloon shown by the desktop's notification service", std::chrono::seconds(30)))
        << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_FALSE(result.killed) << result.debugOutput;
    // Exactly one notification, from the second record; the first was not kept back and sent
    // later.
    EXPECT_EQ(Count(testsupport::ReadHostFile(shown), "Event Alert|"), 1);
}

TEST_F(AlertPath, WithoutASessionBusTheBalloonIsLoggedAsBefore) {
    // An address that leads nowhere, so the balloon can only be logged.
    testsupport::ScopedVariable busVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarnel-test-bus");
    Rule("A spooler.DAT", RuleText("spooler"));
    auto monitor = StartMonitor();
    EventCreate("/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"");
    ASSERT_TRUE(monitor->WaitForOutput("\tShell_NotifyIcon NIM_MODIFY: balloon \"Event Alert\": ", std::chrono::seconds(30)))
        << monitor->DebugOutput();
    // The outcome is written once the notification thread knows it.
    EXPECT_TRUE(monitor->WaitForOutput("no tray and no notification service (no session bus)", std::chrono::seconds(30)))
        << monitor->DebugOutput();
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor);
    EXPECT_FALSE(result.killed) << result.debugOutput;
}

namespace {

enum class DeafBus { Stopped, SilentSocket, SilentService };

std::string NameOf(DeafBus bus) {
    static const char* const kNames[] = {"StoppedBusDaemon", "SocketThatNeverAnswers", "ServiceThatNeverAnswers"};
    return kNames[static_cast<int>(bus)];
}

void PrintTo(DeafBus bus, std::ostream* out) { *out << NameOf(bus); }

// Polls every 20 ms until the text appears in the file or the limit passes; a missing file is not
// read.
bool AppearsWithin(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::exists(file, ec) && testsupport::ReadHostFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class AlertPathDeafBus : public AlertPath, public testing::WithParamInterface<DeafBus> {
protected:
    // A session bus of the kind the case names; its address.
    std::string StartDeafBus() {
        const fs::path socket = host_.Folder() / "bus";
        if (GetParam() == DeafBus::SilentSocket) {
            silentSocket_ = std::make_unique<testsupport::BusSocket>(socket.string(), false, std::nullopt);
            EXPECT_TRUE(silentSocket_->Listening());
            return silentSocket_->Address();
        }
        daemon_ = std::make_unique<PeerProcess>(testsupport::SessionBusDaemon(socket));
        EXPECT_TRUE(daemon_->Ready());
        const std::string address = daemon_->FirstLine();
        if (GetParam() == DeafBus::Stopped) {
            ::kill(daemon_->Pid(), SIGSTOP);
            return address;
        }
        // The variable is set only while the service starts, so it joins this bus; the test sets
        // it again for the monitor.
        testsupport::ScopedVariable busVariable("DBUS_SESSION_BUS_ADDRESS", address);
        service_ = std::make_unique<PeerProcess>(
            testsupport::NotificationService(calls_, "body", testsupport::NotificationAnswers::Never));
        EXPECT_TRUE(service_->Ready());
        return address;
    }

    // The silent service writes the calls it takes to this file.
    fs::path calls_ = host_.Folder() / "calls.txt";
    std::unique_ptr<testsupport::BusSocket> silentSocket_;
    std::unique_ptr<PeerProcess> daemon_;
    std::unique_ptr<PeerProcess> service_;
};

}  // namespace

// The first balloon finds a session bus that never completes the connection,
// or a service that takes the call and never answers: the monitor still
// alerts on the next record at once and still ends on its stop record.
TEST_P(AlertPathDeafBus, ABusThatNeverAnswersHoldsUpNoRecord) {
    // StartDeafBus runs before the variable is set, so the variable holds the deaf bus's address.
    testsupport::ScopedVariable busVariable("DBUS_SESSION_BUS_ADDRESS", StartDeafBus());
    Rule("A spooler.DAT", RuleText("spooler"));
    auto monitor = StartMonitor();
    const std::string record = "/L SYSTEM /T ERROR /ID 7036 /SO \"Service Control Manager\" /D \"The spooler stopped.\"";
    EventCreate(record);
    ASSERT_TRUE(monitor->WaitForOutput("\tShowing balloon...\n", std::chrono::seconds(30))) << monitor->DebugOutput();
    if (GetParam() == DeafBus::SilentService) {
        // For the silent service, the call must actually have arrived before the second record is
        // written.
        ASSERT_TRUE(AppearsWithin(calls_, "Event Alert|", std::chrono::seconds(30))) << monitor->DebugOutput();
    }
    EventCreate(record);
    // The second record must alert while the first balloon is still held up.
    ASSERT_TRUE(OutputCounts(*monitor, "\tDoAction Initiated\n", 2)) << monitor->DebugOutput();
    const std::string unanswered = "dropped: the notification service did not answer within 2 s";
    if (GetParam() == DeafBus::SilentService) {
        // Each of the two balloons is dropped after the 2 s wait.
        ASSERT_TRUE(OutputCounts(*monitor, unanswered, 2)) << monitor->DebugOutput();
    }
    const ProgramResult result = testsupport::StopLiveMonitor(host_, *monitor, std::chrono::seconds(30));
    EXPECT_FALSE(result.killed) << result.debugOutput;
    EXPECT_EQ(result.exitCode, 0);
    // Both balloons are still logged, one per alert.
    EXPECT_EQ(Count(result.debugOutput, "\tShell_NotifyIcon NIM_MODIFY: balloon \"Event Alert\": "), 2) << result.debugOutput;
    if (GetParam() == DeafBus::SilentService) {
        // The second record was matched while the first balloon still waited for its answer.
        const std::string& output = result.debugOutput;
        // Searching on from one past the first alert finds the second, which must come before the
        // first dropped line.
        const size_t secondAlert = output.find("\tDoAction Initiated\n", output.find("\tDoAction Initiated\n") + 1);
        EXPECT_LT(secondAlert, output.find(unanswered)) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Buses, AlertPathDeafBus,
                         testing::Values(DeafBus::Stopped, DeafBus::SilentSocket, DeafBus::SilentService),
                         [](const testing::TestParamInfo<DeafBus>& info) { return NameOf(info.param); });
