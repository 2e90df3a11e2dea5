// Downloaded archives that must not reach the program folder or the Rules
// folder as they are, run through the installed programs against a local
// HTTPS site: an update index archive with a damaged second file while a
// 7-Zip (Debian's, through its stand-in) is there to fall back on, an index
// archive carrying more than the index file, rules archives that unpack to
// nothing (written by Info-ZIP zip, Python's zipfile and 7-Zip, and a few
// with end records that hide their one file), and a first-run rules archive
// with a damaged rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/api/ProfileIni.h"
#include "platform/api/Program.h"
#include "support/ProgramRun.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"
#include "support/UpdateSite.h"

namespace {

using testsupport::CountOf;
using testsupport::kStartingLine;
using testsupport::WaitForRestart;

namespace fs = std::filesystem;
using testsupport::ProgramResult;
using testsupport::ReadHostFile;
using testsupport::RunningProgram;
using testsupport::ShellCommand;
using testsupport::WriteHostFile;

const std::string kOldRule = "[LogFile]\r\nSystem=1\r\n";

std::string VersionText(int revisionsLater) {
    return std::to_string(vb::App::Major()) + "." + std::to_string(vb::App::Minor()) + "." +
           std::to_string(vb::App::Revision() + revisionsLater);
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// 64 bytes in the middle of a member stored without compression XORed, so
// that only its checksum tells.
void GarbleStoredMember(std::string& archive, const std::string& content) {
    const std::size_t at = archive.find(content);
    ASSERT_NE(at, std::string::npos);
    for (std::size_t i = 0; i < 64; ++i) archive[at + content.size() / 2 + i] ^= 0x5A;
}

// Files names in a folder tree (relative, "/" between levels), sorted.
std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

class StagedUnpackRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site_.Ready());
        programFolder_ = testsupport::InstallProgram(host_);
        testsupport::WriteStandInProgram(programFolder_ / "QuarnelControl.exe", "old QuarnelControl.exe", Log());
        WriteHostFile(programFolder_ / "Rules" / "Old.DAT", kOldRule);
        SetSetting("General", "ShowTrayIcon", "0");
    }

    fs::path Log() const { return host_.Folder() / "started.log"; }
    fs::path Work() const { return host_.Folder() / "work"; }

    void SetSetting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host_), section, key, value);
    }

    void PlaceSevenZip() {
        const fs::path folder = programFolder_ / "3rd Party Tools" / "Ketarin";
        fs::create_directories(folder);
        fs::copy_file(fs::path(QUARNEL_BIN_DIR) / "SevenZipWrapper", folder / "7z.exe");
    }

    // Info-ZIP zip of the files, each stored as it is.
    std::string StoredArchive(const testsupport::ArchiveFiles& files) {
        const fs::path staging = Work() / "stored";
        fs::remove_all(staging);
        for (const auto& [name, bytes] : files) WriteHostFile(staging / name, bytes);
        const fs::path archive = Work() / "stored.zip";
        fs::remove(archive);
        EXPECT_EQ(ShellCommand("cd " + Quoted(staging) + " && zip -q -0 -r " + Quoted(archive) + " ."), 0);
        return ReadHostFile(archive);
    }

    // Runs Quarnel.exe with the switch until it has ended and (when it
    // restarts the program) the copy it started has begun.
    ProgramResult RunRestarting(const std::string& commandLine) {
        programs_.push_back(std::make_unique<RunningProgram>(host_, programFolder_ / "Quarnel.exe", commandLine));
        RunningProgram& program = *programs_.back();
        ProgramResult result = program.Wait();
        EXPECT_FALSE(result.killed) << result.debugOutput;
        EXPECT_TRUE(WaitForRestart(program)) << "no restart:\n" << program.DebugOutput();
        result.debugOutput = program.DebugOutput();
        return result;
    }

    testsupport::TempHost host_;
    testsupport::UpdateSite site_{host_};
    fs::path programFolder_;
    std::vector<std::unique_ptr<RunningProgram>> programs_;
};

// The index archive holds the index and a damaged copy of a program file:
// the built-in reader refuses it for its checksum, 7-Zip unpacks it anyway
// and exits with 2. Neither file reaches the program folder, so no update
// is installed, and the program restarts as it was.
class DamagedIndexArchive : public StagedUnpackRun, public testing::WithParamInterface<const char*> {};

TEST_P(DamagedIndexArchive, LeavesTheProgramFolderAsItWas) {
    PlaceSevenZip();
    const fs::path installed = programFolder_ / GetParam();
    if (installed.extension() == ".ini") SetSetting("General", "Padding", std::string(300, 'p'));
    const std::string before = ReadHostFile(installed);
    const std::string index = "[Quarnel]\r\nCurrentVersion=" + VersionText(1) +
                              "\r\nDownloadURL=" + site_.Url("/files/QuarnelEXE.zip") + "\r\n";
    std::string archive = StoredArchive({{"BrindleUpdates.ini", index}, {GetParam(), before}});
    GarbleStoredMember(archive, before);
    site_.PublishFile(testsupport::kIndexPath, archive);

    const ProgramResult result = RunRestarting("/updateonly");
    EXPECT_NE(result.debugOutput.find("DOWNLOAD SUCCEEDED:  BrindleUpdates.zip"), std::string::npos) << result.debugOutput;
    EXPECT_NE(result.debugOutput.find("modUnzip\\UnzipWith7z:  7zip executable found:"), std::string::npos)
        << result.debugOutput;
    EXPECT_TRUE(ReadHostFile(installed) == before) << GetParam() << " was replaced";
    EXPECT_FALSE(fs::exists(programFolder_ / "BrindleUpdates.ini"));
    EXPECT_FALSE(fs::exists(programFolder_ / "BrindleUpdates.zip"));
    EXPECT_FALSE(fs::exists(programFolder_ / "Quarnel_old.exe"));
    EXPECT_FALSE(site_.WasRequested("/files/QuarnelEXE.zip"));
    for (const std::string& name : FilesUnder(programFolder_))
        EXPECT_EQ(name.find("BrindleUpdates"), std::string::npos) << name << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Member, DamagedIndexArchive, testing::Values("Quarnel.exe", "Quarnel.ini"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(name.find('.'), 1);
                             return name;
                         });

// An index archive that carries more than the index: only the index file
// reaches the program folder.
TEST_F(StagedUnpackRun, IndexArchiveDeliversOnlyTheIndexFile) {
    const std::string settings = ReadHostFile(testsupport::InstalledIni(host_));
    site_.PublishArchive(testsupport::kIndexPath,
                         {{"BrindleUpdates.ini", "[Quarnel]\r\nCurrentVersion=" + VersionText(0) + "\r\n"},
                          {"Quarnel.ini", "[General]\r\nFromIndex=1\r\n"},
                          {"Extra.txt", "extra"},
                          {"Rules/Index.DAT", "[LogFile]\r\nSecurity=1\r\n"}});
    const ProgramResult result = RunRestarting("/updateonly");
    EXPECT_EQ(platform::ReadIniValue(programFolder_ / "BrindleUpdates.ini", "Quarnel", "CurrentVersion"), VersionText(0))
        << result.debugOutput;
    EXPECT_EQ(ReadHostFile(testsupport::InstalledIni(host_)), settings);
    EXPECT_FALSE(fs::exists(programFolder_ / "Extra.txt"));
    EXPECT_EQ(FilesUnder(programFolder_ / "Rules"), std::vector<std::string>{"Old.DAT"});
    for (const std::string& name : FilesUnder(programFolder_))
        EXPECT_TRUE(name.find("BrindleUpdates") == std::string::npos || name == "BrindleUpdates.ini")
            << name << " left behind";
}

// How one odd rules archive is made in the work folder: a shell command run there.
struct OddArchive {
    const char* name;
    const char* command;
};

// Python that writes an ordinary one-file archive and then bends it; the
// argument names the bend.
const char* const kBentArchiveScript = R"PY(
import io, struct, sys, zipfile
def archive(comment=b''):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('New.DAT', b'[LogFile]\r\nApplication=1\r\n' * 20)
        z.comment = comment
    return b.getvalue()
def empty():
    b = io.BytesIO()
    zipfile.ZipFile(b, 'w').close()
    return b.getvalue()
bend, out = sys.argv[1], sys.argv[2]
a = archive()
end = a.rfind(b'PK\x05\x06')
body, record = a[:end], a[end:]
sig, disk, cddisk, n1, n2, cdsize, cdoff, clen = struct.unpack('<IHHHHIIH', record[:22])
if bend == 'zip64':
    # A zip64 end record and locator in front of an end record that counts no entry.
    zip64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, cdsize, cdoff)
    locator = struct.pack('<IIQI', 0x07064b50, 0, len(body), 1)
    a = body + zip64 + locator + struct.pack('<IHHHHIIH', sig, disk, cddisk, 0, 0, cdsize, cdoff, clen)
elif bend == 'zip64max':
    # The same, the end record pointing to the zip64 one, whose counts are none.
    zip64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 0, 0, 0, cdoff)
    locator = struct.pack('<IIQI', 0x07064b50, 0, len(body), 1)
    a = body + zip64 + locator + struct.pack('<IHHHHIIH', sig, disk, cddisk, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, clen)
elif bend == 'appended':
    a = a + empty()
elif bend == 'comment':
    a = archive(b'PK\x05\x06' + b'\0' * 18)
elif bend == 'sizeless':
    # The central header says the file is empty; its data is all there.
    cd = a.find(b'PK\x01\x02')
    a = a[:cd + 24] + b'\0\0\0\0' + a[cd + 28:]
elif bend == 'spanned':
    a = body + struct.pack('<IHHHHIIH', sig, 1, cddisk, n1, n2, cdsize, cdoff, clen)
elif bend == 'none':
    a = empty()
open(out, 'wb').write(a)
)PY";

// Each archive is written as odd.zip in the work folder.
const OddArchive kOddArchives[] = {
    {"InfoZipEmptyFiles", "touch a/Empty.DAT a/Sub/Empty.txt && cd a && zip -q -r ../odd.zip ."},
    {"InfoZipOnlyFolders", "cd a && zip -q -r ../odd.zip ."},
    {"SevenZipEmptyFiles", "touch a/Empty.DAT a/Sub/Empty.txt && cd a && 7z a -tzip ../odd.zip . >/dev/null"},
    {"SevenZipOnlyFolders", "cd a && 7z a -tzip ../odd.zip . >/dev/null"},
    {"PythonNoEntry", "/usr/bin/python3 bend.py none odd.zip"},
    {"PythonEmptyFiles",
     "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('odd.zip', 'w'); z.writestr('Empty.DAT', b''); "
     "z.writestr('Sub/', b''); z.close()\""},
    {"Zip64EndRecordInFront", "/usr/bin/python3 bend.py zip64 odd.zip"},
    {"Zip64EndRecordCountingNone", "/usr/bin/python3 bend.py zip64max odd.zip"},
    {"EmptyArchiveAppended", "/usr/bin/python3 bend.py appended odd.zip"},
    {"EndRecordInTheComment", "/usr/bin/python3 bend.py comment odd.zip"},
    {"CentralHeaderSaysEmpty", "/usr/bin/python3 bend.py sizeless odd.zip"},
    {"EndRecordOfAnotherDisk", "/usr/bin/python3 bend.py spanned odd.zip"},
    {"InfoZipEmptyStream", "printf '' | zip -q odd.zip -"},
    {"TarNamedZip", "tar -czf odd.zip a"},
};

void PrintTo(const OddArchive& archive, std::ostream* out) { *out << archive.name; }

class OddRulesArchive : public StagedUnpackRun, public testing::WithParamInterface<std::tuple<OddArchive, bool>> {};

// Served as the rules location, an archive that yields no file is a failed
// unpack: the rules stay as they were, and the log says so, whether or not
// a 7-Zip is there to fall back on.
TEST_P(OddRulesArchive, LeavesTheRulesAsTheyWere) {
    const OddArchive& archive = std::get<0>(GetParam());
    if (std::get<1>(GetParam())) PlaceSevenZip();
    fs::create_directories(Work() / "a" / "Sub" / "Deeper");
    WriteHostFile(Work() / "bend.py", kBentArchiveScript);
    ASSERT_EQ(ShellCommand("cd " + Quoted(Work()) + " && " + archive.command), 0) << archive.command;
    site_.PublishFile("/rules/odd.zip", ReadHostFile(Work() / "odd.zip"));
    SetSetting("General", "RulesWebLoc", site_.Url("/rules/odd.zip"));
    const std::string settings = ReadHostFile(testsupport::InstalledIni(host_));

    const ProgramResult result = RunRestarting("/updaterules0");
    EXPECT_NE(result.debugOutput.find("DOWNLOAD SUCCEEDED:  RulesUpdate.zip"), std::string::npos) << result.debugOutput;
    EXPECT_NE(result.debugOutput.find("could not be unpacked; the rules stay as they were"), std::string::npos)
        << result.debugOutput;
    EXPECT_EQ(FilesUnder(programFolder_ / "Rules"), std::vector<std::string>{"Old.DAT"});
    EXPECT_EQ(ReadHostFile(programFolder_ / "Rules" / "Old.DAT"), kOldRule);
    EXPECT_EQ(ReadHostFile(testsupport::InstalledIni(host_)), settings);
    EXPECT_FALSE(fs::exists(programFolder_ / "RulesUpdate.zip"));
    EXPECT_FALSE(fs::exists(programFolder_ / "Rules_new"));
}

INSTANTIATE_TEST_SUITE_P(Archive, OddRulesArchive, testing::Combine(testing::ValuesIn(kOddArchives), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<OddArchive, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "With7z" : "Without7z");
                         });

// The first-run set-up's rules archive holds a new copy of a rule with a
// damaged stretch: 7-Zip would write it over the rule; nothing of the
// archive is taken, and the archive stays.
TEST_F(StagedUnpackRun, InstallerKeepsTheRulesWhenTheRulesArchiveIsDamaged) {
    PlaceSevenZip();
    const std::string newRule = "[LogFile]\r\nApplication=1\r\n" + std::string(400, ';') + "\r\n";
    std::string archive = StoredArchive({{"Old.DAT", newRule}, {"New.DAT", "[LogFile]\r\nSecurity=1\r\n"}});
    GarbleStoredMember(archive, newRule);
    WriteHostFile(programFolder_ / "Rules.zip", archive);
    const ProgramResult result = testsupport::RunInstalled(host_, "Quarnel.exe", "/installer");
    EXPECT_EQ(result.exitCode, 0) << result.debugOutput;
    EXPECT_NE(result.debugOutput.find("modUnzip\\UnzipWith7z:  7zip executable found:"), std::string::npos)
        << result.debugOutput;
    EXPECT_NE(result.debugOutput.find("could not be unpacked; the rules stay as they were"), std::string::npos)
        << result.debugOutput;
    EXPECT_EQ(FilesUnder(programFolder_ / "Rules"), std::vector<std::string>{"Old.DAT"});
    EXPECT_EQ(ReadHostFile(programFolder_ / "Rules" / "Old.DAT"), kOldRule);
    EXPECT_TRUE(fs::exists(programFolder_ / "Rules.zip"));
}

}  // namespace
