/*
 * Exercises the emulated Windows event log end to end: the SQLite-backed EventLogStore that
 * numbers and keeps records, the RegisterEventSourceA/ReportEventA writer that goes through it,
 * and the eventcreate tool that registers sources and reports events. Each test builds its own
 * TempHost and starts with no records. AllRecords opens a new store to read back whatever was
 * written. CreateSourceKey registers a source the way a registry edit would, and Report writes an
 * event the way a Windows program would. Several tests fork or spawn real processes to check
 * concurrent writers, the write-ahead log, doorbell wakeups and runs killed partway through.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/tools/EventCreateTool.h"
#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/MessageTable.h"
#include "platform/api/Registry.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/ChangeWait.h"
#include "platform/host/HostProcess.h"
#include "platform/host/HostTools.h"
#include "platform/host/WinPath.h"
#include "support/TempHost.h"
#include "support/EventCreateRun.h"


namespace {

namespace fs = std::filesystem;
using testsupport::TempHost;

// Opens a new store connection on each call, so records appended by other processes or by the code
// under test are all seen, returned in sequence order.
std::vector<platform::EventRecord> AllRecords() {
    platform::EventLogStore store;
    return store.AllRecords();
}

// Creates the key <event log key>\<log>\<source> under HKEY_LOCAL_MACHINE, which registers the
// source under that log. ASSERT_EQ in a void helper returns only from the helper on failure, so
// the calling test keeps running.
void CreateSourceKey(const std::string& log, const std::string& source) {
    const std::string path = std::string(platform::kEventLogKey) + "\\" + log + "\\" + source;
    win::HKEY key = 0;
    ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr),
              0);
    // The key is closed at once because only its existence matters.
    win::RegCloseKey(key);
}

// Registers the source, reports one event and deregisters. Category is always 3 and no user SID is
// passed. The bytes of data become the raw data. Returns false if the source cannot be registered
// or the report fails; once a handle exists it is deregistered either way.
bool Report(const std::string& source, win::WORD type, win::DWORD id, const std::vector<std::string>& strings,
            const std::string& data = "") {
    const win::HANDLE handle = win::RegisterEventSourceA(nullptr, source.c_str());
    if (!handle) return false;
    std::vector<const char*> texts;
    // The pointers stay valid for the call because strings is held by const reference for the
    // whole function.
    for (const std::string& s : strings) texts.push_back(s.c_str());
    const bool ok = win::ReportEventA(handle, type, 3, id, nullptr, static_cast<win::WORD>(texts.size()),
                                      static_cast<win::DWORD>(data.size()), texts.data(), data.data()) != 0;
    win::DeregisterEventSource(handle);
    return ok;
}

// --- the store ---------------------------------------------------------------------------

TEST(EventLogStore, RecordsKeepTheirFieldsAndNumberPerLogInOneSequence) {
    TempHost host;
    platform::EventLogStore store;
    struct Written {
        std::string log;
        std::vector<std::string> strings;
        std::string data;
    };
    // Covers binary data with an embedded zero, an empty string, no strings at all, CR LF, and a
    // two-byte UTF-8 character. The third log name differs from the first only in case.
    const std::vector<Written> written = {
        {"Application", {"one", ""}, std::string("\x01\x00\x02", 3)},
        {"System", {}, ""},
        {"application", {"x\r\ny", "\xC3\xA9"}, ""},
    };
    for (const Written& w : written) {
        platform::EventRecord record;
        record.log = w.log;
        record.source = "Src";
        record.type = 2;
        record.eventId = 0xC0000001u;
        record.strings = w.strings;
        record.data = w.data;
        store.Append(record);
    }
    const auto records = store.AllRecords();
    ASSERT_EQ(records.size(), 3u);
    // Record numbers count per log, and log names match regardless of case. Application gets 1,
    // System gets 1, and "application" gets 2 because it joins Application.
    const std::vector<std::int64_t> recordNumbers = {1, 1, 2};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        // Sequence runs across all logs, giving 1, 2, 3 in append order.
        EXPECT_EQ(records[i].sequence, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(records[i].recordNumber, recordNumbers[i]);
        EXPECT_EQ(records[i].strings, written[i].strings);
        EXPECT_EQ(records[i].data, written[i].data);
        EXPECT_EQ(records[i].eventId, 0xC0000001u);
        EXPECT_GT(records[i].timeGenerated, 0);
        EXPECT_FALSE(records[i].computerName.empty());
    }
    // RecordsAfter starts after the sequence given: after 1 leaves sequences 2 and 3, and after
    // the last leaves none.
    EXPECT_EQ(store.RecordsAfter(1, 10).size(), 2u);
    EXPECT_EQ(store.RecordsAfter(3, 10).size(), 0u);
    EXPECT_EQ(store.LastSequence(), 3);
}

TEST(EventLogStore, AStoreThatCannotBeOpenedRaisesAndReportEventFails) {
    TempHost host;
    fs::create_directories(platform::EventLogStoreFile());  // a folder where the file belongs
    // Opening over a directory must throw rather than create an empty store. The Windows writer
    // then fails as well, so Report returns false.
    EXPECT_THROW(platform::EventLogStore(), RuntimeError);
    EXPECT_FALSE(Report("Src", win::EVENTLOG_ERROR_TYPE, 1, {"x"}));
}

// Several processes append at once: every record is kept, the sequence has
// no gap, record numbers run 1..n per log and each writer's order stays.
TEST(EventLogStore, ConcurrentWritersLoseNothing) {
    TempHost host;
    { platform::EventLogStore create; }
    // 4 writers times 150 gives 600 records. Even writers write to Application and odd ones to
    // System, so each log gets 300.
    constexpr int kWriters = 4, kEach = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each child is a forked process with its own store connection. It exits with 1 if any
        // append throws.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            try {
                platform::EventLogStore store;
                for (int i = 0; i < kEach; ++i) {
                    platform::EventRecord record;
                    record.log = w % 2 ? "System" : "Application";
                    record.source = "Writer" + std::to_string(w);
                    record.strings = {std::to_string(i)};
                    store.Append(record);
                }
            } catch (...) {
                failures = 1;
            }
            // _exit keeps the child from returning into the gtest program it inherited from the
            // parent and running its exit handlers.
            _exit(failures);
        }
        children.push_back(pid);
    }
    // Success for a child means a normal exit with code 0.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kWriters * kEach));
    std::map<std::string, std::int64_t> lastNumber;
    std::map<std::string, int> nextOfWriter;
    // lastNumber and nextOfWriter start at 0 through map defaults. In sequence order the sequence
    // must run 1..600 with no gap. Each log's record number must rise by one from 1. Each writer's
    // strings must appear as 0, 1, 2…, so its appends kept their order.
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].sequence, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(records[i].recordNumber, ++lastNumber[records[i].log]);
        EXPECT_EQ(records[i].strings.at(0), std::to_string(nextOfWriter[records[i].source]++));
    }
    // The two per-log counts add up to all 600, so no record landed under a third log name.
    EXPECT_EQ(lastNumber["Application"] + lastNumber["System"], kWriters * kEach);
}

// Each store here is the only connection when it opens, as eventcreate.exe
// is when no monitor runs: the log must still start over now and then, or
// every opener reads all of it and it grows with every record.
TEST(EventLogStore, OneRecordWritersInARowKeepTheWriteAheadLogShort) {
    TempHost host;
    constexpr int kRecords = 400;
    std::uintmax_t largest = 0;
    for (int i = 0; i < kRecords; ++i) {
        {
            // Each iteration opens a one-record store, appends and closes it, so every store here
            // is the only connection while it is open.
            platform::EventLogStore store(platform::EventLogStore::Use::OneRecord);
            platform::EventRecord record;
            record.log = "Application";
            record.source = "Lone Writer";
            record.strings = {std::to_string(i)};
            store.Append(record);
        }
        std::error_code ec;
        // The size of the write-ahead log beside the store file, measured after each writer has
        // closed.
        largest = std::max(largest, fs::file_size(platform::EventLogStoreFile().string() + "-wal", ec));
    }
    // The largest size seen over all 400 runs must stay below 512 KiB, and every record must still
    // be readable with the last one in place.
    EXPECT_LT(largest, 512u * 1024);
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(records.back().strings.at(0), std::to_string(kRecords - 1));
}

// The file format versions in a store's header: 2 and 2 for the write-ahead log.
std::pair<int, int> StoreFormat() {
    // Reads the first 20 bytes of the SQLite header. Byte 18 is the write version and byte 19 the
    // read version: 1 for a rollback journal and 2 for WAL.
    std::ifstream file(platform::EventLogStoreFile(), std::ios::binary);
    // Zero-initialised, so a missing or short file yields {0, 0} rather than garbage.
    char header[20] = {};
    file.read(header, sizeof header);
    return {header[18], header[19]};
}

// A store put back without its write-ahead log (a copy, a restored backup)
// is switched to it by the next writer, a one-record writer too.
TEST(EventLogStore, AStoreWithoutTheWriteAheadLogIsSwitchedBackToItByTheNextWriter) {
    TempHost host;
    // Each call acts like one eventcreate run: a one-record store holding a single appended
    // record.
    auto append = [](const std::string& text) {
        platform::EventLogStore store(platform::EventLogStore::Use::OneRecord);
        platform::EventRecord record;
        record.log = "Application";
        record.source = "Restorer";
        record.strings = {text};
        store.Append(record);
    };
    append("before");
    ASSERT_EQ(StoreFormat(), std::make_pair(2, 2));
    sqlite3* db = nullptr;
    // A separate SQLite connection switches the store to journal_mode DELETE. This leaves the
    // header at 1, 1, as a copy without its write-ahead log would be.
    ASSERT_EQ(sqlite3_open(platform::EventLogStoreFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(StoreFormat(), std::make_pair(1, 1));
    // The next one-record writer must put the store back in WAL mode, and the record written
    // before the switch must survive.
    append("after");
    EXPECT_EQ(StoreFormat(), std::make_pair(2, 2));
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].strings, std::vector<std::string>{"after"});
}

// A reader sleeps on the doorbell folder as the monitor does; every write
// wakes it, the bell being there already or not, whichever writer stores it.
TEST(EventLogStore, EveryWriteRingsTheDoorbell) {
    TempHost host;
    platform::EventLogStore store;
    // With the bell removed, the first write has to create it (kEntryCreated). Later writes find
    // it already there and show up as written or attribute changes.
    fs::remove(platform::EventLogDoorbellFolder() / platform::kEventLogDoorbellName);
    platform::ChangeWait reader;
    ASSERT_TRUE(reader.Watch(platform::EventLogDoorbellFolder().string(), platform::kFileWritten |
                                                                          platform::kAttributesChanged |
                                                                          platform::kEntryCreated |
                                                                          platform::kEntryMovedIn));
    // Drains every pending change and reports whether any named the bell. Draining also empties
    // the queue, so the next call sees only new changes.
    const auto rang = [&] {
        bool heard = false;
        for (const platform::FolderChange& change : reader.Drain())
            heard = heard || change.name == platform::kEventLogDoorbellName;
        return heard;
    };
    platform::EventRecord record;
    record.log = "Application";
    record.source = "Src";
    for (int write = 1; write <= 3; ++write) {
        // Silence before each write proves the previous drain emptied the queue and that nothing
        // else rings the bell.
        EXPECT_FALSE(rang()) << "before write " << write;
        store.Append(record);
        EXPECT_TRUE(rang()) << "write " << write;
    }
    // This record goes through RegisterEventSourceA/ReportEventA rather than this store object,
    // yet it must ring the bell too.
    ASSERT_TRUE(Report("Src", win::EVENTLOG_ERROR_TYPE, 1, {"through the Windows writer"}));
    EXPECT_TRUE(rang()) << "the Windows writer's record";
}

// Whatever lies where the bell should be, eventcreate neither blocks on it
// nor follows it out of the doorbell folder, and its record is stored.
TEST(EventLogStore, ABellThatIsNoFileNeitherHoldsUpNorLeadsAwayTheWriter) {
    // Each case puts something other than a regular file at the bell path. outside is a file
    // beyond the doorbell folder that serves as the link target.
    struct Case {
        const char* what;
        std::function<void(const fs::path& bell, const fs::path& outside)> make;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& bell, const fs::path&) { ASSERT_EQ(::mkfifo(bell.c_str(), 0644), 0); }},
        {"folder", [](const fs::path& bell, const fs::path&) { fs::create_directory(bell); }},
        {"link to a file", [](const fs::path& bell, const fs::path& outside) {
             // The target gets known contents, so a writer that followed the link would change
             // them.
             testsupport::WriteHostFile(outside, "kept");
             fs::create_symlink(outside, bell);
         }},
        {"link to no file", [](const fs::path& bell, const fs::path& outside) { fs::create_symlink(outside, bell); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh TempHost per case keeps one case's record out of the next case's count.
        TempHost host;
        { platform::EventLogStore create; }
        const fs::path bell = platform::EventLogDoorbellFolder() / platform::kEventLogDoorbellName;
        const fs::path outside = host.Folder() / "outside" / "file.txt";
        fs::create_directories(outside.parent_path());
        // Clears the bell path so make can put its object there.
        fs::remove(bell);
        c.make(bell, outside);
        // hadFile is false only for "link to no file". The target must still be absent afterwards,
        // so nothing was created through the dangling link.
        const bool hadFile = fs::exists(outside);
        // Runs the built eventcreate as a separate process, so a hang can be detected and killed
        // instead of stopping the test.
        const pid_t writer = testsupport::StartBuiltEventCreate(
            {"/L", "APPLICATION", "/T", "ERROR", "/ID", "1", "/SO", "Writer", "/D", "Rang."});
        ASSERT_GT(writer, 0);
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls every 10 ms for up to 30 s. Opening a FIFO for writing with no reader blocks under
        // POSIX, which is the kind of hang this catches.
        while ((ended = ::waitpid(writer, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // On timeout the child is killed and reaped so no stray writer is left, and the case fails
        // without further checks.
        if (ended == 0) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, &status, 0);
            ADD_FAILURE() << "eventcreate hung on the bell";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Exactly one record shows the write succeeded despite what lay at the bell path.
        EXPECT_EQ(AllRecords().size(), 1u);
        EXPECT_EQ(fs::exists(outside), hadFile);
        if (hadFile) {
            EXPECT_EQ(testsupport::ReadHostFile(outside), "kept");
        }
    }
}

// --- the Windows writer -----------------------------------------------------------------------

TEST(ReportEvent, TheSourceKeyChoosesTheLogAndAnUnknownSourceWritesToApplication) {
    TempHost host;
    // The source key under System decides that this source's records land in System.
    CreateSourceKey("System", "Service Control Manager");
    ASSERT_TRUE(Report("Service Control Manager", win::EVENTLOG_ERROR_TYPE, 7036, {"a"}, "\x01"));
    // A source with no key anywhere falls back to Application.
    ASSERT_TRUE(Report("Nobody Registered This", win::EVENTLOG_WARNING_TYPE, 5, {}));
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].log, "System");
    // The category is 3 because Report always passes 3.
    EXPECT_EQ(records[0].type, 1);
    EXPECT_EQ(records[0].category, 3);
    EXPECT_EQ(records[0].eventId, 7036u);
    EXPECT_EQ(records[0].data, "\x01");
    EXPECT_EQ(records[1].log, "Application");
    EXPECT_EQ(records[1].source, "Nobody Registered This");
}

TEST(ReportEvent, HandlesAndServersAreCheckedAsWindowsDoes) {
    TempHost host;
    // A remote server name is refused with RPC_S_INVALID_NET_ADDR, and an empty source name is
    // refused.
    EXPECT_EQ(win::RegisterEventSourceA("\\\\elsewhere", "Src"), 0);
    EXPECT_EQ(win::GetLastError(), win::RPC_S_INVALID_NET_ADDR);
    EXPECT_EQ(win::RegisterEventSourceA(nullptr, ""), 0);
    const char* text = "x";
    // 12345 is a handle that was never issued, so the call fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(win::ReportEventA(12345, 4, 0, 1, nullptr, 1, 0, &text, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    // "." names the local machine and is accepted like nullptr.
    const win::HANDLE handle = win::RegisterEventSourceA(".", "Src");
    ASSERT_NE(handle, 0);
    // Claiming two strings while passing no string array fails.
    EXPECT_FALSE(win::ReportEventA(handle, 4, 0, 1, nullptr, 2, 0, nullptr, nullptr));
    EXPECT_TRUE(win::DeregisterEventSource(handle));
    // The second deregistration fails because the handle is already gone.
    EXPECT_FALSE(win::DeregisterEventSource(handle));
    // None of the calls above stored a record.
    EXPECT_TRUE(AllRecords().empty());
}

// --- eventcreate -------------------------------------------------------------------------------

TEST(EventCreate, WritesOneRecordRegistersTheSourceAndGivesTheDescriptionAsMessage) {
    TempHost host;
    // Runs the built program, so the SUCCESS line is checked exactly as printed.
    const platform::HostRun run = testsupport::RunBuiltEventCreate(
        {"/L", "SYSTEM", "/T", "ERROR", "/ID", "7036", "/SO", "Service Control Manager", "/D", "The x service entered the stopped state."});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output,
              "SUCCESS: An event of type 'ERROR' was created in the 'SYSTEM' log with 'Service Control Manager' as "
              "the source.\n");
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 1u);
    // "SYSTEM" as typed is stored under the log's registered spelling, "System".
    EXPECT_EQ(records[0].log, "System");
    EXPECT_EQ(records[0].type, win::EVENTLOG_ERROR_TYPE);
    EXPECT_EQ(records[0].eventId, 7036u);
    EXPECT_EQ(platform::RegisteredLogOfSource("Service Control Manager"), "System");
    // With the source registered by eventcreate, the formatted message equals the /D text.
    EXPECT_EQ(platform::EventRecordMessage(records[0]), "The x service entered the stopped state.");
}

TEST(EventCreate, TypesAndIdsAsTyped) {
    TempHost host;
    // Pairs each typed name, in any case, with its stored type number. SUCCESS maps to 0.
    const std::vector<std::pair<std::string, int>> types = {
        {"error", 1}, {"WARNING", 2}, {"Information", 4}, {"SUCCESS", 0}, {"AUDITSUCCESS", 8}, {"AUDITFAILURE", 16}};
    for (const auto& [typed, number] : types) {
        const auto result = platform::RunEventCreate({"/T", typed, "/ID", "65535", "/D", "text"});
        EXPECT_EQ(result.exitCode, 0) << typed << result.error;
    }
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(records[i].type, types[i].second);
        // Without /L and /SO, the record goes to Application under the source EventCreate.
        EXPECT_EQ(records[i].log, "Application");
        EXPECT_EQ(records[i].source, "EventCreate");
        // 65535 is the top of the accepted ID range.
        EXPECT_EQ(records[i].eventId, 65535u);
    }
}

TEST(EventCreate, BadArgumentsFailWithWindowsTextAndWriteNothing) {
    TempHost host;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Every case must fail before anything is written. The "/L Nowhere" with "a\\b" case shows the
    // log is checked before the source name.
    const std::vector<Case> cases = {
        {{"/T", "ERROR", "/ID", "1"}, "ERROR: Invalid Syntax. Mandatory option '/D' is missing."},
        {{"/ID", "1", "/D", "x"}, "ERROR: Invalid Syntax. Mandatory option '/T' is missing."},
        {{"/T", "ERROR", "/D", "x"}, "ERROR: Invalid Syntax. Mandatory option '/ID' is missing."},
        {{"/T", "FATAL", "/ID", "1", "/D", "x"}, "ERROR: Invalid Argument/Option - '/T'."},
        {{"/T", "ERROR", "/ID", "0", "/D", "x"}, "ERROR: Invalid ID. The valid range is from 1 - 65535."},
        {{"/T", "ERROR", "/ID", "65536", "/D", "x"}, "ERROR: Invalid ID. The valid range is from 1 - 65535."},
        {{"/T", "ERROR", "/ID", "12a", "/D", "x"}, "ERROR: Invalid ID. The valid range is from 1 - 65535."},
        {{"/T", "ERROR", "/ID", "1", "/D"}, "ERROR: Invalid syntax. Value expected for '/D'."},
        {{"/T", "ERROR", "/T", "ERROR", "/ID", "1", "/D", "x"},
         "ERROR: Invalid syntax. '/T' option is not allowed more than '1' time(s)."},
        {{"/X", "1"}, "ERROR: Invalid argument/option - '/X'."},
        {{"/L", "Nowhere", "/T", "ERROR", "/ID", "1", "/D", "x"}, "ERROR: The specified log 'Nowhere' does not exist."},
        {{"/SO", "a\\b", "/T", "ERROR", "/ID", "1", "/D", "x"}, "ERROR: Invalid source name 'a\\b'."},
        {{"/L", "Nowhere", "/SO", "a\\b", "/T", "ERROR", "/ID", "1", "/D", "x"},
         "ERROR: The specified log 'Nowhere' does not exist."},
        {{"/S", "otherhost", "/T", "ERROR", "/ID", "1", "/D", "x"}, "ERROR: The RPC server is unavailable."},
    };
    for (const Case& c : cases) {
        const auto result = platform::RunEventCreate(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.error;
        // Only the first line of the error is compared, because a usage hint may follow on a
        // second line.
        EXPECT_EQ(result.error.substr(0, result.error.find('\n')), c.error);
        EXPECT_TRUE(result.output.empty());
    }
    // The built program adds the usage hint after the missing-option error.
    const platform::HostRun run = testsupport::RunBuiltEventCreate({"/T", "ERROR"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.error.find("Type \"EVENTCREATE /?\" for usage."), std::string::npos);
    // None of the failing runs stored a record.
    EXPECT_TRUE(AllRecords().empty());
}

TEST(EventCreate, IdsFollowOneRuleWhateverTheLeadingZeros) {
    TempHost host;
    // Leading zeros are dropped before the range check. "0000065535" is 65535 and accepted,
    // "000065536" is 65536 and rejected, and "0000" is 0 and rejected.
    const std::vector<std::pair<std::string, std::uint32_t>> accepted = {
        {"007", 7}, {"000001", 1}, {"0000065535", 65535}, {"65535", 65535}};
    for (const auto& [typed, id] : accepted) {
        const auto result = platform::RunEventCreate({"/T", "ERROR", "/ID", typed, "/D", "x"});
        EXPECT_EQ(result.exitCode, 0) << typed << result.error;
    }
    for (const std::string typed : {"0000", "000065536", "1000000"}) {
        const auto result = platform::RunEventCreate({"/T", "ERROR", "/ID", typed, "/D", "x"});
        // The whole error text is compared here: a single line ending in a newline.
        EXPECT_EQ(result.error, "ERROR: Invalid ID. The valid range is from 1 - 65535.\n") << typed;
    }
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), accepted.size());
    // Each accepted run stored its ID with the zeros dropped, in run order.
    for (std::size_t i = 0; i < accepted.size(); ++i) EXPECT_EQ(records[i].eventId, accepted[i].second);
}

// A registry that cannot be read is reported as what it is, not as a refusal.
TEST(EventCreate, ADamagedRegistrySaysWhatFailed) {
    TempHost host;
    // Replaces the host's registry.db with 8192 identical filler bytes that do not form a valid
    // database.
    testsupport::WriteHostFile(host.Folder() / "registry.db", std::string(8192, '\x5A'));
    const platform::HostRun run = testsupport::RunBuiltEventCreate({"/T", "ERROR", "/ID", "1", "/SO", "Fresh Source", "/D", "x"});
    EXPECT_NE(run.exitCode, 0);
    // The error must not read as an access refusal; it must be exactly the corrupt-registry
    // message.
    EXPECT_EQ(run.error.find("Access is denied"), std::string::npos) << run.error;
    EXPECT_EQ(run.error, "ERROR: The configuration registry database is corrupt.\n");
}

// The record goes through ReportEventA: a store that cannot be written fails
// the run with the system's reason, after the source was registered.
TEST(EventCreate, AnEventLogThatCannotBeWrittenFailsTheRunAndClaimsNoSuccess) {
    TempHost host;
    fs::create_directories(platform::EventLogStoreFile());  // a folder where the file belongs
    const platform::HostRun run = testsupport::RunBuiltEventCreate({"/T", "ERROR", "/ID", "1", "/SO", "Fresh Source", "/D", "x"});
    // Exit code 1, no SUCCESS line on output, and an error beginning with "ERROR: ".
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error.rfind("ERROR: ", 0), 0u) << run.error;
    // The source stays registered under Application even though the write after it failed.
    EXPECT_EQ(platform::RegisteredLogOfSource("Fresh Source"), "Application");
}

// A source that is already registered keeps its key; the record goes to
// the log asked for, under any name, the program's own included.
TEST(EventCreate, WritesUnderAnExistingSource) {
    TempHost host;
    // The source is registered under Application beforehand, and the run then asks for the system
    // log.
    CreateSourceKey("Application", "Quarnel");
    const auto result = platform::RunEventCreate({"/L", "system", "/T", "INFORMATION", "/ID", "10177", "/SO", "Quarnel", "/D", "stop"});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    // The SUCCESS line echoes the log as typed, "system", while the record is stored under
    // "System".
    EXPECT_EQ(result.output, "SUCCESS: An event of type 'INFORMATION' was created in the 'system' log with 'Quarnel' as the source.\n");
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].log, "System");
    EXPECT_EQ(records[0].source, "Quarnel");
    // The existing key is neither moved nor duplicated into System.
    EXPECT_EQ(platform::RegisteredLogOfSource("Quarnel"), "Application");
}

// The log named in any case is written under its registered name, whether
// the source is registered there or elsewhere.
TEST(EventCreate, WritesUnderTheRegisteredNameOfTheLog) {
    TempHost host;
    CreateSourceKey("System", "Service Control Manager");
    CreateSourceKey("Application", "Quarnel");
    // One source is registered in System and the other in Application; both are written with /L
    // SYSTEM.
    for (const char* source : {"Service Control Manager", "Quarnel"}) {
        const auto result = platform::RunEventCreate({"/L", "SYSTEM", "/T", "ERROR", "/ID", "7036", "/SO", source, "/D", "x"});
        EXPECT_EQ(result.exitCode, 0) << result.error;
    }
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) EXPECT_EQ(record.log, "System") << record.source;
    EXPECT_EQ(platform::RegisteredLogOfSource("Quarnel"), "Application");
}

// A source registered under two logs is written under the log named, and it
// is that log's key that must carry the message file for the record to read
// with its message.
TEST(EventCreate, ASourceUnderTwoLogsGetsItsMessageInTheLogNamed) {
    TempHost host;
    // The first run registers the source under Application, including its message file.
    const auto first =
        platform::RunEventCreate({"/L", "Application", "/T", "ERROR", "/ID", "7", "/SO", "Backup Tool", "/D", "first"});
    ASSERT_EQ(first.exitCode, 0) << first.error;
    // Adds a bare key under System with no message file. The second run must give that key what
    // its record needs to format.
    CreateSourceKey("System", "Backup Tool");
    const auto second =
        platform::RunEventCreate({"/L", "SYSTEM", "/T", "ERROR", "/ID", "7", "/SO", "Backup Tool", "/D", "second"});
    ASSERT_EQ(second.exitCode, 0) << second.error;
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].log, "System");
    // The first record keeps its message too, so the second run's changes did not break the
    // Application key.
    EXPECT_EQ(platform::EventRecordMessage(records[0]), "first");
    EXPECT_EQ(platform::EventRecordMessage(records[1]), "second");
}

// A source registered under another log than the one named still gives its
// record a message, so that a rule can alert on it.
TEST(EventCreate, ASourceOfAnotherLogWritesARecordWithItsMessage) {
    TempHost host;
    // The source is registered under System, then written to Application, where it has no key.
    const auto first =
        platform::RunEventCreate({"/L", "SYSTEM", "/T", "ERROR", "/ID", "7", "/SO", "Backup Tool", "/D", "first"});
    ASSERT_EQ(first.exitCode, 0) << first.error;
    const auto second =
        platform::RunEventCreate({"/L", "APPLICATION", "/T", "ERROR", "/ID", "7", "/SO", "Backup Tool", "/D", "second"});
    ASSERT_EQ(second.exitCode, 0) << second.error;
    const auto records = AllRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].log, "Application");
    // Both records must format to their own descriptions, whichever log holds them.
    EXPECT_EQ(platform::EventRecordMessage(records[0]), "first");
    EXPECT_EQ(platform::EventRecordMessage(records[1]), "second");
}

// Runs killed at random moments, each registering a new source on a machine
// whose message table is not written yet: whatever a killed run left, every
// record stored then and every later one of those sources reads with its
// message, so each can alert.
TEST(EventCreate, RunsKilledAtAnyMomentLeaveEveryRecordItsMessage) {
    TempHost host;
    // The path of eventcreate's message file, expanded and mapped into the host folder. ToHostPath
    // yields an empty optional when it cannot map the path.
    const auto table = platform::ToHostPath(platform::ExpandEnvironmentStrings(platform::kEventCreateMessageFile));
    ASSERT_TRUE(table);
    // A fresh seed each run, printed in failure messages so a failing timing can be replayed.
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    // Each run is killed after 0 to 15 ms.
    std::uniform_int_distribution<int> microseconds(0, 15000);
    constexpr int kRuns = 200;
    auto source = [](int run) { return "Killed Source " + std::to_string(run); };
    for (int run = 0; run < kRuns; ++run) {
        // The message table is deleted before every run, so each run starts without it and must
        // write it.
        fs::remove(*table);
        platform::HostProgramStart start;
        start.argv = {std::string(QUARNEL_BIN_DIR) + "/eventcreate.exe", "/T", "ERROR", "/ID", "7", "/SO", source(run),
                      "/D", "killed " + std::to_string(run)};
        start.discardOutput = true;
        const pid_t pid = platform::SpawnHostProgram(start).pid;
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(microseconds(random)));
        // SIGKILL gives the run no chance to finish or clean up whatever it was writing.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // How many of the 200 killed runs got as far as storing a record, anywhere from 0 to 200.
    const std::size_t killedRecords = AllRecords().size();
    // A complete run for each source, after whatever the killed run for that source left behind.
    for (int run = 0; run < kRuns; ++run) {
        const platform::HostRun later = testsupport::RunBuiltEventCreate(
            {"/T", "ERROR", "/ID", "7", "/SO", source(run), "/D", "later " + std::to_string(run)});
        ASSERT_EQ(later.exitCode, 0) << later.error;
    }
    const auto records = AllRecords();
    // Every later run added exactly one record on top of the killed runs' records.
    ASSERT_EQ(records.size(), killedRecords + kRuns);
    int unreadable = 0;
    for (const platform::EventRecord& record : records) {
        ASSERT_EQ(record.strings.size(), 1u);
        const auto message = platform::EventRecordMessage(record);
        // Each record has one string, its description, and its formatted message must equal it.
        if (message != record.strings[0]) ++unreadable;
        EXPECT_EQ(message, record.strings[0]) << record.source << ", seed " << seed;
    }
    EXPECT_EQ(unreadable, 0) << "of " << records.size() << " records, " << killedRecords << " of killed runs; seed "
                             << seed;
    // Apart from host tools, only .tbl files may remain beside the message table, so a killed run
    // leaves no other file behind.
    for (const auto& entry : fs::directory_iterator(table->parent_path())) {
        if (platform::IsHostToolName(entry.path().filename().string())) continue;
        EXPECT_EQ(entry.path().extension(), ".tbl") << entry.path();
    }
}

}  // namespace
