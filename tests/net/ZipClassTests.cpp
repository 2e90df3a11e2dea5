// The archive writer: the exact bytes of its headers, the DOS time stamps,
// and archives that Info-ZIP's unzip and 7-Zip accept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "net/ZipClass.h"
#include "net/ZipExtractionClass.h"
#include "net/ZipFile.h"
#include "platform/api/FileApi.h"
#include "platform/api/RuntimeError.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::TempHost;
using testsupport::WriteHostFile;
namespace fs = std::filesystem;

// Reads four bytes at an offset as a little-endian value, the way every multi-byte zip field is
// stored, so the bytes "PK\x03\x04" give 0x04034B50. bytes.at throws std::out_of_range when a
// field runs past the end, so a short archive fails the test instead of being read out of bounds.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}
// Little-endian 16-bit counterpart of U32At: the bytes 0x21 0x00 give 0x0021.
std::uint16_t U16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                      (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

using testsupport::ShellCommand;

// Sets both the access and the modification time of a host file from a local calendar time, so the
// DOS stamp the writer derives from it can be predicted.
void SetLocalMTime(const fs::path& file, int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies on that date, so the file keeps the
    // given wall-clock hour in any time zone.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    // An ASSERT in a void helper only returns from the helper; the calling test goes on but is
    // marked failed.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Log-like text whose repeats straddle the block boundaries of the deflate.
std::string LogText(std::size_t size) {
    // Each line carries line*7919 mod 100003 and line mod 37, so lines repeat with variation
    // rather than exactly. The final resize cuts the text to exactly size, often mid-line, and a
    // size of 0 gives an empty string.
    std::string text;
    for (unsigned line = 0; text.size() < size; ++line)
        text += std::to_string(line * 7919u % 100003u) + " Service Control Manager entered state " +
                std::to_string(line % 37) + "\r\n";
    text.resize(size);
    return text;
}

// One deflate call over the whole content, as plain zlib makes it.
std::string OneCallDeflate(const std::string& content) {
    z_stream stream{};
    // Negative window bits ask for raw deflate without the zlib header and trailer, the form zip
    // entries hold. Level, memory level 8 and strategy are zlib's defaults, so the result matches
    // the writer only while it uses the same parameters.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit for the whole input, which lets a single Z_FINISH call end
    // the stream without running out of output space.
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is the real compressed length; the rest of the bound-sized buffer is dropped.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class ZipClassTest : public ::testing::Test {
protected:
    fs::path Host(const std::string& name) { return host_.DriveC() / name; }
    TempHost host_;
};

TEST_F(ZipClassTest, EmptyArchiveIsTheEndRecordAlone) {
    ZipClass zip;
    ASSERT_TRUE(zip.WriteZip("C:\\empty.zip"));
    const std::string bytes = ReadHostFile(Host("empty.zip"));
    // An archive without entries is the 22-byte end record alone: its 4-byte signature followed by
    // 18 zero bytes of counts, sizes, offset and comment length.
    EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(zip.FileCount(), 0);
    // unzip calls an archive without entries empty (exit code 1), not broken.
    EXPECT_EQ((ShellCommand("unzip -t " + Host("empty.zip").string())), 1);
}

TEST_F(ZipClassTest, HeadersOffsetsAndOrderOfTwoEntries) {
    WriteHostFile(Host("Second.txt"), std::string(5000, 'b'));
    WriteHostFile(Host("first.ini"), "[General]\r\nRulesWebLoc=x\r\n");
    // DOS stamps count seconds in steps of two, so 59 seconds is stored as 29 (0x1D).
    SetLocalMTime(Host("first.ini"), 2011, 3, 5, 13, 45, 59);
    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\first.ini"));
    // The second argument renames the entry inside the archive; the third is the entry comment,
    // which only the central header carries.
    ASSERT_TRUE(zip.AddFile("C:\\Second.txt", "sub\\renamed.txt", "a comment"));
    ASSERT_TRUE(zip.WriteZip("C:\\two.zip"));
    const std::string bytes = ReadHostFile(Host("two.zip"));

    const ZipFile& first = *zip.Files()[0];
    const ZipFile& second = *zip.Files()[1];
    // First local header at 0, with the table's constants and the DOS stamp.
    EXPECT_EQ(U32At(bytes, 0), 0x04034B50u);
    // The fields at 4, 6 and 8 are the version needed (2.0), the general flags and method 8,
    // deflate.
    EXPECT_EQ(U16At(bytes, 4), 20);
    EXPECT_EQ(U16At(bytes, 6), 2);
    EXPECT_EQ(U16At(bytes, 8), 8);
    // 0x6DBD is 13<<11 | 45<<5 | 59/2, and 0x3E65 is (2011-1980)<<9 | 3<<5 | 5.
    EXPECT_EQ(U16At(bytes, 10), 0x6DBD);
    EXPECT_EQ(U16At(bytes, 12), 0x3E65);
    EXPECT_EQ(U16At(bytes, 26), 9);
    EXPECT_EQ(bytes.substr(30, 9), "first.ini");
    // The second local header starts right after the first entry's 30-byte header, its 9-byte name
    // and its compressed data, which holds only while the writer adds no extra field.
    const std::size_t secondLocal = 30 + 9 + first.CompressedData().size();
    EXPECT_EQ(U32At(bytes, secondLocal), 0x04034B50u);
    EXPECT_EQ(U16At(bytes, secondLocal + 26), 15);
    EXPECT_EQ(bytes.substr(secondLocal + 30, 15), "sub\\renamed.txt");
    // Offset 22 is the uncompressed size, 5000 bytes of 'b'; the name length and the name sit at
    // 26 and 30.
    EXPECT_EQ(U32At(bytes, secondLocal + 22), 5000u);

    // The central directory follows the last entry's data; each central header is 46 bytes, with
    // its name starting at 46.
    const std::size_t central = secondLocal + 30 + 15 + second.CompressedData().size();
    EXPECT_EQ(U32At(bytes, central), 0x02014B50u);
    EXPECT_EQ(U16At(bytes, central + 36), 32);
    // Offset 42 of a central header is its entry's local header offset, 0 for the first entry.
    EXPECT_EQ(U32At(bytes, central + 42), 0u);
    EXPECT_EQ(bytes.substr(central + 46, 9), "first.ini");
    const std::size_t central2 = central + 46 + 9;
    // In the second central header, 28 is the name length (15) and 32 the comment length (9). Its
    // local header offset must equal secondLocal, and the comment follows the name.
    EXPECT_EQ(U16At(bytes, central2 + 28), 15);
    EXPECT_EQ(U16At(bytes, central2 + 32), 9);
    EXPECT_EQ(U32At(bytes, central2 + 42), secondLocal);
    EXPECT_EQ(bytes.substr(central2 + 46 + 15, 9), "a comment");

    // The end record follows the second central header's 46 bytes, its 15-byte name and its 9-byte
    // comment, and it is the archive's last 22 bytes because the archive has no comment.
    const std::size_t end = central2 + 46 + 15 + 9;
    ASSERT_EQ(bytes.size(), end + 22);
    EXPECT_EQ(U32At(bytes, end), 0x06054B50u);
    // Offsets 8 and 10 hold the entry counts on this disk and in total, 12 the central directory's
    // size and 16 its offset.
    EXPECT_EQ(U16At(bytes, end + 8), 2);
    EXPECT_EQ(U16At(bytes, end + 10), 2);
    EXPECT_EQ(U32At(bytes, end + 12), end - central);
    EXPECT_EQ(U32At(bytes, end + 16), central);

    // Both external testers must accept the archive; exit code 0 means every entry passed its CRC
    // check.
    EXPECT_EQ(ShellCommand("unzip -t " + Host("two.zip").string()), 0);
    EXPECT_EQ(ShellCommand("7zz t " + Host("two.zip").string()), 0);
}

// Years before 1980 clamp to 1980-01-01 00:00:00, with date 0x0021 = 1<<5 | 1 and time 0. Years
// after 2107 clamp to the format's last stamp, 2107-12-31 23:59:58: its date is 127<<9 | 12<<5 |
// 31 = 0xFF9F and its time 23<<11 | 59<<5 | 29 = 0xBF7D.
TEST_F(ZipClassTest, DosTimeAndDate) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::uint16_t time, date;
    } const cases[] = {
        {2011, 3, 5, 13, 45, 59, 0x6DBD, 0x3E65},
        {1980, 1, 1, 0, 0, 0, 0x0000, 0x0021},
        {1979, 12, 31, 23, 59, 59, 0x0000, 0x0021},   // before the format's epoch
        {2107, 12, 31, 23, 59, 58, 0xBF7D, 0xFF9F},
        {2150, 6, 1, 12, 0, 0, 0xBF7D, 0xFF9F},       // after its end
    };
    for (const Case& c : cases) {
        const auto dos = zipformat::ToDosDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(dos.time, c.time) << c.year;
        EXPECT_EQ(dos.date, c.date) << c.year;
    }
}

TEST_F(ZipClassTest, ArchivesOfAllSortsOfContentPassBothTesters) {
    std::string binary;
    // 300000 bytes of a shifting pattern, an empty file and 2,000,000 repeated bytes put varied,
    // zero-length and highly compressible entries into one archive.
    for (unsigned i = 0; i < 300000; ++i) binary += static_cast<char>((i * 7919u) >> 3);
    WriteHostFile(Host("data/bin.dat"), binary);
    WriteHostFile(Host("data/empty.txt"), "");
    WriteHostFile(Host("data/big.txt"), std::string(2'000'000, 'x'));
    ZipClass zip;
    // Entries are stored under their base names, which is why the extraction below finds them
    // directly in out.
    for (const char* name : {"bin.dat", "empty.txt", "big.txt"})
        ASSERT_TRUE(zip.AddFile(std::string("C:\\data\\") + name));
    ASSERT_TRUE(zip.WriteZip("C:\\all.zip"));
    EXPECT_EQ(ShellCommand("unzip -t " + Host("all.zip").string()), 0);
    EXPECT_EQ(ShellCommand("7zz t " + Host("all.zip").string()), 0);
    const fs::path out = host_.Folder() / "out";
    // -q silences unzip's listing, and -d extracts into out, which unzip creates.
    ASSERT_EQ(ShellCommand("unzip -q -d " + out.string() + " " + Host("all.zip").string()), 0);
    EXPECT_EQ(ReadHostFile(out / "bin.dat"), binary);
    EXPECT_EQ(ReadHostFile(out / "empty.txt"), "");
}

TEST_F(ZipClassTest, MissingHiddenOrExistingFilesAreRefused) {
    WriteHostFile(Host("hidden.txt"), "h");
    // The attribute is set through the emulated API, so it is the attribute AddFile sees.
    win::SetFileAttributesA("C:\\hidden.txt", win::FILE_ATTRIBUTE_HIDDEN);
    WriteHostFile(Host("keep.zip"), "old");
    WriteHostFile(Host("a.txt"), "a");
    ZipClass zip;
    // Missing and hidden sources are refused, and the entry list stays empty.
    EXPECT_FALSE(zip.AddFile("C:\\missing.txt"));
    EXPECT_FALSE(zip.AddFile("C:\\hidden.txt"));
    EXPECT_EQ(zip.FileCount(), 0);
    ASSERT_TRUE(zip.AddFile("C:\\a.txt"));
    // Without the overwrite argument an existing archive is refused and its bytes are left as they
    // were; passing true replaces it.
    EXPECT_FALSE(zip.WriteZip("C:\\keep.zip"));
    EXPECT_EQ(ReadHostFile(Host("keep.zip")), "old");
    EXPECT_TRUE(zip.WriteZip("C:\\keep.zip", true));
    EXPECT_EQ(ShellCommand("unzip -t " + Host("keep.zip").string()), 0);
}

TEST_F(ZipClassTest, AWriteIntoAMissingFolderReachesTheCaller) {
    WriteHostFile(Host("a.txt"), "a");
    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\a.txt"));
    // A failure to create the archive file reaches the caller as a RuntimeError instead of a false
    // return, unlike the refusal of an existing archive.
    EXPECT_THROW(zip.WriteZip("C:\\no such folder\\a.zip"), RuntimeError);
}

// A writer killed while it writes leaves no half archive under the
// archive's name; the next write of the archive takes what it left.
TEST_F(ZipClassTest, AWriterKilledWhileItWritesLeavesNoHalfArchive) {
    // Incompressible bytes, so that the archive is large.
    std::string noise(48 << 20, '\0');
    // The fixed seed makes the 48 MiB of noise the same on every run. Random bytes barely
    // compress, so the write lasts long enough to be interrupted.
    std::mt19937 random(17);
    for (char& c : noise) c = static_cast<char>(random());
    WriteHostFile(Host("in/noise.bin"), noise);
    noise.clear();
    fs::create_directories(Host("out"));
    // The child writes the archive and leaves through _exit, so it runs no gtest teardown and no
    // destructors on its copies of the parent's objects; its exit code says whether the write
    // succeeded.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ZipClass zip;
        const bool ok = zip.AddFile("C:\\in\\noise.bin") && zip.WriteZip("C:\\out\\noise.zip", true);
        _exit(ok ? 0 : 1);
    }
    // Killed as soon as the first bytes of the archive are on disk.
    bool writing = false;
    // Polls every 200 microseconds until some regular file in out holds data or the child has
    // ended on its own; WNOHANG keeps waitpid from blocking.
    while (!writing && waitpid(writer, nullptr, WNOHANG) == 0) {
        for (const auto& entry : fs::directory_iterator(Host("out")))
            writing = writing || (entry.is_regular_file() && entry.file_size() > 0);
        usleep(200);
    }
    // SIGKILL cannot be caught, so the writer gets no chance to tidy up; waitpid then reaps it.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // If the child finished before any bytes were seen, the kill proved nothing, and the test
    // fails.
    ASSERT_TRUE(writing) << "the writer ended before it was killed";
    // Passes only when there is no file under the archive's name or when the file there is an
    // archive unzip fully accepts.
    EXPECT_TRUE(!fs::exists(Host("out/noise.zip")) || ShellCommand("unzip -tq " + Host("out/noise.zip").string()) == 0)
        << "a half archive passes for one";

    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\in\\noise.bin"));
    ASSERT_TRUE(zip.WriteZip("C:\\out\\noise.zip", true));
    std::vector<std::string> names;
    // After a full write, out holds noise.zip alone, so any partial file the killed writer left
    // has been removed or replaced.
    for (const auto& entry : fs::directory_iterator(Host("out"))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"noise.zip"});
    EXPECT_EQ(ShellCommand("unzip -tq " + Host("out/noise.zip").string()), 0);
}

TEST_F(ZipClassTest, ContentsReadInChunksMakeOneStream) {
    // kReadChunk is the writer's read size. The sizes fall one byte short of it, match it, pass it
    // by one, hit an exact multiple and leave a remainder after five chunks, the cases where
    // feeding the data in pieces could change the stream.
    constexpr std::size_t block = ZipCompressor::kReadChunk;
    struct Case {
        const char* name;
        std::size_t size;
    } cases[] = {{"under.txt", block - 1}, {"exact.txt", block}, {"over.txt", block + 1},
                 {"many.txt", 5 * block + 12345}, {"two.txt", 2 * block}};
    ZipClass zip;
    for (const Case& c : cases) {
        WriteHostFile(Host(std::string("blocks/") + c.name), LogText(c.size));
        ASSERT_TRUE(zip.AddFile(std::string("C:\\blocks\\") + c.name));
    }
    ASSERT_TRUE(zip.WriteZip("C:\\blocks.zip"));
    EXPECT_EQ(ShellCommand("unzip -t " + Host("blocks.zip").string()), 0);
    EXPECT_EQ(ShellCommand("7zz t " + Host("blocks.zip").string()), 0);
    const fs::path out = host_.Folder() / "blocks-out";
    ASSERT_EQ(ShellCommand("unzip -q -d " + out.string() + " " + Host("blocks.zip").string()), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string content = LogText(cases[i].size);
        EXPECT_EQ(ReadHostFile(out / cases[i].name), content);
        const ZipFile& entry = *zip.Files()[i];
        // crc32 started from 0 is the zip CRC-32 of the uncompressed content.
        EXPECT_EQ(entry.Local.Crc32, crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                           static_cast<uInt>(content.size())));
        // Fed in pieces, the stream is still the one that one deflate call makes.
        EXPECT_EQ(entry.CompressedData(), OneCallDeflate(content));
    }
}

TEST_F(ZipClassTest, ManyFilesKeepTheirOrderAndContentWhileCompressedTogether) {
    ZipClass zip;
    std::vector<std::string> contents;
    for (int i = 0; i < 150; ++i) {
        // Sizes of i*977 mod 20000 spread over 0 to 19999. Since 977 shares no factor with 20000,
        // only i = 0 gives size 0 among the first 150, so exactly one entry is empty.
        contents.push_back(LogText(static_cast<std::size_t>(i * 977 % 20000)));
        const std::string name = "many\\f" + std::to_string(i) + ".txt";
        WriteHostFile(Host("many/f" + std::to_string(i) + ".txt"), contents.back());
        // The sources sit in a many folder, but the entries are stored flat as f<i>.txt.
        ASSERT_TRUE(zip.AddFile("C:\\" + name, "f" + std::to_string(i) + ".txt"));
    }
    ASSERT_TRUE(zip.WriteZip("C:\\many.zip"));
    // StoredName must keep the order of the AddFile calls after all the entries have been
    // compressed.
    for (int i = 0; i < 150; ++i) EXPECT_EQ(zip.Files()[i]->StoredName(), "f" + std::to_string(i) + ".txt");
    ZipExtractionClass reader;
    ASSERT_TRUE(reader.OpenZip("C:\\many.zip"));
    // Read back by the project's own reader into C:\many-out, a folder that does not exist
    // beforehand.
    ASSERT_TRUE(reader.Extract("C:\\many-out", true, false));
    for (int i = 0; i < 150; ++i) {
        if (contents[i].empty()) continue;  // an empty entry makes no file
        EXPECT_EQ(ReadHostFile(Host("many-out/f" + std::to_string(i) + ".txt")), contents[i]) << i;
    }
}

}  // namespace

namespace {

// The names of each entry as Python's zipfile reads them (UTF-8 where the
// flag says so), one per line.
std::string NamesPythonReads(const fs::path& archive) {
    // The listing is written next to the archive, with .names appended to the archive's name.
    const fs::path listing = fs::path(archive).concat(".names");
    // Python writes each name encoded as UTF-8, followed by a newline, into the listing. zipfile
    // decodes a name as UTF-8 when the flag is set and as cp437 otherwise, so a missing flag shows
    // as a wrong listing.
    const std::string command = "/usr/bin/python3 -c \"import sys, zipfile\n"
                                "open(sys.argv[2], 'wb').write(b''.join(i.filename.encode() + b'\\n' "
                                "for i in zipfile.ZipFile(sys.argv[1]).infolist()))\" '" +
                                archive.string() + "' '" + listing.string() + "'";
    // Returns a marker text instead of failing outright, so the comparison fails with a readable
    // value.
    if (ShellCommand(command) != 0) return "python failed";
    return ReadHostFile(listing);
}

}  // namespace

// A name the code page cannot hold ("日本.DAT" under 1252) used to be stored
// as "??.dat"; every name outside ASCII is stored in UTF-8 with the flag (in
// an entry made on NTFS, which Info-ZIP's unzip needs to heed the flag), and
// 7-Zip, Info-ZIP's unzip and Python's zipfile read it back as it was.
TEST_F(ZipClassTest, NamesOutsideAsciiAreStoredInUtf8WithTheFlag) {
    struct Case {
        const char* name;
        bool utf8;
    } const cases[] = {
        {"日本.DAT", true},         {"Ωmega €uro.DAT", true}, {"Büro Müller.DAT", true},
        {"Grüße 😀.DAT", true}, {"Plain Name.DAT", false},
    };
    ZipClass zip;
    std::string expectedNames;
    for (const Case& c : cases) {
        WriteHostFile(Host(std::string("src/") + c.name), std::string("content of ") + c.name);
        ASSERT_TRUE(zip.AddFile(std::string("C:\\src\\") + c.name));
        expectedNames += std::string(c.name) + "\n";
    }
    ASSERT_TRUE(zip.WriteZip("C:\\names.zip"));
    const std::string bytes = ReadHostFile(Host("names.zip"));

    std::size_t local = 0;
    // With no archive comment, the end record is the last 22 bytes, and its central directory
    // offset sits at 16 within it, that is at size - 6.
    std::size_t central = U32At(bytes, bytes.size() - 6);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ZipFile& entry = *zip.Files()[i];
        const std::string name = cases[i].name;
        // 0x0800 is the UTF-8 flag bit; 0x0002 is present in every entry, as in the deflated
        // entries above.
        const std::uint16_t flags = cases[i].utf8 ? 0x0802 : 0x0002;
        EXPECT_EQ(U16At(bytes, local + 6), flags);
        EXPECT_EQ(U16At(bytes, local + 26), name.size());
        EXPECT_EQ(bytes.substr(local + 30, name.size()), name);
        EXPECT_EQ(U16At(bytes, central + 8), flags);
        // Version made by: the low byte 20 means version 2.0 and the high byte 10 an NTFS host, so
        // 0x0A14 = 10<<8 | 20.
        EXPECT_EQ(U16At(bytes, central + 4), cases[i].utf8 ? 0x0A14 : 20);   // made on NTFS or FAT
        EXPECT_EQ(U16At(bytes, central + 28), name.size());
        EXPECT_EQ(bytes.substr(central + 46, name.size()), name);
        // Steps past this entry assuming no extra fields and no comments: 30 + name + data in the
        // local part, 46 + name in the central directory.
        local += 30 + name.size() + entry.CompressedData().size();
        central += 46 + name.size();
    }

    EXPECT_EQ(NamesPythonReads(Host("names.zip")), expectedNames);
    const fs::path bySevenZip = host_.Folder() / "7z-out", byUnzip = host_.Folder() / "unzip-out";
    ASSERT_EQ(ShellCommand("7zz x -o" + bySevenZip.string() + " " + Host("names.zip").string() + " >/dev/null"), 0);
    // LC_ALL=C.UTF-8 lets unzip write the UTF-8 names to the host file system.
    ASSERT_EQ(ShellCommand("LC_ALL=C.UTF-8 unzip -q -d " + byUnzip.string() + " " + Host("names.zip").string()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadHostFile(bySevenZip / c.name), std::string("content of ") + c.name);
        EXPECT_EQ(ReadHostFile(byUnzip / c.name), std::string("content of ") + c.name);
    }
}

// A comment outside ASCII goes with the name into UTF-8, as the flag covers both.
TEST_F(ZipClassTest, ACommentOutsideAsciiTakesTheEntryIntoUtf8) {
    WriteHostFile(Host("a.txt"), "a");
    ZipClass zip;
    ASSERT_TRUE(zip.AddFile("C:\\a.txt", "", "Grüße"));
    ASSERT_TRUE(zip.WriteZip("C:\\comment.zip"));
    const ZipFile& entry = *zip.Files()[0];
    // The name is plain ASCII, yet the flag is set because the comment is not.
    EXPECT_EQ(entry.Local.Flags, 0x0802);
    EXPECT_EQ(entry.StoredName(), "a.txt");
    // Python's exit status is the truth value of the mismatch, so 0 means the comment decodes as
    // UTF-8 back to its original text.
    EXPECT_EQ(ShellCommand("/usr/bin/python3 -c \"import sys, zipfile\n"
                           "sys.exit(zipfile.ZipFile(sys.argv[1]).infolist()[0].comment.decode() != 'Grüße')\" '" +
                           Host("comment.zip").string() + "'"),
              0);
}

// Compressed data beyond what is held in memory waits in a temporary file of
// the temp folder (made when missing): the archive is whole, also when files
// are added after a write, and the temporary files go with the writer.
TEST_F(ZipClassTest, LargeContentsWaitInATemporaryFileThatGoesWithTheWriter) {
    std::mt19937 random(7);
    std::string noise(3 * 1024 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    WriteHostFile(Host("in/noise.bin"), noise);
    WriteHostFile(Host("in/log.txt"), LogText(2 * 1024 * 1024));
    // GetTempPathA gives the emulated temp folder, and HostOf maps it to its host path.
    char tempPath[win::MAX_PATH + 1] = {};
    ASSERT_GT(win::GetTempPathA(sizeof tempPath, tempPath), 0u);
    const fs::path temp = host_.HostOf(tempPath);
    // The temp folder is removed first, which checks that the writer creates it when it is
    // missing.
    fs::remove_all(temp);
    const auto filesInTemp = [&temp] {
        std::size_t count = 0;
        std::error_code ec;
        // The error_code overload makes a missing folder count as zero instead of throwing.
        for (const auto& item : fs::directory_iterator(temp, ec)) count += item.is_regular_file();
        return count;
    };
    {
        ZipClass zip;
        ASSERT_TRUE(zip.AddFile("C:\\in\\noise.bin"));
        // The 3 MiB of noise barely compresses, so its compressed data already sits in a temporary
        // file after AddFile alone.
        EXPECT_GT(filesInTemp(), 0u);
        ASSERT_TRUE(zip.WriteZip("C:\\first.zip"));
        ASSERT_TRUE(zip.AddFile("C:\\in\\log.txt"));
        ASSERT_TRUE(zip.AddFile("C:\\in\\noise.bin", "again.bin"));
        // The second archive holds the first entry again plus two entries added after the first
        // write, so the held data must survive a write.
        ASSERT_TRUE(zip.WriteZip("C:\\second.zip"));
    }
    // Leaving the scope destroys the writer, and its temporary files must go with it.
    EXPECT_EQ(filesInTemp(), 0u);
    for (const char* archive : {"first.zip", "second.zip"}) {
        SCOPED_TRACE(archive);
        EXPECT_EQ(ShellCommand("7zz t " + Host(archive).string()), 0);
    }
    const fs::path out = host_.Folder() / "out";
    ASSERT_EQ(ShellCommand("unzip -q -d " + out.string() + " " + Host("second.zip").string()), 0);
    EXPECT_EQ(ReadHostFile(out / "noise.bin"), noise);
    EXPECT_EQ(ReadHostFile(out / "again.bin"), noise);
    EXPECT_EQ(ReadHostFile(out / "log.txt"), LogText(2 * 1024 * 1024));
}
