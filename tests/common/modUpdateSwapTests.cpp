// The update's swap on real files of a temporary program folder: a swap
// that cannot put every file in place brings every old file back, and a swap
// ended at any point (each number of files moved, going forward or back) is
// finished or rolled back whole by the next start; one whose program still
// runs is left to it. Also the record's reading of what it is given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/modUpdateSwap.h"
#include "platform/api/FileApi.h"
#include "support/InterruptedSwap.h"
#include "support/ProgramRun.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::SwappedFile;
using testsupport::WriteHostFile;

// Each entry gives a name under the program folder, its bytes before the update (nullopt when the
// update adds the file) and its bytes after. The names cover a subfolder, a space, a non-ASCII
// letter and an upper-case extension.
const std::vector<SwappedFile> kFiles = {
    {"aaa.txt", "old aaa", "new aaa"},
    {"Quarnel.exe", "old program", "new program"},
    {"Rules/Service Stopped.DAT", "old rule", "new rule"},
    {"Docs/Neu für Sie.txt", std::nullopt, "new file"},
    {"zzz.txt", "old zzz", "new zzz"},
};

class UpdateSwap : public testing::Test {
protected:
    fs::path App() const { return host_.HostOf(testsupport::kProgramFolder); }

    // With newOnes, every file must hold its new bytes; otherwise each file must hold its old
    // bytes, or must not exist when it had none.
    void ExpectFiles(bool newOnes) const {
        for (const SwappedFile& file : kFiles) {
            const fs::path live = App() / file.name;
            if (newOnes)
                EXPECT_EQ(ReadHostFile(live), file.newBytes) << file.name;
            else if (file.oldBytes)
                EXPECT_EQ(ReadHostFile(live), *file.oldBytes) << file.name;
            else
                EXPECT_FALSE(fs::exists(live)) << file.name;
        }
    }

    // Lays out the state before a swap: the old files in the program folder, and every new file
    // under the staging folder with the same relative name.
    void Stage() const {
        for (const SwappedFile& file : kFiles) {
            if (file.oldBytes) WriteHostFile(App() / file.name, *file.oldBytes);
            WriteHostFile(App() / testsupport::kStagingFolderName / file.name, file.newBytes);
        }
    }

    testsupport::ProgramHost host_;
};

TEST_F(UpdateSwap, PutsEveryStagedFileInPlaceAndKeepsNothing) {
    Stage();
    EXPECT_TRUE(modUpdateSwap::PutStagedFilesInPlace(testsupport::kStagingFolderName));
    ExpectFiles(true);
    EXPECT_TRUE(testsupport::NoSwapLeft(App()));
    // The swapped program must come out with the owner's execute bit set.
    EXPECT_NE(fs::status(App() / "Quarnel.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The last file cannot take its place: each one moved before it goes back.
TEST_F(UpdateSwap, FileThatCannotBePutInPlaceBringsEveryOldFileBack) {
    Stage();
    // The read-only flag is set through the program's Windows form of the path, kProgramFolder
    // plus the name, not through the host path App() returns.
    ASSERT_TRUE(win::SetFileAttributesA(std::string(testsupport::kProgramFolder) + "zzz.txt", win::FILE_ATTRIBUTE_READONLY));
    testsupport::StderrCapture debug;
    EXPECT_FALSE(modUpdateSwap::PutStagedFilesInPlace(testsupport::kStagingFolderName));
    ExpectFiles(false);
    EXPECT_TRUE(testsupport::NoSwapLeft(App()));
    // The message must name the file that failed and the error code it got.
    EXPECT_NE(debug.Text().find("modUpdateSwap\\PutStagedFilesInPlace: cannot put zzz.txt in place (error 5)"),
              std::string::npos)
        << debug.Text();
}

// One point at which a swap was ended: moved counts the files already moved, and rollingBack tells
// whether the swap had turned to undoing them.
struct Interruption {
    std::size_t moved;
    bool rollingBack;
};

// Lets gtest print a parameter as words in failure messages instead of raw bytes.
void PrintTo(const Interruption& ended, std::ostream* out) {
    *out << (ended.rollingBack ? "rolling back" : "going forward") << " with " << ended.moved << " moved";
}

class InterruptedUpdateSwap : public UpdateSwap, public testing::WithParamInterface<Interruption> {};

// Forward: finished, every new file in place. Back: every old file back.
TEST_P(InterruptedUpdateSwap, IsFinishedOrRolledBackWhole) {
    const Interruption& ended = GetParam();
    // EndedProcessId puts a process in the record that no longer runs, so FinishInterruptedSwap
    // may act on it, unlike the live process in SwapOfAProgramThatStillRunsIsLeftToIt.
    testsupport::LayOutInterruptedSwap(App(), kFiles, ended.moved, ended.rollingBack, testsupport::EndedProcessId());
    testsupport::StderrCapture debug;
    modUpdateSwap::FinishInterruptedSwap();
    ExpectFiles(!ended.rollingBack);
    EXPECT_TRUE(testsupport::NoSwapLeft(App()));
    EXPECT_NE(debug.Text().find(ended.rollingBack ? "rolling back the swap" : "finishing the swap"), std::string::npos)
        << debug.Text();
}

// Both directions times every count from 0 to kFiles.size(), both ends included: with five files
// that is 2 × 6 = 12 cases.
std::vector<Interruption> EveryInterruption() {
    std::vector<Interruption> all;
    for (bool back : {false, true})
        for (std::size_t moved = 0; moved <= kFiles.size(); ++moved) all.push_back({moved, back});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Moved, InterruptedUpdateSwap, testing::ValuesIn(EveryInterruption()),
                         [](const testing::TestParamInfo<Interruption>& info) {
                             // Names the cases Forward0 to Forward5 and Back0 to Back5, using only
                             // letters and digits as gtest names need.
                             return std::string(info.param.rollingBack ? "Back" : "Forward") +
                                    std::to_string(info.param.moved);
                         });

// A swap ended going forward that still cannot put a file in place goes back.
TEST_F(UpdateSwap, InterruptedSwapThatCannotBeFinishedIsRolledBack) {
    // Two files are moved going forward, then zzz.txt is made read-only so the swap cannot be
    // finished.
    testsupport::LayOutInterruptedSwap(App(), kFiles, 2, false, testsupport::EndedProcessId());
    ASSERT_TRUE(win::SetFileAttributesA(std::string(testsupport::kProgramFolder) + "zzz.txt", win::FILE_ATTRIBUTE_READONLY));
    modUpdateSwap::FinishInterruptedSwap();
    ExpectFiles(false);
    EXPECT_TRUE(testsupport::NoSwapLeft(App()));
}

TEST_F(UpdateSwap, SwapOfAProgramThatStillRunsIsLeftToIt) {
    // A copy of /bin/sleep placed under the host's Windows folder and run for 300 seconds gives a
    // live process id to write into the record.
    const fs::path sleeper = host_.HostOf("C:\\Windows\\sleeper");
    fs::create_directories(sleeper.parent_path());
    fs::copy_file("/bin/sleep", sleeper);
    testsupport::RunningProgram writer(host_, sleeper, "300");
    testsupport::LayOutInterruptedSwap(App(), kFiles, 2, false, writer.Pid());
    modUpdateSwap::FinishInterruptedSwap();
    // The record stays and the half-done state is kept as it was: aaa.txt already new, zzz.txt
    // still old.
    EXPECT_TRUE(fs::exists(App() / testsupport::kSwapRecordName));
    EXPECT_EQ(ReadHostFile(App() / "aaa.txt"), "new aaa");
    EXPECT_EQ(ReadHostFile(App() / "zzz.txt"), "old zzz");
    // A new update does not start over a swap that is not over.
    EXPECT_FALSE(modUpdateSwap::PutStagedFilesInPlace(testsupport::kStagingFolderName));
    EXPECT_EQ(ReadHostFile(App() / "zzz.txt"), "old zzz");
}

TEST_F(UpdateSwap, RecordThatCannotBeReadChangesNothing) {
    testsupport::LayOutInterruptedSwap(App(), kFiles, 2, false, testsupport::EndedProcessId());
    // The replacement record names a path that climbs two folders above the program folder.
    // ParseRecord must refuse it, so the two moved files stay moved and the rest stay old.
    WriteHostFile(App() / testsupport::kSwapRecordName, "Forward\r\n1\r\nQuarnelEXE_new\r\n+..\\..\\Windows\\win.ini\r\n");
    testsupport::StderrCapture debug;
    modUpdateSwap::FinishInterruptedSwap();
    EXPECT_NE(debug.Text().find("QuarnelUpdate.swap is not a record of a swap; nothing is changed"), std::string::npos)
        << debug.Text();
    EXPECT_EQ(ReadHostFile(App() / "aaa.txt"), "new aaa");
    EXPECT_EQ(ReadHostFile(App() / "zzz.txt"), "old zzz");
}

TEST(UpdateSwapRecord, ReadsWhatItWrites) {
    modUpdateSwap::SwapRecord record;
    record.rollingBack = true;
    // 4000000000 is above the largest signed 32-bit value, so the id must be read back as
    // unsigned.
    record.processId = 4000000000u;
    record.stagingFolder = "QuarnelEXE_new";
    record.files = {{"Quarnel.exe", true}, {"Règles\\Neu.DAT", false}, {"a b\\c.d.e", true}};
    const auto read = modUpdateSwap::ParseRecord(modUpdateSwap::RecordText(record));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->rollingBack);
    EXPECT_EQ(read->processId, 4000000000u);
    EXPECT_EQ(read->stagingFolder, "QuarnelEXE_new");
    ASSERT_EQ(read->files.size(), 3u);
    EXPECT_EQ(read->files[1].name, "Règles\\Neu.DAT");
    EXPECT_FALSE(read->files[1].replacesAFile);
    EXPECT_TRUE(read->files[2].replacesAFile);
    // A record with bare LF line endings is read too.
    EXPECT_TRUE(modUpdateSwap::ParseRecord("Forward\n12\nQuarnelEXE_new\n+Quarnel.exe\n"));
}

TEST(UpdateSwapRecord, RefusesWhatIsNoWholeRecordOrNamesAFileOutsideTheFolder) {
    // Each text must be refused: an empty one, one with no staging folder line, an unknown
    // direction, process id 0, an id over 32 bits (99999999999 > 4294967295), a negative id, a
    // staging folder that climbs up or is rooted, and file names that climb up, start at the root
    // or a drive, hold an empty part or climb with forward slashes. A file line with no leading
    // sign, an empty name and a name with a tab are refused as well.
    const char* const refused[] = {
        "",
        "Forward\r\n12\r\n",
        "Sideways\r\n12\r\nQuarnelEXE_new\r\n",
        "Forward\r\n0\r\nQuarnelEXE_new\r\n",
        "Forward\r\n99999999999\r\nQuarnelEXE_new\r\n",
        "Forward\r\n-3\r\nQuarnelEXE_new\r\n",
        "Forward\r\n12\r\n..\r\n",
        "Forward\r\n12\r\nC:\\Windows\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n+..\\win.ini\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n+\\Windows\\win.ini\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n+C:\\win.ini\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n*a\\\\b\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n*a/../../b\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\nQuarnel.exe\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n+\r\n",
        "Forward\r\n12\r\nQuarnelEXE_new\r\n+a\tb\r\n",
    };
    for (const char* text : refused) EXPECT_FALSE(modUpdateSwap::ParseRecord(text)) << text;
}

}  // namespace
