// The program-update window's swap against a real HTTPS site named as the
// fixed update host: an archive whose files cannot all be put in place (a
// read-only subfolder, a read-only file, a folder under a file's name) leaves
// every file as it was, and a failed program download never installs an
// archive left from an earlier run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/frmCompUpdateBeta.h"
#include "platform/api/FileApi.h"
#include "platform/api/Program.h"
#include "support/InterruptedSwap.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"
#include "support/UpdateSite.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

const std::string kApp = "C:\\Program Files\\Quarnel\\";
const char* const kPrograms[] = {"Quarnel.exe", "Quarnel_Stop.exe", "QuarnelService.exe", "QuarnelControl.exe"};
// Files of the program folder that the archive brings new ones of, beside the programs.
const char* const kDataFiles[] = {"aaa.txt", "mmm.txt", "Rules/Service Stopped.DAT"};

class UpdateSwapWindow : public testing::Test {
protected:
    void SetUp() override {
        testsupport::TestApplication();
        ASSERT_TRUE(site_.Ready());
        for (const char* name : kPrograms) testsupport::WriteStandInProgram(App(name), std::string("old ") + name, Log());
        for (const char* name : kDataFiles) WriteHostFile(App(name), std::string("old ") + name);
    }

    fs::path App(const std::string& name) const { return host_.HostOf(kApp) / name; }
    fs::path Log() const { return host_.Folder() / "started.log"; }
    std::string Started() const { return ReadHostFile(Log()); }

    // New programs and data files, one of a new name, and the given further files.
    std::string PublishUpdate(const testsupport::ArchiveFiles& further) {
        testsupport::ArchiveFiles files = further;
        for (const char* name : {"Quarnel.exe", "Quarnel_Stop.exe"})
            files[name] = testsupport::StandInProgramText(std::string("new ") + name, Log());
        for (const char* name : kDataFiles) files[name] = std::string("new ") + name;
        files["Brand New.txt"] = "new file";
        const std::string archive = site_.PublishArchive("/files/QuarnelEXE.zip", files);
        site_.PublishIndex(Newer(), site_.Url("/files/QuarnelEXE.zip"));
        return archive;
    }

    std::string RunUpdate(bool silent = false) {
        testsupport::StderrCapture debug;
        EXPECT_TRUE(testsupport::RunUntilUnloaded(new frmCompUpdateBeta(silent)));
        return debug.Text();
    }

    void ExpectTheOldProgram() const {
        for (const char* name : kPrograms) {
            EXPECT_EQ(ReadHostFile(App(name)), testsupport::StandInProgramText(std::string("old ") + name, Log())) << name;
            EXPECT_FALSE(fs::exists(App(std::string(name).insert(std::string(name).size() - 4, "_old")))) << name;
        }
        for (const char* name : kDataFiles) EXPECT_EQ(ReadHostFile(App(name)), std::string("old ") + name) << name;
        EXPECT_FALSE(fs::exists(App("Brand New.txt")));
        EXPECT_TRUE(testsupport::NoSwapLeft(App("")));
    }

    static std::string Newer() {
        return std::to_string(vb::App::Major()) + "." + std::to_string(vb::App::Minor()) + "." +
               std::to_string(vb::App::Revision() + 1);
    }

    testsupport::ProgramHost host_;
    testsupport::UpdateSite site_{host_};
};

// What stops the last file of the archive ("Zed\zzz.txt" or "zzz.txt"),
// after the others have been put in place.
enum class Blocker { ReadOnlySubfolder, ReadOnlyFile, FolderInItsPlace };

std::string NameOf(Blocker blocker) {
    static const char* const kNames[] = {"ReadOnlySubfolder", "ReadOnlyFile", "FolderInItsPlace"};
    return kNames[static_cast<int>(blocker)];
}

void PrintTo(Blocker blocker, std::ostream* out) { *out << NameOf(blocker); }

class UnplaceableFile : public UpdateSwapWindow, public testing::WithParamInterface<Blocker> {};

TEST_P(UnplaceableFile, LeavesEveryFileAsItWas) {
    std::unique_ptr<testsupport::ImmutableFolder> readOnlyFolder;
    switch (GetParam()) {
    case Blocker::ReadOnlySubfolder:
        WriteHostFile(App("Zed/zzz.txt"), "old zzz");
        readOnlyFolder = std::make_unique<testsupport::ImmutableFolder>(App("Zed"));
        if (!readOnlyFolder->Made()) GTEST_SKIP() << "the file system or the user cannot make a folder immutable";
        PublishUpdate({{"Zed/zzz.txt", "new zzz"}});
        break;
    case Blocker::ReadOnlyFile:
        WriteHostFile(App("zzz.txt"), "old zzz");
        ASSERT_TRUE(win::SetFileAttributesA(kApp + "zzz.txt", win::FILE_ATTRIBUTE_READONLY));
        PublishUpdate({{"zzz.txt", "new zzz"}});
        break;
    case Blocker::FolderInItsPlace:
        fs::create_directories(App("zzz.txt"));
        PublishUpdate({{"zzz.txt", "new zzz"}});
        break;
    }
    const std::string debug = RunUpdate();
    EXPECT_NE(debug.find("the unpacked files could not all be put in place; the previous program files are restored"),
              std::string::npos)
        << debug;
    ASSERT_TRUE(testsupport::WaitForText(Log(), "old Quarnel.exe \n")) << Started();
    ASSERT_TRUE(testsupport::WaitForText(Log(), "old QuarnelControl.exe \n")) << Started();
    EXPECT_EQ(Started().find("old QuarnelControl.exe /uninstall\n"), 0u) << Started();
    EXPECT_EQ(Started().find("new "), std::string::npos) << Started();
    ExpectTheOldProgram();
}

INSTANTIATE_TEST_SUITE_P(Blockers, UnplaceableFile,
                         testing::Values(Blocker::ReadOnlySubfolder, Blocker::ReadOnlyFile, Blocker::FolderInItsPlace),
                         [](const testing::TestParamInfo<Blocker>& info) { return NameOf(info.param); });

// The programs never leave their names: the old ones keep theirs as second
// names ("_old"), for the first start of the new program.
TEST_F(UpdateSwapWindow, WholeUpdateKeepsTheOldProgramsUnderTheirOldNames) {
    PublishUpdate({});
    RunUpdate();
    ASSERT_TRUE(testsupport::WaitForText(Log(), "new Quarnel.exe \n")) << Started();
    for (const char* name : {"Quarnel.exe", "Quarnel_Stop.exe"})
        EXPECT_EQ(ReadHostFile(App(name)), testsupport::StandInProgramText(std::string("new ") + name, Log()));
    for (const char* name : kDataFiles) EXPECT_EQ(ReadHostFile(App(name)), std::string("new ") + name);
    EXPECT_EQ(ReadHostFile(App("Brand New.txt")), "new file");
    for (const char* name : kPrograms) {
        std::string oldName = name;
        oldName.insert(oldName.size() - 4, "_old");
        EXPECT_EQ(ReadHostFile(App(oldName)), testsupport::StandInProgramText(std::string("old ") + name, Log())) << name;
    }
    EXPECT_EQ(ReadHostFile(App("QuarnelService.exe")), testsupport::StandInProgramText("old QuarnelService.exe", Log()));
    EXPECT_TRUE(testsupport::NoSwapLeft(App("")));
}

// An archive left in the folder (here a whole, newer program, read-only or
// not) is not taken for the download that failed.
class LeftoverProgramArchive : public UpdateSwapWindow, public testing::WithParamInterface<bool> {};

TEST_P(LeftoverProgramArchive, IsNotInstalledWhenTheDownloadFails) {
    WriteHostFile(App("QuarnelEXE.zip"), PublishUpdate({}));
    if (GetParam()) {
        ASSERT_TRUE(win::SetFileAttributesA(kApp + "QuarnelEXE.zip", win::FILE_ATTRIBUTE_READONLY));
    }
    site_.PublishIndex(Newer(), site_.Url("/files/Missing.zip"));
    const std::string debug = RunUpdate(true);
    EXPECT_NE(debug.find("DOWNLOAD FAILED:  QuarnelEXE.zip"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("DOWNLOAD SUCCEEDED:  QuarnelEXE.zip"), std::string::npos) << debug;
    EXPECT_TRUE(site_.WasRequested("/files/Missing.zip"));
    ASSERT_TRUE(testsupport::WaitForText(Log(), "old Quarnel.exe \n")) << Started();
    EXPECT_EQ(Started(), "old Quarnel.exe \n");
    ExpectTheOldProgram();
    EXPECT_FALSE(fs::exists(App("QuarnelEXE.zip")));
}

INSTANTIATE_TEST_SUITE_P(Attributes, LeftoverProgramArchive, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ReadOnly" : "Plain");
                         });

}  // namespace
