// The archive reader against archives of Info-ZIP's zip, 7-Zip and our own
// writer, and against damaged and hostile ones: its events, its errors and
// what it leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "net/ZipClass.h"
#include "net/ZipExtractionClass.h"
#include "platform/api/RuntimeError.h"
#include "support/PythonZip.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::TempHost;
using testsupport::WriteHostFile;
namespace fs = std::filesystem;

using testsupport::ShellCommand;

// Records every Status, ZipError and Progress callback of a reader, in order, for comparison with
// expected sequences.
struct Events {
    std::vector<std::string> status;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<int> progress;
    // Gives {0, ""} when no error was reported, so callers can compare it or print its text
    // without first checking for an empty list.
    std::pair<int, std::string> LastError() const { return errors.empty() ? std::pair(0, std::string()) : errors.back(); }
    // The lambdas capture this, so the Events object must outlive the reader. Resetting with
    // events_ = {} keeps the same object, so the captures stay valid.
    void Attach(ZipExtractionClass& unzip) {
        unzip.Status = [this](const std::string& text) { status.push_back(text); };
        unzip.ZipError = [this](int number, const std::string& text) { errors.emplace_back(number, text); };
        // The cancel flag is never set here, so an attached reader runs to the end.
        unzip.Progress = [this](int percent, bool&) { progress.push_back(percent); };
    }
};

class ZipExtractionTest : public ::testing::Test {
protected:
    fs::path C(const std::string& name) { return host_.DriveC() / name; }
    // Source files under C:\src (host folder src) for the archivers.
    void MakeSource() {
        WriteHostFile(C("src/Top.txt"), "top level\r\n");
        WriteHostFile(C("src/one/two/Deep.DAT"), std::string(70000, 'd'));
        WriteHostFile(C("src/one/empty.txt"), "");
    }
    // Each call uses a fresh reader whose events go to events_. An open failure returns false
    // before any extraction, and keep and overwrite are passed through.
    bool Unpack(const std::string& zip, const std::string& dest, bool keep = true, bool overwrite = true) {
        ZipExtractionClass unzip;
        events_.Attach(unzip);
        if (!unzip.OpenZip(zip)) return false;
        return unzip.Extract(dest, keep, overwrite);
    }
    TempHost host_;
    Events events_;
};

TEST_F(ZipExtractionTest, ArchivesOfOtherArchiversUnpack) {
    MakeSource();
    const std::string src = C("src").string();
    // The cases cover deflate, stored entries (-0), data descriptors (-fd), zip writing to a pipe
    // where it cannot seek back to fill in sizes, and 7-Zip.
    struct Case {
        const char* name;
        std::string command;
    } const cases[] = {
        {"plain.zip", "cd " + src + " && zip -q -r ../plain.zip ."},
        {"stored.zip", "cd " + src + " && zip -q -0 -r ../stored.zip ."},
        {"descriptor.zip", "cd " + src + " && zip -q -fd -r ../descriptor.zip ."},
        {"piped.zip", "cd " + src + " && find . -type f | zip -q - -@ > ../piped.zip"},
        {"sevenzip.zip", "cd " + src + " && 7zz a -tzip ../sevenzip.zip . "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ShellCommand(c.command), 0);
        // Cleared for each case, so the errors of one archive don't carry into the next.
        events_ = {};
        const std::string dest = std::string("C:\\out-") + c.name;
        EXPECT_TRUE(Unpack(std::string("C:\\") + c.name, dest));
        EXPECT_TRUE(events_.errors.empty()) << events_.LastError().second;
        const fs::path out = host_.DriveC() / ("out-" + std::string(c.name));
        EXPECT_EQ(ReadHostFile(out / "Top.txt"), "top level\r\n");
        EXPECT_EQ(ReadHostFile(out / "one/two/Deep.DAT"), std::string(70000, 'd'));
        EXPECT_FALSE(fs::exists(out / "one/empty.txt"));   // empty entries are skipped
        // After a full extraction the last progress report is 100.
        EXPECT_EQ(events_.progress.back(), 100);
    }
}

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;   // name, content

const Files kUnicodeFiles = {
    {"日本.DAT", "japanese"}, {"Ωmega €uro.DAT", "greek and euro"}, {"Büro Müller.DAT", "accented"},
    {"Grüße 😀.DAT", "emoji"},  {"plain.txt", "ascii"},
};

// An Info-ZIP Unicode Path field: version 1, the CRC-32 of the header's name, the UTF-8 name.
std::string UnicodePathField(const std::string& headerName, const std::string& name) {
    // CRC-32 of the name as the header stores it; a reader uses the field only when this matches,
    // which the stale case below relies on.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(headerName.data()), static_cast<uInt>(headerName.size())));
    std::string body(1, '\x01');
    for (int i = 0; i < 4; ++i) body += static_cast<char>((crc >> (8 * i)) & 0xFF);
    body += name;
    // The bytes 0x75 0x70 are header ID 0x7075 in little-endian order, followed by a 2-byte
    // little-endian length. For "Büro.DAT", 9 UTF-8 bytes, the body is 1 + 4 + 9 = 14 bytes and
    // the whole field is 18.
    return std::string("\x75\x70", 2) + static_cast<char>(body.size() & 0xFF) + static_cast<char>(body.size() >> 8) +
           body;
}

// Every file under folder, as a name relative to it, with its content.
Files FilesUnder(const fs::path& folder) {
    Files files;
    // Relative paths and a sort make the result independent of the order in which the directory is
    // read.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files.emplace_back(item.path().lexically_relative(folder), ReadHostFile(item.path()));
    std::sort(files.begin(), files.end());
    return files;
}

Files Sorted(Files files) {
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Names outside the code page from the archivers people use: 7-Zip and
// Python mark UTF-8 with the flag, Info-ZIP on Linux writes UTF-8 without
// it, Info-ZIP on Windows adds a Unicode Path field to a name in its code
// page. A name in the code page with no flag keeps being read in it, and so
// does every name of an archive where one unflagged name is not UTF-8.
TEST_F(ZipExtractionTest, NamesOutsideTheCodePageFromOtherArchivers) {
    // Sources written under their UTF-8 names for the external archivers to pick up.
    for (const auto& [name, content] : kUnicodeFiles) WriteHostFile(C("uni/" + name), content);
    const std::string src = C("uni").string();
    // A Unicode Path field whose CRC belongs to another name, so the reader must ignore it and
    // keep the header's own name.
    const std::string stale = UnicodePathField("something else", "Wrong.DAT");
    struct Case {
        const char* archive;
        std::function<bool(const fs::path&)> make;
        Files expected;
    } const cases[] = {
        {"infozip.zip", [&](const fs::path& a) { return ShellCommand("cd " + src + " && zip -q -r " + a.string() + " .") == 0; },
         kUnicodeFiles},
        {"p7zip.zip", [&](const fs::path& a) { return ShellCommand("cd " + src + " && 7z a -tzip " + a.string() + " . >/dev/null") == 0; },
         kUnicodeFiles},
        {"7zz.zip", [&](const fs::path& a) { return ShellCommand("cd " + src + " && 7zz a -tzip " + a.string() + " . >/dev/null") == 0; },
         kUnicodeFiles},
        {"python.zip", [](const fs::path& a) { return testsupport::WritePythonZipTextNames(a, kUnicodeFiles); },
         kUnicodeFiles},
        {"unicode-path.zip",
         [](const fs::path& a) {
             // The header names here are code-page bytes; the Unicode Path field supplies the
             // UTF-8 names, which must take their place.
             return testsupport::WritePythonZipRawNames(
                 a, {{"__.DAT", "japanese", UnicodePathField("__.DAT", "日本.DAT")},
                     {"B\x81ro.DAT", "accented", UnicodePathField("B\x81ro.DAT", "Büro.DAT")}});
         },
         {{"日本.DAT", "japanese"}, {"Büro.DAT", "accented"}}},
        {"stale-unicode-path.zip",
         [&](const fs::path& a) { return testsupport::WritePythonZipRawNames(a, {{"B\xfcro.DAT", "cp1252", stale}}); },
         {{"Büro.DAT", "cp1252"}}},
        {"utf8-no-flag.zip",
         [](const fs::path& a) {
             // Valid UTF-8 bytes with no flag: when every unflagged non-ASCII name decodes as
             // UTF-8, the names are read as UTF-8.
             return testsupport::WritePythonZipRawNames(a, {{"\xc3\xbc" "ber.DAT", "utf-8", ""}, {"plain.DAT", "ascii", ""}});
         },
         {{"über.DAT", "utf-8"}, {"plain.DAT", "ascii"}}},
        {"mixed-no-flag.zip",
         [](const fs::path& a) {
             // One unflagged name here is not valid UTF-8, so every name falls back to the code
             // page, and the UTF-8 bytes C3 BC come out as the two characters Ã¼.
             return testsupport::WritePythonZipRawNames(a, {{"\xc3\xbc" "ber.DAT", "utf-8", ""}, {"B\xfcro.DAT", "cp1252", ""}});
         },
         {{"Ã¼ber.DAT", "utf-8"}, {"Büro.DAT", "cp1252"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ASSERT_TRUE(c.make(C(c.archive)));
        events_ = {};
        const std::string out = std::string("out-") + c.archive;
        EXPECT_TRUE(Unpack(std::string("C:\\") + c.archive, "C:\\" + out));
        EXPECT_TRUE(events_.errors.empty()) << events_.LastError().second;
        // Both sides are sorted, so only which files exist and what they contain counts.
        EXPECT_EQ(FilesUnder(C(out)), Sorted(c.expected));
    }
}

TEST_F(ZipExtractionTest, StatusTextsAndFlattenedFolders) {
    MakeSource();
    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && zip -q ../flat.zip Top.txt one/two/Deep.DAT"), 0);
    // keep=false drops each entry's folders, so Deep.DAT lands directly in flat and no one folder
    // is made.
    EXPECT_TRUE(Unpack("C:\\flat.zip", "C:\\flat", false));
    // The status text shortens each entry to "...\" plus its base name.
    EXPECT_EQ(events_.status, (std::vector<std::string>{"Opening Zip", "Zip Opened", "Extracting Files",
                                                        "Extracting ...\\Top.txt", "Extracting ...\\Deep.DAT",
                                                        "Extraction Complete", "Zip Closed"}));
    // One progress report per entry: 1 of 2 gives 50, 2 of 2 gives 100.
    EXPECT_EQ(events_.progress, (std::vector<int>{50, 100}));
    EXPECT_TRUE(fs::exists(C("flat/Deep.DAT")));
    EXPECT_FALSE(fs::exists(C("flat/one")));
}

TEST_F(ZipExtractionTest, OwnArchiveWithBackslashNamesKeepsItsTree) {
    WriteHostFile(C("a.txt"), "A");
    ZipClass zip;
    // The backslashes in the stored name become folders on extraction.
    ASSERT_TRUE(zip.AddFile("C:\\a.txt", "rules\\sub\\a.dat"));
    // The name is given as UTF-8 bytes, and the check below finds the file under those same bytes,
    // so the name survives the writer's stored form and the reader's decoding.
    ASSERT_TRUE(zip.AddFile("C:\\a.txt", "Caf\xC3\xA9.txt"));   // stored in Windows-1252
    ASSERT_TRUE(zip.WriteZip("C:\\own.zip"));
    EXPECT_TRUE(Unpack("C:\\own.zip", "C:\\own"));
    EXPECT_EQ(ReadHostFile(C("own/rules/sub/a.dat")), "A");
    EXPECT_EQ(ReadHostFile(C("own/Caf\xC3\xA9.txt")), "A");
}

TEST_F(ZipExtractionTest, OpenAndExtractErrors) {
    WriteHostFile(C("text.zip"), "this is no archive at all");
    ZipExtractionClass unzip;
    events_.Attach(unzip);
    EXPECT_FALSE(unzip.OpenZip("C:\\missing.zip"));
    // Extract before a successful OpenZip fails with error 3 and leaves the disk untouched.
    EXPECT_FALSE(unzip.Extract("C:\\out", true, true));
    EXPECT_FALSE(unzip.OpenZip("C:\\text.zip"));
    // Each failure is reported once with its number, and the errors accumulate in order across
    // calls.
    EXPECT_EQ(events_.errors, (std::vector<std::pair<int, std::string>>{
                                  {10, "The file C:\\missing.zip doesn't exist"},
                                  {3, "There is no Zip File Open"},
                                  {2, "The file C:\\text.zip is not a Zip file"}}));

    // Bytes behind the end record do not hide it; a destination whose parent
    // is missing cannot be made.
    WriteHostFile(C("a.txt"), "A");
    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\a.txt"));
    ASSERT_TRUE(zip.WriteZip("C:\\tail.zip"));
    // 300000 trailing bytes exceed the 65535-byte maximum archive comment, so the end record must
    // be found even further from the end than any comment could place it.
    WriteHostFile(C("tail.zip"), ReadHostFile(C("tail.zip")) + std::string(300000, 'z'));
    events_ = {};
    ASSERT_TRUE(unzip.OpenZip("C:\\tail.zip"));
    // C:\no doesn't exist, so C:\no\such cannot be made and error 13 is reported. The reader stays
    // open, and the next Extract on the same object succeeds.
    EXPECT_FALSE(unzip.Extract("C:\\no\\such", true, true));
    EXPECT_EQ(events_.LastError(), std::make_pair(13, std::string("Can't create the folder C:\\no\\such")));
    EXPECT_TRUE(unzip.Extract("C:\\tail", true, true));
    EXPECT_EQ(ReadHostFile(C("tail/a.txt")), "A");
}

TEST_F(ZipExtractionTest, WithoutZlibNothingIsExtracted) {
    WriteHostFile(C("a.txt"), "A");
    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\a.txt"));
    ASSERT_TRUE(zip.WriteZip("C:\\a.zip"));
    // With this host ini entry set, the reader reports error 1 and writes no file.
    host_.WriteHostIni("Zlib", "Missing", "1");
    EXPECT_FALSE(Unpack("C:\\a.zip", "C:\\out"));
    EXPECT_EQ(events_.LastError(), std::make_pair(1, std::string("Zlib is not installed")));
    EXPECT_FALSE(fs::exists(C("out/a.txt")));
}

TEST_F(ZipExtractionTest, ExistingTargetsAndUnsupportedMethods) {
    MakeSource();
    // -Z bzip2 gives the entry a method the reader doesn't handle. The entry is reported with
    // error 4 and skipped, but Extract still returns true.
    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && zip -q -Z bzip2 ../bz.zip one/two/Deep.DAT"), 0);
    EXPECT_TRUE(Unpack("C:\\bz.zip", "C:\\bz"));
    EXPECT_EQ(events_.LastError(), std::make_pair(4, std::string("The compression Method for one\\two\\Deep.DAT is unsupported")));
    EXPECT_FALSE(fs::exists(C("bz/one/two/Deep.DAT")));

    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && zip -q -r ../both.zip Top.txt one"), 0);
    WriteHostFile(C("both/Top.txt"), "mine");
    events_ = {};
    // Overwrite false: the existing Top.txt keeps its content and is reported with error 11, while
    // the other entries are still written.
    EXPECT_TRUE(Unpack("C:\\both.zip", "C:\\both", true, false));
    EXPECT_EQ(events_.errors, (std::vector<std::pair<int, std::string>>{
                                  {11, "The file C:\\both\\Top.txt already exists"}}));
    EXPECT_EQ(ReadHostFile(C("both/Top.txt")), "mine");
    EXPECT_TRUE(fs::exists(C("both/one/two/Deep.DAT")));
    EXPECT_TRUE(Unpack("C:\\both.zip", "C:\\both", true, true));
    EXPECT_EQ(ReadHostFile(C("both/Top.txt")), "top level\r\n");
}

// An archive of our writer with the bytes at one offset changed.
std::string Patched(std::string bytes, std::size_t at, const std::string& with) {
    // Replaces with.size() bytes starting at at, so the length is kept; with must fit inside
    // bytes.
    return bytes.replace(at, with.size(), with);
}

TEST_F(ZipExtractionTest, DamagedEntriesLeaveTheOldFileInPlaceAndNoNewOne) {
    WriteHostFile(C("Quarnel.ini"), std::string(4000, 'n'));
    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\Quarnel.ini"));
    ASSERT_TRUE(zip.WriteZip("C:\\good.zip"));
    const std::string good = ReadHostFile(C("good.zip"));
    // With one entry named Quarnel.ini (11 bytes) and no comment, the central header starts 22 +
    // 46 + 11 bytes before the end.
    const std::size_t central = good.size() - 22 - 46 - 11;
    // Local offsets 14, 18 and 22 hold the CRC and the compressed and uncompressed sizes. Central
    // +24 is the uncompressed size and central +10 the method. Offset 41 = 30 + 11 is the first
    // byte of compressed data, and setting the low method byte from 8 to 0 marks the entry as
    // stored.
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"wrong CRC", Patched(good, 14, "\x01\x02\x03\x04")},
        {"2 GB claimed", Patched(Patched(good, 22, "\xF0\xFF\xFF\x7F"), central + 24, "\xF0\xFF\xFF\x7F")},
        {"negative size", Patched(Patched(good, 22, "\xFF\xFF\xFF\xFF"), central + 24, "\xFF\xFF\xFF\xFF")},
        {"short data", Patched(good, 18, std::string("\x05\x00\x00\x00", 4))},
        {"garbled data", Patched(good, 41, std::string(6, '\xAA'))},
        {"no local header", Patched(good, 0, "XXXX")},
        {"stored, wrong CRC", Patched(Patched(Patched(good, 14, "\x01\x02\x03\x04"), 8, std::string("\0", 1)),
                                      central + 10, std::string("\0", 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile(C("target/Quarnel.ini"), "old settings");
        WriteHostFile(C("bad.zip"), c.bytes);
        events_ = {};
        // A damaged entry is reported as error 5, but it doesn't make Extract return false.
        EXPECT_TRUE(Unpack("C:\\bad.zip", "C:\\target"));
        EXPECT_EQ(events_.LastError(), std::make_pair(5, std::string("Data checksum error in C:\\target\\Quarnel.ini")));
        EXPECT_EQ(ReadHostFile(C("target/Quarnel.ini")), "old settings");
        // Exactly one item is left in target, so no temporary or partial file sits beside the kept
        // old file.
        EXPECT_EQ(std::distance(fs::directory_iterator(C("target")), fs::directory_iterator()), 1);
        // Without an old file the entry is written in place, and removed again.
        fs::remove_all(C("fresh"));
        EXPECT_TRUE(Unpack("C:\\bad.zip", "C:\\fresh"));
        EXPECT_EQ(events_.LastError(), std::make_pair(5, std::string("Data checksum error in C:\\fresh\\Quarnel.ini")));
        // The partly written file was deleted again, which leaves the fresh folder empty.
        EXPECT_TRUE(fs::is_empty(C("fresh")));
    }
}

TEST_F(ZipExtractionTest, TruncatedArchivesReachTheCaller) {
    MakeSource();
    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && zip -q -r ../whole.zip ."), 0);
    const std::string whole = ReadHostFile(C("whole.zip"));
    // The central directory cut away, the end record still pointing at it.
    const std::string end = whole.substr(whole.size() - 22);
    // Only the low three bytes of the 4-byte central directory offset are read; the archive is
    // small enough that the fourth byte is zero.
    const std::size_t centralOffset = static_cast<unsigned char>(end[16]) | static_cast<unsigned char>(end[17]) << 8 |
                                      static_cast<unsigned char>(end[18]) << 16;
    // Everything from the central directory on is cut and the end record appended right there, so
    // its offset now points at the end record itself, and the directory it describes is gone.
    WriteHostFile(C("cut.zip"), whole.substr(0, centralOffset) + end);
    ZipExtractionClass unzip;
    ASSERT_TRUE(unzip.OpenZip("C:\\cut.zip"));
    // OpenZip still succeeds, and the damage surfaces during Extract as a thrown RuntimeError.
    EXPECT_THROW(unzip.Extract("C:\\cut", true, true), RuntimeError);
}

TEST_F(ZipExtractionTest, NamesThatLeaveTheDestinationAreRefused) {
    WriteHostFile(C("evil.txt"), "evil");
    // Relative escapes, rooted paths with either slash, a drive-relative name, an embedded NUL
    // (the length 12 keeps it in the string), a control character, and names that resolve to the
    // parent or pass through it.
    const std::vector<std::string> names = {
        "..\\escape.txt", "/rooted.txt", "\\rooted.txt", "C:evil.txt", "a\\..\\..\\up.txt",
        std::string("nul\0byte.txt", 12), "tab\tname.txt", "sub\\..", "dir/../x.txt",
    };
    ZipClass zip;
    for (const std::string& name : names) ASSERT_TRUE(zip.AddFile("C:\\evil.txt", name));
    ASSERT_TRUE(zip.AddFile("C:\\evil.txt", "fine\\ok.txt"));
    ASSERT_TRUE(zip.WriteZip("C:\\evil.zip"));
    // Only box exists, and the reader must create box\in itself, so a file landing in box or
    // higher up would be an escape.
    fs::create_directories(C("box"));
    EXPECT_TRUE(Unpack("C:\\evil.zip", "C:\\box\\in"));
    // One error per bad name, each with number 14 and a message that names the file.
    ASSERT_EQ(events_.errors.size(), names.size());
    for (const auto& [number, text] : events_.errors) {
        EXPECT_EQ(number, 14);
        EXPECT_EQ(text.rfind("The file name ", 0), 0u);
        EXPECT_NE(text.find(" is not allowed"), std::string::npos);
    }
    EXPECT_EQ(ReadHostFile(C("box/in/fine/ok.txt")), "evil");
    std::size_t files = 0;
    // The whole host folder is scanned for the content, so an escape to anywhere would raise the
    // count.
    for (const auto& item : fs::recursive_directory_iterator(host_.Folder()))
        if (item.is_regular_file() && ReadHostFile(item.path()) == "evil") ++files;
    EXPECT_EQ(files, 2u);   // the source and fine\ok.txt, nothing else anywhere
}

// Names Windows cannot hold, in an archive of Python's zipfile: each is
// refused by its name, and only the good entry is written.
TEST_F(ZipExtractionTest, NamesWindowsCannotHoldAreRefusedByName) {
    // Wildcards, reserved characters, trailing dots and spaces, a trailing separator, a doubled
    // separator, and device names with or without an extension or a path around them.
    const std::vector<std::string> names = {
        "*.DAT", "?.txt", "a<b>.txt", "x|y", "q\"uote.txt", "trail. ", "dot.", "space ", "tail\\",
        "sub/dot./a.txt", "sub\\\\double.txt", "CON", "lpt1.txt", "Rules/nul.dat", "aux .log",
    };
    testsupport::ZipMembers members;
    for (const std::string& name : names) members.emplace_back(name, "bad " + name);
    members.emplace_back("Rules/Good.DAT", "good");
    ASSERT_TRUE(testsupport::WritePythonZip(C("names.zip"), members));
    EXPECT_TRUE(Unpack("C:\\names.zip", "C:\\names"));
    std::vector<std::pair<int, std::string>> expected;
    // Errors show names with backslashes, so the expected names are converted from the forward
    // slashes Python stored.
    for (std::string name : names) {
        for (char& c : name)
            if (c == '/') c = '\\';
        expected.emplace_back(14, "The file name " + name + " is not allowed");
    }
    EXPECT_EQ(events_.errors, expected);
    std::vector<fs::path> written;
    for (const auto& item : fs::recursive_directory_iterator(C("names")))
        if (item.is_regular_file()) written.push_back(item.path().lexically_relative(C("names")));
    EXPECT_EQ(written, std::vector<fs::path>{"Rules/Good.DAT"});
}

// Info-ZIP's zip reading standard input leaves the local sizes at 0xFFFFFFFF
// and puts them in a zip64 field; an archive of more than 65535 entries has a
// zip64 end record. Neither is read as a checksum error.
TEST_F(ZipExtractionTest, Zip64ArchivesAreNamedAsSuch) {
    fs::create_directories(host_.DriveC());
    // With no file arguments, zip reads standard input and writes the archive to standard output,
    // storing one entry named "-".
    ASSERT_EQ(ShellCommand("seq 1 100000 | zip -q > " + C("piped64.zip").string()), 0);
    // The zip64 entry is reported with error 15 and skipped, yet Extract still returns true and
    // writes nothing.
    EXPECT_TRUE(Unpack("C:\\piped64.zip", "C:\\piped64"));
    EXPECT_EQ(events_.errors, (std::vector<std::pair<int, std::string>>{
                                  {15, "The archive uses zip64 for -, which is unsupported"}}));
    EXPECT_TRUE(fs::is_empty(C("piped64")));

    // 65536 members overflow the end record's 16-bit entry count, so the archive carries a zip64
    // end record. This time the whole archive is refused, and Unpack returns false.
    ASSERT_TRUE(testsupport::WritePythonZipOfManyMembers(C("many.zip"), 65536));
    events_ = {};
    EXPECT_FALSE(Unpack("C:\\many.zip", "C:\\many"));
    EXPECT_EQ(events_.errors, (std::vector<std::pair<int, std::string>>{
                                  {15, "The archive C:\\many.zip uses zip64, which is unsupported"}}));
    EXPECT_TRUE(fs::is_empty(C("many")));
}

// What another program unpacked is held against the archive: each file
// whole, of its size and CRC-32.
TEST_F(ZipExtractionTest, CheckUnpackedFindsMissingShortAndChangedFiles) {
    MakeSource();
    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && zip -q -r ../check.zip ."), 0);
    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && 7zz x -y -o../unpacked ../check.zip"), 0);
    ZipExtractionClass unzip;
    events_.Attach(unzip);
    ASSERT_TRUE(unzip.OpenZip("C:\\check.zip"));
    // The folder is given with a trailing backslash here and without one below; the error text
    // shows a single backslash in either case.
    EXPECT_TRUE(unzip.CheckUnpacked("C:\\unpacked\\"));
    EXPECT_TRUE(events_.errors.empty()) << events_.LastError().second;
    const std::string deep = "C:\\unpacked\\one\\two\\Deep.DAT";
    const std::string changed = std::string(69999, 'd') + "e";
    // Deep.DAT is damaged in three ways in turn: removed, one byte short, and full size with its
    // last byte changed, which only the CRC-32 reveals.
    for (const std::string& content : {std::string(), std::string(69999, 'd'), changed}) {
        SCOPED_TRACE(content.size());
        if (content.empty())
            fs::remove(C("unpacked/one/two/Deep.DAT"));
        else
            WriteHostFile(C("unpacked/one/two/Deep.DAT"), content);
        events_ = {};
        EXPECT_FALSE(unzip.CheckUnpacked("C:\\unpacked"));
        EXPECT_EQ(events_.errors, (std::vector<std::pair<int, std::string>>{{5, "Data checksum error in " + deep}}));
    }
}

TEST_F(ZipExtractionTest, CancelFromTheProgressEventStops) {
    MakeSource();
    ASSERT_EQ(ShellCommand("cd " + C("src").string() + " && zip -q ../two.zip Top.txt one/two/Deep.DAT"), 0);
    ZipExtractionClass unzip;
    // Cancel is set at the first progress report, which comes after the first entry is written.
    unzip.Progress = [](int, bool& cancel) { cancel = true; };
    ASSERT_TRUE(unzip.OpenZip("C:\\two.zip"));
    EXPECT_FALSE(unzip.Extract("C:\\cancel", true, true));
    // Top.txt is the first entry, so it exists, while Deep.DAT is never written.
    EXPECT_TRUE(fs::exists(C("cancel/Top.txt")));
    EXPECT_FALSE(fs::exists(C("cancel/one/two/Deep.DAT")));
}

}  // namespace
