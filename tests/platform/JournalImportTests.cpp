// The store's side of the journal import: records and the importer's place
// commit together, whatever moment a writer is killed at; and the sources
// the import registers give each record its own text as message, event ID 0
// included.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/JournalImport.h"
#include "platform/api/MessageTable.h"
#include "platform/api/Registry.h"
#include "platform/host/EventLogStore.h"
#include "support/NamespaceJournal.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"

namespace {

// Key under which the store keeps the importer's place. Every store test here reads and writes
// this one key.
constexpr const char* kPlace = "journal cursor test";

// Record with the message as its only string. The batch test stores "batch.index" here and reads
// the batch back with stoi, which stops at the dot: "3.17" gives 3.
platform::EventRecord Record(const std::string& message) {
    platform::EventRecord record;
    record.log = "Application";
    record.source = "importer";
    record.type = 4;
    record.strings = {message};
    return record;
}

// A new store has no state for the key. AppendWithState stores the records and the state together
// and numbers the given records consecutively. An empty batch still moves the state from i=2 to
// i=3 but adds nothing, so the count stays 2.
TEST(EventLogStoreImportState, NoStateInANewStoreThenRecordsAndStateTogether) {
    testsupport::TempHost host;
    platform::HostEventLogStore store;
    EXPECT_FALSE(store.StateValue(kPlace));
    std::vector<platform::EventRecord> records{Record("a"), Record("b")};
    store.AppendWithState(records, kPlace, "s=1;i=2");
    EXPECT_EQ(store.StateValue(kPlace), "s=1;i=2");
    EXPECT_EQ(records[1].recordNumber, records[0].recordNumber + 1);
    std::vector<platform::EventRecord> none;
    store.AppendWithState(none, kPlace, "s=1;i=3");
    EXPECT_EQ(store.StateValue(kPlace), "s=1;i=3");
    EXPECT_EQ(store.AllRecords().size(), 2u);
}

// A writer appends batches of 50 records, each batch with its number as the
// state; killed at any moment, the store holds exactly the batches up to the
// state it says.
TEST(EventLogStoreImportState, AWriterKilledAtAnyMomentLeavesRecordsAndStateInStep) {
    // The parent creates the store once, so each forked writer and each check opens a store that
    // already exists.
    testsupport::TempHost host;
    { platform::HostEventLogStore create; }
    // First batch number for the next writer: one past the state read after the last kill. Batch
    // numbers then never repeat across writers, and perBatch counts each batch apart.
    int next = 1;
    for (int kill = 0; kill < 8; ++kill) {
        // The child loops forever and leaves only through SIGKILL.
        const pid_t writer = ::fork();
        if (writer == 0) {
            platform::HostEventLogStore store;
            for (int batch = next;; ++batch) {
                std::vector<platform::EventRecord> records;
                for (int i = 0; i < 50; ++i) records.push_back(Record(std::to_string(batch) + "." + std::to_string(i)));
                store.AppendWithState(records, kPlace, std::to_string(batch));
            }
        }
        // The delay grows by 13 ms each round (20, 33, 46 … 111 ms), so the kills land at
        // different points of an append.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * kill));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        platform::HostEventLogStore store;
        // No state reads as 0, meaning no batch has committed yet, so perBatch must then be empty.
        const int state = std::stoi(store.StateValue(kPlace).value_or("0"));
        std::map<int, int> perBatch;
        for (const auto& r : store.AllRecords()) ++perBatch[std::stoi(r.strings.at(0))];
        // Batches run from 1 without gaps. A state of N must therefore mean exactly N distinct
        // batches, each with all 50 records. A torn batch, or one beyond the state, fails here.
        ASSERT_EQ(static_cast<int>(perBatch.size()), state) << "kill " << kill;
        for (const auto& [batch, count] : perBatch) {
            EXPECT_LE(batch, state);
            EXPECT_EQ(count, 50) << "batch " << batch;
        }
        next = state + 1;
    }
}

// Registering a source also creates its log, which RegisteredLogName finds regardless of case
// ("security" gives "Security"). For every ID tried, 0 and 65535 included, the message is the
// record's first string unchanged, CRLF and all.
TEST(JournalSources, ARegisteredSourceGivesEveryEventIdItsTextAndTheLogExists) {
    testsupport::TempHost host;
    platform::RegisterJournalSource("Security", "sshd");
    EXPECT_EQ(platform::RegisteredLogName("security"), "Security");
    for (std::uint32_t id : {0u, 7u, 4625u, 65535u}) {
        platform::EventRecord record;
        record.log = "Security";
        record.source = "sshd";
        record.eventId = id;
        record.strings = {"Server listening on 0.0.0.0 port 22.\r\nsecond line"};
        EXPECT_EQ(platform::EventRecordMessage(record), record.strings[0]) << id;
    }
}

// A source key that already has its own EventMessageFile keeps that value after registration. The
// value is written with its terminating NUL counted in the size and read back for comparison.
TEST(JournalSources, ASourceWithAMessageFileOfItsOwnIsLeftAsItIs) {
    testsupport::TempHost host;
    const std::string key = std::string(platform::kEventLogKey) + "\\System\\Disk";
    win::HKEY created = 0;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr,
                                   &created, nullptr),
              0);
    const std::string own = "%SystemRoot%\\System32\\disk.sys";
    win::RegSetValueExA(created, "EventMessageFile", 0, win::REG_EXPAND_SZ,
                        reinterpret_cast<const win::BYTE*>(own.c_str()), static_cast<win::DWORD>(own.size() + 1));
    platform::RegisterJournalSource("System", "Disk");
    char value[256] = {};
    win::DWORD size = sizeof value;
    ASSERT_EQ(win::RegQueryValueExA(created, "EventMessageFile", nullptr, nullptr, reinterpret_cast<win::BYTE*>(value),
                                    &size),
              0);
    win::RegCloseKey(created);
    EXPECT_EQ(std::string(value), own);
}

}  // namespace

namespace {

// An account without the journal's group starts the importer: it is told
// once, in a record of the host's own source, and the importer goes on.
TEST(JournalImporter, AUserWhoCannotReadTheJournalIsToldOnceAtStart) {
    // A non-empty reason means a namespace journal cannot be set up here, and the test is skipped.
    const std::string why = testsupport::NamespaceJournal::WhyNot();
    if (!why.empty()) GTEST_SKIP() << why;
    testsupport::NamespaceJournal journal;
    testsupport::TempHost host;
    host.WriteHostIni("Journal", "Enabled", "1");
    host.WriteHostIni("Journal", "Namespace", journal.Name());
    { platform::HostEventLogStore create; }
    // The child runs as nobody, so the host folder is handed to that account first, letting the
    // importer open the store.
    ASSERT_EQ(testsupport::ShellCommand("chown -R nobody '" + host.Folder().string() + "'"), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid must come before setuid, since once the user ID is 65534 the process may no
        // longer change its group. Exit code 2 marks a failure to drop rights, and 1 marks a
        // failed Start.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const auto importer = platform::JournalImporter::Start(nullptr);
        ::_exit(importer ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The host is this account's again, or this process would refuse it.
    ASSERT_EQ(testsupport::ShellCommand("chown -R 0:0 '" + host.Folder().string() + "'"), 0);
    // Exit 0 shows that Start still returned an importer although the journal could not be read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    platform::HostEventLogStore store;
    // Exactly one record with the unreadable ID must exist. It must come from source EventLog in
    // the System log, and its text must name the systemd-journal group.
    int told = 0;
    for (const auto& r : store.AllRecords()) {
        if (r.eventId != platform::kJournalUnreadableId) continue;
        ++told;
        EXPECT_EQ(r.source, "EventLog");
        EXPECT_EQ(r.log, "System");
        EXPECT_NE(r.strings.at(0).find("systemd-journal"), std::string::npos) << r.strings.at(0);
    }
    EXPECT_EQ(told, 1);
}

// A monitor started before its journal's daemon (at boot, or a namespace
// whose journald is started later) hears it once the daemon writes.
TEST(JournalImporter, AJournalWhoseDaemonComesUpLaterIsImportedFromItsFirstEntry) {
    const std::string why = testsupport::NamespaceJournal::WhyNot();
    if (!why.empty()) GTEST_SKIP() << why;
    // Built with false, the namespace's daemon is not running yet. journal.Start() brings it up
    // after the importer has started.
    testsupport::NamespaceJournal journal(false);
    testsupport::TempHost host;
    host.WriteHostIni("Journal", "Enabled", "1");
    host.WriteHostIni("Journal", "Namespace", journal.Name());
    const auto importer = platform::JournalImporter::Start(nullptr);
    ASSERT_TRUE(importer);
    journal.Start();
    journal.Native("SYSLOG_IDENTIFIER=latecomer\nPRIORITY=6\nMESSAGE=first words\n");
    platform::HostEventLogStore store;
    std::vector<std::string> heard;
    std::vector<unsigned> ownIds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 100 ms for up to 60 s. ownIds is cleared on each pass so it holds only the last
    // full scan, while the first latecomer record found ends the loop.
    while (heard.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ownIds.clear();
        for (const auto& r : store.AllRecords()) {
            if (r.source == "latecomer") heard.push_back(r.strings.at(0));
            if (r.source == platform::kJournalImporterSource) ownIds.push_back(r.eventId);
        }
    }
    // Exactly one latecomer record carrying the entry's own text: the first entry is neither
    // missed nor imported twice.
    EXPECT_EQ(heard, std::vector<std::string>{"first words"});
    // Not yet there is not unreadable.
    EXPECT_EQ(ownIds, std::vector<unsigned>{});
}

}  // namespace
