// Unpacking many files over old ones when the unpacking process is killed
// (kill -9) part way, and when the disk fills up: each name holds its old
// file or its new one whole, never a part, and a later unpack leaves nothing
// of the one that was cut short.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "net/ZipClass.h"
#include "net/ZipExtractionClass.h"
#include "platform/api/RuntimeError.h"
#include "support/PythonZip.h"
#include "support/SmallDisk.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::TempHost;
using testsupport::WriteHostFile;

constexpr int kFiles = 40;

std::string FileName(int i) { return "File " + std::to_string(i) + ".txt"; }

// Contents that differ in every byte position and in length, so that a part
// of one is never taken for the other.
std::string Content(const char* kind, int i, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += std::string(kind) + " " + std::to_string(i) + " line " + std::to_string(text.size()) + "\r\n";
    text.resize(bytes);
    return text;
}
std::string OldContent(int i) { return Content("old", i, 20000 + 97 * i); }
std::string NewContent(int i) { return Content("new", i, 300000 + 131 * i); }

class ZipExtractionCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZipClass zip;
        for (int i = 0; i < kFiles; ++i) {
            WriteHostFile(host_.HostOf("C:\\src\\" + FileName(i)), NewContent(i));
            ASSERT_TRUE(zip.AddFile("C:\\src\\" + FileName(i), FileName(i)));
        }
        ASSERT_TRUE(zip.WriteZip("C:\\new.zip"));
    }
    void WriteOldFiles(const std::string& folder) {
        for (int i = 0; i < kFiles; ++i) WriteHostFile(host_.HostOf(folder + "\\" + FileName(i)), OldContent(i));
    }
    std::set<std::string> NamesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(host_.HostOf(folder))) names.insert(entry.path().filename().string());
        return names;
    }
    TempHost host_;
};

// Some name of the folder that is not a whole old or new file: a temporary,
// or a file being written.
bool EntryUnderWay(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        int i = -1;
        for (int j = 0; j < kFiles && i < 0; ++j)
            if (name == FileName(j)) i = j;
        if (i < 0) return true;
        const auto size = entry.file_size(ec);
        if (!ec && size != OldContent(i).size() && size != NewContent(i).size()) return true;
    }
    return false;
}

// The child unpacks and tells each entry done through a pipe; it is killed
// once it has done `entries` of them, while it writes the next one or, after
// the last one, while it puts the files in place.
void UnpackKilledAfter(int entries, const fs::path& dest) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(done[0]);
        ZipExtractionClass unzip;
        unzip.Progress = [&](std::int32_t, bool&) {
            const char one = 1;
            if (::write(done[1], &one, 1) != 1) ::_exit(3);
        };
        const bool unpacked = unzip.OpenZip("C:\\new.zip") && unzip.Extract("C:\\dest", true, true);
        ::_exit(unpacked ? 0 : 2);
    }
    ::close(done[1]);
    char one = 0;
    int seen = 0;
    while (seen < entries && ::read(done[0], &one, 1) == 1) ++seen;
    for (int look = 0; look < 200000 && !EntryUnderWay(dest); ++look) {
    }
    ::kill(child, SIGKILL);
    ::close(done[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (entries < kFiles) {
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child finished before it was killed, after " << seen << " entries";
    }
}

TEST_F(ZipExtractionCrashTest, KilledWhileUnpackingOverOldFilesEachNameIsOldOrNewWhole) {
    WriteOldFiles("C:\\dest");
    std::set<std::string> finalNames;
    for (int i = 0; i < kFiles; ++i) finalNames.insert(FileName(i));
    for (const int entries : {0, 1, kFiles / 4, kFiles / 2, kFiles - 5, kFiles}) {
        SCOPED_TRACE("killed after " + std::to_string(entries) + " entries");
        WriteOldFiles("C:\\dest");
        UnpackKilledAfter(entries, host_.HostOf("C:\\dest"));
        for (int i = 0; i < kFiles; ++i) {
            const std::string content = ReadHostFile(host_.HostOf("C:\\dest\\" + FileName(i)));
            EXPECT_TRUE(content == NewContent(i) || content == OldContent(i))
                << FileName(i) << " holds " << content.size() << " bytes: " << content.substr(0, 40);
        }
    }
    // A whole unpack afterwards puts every new file in place and leaves no
    // temporary of the ones that were cut short.
    ZipExtractionClass unzip;
    std::vector<std::string> errors;
    unzip.ZipError = [&](std::int32_t number, const std::string& text) {
        errors.push_back(std::to_string(number) + " " + text);
    };
    ASSERT_TRUE(unzip.OpenZip("C:\\new.zip"));
    EXPECT_TRUE(unzip.Extract("C:\\dest", true, true));
    EXPECT_EQ(errors, std::vector<std::string>{});
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadHostFile(host_.HostOf("C:\\dest\\" + FileName(i))), NewContent(i));
    EXPECT_EQ(NamesIn("C:\\dest"), finalNames);
}

// The disk fills up part way: the error reaches the caller as "Disk full",
// each old file stays whole and no part of a new one is left.
TEST_F(ZipExtractionCrashTest, AFullDiskStopsTheUnpackWithDiskFullAndLeavesTheOldFiles) {
    const testsupport::SmallDisk disk(host_.HostOf("C:\\dest"), 2048);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    WriteOldFiles("C:\\dest");
    disk.Fill();
    std::set<std::string> before = NamesIn("C:\\dest");
    ZipExtractionClass unzip;
    ASSERT_TRUE(unzip.OpenZip("C:\\new.zip"));
    try {
        unzip.Extract("C:\\dest", true, true);
        ADD_FAILURE() << "the unpack onto a full disk raised no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 61);
        EXPECT_EQ(e.Description(), "Disk full");
    }
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadHostFile(host_.HostOf("C:\\dest\\" + FileName(i))), OldContent(i)) << FileName(i);
    EXPECT_EQ(NamesIn("C:\\dest"), before);
}

// An archive that holds one name twice, over an old file of that name: the
// later entry is the file, with no error.
TEST_F(ZipExtractionCrashTest, OneNameTwiceOverAnOldFileLeavesTheLaterEntry) {
    WriteHostFile(host_.HostOf("C:\\twice\\Twice.txt"), "old");
    ASSERT_TRUE(testsupport::WritePythonZip(host_.HostOf("C:\\twice.zip"),
                                            {{"Twice.txt", "first entry"}, {"Other.txt", "other"}, {"Twice.txt", "second entry"}}));
    ZipExtractionClass unzip;
    std::vector<std::string> errors;
    unzip.ZipError = [&](std::int32_t number, const std::string& text) {
        errors.push_back(std::to_string(number) + " " + text);
    };
    ASSERT_TRUE(unzip.OpenZip("C:\\twice.zip"));
    EXPECT_TRUE(unzip.Extract("C:\\twice", true, true));
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(ReadHostFile(host_.HostOf("C:\\twice\\Twice.txt")), "second entry");
    EXPECT_EQ(NamesIn("C:\\twice"), (std::set<std::string>{"Other.txt", "Twice.txt"}));
}

}  // namespace
