/*
 * Tests the lookup of event message text: finding an ID in a PE message-table resource or in a
 * range-table text file, filling %-inserts, converting between the ANSI code page and UTF-8, and
 * resolving a record's message through the registered EventMessageFile. Every PE lookup goes
 * through GuardedBytes, so a parser read past the end faults instead of passing silently. The
 * corruption tests patch fixed offsets of a generated library; some only require that lookups stay
 * inside the bytes, others that they also give no message. The RecordMessage fixture writes
 * registry values and host files in its TempHost and checks that changes to either are seen at the
 * next record.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/MessageTable.h"
#include "platform/host/Text.h"
#include "platform/api/Registry.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempHost;

// Reads the library from the build's binary folder afresh on every call, so each test patches its
// own copy.
std::string GeneratedLibrary() {
    return testsupport::ReadHostFile(fs::path(QUARNEL_BIN_DIR) / "BrindleEventLogMsgHelper.dll");
}

// Bytes that end right before an unreadable page, so that a read past their
// end stops the test with a fault instead of going unseen.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& bytes) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // The data region is rounded up to whole pages plus one more, so it is never empty.
        // Example with 4096-byte pages and 5000 bytes: (5000 + 4095) / 4096 * 4096 = 8192, plus
        // 4096 gives 12288, and length_ is 16384.
        dataPages_ = (bytes.size() + page - 1) / page * page + page;
        length_ = dataPages_ + page;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = static_cast<char*>(mapped);
        // Only the last page of the mapping becomes inaccessible; it starts at base_ + dataPages_,
        // right after the data.
        mprotect(base_ + dataPages_, page, PROT_NONE);
        // Places the data flush against the guard page. In the 5000-byte example data_ is base_ +
        // 7288, so byte 5000 would be the first guard byte.
        data_ = base_ + dataPages_ - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    // Unmaps the data pages and the guard page together.
    ~GuardedBytes() { munmap(base_, length_); }
    // Copying is deleted because two objects would unmap the same mapping.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    // The view points into the mapping and is valid only while this object lives.
    std::string_view View() const { return {data_, size_}; }

private:
    char* base_ = nullptr;
    char* data_ = nullptr;
    std::size_t size_ = 0, dataPages_ = 0, length_ = 0;
};

// Each call maps a fresh guarded copy and frees it on return, which is why the result is returned
// as an owned std::optional<std::string>.
std::optional<std::string> FindGuarded(const std::string& bytes, std::uint32_t id) {
    GuardedBytes guarded(bytes);
    return platform::FindMessageInPe(guarded.View(), id);
}

// Writes value little-endian, lowest byte first. For example, 0x00010000 becomes the bytes 00 00
// 01 00. The caller must keep at + 4 within the string, because operator[] is unchecked here.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// File offsets in the generated library: the .rsrc section starts at 0x200.
constexpr std::size_t kResources = 0x200;
// The message table's data starts 0x58 bytes into the resource section, at file offset 0x258.
constexpr std::size_t kTable = kResources + 0x58;

TEST(MessageTable, TheGeneratedLibraryMaps10177ToPercentOneWithItsLineBreak) {
    const std::string library = GeneratedLibrary();
    // Asserts the library is longer than kTable, so the offsets used below lie inside the file.
    ASSERT_GT(library.size(), kTable);
    EXPECT_EQ(library.substr(0, 2), "MZ");
    // The message keeps its trailing CRLF. The neighbouring IDs and 0 must give no message.
    EXPECT_EQ(FindGuarded(library, 10177), "%1\r\n");
    EXPECT_EQ(FindGuarded(library, 10176), std::nullopt);
    EXPECT_EQ(FindGuarded(library, 10178), std::nullopt);
    EXPECT_EQ(FindGuarded(library, 0), std::nullopt);
}

// Tries every prefix of the library. Any read past the prefix hits the guard page.
TEST(MessageTable, EveryTruncationIsReadInsideTheFile) {
    const std::string library = GeneratedLibrary();
    for (std::size_t size = 0; size < library.size(); ++size) {
        const auto found = FindGuarded(library.substr(0, size), 10177);
        // A prefix shorter than kTable + 16 lacks the block count and the first 12-byte block, so
        // it can't yield a message. Longer prefixes may or may not yield one and are only checked
        // for staying in bounds.
        if (size < kTable + 16) {
            EXPECT_EQ(found, std::nullopt) << size;
        }
    }
}

// The results are ignored: the test fails only if a lookup reads outside the corrupted bytes and
// faults.
TEST(MessageTable, CorruptHeadersAndTablesAreReadInsideTheFile) {
    const std::string library = GeneratedLibrary();
    // Corruption is limited to the headers, the directory and the first 40 bytes of the table.
    const std::size_t end = std::min(library.size(), kTable + 40);
    for (std::size_t at = 0; at < end; ++at)
        for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string corrupt = library;
            corrupt[at] = static_cast<char>(value);
            FindGuarded(corrupt, 10177);
        }
    // A fixed seed makes every run try the same 3000 corruptions, each of 1 to 8 random bytes
    // below end.
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        std::string corrupt = library;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) corrupt[random() % end] = static_cast<char>(random());
        FindGuarded(corrupt, 10177);
    }
}

// Each case overwrites one 32-bit field with a value that points outside the file or section, or
// that makes a count or length absurd. Each case must then give no message.
TEST(MessageTable, HostileValuesGiveNoMessage) {
    const std::string library = GeneratedLibrary();
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // For "entry length 0", the little-endian write makes the 16-bit half at kTable + 16 zero and
    // the half after it one.
    const std::vector<Case> cases = {
        {"PE header beyond the file", 0x3C, 0xFFFFFFF0u},
        {"entry length 0", kTable + 16, 0x00010000u},
        {"block count huge", kTable, 0x7FFFFFFFu},
        {"block entries beyond the table", kTable + 12, 0x10000u},
        {"resource data size beyond the section", kResources + 0x4C, 0xFFFFFF00u},
        {"resource data RVA outside every section", kResources + 0x48, 0x90000000u},
        {"directory entry pointing past the section", kResources + 0x14, 0x8000FFF0u},
        {"directory entry count huge", kResources + 0x0C, 0xFFFF0000u},
        {"section raw data beyond the file", 0x138 + 20, 0x7FFFFFFFu},
    };
    // Each case starts from a fresh copy, so exactly one field is wrong at a time.
    for (const Case& c : cases) {
        std::string corrupt = library;
        Put32(corrupt, c.at, c.value);
        EXPECT_EQ(FindGuarded(corrupt, 10177), std::nullopt) << c.what;
    }
}

TEST(MessageTable, ANumberOfEntriesIsWalkedToTheOneAsked) {
    // A table of its own: one block 5..7 with three ANSI entries.
    std::string table(4 + 12, '\0');
    // Table layout: a block count of 1, then one block with low ID 5, high ID 7 and the offset of
    // its first entry. That offset is 16, counted from the table start, i.e. just past the 4 + 12
    // header bytes.
    Put32(table, 0, 1);
    Put32(table, 4, 5);
    Put32(table, 8, 7);
    Put32(table, 12, 16);
    // The three entries are stored one after another in ID order, 5, 6 and 7.
    for (const std::string text : {"five", "six\r\n", "seven"}) {
        std::string entry(4, '\0');
        entry += text;
        // Each entry gets its 4 header bytes, the text, at least one NUL, and then padding to a
        // multiple of 4. For "five": 4 + 4 = 8, and (8 + 1 + 3) / 4 * 4 = 12. "six\r\n" and
        // "seven" also come to 12, giving offsets 16, 28 and 40 and a 52-byte table.
        entry.resize((entry.size() + 1 + 3) / 4 * 4, '\0');
        // Only the low length byte is set, which suffices because every entry here is shorter than
        // 256 bytes.
        entry[0] = static_cast<char>(entry.size());
        table += entry;
    }
    std::string library = GeneratedLibrary();
    // Cuts the file at kTable, dropping the original table, and appends the new one in its place.
    library.resize(kTable);
    library += table;
    // Pads the file to the next multiple of 0x200. For example, 0x258 + 52 = 0x28C rounds up to
    // 0x400.
    library.resize((library.size() + 0x1FF) / 0x200 * 0x200, '\0');
    // The resource data size and the section's virtual size are both raised so the lookup accepts
    // the 52-byte table.
    Put32(library, kResources + 0x4C, static_cast<std::uint32_t>(table.size()));
    Put32(library, 0x138 + 8, 0x200);   // virtual size
    EXPECT_EQ(FindGuarded(library, 5), "five");
    EXPECT_EQ(FindGuarded(library, 6), "six\r\n");
    EXPECT_EQ(FindGuarded(library, 7), "seven");
    // ID 8 lies past the block's high ID of 7.
    EXPECT_EQ(FindGuarded(library, 8), std::nullopt);
}

// Unlike PE entries, range-table texts come back without their line break. An ID above every
// range, a file without the header, and empty input give no message.
TEST(MessageTable, RangeTables) {
    const std::string table = std::string(platform::kRangeTableHeader) + "\r\n1-99=low %1\r\n100-65535=%1\r\n";
    EXPECT_EQ(platform::FindMessageInFile(table, 7036), "%1");
    EXPECT_EQ(platform::FindMessageInFile(table, 3), "low %1");
    EXPECT_EQ(platform::FindMessageInFile(table, 70000), std::nullopt);
    EXPECT_EQ(platform::FindMessageInFile("not a table\r\n1-9=x", 3), std::nullopt);
    EXPECT_EQ(platform::FindMessageInFile("", 3), std::nullopt);
}

// Inserts follow FormatMessage: one- or two-digit numbers, with a !spec! dropped. %% becomes %, %n
// becomes CRLF, %t becomes a tab, and %0 ends the output. An insert number past the list, here 13
// of 12, stays literal, as does a trailing %. For any other character after %, the % is dropped.
TEST(MessageTable, InsertsAsFormatMessage) {
    const std::vector<std::string> strings = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "twelve"};
    struct Case {
        std::string message;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"%1\r\n", "a\r\n"},
        {"%1 and %2.", "a and b."},
        {"%12!", "twelve!"},
        {"%2!s! x", "b x"},
        {"%13 stays", "%13 stays"},
        {"100%% %n%t|", "100% \r\n\t|"},
        {"before%0after", "before"},
        {"end %", "end %"},
        {"%. %! %x", ". ! x"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::InsertStrings(c.message, strings), c.expected) << c.message;
    // Insertion strings are not read for inserts again.
    EXPECT_EQ(platform::InsertStrings("%1", {"%1%2"}), "%1%2");
    // With no insertion strings, %1 is left as written.
    EXPECT_EQ(platform::InsertStrings("%1", {}), "%1");
}

TEST(MessageTable, AnsiCodePage) {
    // UTF-8 characters the ANSI code page holds pass unchanged.
    EXPECT_EQ(platform::FitToAnsiCodePage("plain \xC3\xA9 \xE2\x82\xAC"), "plain \xC3\xA9 \xE2\x82\xAC");
    // A character the page lacks, and a byte that isn't valid UTF-8, each become a single "?",
    // however many bytes the sequence had.
    EXPECT_EQ(platform::FitToAnsiCodePage("\xC4\x81|\xF0\x9F\x98\x80|\xFF"), "?|?|?");
    EXPECT_EQ(platform::AnsiToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
}

// Gives each test its own host folder and registry, with helpers to register a source's message
// file and build a record for it.
class RecordMessage : public ::testing::Test {
protected:
    // Creates or reuses the source's key and sets EventMessageFile, so a second call replaces the
    // value. The data is always the text plus its terminating NUL, counted in the size, whatever
    // kind is given.
    void RegisterMessageFile(const std::string& source, win::DWORD kind, const std::string& value) {
        const std::string path = std::string(platform::kEventLogKey) + "\\Application\\" + source;
        win::HKEY key = 0;
        ASSERT_EQ(win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS,
                                       nullptr, &key, nullptr),
                  0);
        const std::string data = value + '\0';
        win::RegSetValueExA(key, "EventMessageFile", 0, kind, reinterpret_cast<const win::BYTE*>(data.data()),
                            static_cast<win::DWORD>(data.size()));
        win::RegCloseKey(key);
    }
    // Every record carries one insertion string, so the message "%1\r\n" becomes that text plus
    // CRLF.
    platform::EventRecord Record(const std::string& source, std::uint32_t id) {
        platform::EventRecord r;
        r.log = "Application";
        r.source = source;
        r.eventId = id;
        r.strings = {"the caller's text"};
        return r;
    }
    TempHost host_;
};

TEST_F(RecordMessage, ComesFromTheRegisteredFileExpandedAndSplit) {
    testsupport::WriteHostFile(host_.HostOf("C:\\Windows\\System32\\Helper.dll"), GeneratedLibrary());
    // A REG_EXPAND_SZ value has %SystemRoot% expanded before the file is looked up.
    RegisterMessageFile("Expanded", win::REG_EXPAND_SZ, "%SystemRoot%\\System32\\Helper.dll");
    // A REG_SZ value is split at ";". The first, missing file is passed over, and the second
    // matches the helper despite differing in letter case.
    RegisterMessageFile("Plain", win::REG_SZ, "C:\\Missing.dll;c:\\windows\\system32\\helper.dll");
    EXPECT_EQ(platform::EventRecordMessage(Record("Expanded", 10177)), "the caller's text\r\n");
    EXPECT_EQ(platform::EventRecordMessage(Record("Plain", 10177)), "the caller's text\r\n");
}

// Each source lacks a message for its own reason: an ID the file lacks, a file that isn't PE, a
// missing file, a value of the wrong type, and a source with no key at all.
TEST_F(RecordMessage, IsNullWithoutAFileThatHoldsTheId) {
    testsupport::WriteHostFile(host_.HostOf("C:\\Windows\\System32\\Helper.dll"), GeneratedLibrary());
    testsupport::WriteHostFile(host_.HostOf("C:\\Program Files\\Quarnel\\Quarnel.exe"), "\x7f" "ELF not a PE file");
    RegisterMessageFile("Helper", win::REG_EXPAND_SZ, "%SystemRoot%\\System32\\Helper.dll");
    RegisterMessageFile("Program", win::REG_SZ, "C:\\Program Files\\Quarnel\\Quarnel.exe");
    RegisterMessageFile("Missing", win::REG_SZ, "C:\\nothing.dll");
    RegisterMessageFile("Number", win::REG_DWORD, "1234");
    EXPECT_EQ(platform::EventRecordMessage(Record("Helper", 10178)), std::nullopt);
    EXPECT_EQ(platform::EventRecordMessage(Record("Program", 10177)), std::nullopt);
    EXPECT_EQ(platform::EventRecordMessage(Record("Missing", 10177)), std::nullopt);
    EXPECT_EQ(platform::EventRecordMessage(Record("Number", 10177)), std::nullopt);
    EXPECT_EQ(platform::EventRecordMessage(Record("Unregistered", 10177)), std::nullopt);
}

// The monitor looks a source's message file up once; a change of the
// registry value, made here or by another process, or of the file itself is
// seen at the next record.
TEST_F(RecordMessage, FollowsChangesOfTheRegistryValueAndOfTheFile) {
    // A range table mapping every ID from 1 to 65535 to the given text.
    const auto table = [](const std::string& text) { return std::string(platform::kRangeTableHeader) + "\r\n1-65535=" + text + "\r\n"; };
    testsupport::WriteHostFile(host_.HostOf("C:\\Windows\\System32\\Helper.dll"), GeneratedLibrary());
    testsupport::WriteHostFile(host_.HostOf("C:\\Other.dll"), table("Other: %1"));
    RegisterMessageFile("Changing", win::REG_SZ, "C:\\Windows\\System32\\Helper.dll");
    EXPECT_EQ(platform::EventRecordMessage(Record("Changing", 10177)), "the caller's text\r\n");

    RegisterMessageFile("Changing", win::REG_SZ, "C:\\Other.dll");
    EXPECT_EQ(platform::EventRecordMessage(Record("Changing", 10177)), "Other: the caller's text");

    testsupport::WriteHostFile(host_.HostOf("C:\\Other.dll"), table("Rewritten: %1"));
    EXPECT_EQ(platform::EventRecordMessage(Record("Changing", 10177)), "Rewritten: the caller's text");

    // The child rewrites the value, so the change comes from another process. It leaves with
    // _exit, so it runs none of the fixture's destructors or gtest's exit handling.
    const pid_t child = fork();
    if (child == 0) {
        RegisterMessageFile("Changing", win::REG_SZ, "C:\\Windows\\System32\\Helper.dll");
        _exit(0);
    }
    int status = -1;
    // The parent waits until the child has exited cleanly, so the registry write has finished
    // before the next record is formatted.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(platform::EventRecordMessage(Record("Changing", 10177)), "the caller's text\r\n");
}

// What was found of each ID in a message file goes with the file: a file
// replaced by a rename, of the same size, gives its own entries at the next record.
TEST_F(RecordMessage, AnEntryFollowsItsFileReplacedByARename) {
    // Both tables have texts of equal length ("One" and "Uno"), so the replacement file has the
    // same size as the one it replaces.
    const auto table = [](const std::string& first, const std::string& second) {
        return std::string(platform::kRangeTableHeader) + "\r\n1-9=" + first + "\r\n10-99=" + second + "\r\n";
    };
    const std::filesystem::path file = host_.HostOf("C:\\Tables\\Changing.tbl");
    testsupport::WriteHostFile(file, table("One: %1", "Ten: %1"));
    RegisterMessageFile("Renamed", win::REG_SZ, "C:\\Tables\\Changing.tbl");
    EXPECT_EQ(platform::EventRecordMessage(Record("Renamed", 5)), "One: the caller's text");
    EXPECT_EQ(platform::EventRecordMessage(Record("Renamed", 50)), "Ten: the caller's text");
    // Asking for ID 5 again after ID 50 must still give the first range's text.
    EXPECT_EQ(platform::EventRecordMessage(Record("Renamed", 5)), "One: the caller's text");
    // The new table is written beside the file and renamed over it, so the path names a different
    // file of the same size.
    testsupport::WriteHostFile(file.string() + ".next", table("Uno: %1", "Ten: %1"));
    std::filesystem::rename(file.string() + ".next", file);
    EXPECT_EQ(platform::EventRecordMessage(Record("Renamed", 5)), "Uno: the caller's text");
    EXPECT_EQ(platform::EventRecordMessage(Record("Renamed", 50)), "Ten: the caller's text");
}

}  // namespace
