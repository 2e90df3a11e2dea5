/*
 * Tests the WMI notification query that turns event-log records into __InstanceCreationEvent
 * objects. Records are appended to the event-log store by this process, by forked children, or by
 * the built eventcreate tool. An EventSource hands them out one per NextEvent. Its wait keeps Qt's
 * events running and is woken by the store's doorbell. WhileWaiting schedules an action on a
 * single-shot timer, so the action runs inside the next wait; this is how writes, bell rings and
 * removals land mid-wait. The tests also cover which query texts are accepted, how waits fail when
 * the store or its doorbell goes or is replaced, and plain instance queries through ExecQuery.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/ErrorNumber.h"
#include "support/TestApplication.h"
#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Wmi.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/EventCreateRun.h"


namespace {

namespace fs = std::filesystem;
using testsupport::TempHost;

// The one notification query served. Case, spacing and quote style may vary, but any other clause
// or class is refused.
const char* const kQuery = "Select * From __InstanceCreationEvent Where TargetInstance isa 'Win32_NTLogEvent'";

using testsupport::ErrorNumberOf;

void Append(const std::string& log, const std::string& source, int type, std::uint32_t id,
            std::vector<std::string> strings = {"text"}) {
    // Each call opens its own store, appends one record and drops the store. The strings default
    // to one entry, yet the burst test shows Message stays null for these records.
    platform::EventLogStore store;
    platform::EventRecord record;
    record.log = log;
    record.source = source;
    record.type = type;
    record.eventId = id;
    record.strings = std::move(strings);
    store.Append(record);
}

// Runs the call from inside the next wait of the event loop.
void WhileWaiting(std::function<void()> call, int milliseconds = 0) {
    // Even with 0 milliseconds the call runs only when the loop next handles timers. A call made
    // just before NextEvent therefore runs inside its wait, not before it.
    QTimer::singleShot(milliseconds, &testsupport::TestApplication(), std::move(call));
}

int WaitForChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Returns the child's exit code, or -1 when it ended without exiting normally, such as by a
    // signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class WmiEvents : public ::testing::Test {
protected:
    void SetUp() override { testsupport::TestApplication(); }
    // Every test subscribes through here. Records already in the store when it is called are not
    // delivered.
    wmi::EventSource Subscribe() { return wmi::GetObject("winmgmts:{(Security)}\\\\.\\root\\cimv2").ExecNotificationQuery(kQuery); }
    TempHost host_;
};

TEST_F(WmiEvents, OnlyThePartsQueryIsServed) {
    const wmi::Services services = wmi::GetObject("winmgmts:\\\\.\\root\\cimv2");
    for (const char* text : {kQuery, "SELECT * FROM __InstanceCreationEvent WHERE TargetInstance ISA 'Win32_NTLogEvent'",
                             "  select *   from __instancecreationevent where targetinstance isa \"win32_ntlogevent\" "})
        EXPECT_EQ(ErrorNumberOf([&] { services.ExecNotificationQuery(text); }), 0) << text;
    // Each of these differs from the served query in one part: the target class, a WITHIN clause,
    // the event class, or being a plain class query. Empty text is also refused.
    for (const char* text : {"Select * From __InstanceCreationEvent Where TargetInstance isa 'Win32_Process'",
                             "Select * From __InstanceCreationEvent Within 5 Where TargetInstance isa 'Win32_NTLogEvent'",
                             "Select * From __InstanceDeletionEvent Where TargetInstance isa 'Win32_NTLogEvent'",
                             "Select * From Win32_NTLogEvent", ""})
        EXPECT_EQ(ErrorNumberOf([&] { services.ExecNotificationQuery(text); }), wmi::WBEM_E_INVALID_QUERY) << text;
}

TEST_F(WmiEvents, AStoreThatCannotBeOpenedFailsTheQuery) {
    // A folder at the store's file path cannot be opened as a store, so subscribing fails.
    fs::create_directories(platform::EventLogStoreFile());
    EXPECT_EQ(ErrorNumberOf([&] { Subscribe(); }), wmi::WBEM_E_FAILED);
}

// Records written before the subscription are not events; a burst is handed
// out one record per NextEvent, in order, with the properties the rules read.
TEST_F(WmiEvents, ABurstIsDeliveredOnePerNextEventInOrder) {
    // This record predates the subscription and must not be delivered. It still takes
    // Application's record number 1.
    Append("Application", "Before", 4, 1);
    wmi::EventSource events = Subscribe();
    struct Written {
        const char* log;
        int type;
        std::uint32_t id;
        const char* typeText;
    };
    const std::vector<Written> burst = {
        {"System", 1, 7036, "Error"},          {"Application", 2, 0x80000011u, "Warning"},
        {"Application", 4, 3, "Information"},  {"Application", 0, 4, "Information"},
        {"Security", 8, 4624, "Success Audit"}, {"Security", 16, 4625, "Failure Audit"},
    };
    for (const Written& w : burst) Append(w.log, "Burst", w.type, w.id);
    // Record numbers count per log. Application starts at 1 because of the earlier record, so its
    // burst records expect 2, 3 and 4, while System expects 1 and Security expects 1 and 2.
    std::map<std::string, long> recordNumbers{{"Application", 1}};
    for (const Written& w : burst) {
        SCOPED_TRACE(w.typeText);
        const wmi::Object event = events.NextEvent();
        EXPECT_EQ(event.ClassName(), "__InstanceCreationEvent");
        const wmi::Object& record = event.TargetInstance();
        EXPECT_EQ(record.ClassName(), "Win32_NTLogEvent");
        EXPECT_EQ(record.Property("Type").ToText(), w.typeText);
        // Only the low 16 bits are shown: 0x80000011 appears as 17.
        EXPECT_EQ(record.Property("EventCode").ToText(), std::to_string(w.id & 0xFFFF));
        EXPECT_EQ(record.Property("SourceName").ToText(), "Burst");
        EXPECT_EQ(record.Property("Logfile").ToText(), w.log);
        EXPECT_TRUE(record.Property("Message").IsNull());
        EXPECT_EQ(record.Property("RecordNumber").ToNumber(), ++recordNumbers[w.log]);
        EXPECT_TRUE(std::regex_match(record.Property("TimeGenerated").ToText(),
                                     std::regex(R"(\d{14}\.\d{6}\+000)")));
    }
}

// The wait keeps Qt's events running: the timer that starts the writer fires
// inside it, and the record of that other process ends the wait.
TEST_F(WmiEvents, ARecordOfAnotherProcessEndsTheWait) {
    wmi::EventSource events = Subscribe();
    pid_t writer = -1;
    // The writer starts inside the wait. The ASSERT_GT after NextEvent confirms the timer ran.
    // Unlike Append's records, this one carries a Message.
    WhileWaiting([&] {
        writer = testsupport::StartBuiltEventCreate({"/L", "SYSTEM", "/T", "ERROR", "/ID", "7036", "/SO", "Service Control Manager",
                                   "/D", "The Print Spooler service entered the stopped state."});
    });
    const wmi::Object record = events.NextEvent().TargetInstance();
    ASSERT_GT(writer, 0);
    EXPECT_EQ(WaitForChild(writer), 0);
    EXPECT_EQ(record.Property("Logfile").ToText(), "System");
    EXPECT_EQ(record.Property("Type").ToText(), "Error");
    EXPECT_EQ(record.Property("EventCode").ToText(), "7036");
    EXPECT_EQ(record.Property("SourceName").ToText(), "Service Control Manager");
    EXPECT_EQ(record.Property("Message").ToText(), "The Print Spooler service entered the stopped state.");
}

TEST_F(WmiEvents, ADoorbellWithoutARecordKeepsWaiting) {
    wmi::EventSource events = Subscribe();
    // The bell rings with no new record, so the wait must go on until the record written 200 ms
    // later. The first event being "Later" shows the bare ring produced none.
    WhileWaiting([] { platform::RingEventLogDoorbell(); });
    WhileWaiting([] { Append("Application", "Later", 4, 9); }, 200);
    EXPECT_EQ(events.NextEvent().TargetInstance().Property("SourceName").ToText(), "Later");
}

// Writers in several processes at once: every record arrives once, in the
// store's order, each writer's records in the order it wrote them.
TEST_F(WmiEvents, ConcurrentWritersAreDeliveredOnceInOrder) {
    wmi::EventSource events = Subscribe();
    constexpr int kWriters = 4, kEach = 100;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child writes its 100 records and leaves with _exit, which skips the parent's atexit
        // handlers and static destructors copied into it. Any exception becomes exit code 1.
        if (pid == 0) {
            try {
                for (int i = 0; i < kEach; ++i) Append("Application", "Writer" + std::to_string(w), 4, 1, {std::to_string(i)});
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    std::map<std::string, int> next;
    long lastRecordNumber = 0;
    for (int n = 0; n < kWriters * kEach; ++n) {
        const wmi::Object record = events.NextEvent().TargetInstance();
        const long number = static_cast<long>(record.Property("RecordNumber").ToNumber());
        // Numbers must rise by exactly one, so a lost or repeated record fails at once.
        ASSERT_EQ(number, lastRecordNumber + 1);
        lastRecordNumber = number;
        const std::string source = record.Property("SourceName").ToText();
        ASSERT_EQ(record.Property("Message").IsNull(), true);
        ++next[source];
    }
    for (pid_t pid : children) EXPECT_EQ(WaitForChild(pid), 0);
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next["Writer" + std::to_string(w)], kEach);
    platform::EventLogStore store;
    std::map<std::string, int> order;
    // Afterwards the store must hold each writer's strings as 0, 1, 2 and so on in store order,
    // which proves each writer's records kept their order.
    for (const platform::EventRecord& r : store.AllRecords())
        EXPECT_EQ(r.strings.at(0), std::to_string(order[r.source]++));
}

TEST_F(WmiEvents, TheWaitFailsWhenTheStoreGoes) {
    struct Case {
        const char* what;
        std::function<void()> remove;
    };
    const std::vector<Case> cases = {
        {"store file removed",
         [] {
             // The store's companion -wal and -shm files are removed with it.
             for (const char* suffix : {"", "-wal", "-shm"})
                 fs::remove(platform::EventLogStoreFile().string() + suffix);
         }},
        {"doorbell folder removed", [] { fs::remove_all(platform::EventLogDoorbellFolder()); }},
        {"store replaced", [] {
             fs::rename(platform::EventLogStoreFile(), platform::EventLogStoreFile().string() + ".old");
             { platform::EventLogStore fresh; }
             Append("Application", "AfterReplace", 4, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wmi::EventSource events = Subscribe();
        WhileWaiting(c.remove);
        // The second call fails too, so a failed wait does not recover by itself.
        EXPECT_EQ(ErrorNumberOf([&] { events.NextEvent(); }), wmi::WBEM_E_FAILED);
        EXPECT_EQ(ErrorNumberOf([&] { events.NextEvent(); }), wmi::WBEM_E_FAILED);
        // Removes what the case left behind so the next case subscribes to a fresh store and bell.
        fs::remove_all(host_.Folder() / "eventlog.doorbell");
        for (const char* suffix : {"", "-wal", "-shm", ".old"}) fs::remove(platform::EventLogStoreFile().string() + suffix);
    }
}

// A bell that writers cannot ring: the subscription says so and fails at
// once, or, when the bell is replaced during a wait, hands over the records
// written before and then fails its wait with one line that says why.
TEST_F(WmiEvents, ABellThatCannotRingIsNamedInsteadOfWaitedOnDeaf) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& bell)> make;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& bell) { ::mkfifo(bell.c_str(), 0644); }},
        {"a folder", [](const fs::path& bell) { fs::create_directory(bell); }},
        {"a symbolic link", [](const fs::path& bell) { fs::create_symlink(platform::EventLogStoreFile(), bell); }},
    };
    const fs::path bell = platform::EventLogDoorbellFolder() / platform::kEventLogDoorbellName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = "is " + std::string(c.what) + ", not a file: writers cannot ring it";
        { platform::EventLogStore create; }
        fs::remove(bell);
        c.make(bell);
        try {
            Subscribe();
            ADD_FAILURE() << "subscribed";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), wmi::WBEM_E_FAILED);
            EXPECT_NE(e.Description().find(why), std::string::npos) << e.Description();
        }
        // Removing the odd bell lets the next subscription succeed, so the mid-wait replacement
        // can be tested.
        fs::remove(bell);

        wmi::EventSource events = Subscribe();
        // The record is written before the bell is replaced, so it must still be handed out before
        // the wait fails.
        WhileWaiting([&] {
            Append("Application", "Before", 4, 1);
            fs::remove(bell);
            c.make(bell);
        });
        // Should the wait stay deaf, the test still ends.
        QTimer giveUp;
        // A local timer is stopped when it is destroyed, so each case's limit ends with that case.
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(); });
        giveUp.start(30000);
        EXPECT_EQ(events.NextEvent().TargetInstance().Property("SourceName").ToText(), "Before");
        // Capturing starts after the first NextEvent, so only the failing wait's output is
        // checked. It must be exactly one newline-ended line that starts with the tab prefix.
        testsupport::StderrCapture debugOutput;
        EXPECT_EQ(ErrorNumberOf([&] { events.NextEvent(); }), wmi::WBEM_E_FAILED);
        const std::string lines = debugOutput.Text();
        EXPECT_EQ(lines.rfind("\tWMI NextEvent: cannot listen for new event-log records any more: ", 0), 0u) << lines;
        EXPECT_NE(lines.find(why), std::string::npos) << lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        fs::remove(bell);
    }
}

// The store is read again once its bell rang since the last read: records
// written between two waits arrive, whether Qt's events ran meanwhile (and
// heard the bell) or not.
TEST_F(WmiEvents, RecordsWrittenBetweenTwoWaitsArrive) {
    // Should a wait stay deaf, the test still ends.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(); });
    giveUp.start(30000);
    wmi::EventSource events = Subscribe();
    // The first record is written inside the wait, so the bell rings while NextEvent listens.
    WhileWaiting([] { Append("Application", "First", 4, 1); });
    EXPECT_EQ(events.NextEvent().TargetInstance().Property("SourceName").ToText(), "First");
    Append("Application", "Heard", 4, 2);
    // Processing events here lets the loop hear the bell for "Heard" outside any wait. "Unheard"
    // is then written with no events run, and both must still arrive in order.
    QCoreApplication::processEvents();
    Append("Application", "Unheard", 4, 3);
    EXPECT_EQ(events.NextEvent().TargetInstance().Property("SourceName").ToText(), "Heard");
    EXPECT_EQ(events.NextEvent().TargetInstance().Property("SourceName").ToText(), "Unheard");
    WhileWaiting([] {
        // Processing events inside the wait's own timer call runs the loop in a nested way, and
        // the record must still end the outer wait.
        Append("Application", "Last", 4, 4);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(events.NextEvent().TargetInstance().Property("SourceName").ToText(), "Last");
}

TEST_F(WmiEvents, RecordsCanBeQueriedAsInstances) {
    Append("System", "A", 1, 7036);
    Append("Application", "B", 4, 1);
    const wmi::ObjectSet system =
        wmi::GetObject("winmgmts:").ExecQuery("SELECT * FROM Win32_NTLogEvent WHERE Logfile = 'system'");
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].Property("SourceName").ToText(), "A");
    // EventType gives the written type as a number, where the notification test showed Type as
    // text.
    EXPECT_EQ(system[0].Property("EventType").ToNumber(), 1);
}

}  // namespace
