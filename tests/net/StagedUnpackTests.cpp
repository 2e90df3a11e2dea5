// The staging step every downloaded archive goes through: a folder of its
// own, emptied first and gone again after a failure, and only the files the
// caller asks for leave it. Archives the cloud update unpacks that yield no
// file (only empty files, only folders, no entry at all, or nothing the
// program takes from it): the settings and the rules stay as they were, and
// the download says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/CommonModule.h"
#include "net/ZipClass.h"
#include "net/modCloud.h"
#include "net/modStagedUnpack.h"
#include "support/PythonZip.h"
#include "support/ShellCommand.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"

namespace {

namespace fs = std::filesystem;
using modCloud::Arrival;
using modCloud::Outcome;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

const std::string kApp = "C:\\Program Files\\Quarnel\\";

class StagedUnpack : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::TestApplication();
        CommonModule::sINI = kApp + "Quarnel.ini";
        WriteHostFile(App("Quarnel.ini"), "[General]\r\nIdentifier=Before\r\n");
        WriteHostFile(App("Rules/Old.DAT"), "old");
    }

    fs::path App(const std::string& name) const { return host_.HostOf(kApp + name); }

    // An archive written by Python's zipfile into the program folder.
    void WriteArchive(const std::string& name, const testsupport::ZipMembers& members) {
        ASSERT_TRUE(testsupport::WritePythonZip(App(name), members));
    }

    void ExpectNothingChanged() {
        EXPECT_EQ(ReadHostFile(App("Quarnel.ini")), "[General]\r\nIdentifier=Before\r\n");
        EXPECT_EQ(ReadHostFile(App("Rules/Old.DAT")), "old");
        std::vector<std::string> rules;
        for (const auto& entry : fs::recursive_directory_iterator(App("Rules")))
            rules.push_back(fs::relative(entry.path(), App("Rules")).generic_string());
        EXPECT_EQ(rules, std::vector<std::string>{"Old.DAT"});
        EXPECT_FALSE(fs::exists(App("Rules_new")));
        EXPECT_FALSE(fs::exists(App("QuarnelConfig.tmp")));
    }

    testsupport::ProgramHost host_;
};

// A folder left by an earlier run holds nothing afterwards that the archive
// did not bring; a lower-case member is put in place under the name asked for.
TEST_F(StagedUnpack, StagingFolderHoldsOnlyTheArchiveAndOnlyTheNamedFileLeavesIt) {
    WriteHostFile(App("Staged/Stale.exe"), "left from an earlier run");
    WriteArchive("Index.zip", {{"brindleupdates.ini", "[Quarnel]\r\nCurrentVersion=9.9.9\r\n"}, {"Quarnel.exe", "x"}});
    ASSERT_TRUE(modStagedUnpack::UnpackStaged(kApp + "Index.zip", kApp + "Staged"));
    EXPECT_FALSE(fs::exists(App("Staged/Stale.exe")));
    EXPECT_TRUE(modStagedUnpack::PutInPlace(kApp + "Staged", "BrindleUpdates.ini", kApp));
    modStagedUnpack::RemoveStaged(kApp + "Staged");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(App(""))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BrindleUpdates.ini", "Index.zip", "Quarnel.ini", "Rules"}));
    EXPECT_EQ(ReadHostFile(App("BrindleUpdates.ini")), "[Quarnel]\r\nCurrentVersion=9.9.9\r\n");

    testsupport::StderrCapture debug;
    EXPECT_FALSE(modStagedUnpack::PutInPlace(kApp + "Staged", "Missing.ini", kApp));
    EXPECT_NE(debug.Text().find("modStagedUnpack\\PutInPlace: "), std::string::npos) << debug.Text();
}

// A failed unpack, and one that delivers no file, leave no staging folder
// behind and say which of the two it was.
TEST_F(StagedUnpack, UnpackThatFailsOrDeliversNoFileLeavesNoFolder) {
    WriteHostFile(App("Torn.zip"), "PK\x03\x04 torn");
    WriteArchive("Empty.zip", {{"Empty.DAT", ""}, {"Sub/", ""}});
    const std::pair<const char*, const char*> cases[] = {{"Torn.zip", "could not be unpacked whole"},
                                                         {"Empty.zip", "delivered no file"},
                                                         {"Missing.zip", "could not be unpacked whole"}};
    for (const auto& [archive, line] : cases) {
        SCOPED_TRACE(archive);
        WriteHostFile(App("Staged/Stale.txt"), "stale");
        testsupport::StderrCapture debug;
        EXPECT_FALSE(modStagedUnpack::UnpackStaged(kApp + archive, kApp + "Staged\\"));
        EXPECT_NE(debug.Text().find("modStagedUnpack\\UnpackStaged: " + kApp + archive + " " + line), std::string::npos)
            << debug.Text();
        EXPECT_FALSE(fs::exists(App("Staged")));
    }
}

const testsupport::ZipMembers kEmptyFiles = {{"Quarnel.ini", ""}, {"Rules.zip", ""}};
const testsupport::ZipMembers kOnlyFolders = {{"Rules/", ""}, {"Rules/Sub/", ""}};
const testsupport::ZipMembers kNoEntry = {};
const testsupport::ZipMembers kNothingTaken = {{"Quarnel.exe", "a program"}, {"Notes.txt", "notes"}};

TEST_F(StagedUnpack, ConfigArchiveThatYieldsNoSettingsIsNotApplied) {
    const std::pair<const char*, testsupport::ZipMembers> cases[] = {
        {"empty files", kEmptyFiles}, {"only folders", kOnlyFolders}, {"no entry", kNoEntry},
        {"nothing the program takes", kNothingTaken}};
    for (const auto& [what, members] : cases) {
        SCOPED_TRACE(what);
        WriteArchive("QuarnelConfig.zip", members);
        testsupport::StderrCapture debug;
        modCloud::DownloadResult result;
        result.config = Arrival::Downloaded;
        EXPECT_FALSE(modCloud::ApplyConfigArchive(result));
        EXPECT_EQ(result.config, Arrival::NotApplied);
        EXPECT_EQ(result.outcome, Outcome::UnpackFailed);
        EXPECT_NE(debug.Text().find("modCloud\\UnpackConfigArchive: "), std::string::npos) << debug.Text();
        ExpectNothingChanged();
        EXPECT_FALSE(fs::exists(App("Quarnel.exe")));
        EXPECT_FALSE(fs::exists(App("Rules.zip")));
        EXPECT_FALSE(fs::exists(App("Notes.txt")));
    }
}

TEST_F(StagedUnpack, RulesArchiveThatYieldsNoFileIsNotApplied) {
    const std::pair<const char*, testsupport::ZipMembers> cases[] = {
        {"empty files", {{"Old.DAT", ""}, {"New.DAT", ""}}}, {"only folders", kOnlyFolders}, {"no entry", kNoEntry}};
    for (const auto& [what, members] : cases) {
        SCOPED_TRACE(what);
        WriteArchive("Rules.zip", members);
        testsupport::StderrCapture debug;
        modCloud::DownloadResult result;
        result.rules = Arrival::Downloaded;
        modCloud::ApplyRulesArchive(result);
        EXPECT_EQ(result.rules, Arrival::NotApplied);
        EXPECT_EQ(result.outcome, Outcome::UnpackFailed);
        EXPECT_NE(debug.Text().find("could not be unpacked; the rules stay as they were"), std::string::npos)
            << debug.Text();
        EXPECT_EQ(modCloud::DownloadMessage(result),
                  "Your rules from the cloud server could not be unpacked; the rules stay as they were.");
        ExpectNothingChanged();
    }
}

}  // namespace
