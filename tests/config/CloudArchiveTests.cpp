// What "Save and Upload" and "Save & Zip" put in their archives, through the
// window's own buttons: every rule file, subfolders of Rules included, and
// an upload that the server will not rename into place told as such.
#include "ConfigWindowFixture.h"
#include "common/modRegistry.h"
#include "config/frmConfig.h"
#include "monitor/modDHM.h"
#include "net/modCloud.h"
#include "net/modZip.h"
#include "support/FtpPeer.h"
#include "support/StderrCapture.h"

namespace configtest {
namespace {

using testsupport::FtpPeer;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The stored names of an archive's central directory, in its order.
std::vector<std::string> StoredNames(const std::string& archive) {
    std::vector<std::string> names;
    // Reads the two bytes at `at` as an unsigned little-endian value; the casts through unsigned
    // char keep bytes above 0x7F from turning negative.
    const auto field = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(archive[at])) |
               static_cast<size_t>(static_cast<unsigned char>(archive[at + 1])) << 8;
    };
    // In a ZIP central directory entry, the name length is the two-byte field at offset 28 and the
    // name starts at offset 46. The loop jumps from each entry signature to the next and stops
    // when a whole 46-byte header no longer fits.
    for (size_t at = archive.find("PK\x01\x02"); at != std::string::npos && at + 46 <= archive.size();
         at = archive.find("PK\x01\x02", at + 4))
        names.push_back(archive.substr(at + 46, field(at + 28)));
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class CloudArchives : public ConfigWindowTest {
protected:
    // Writes rule files at depths zero, one and two under Rules, so an archive that skips
    // subfolders fails the checks.
    void SetUp() override {
        ConfigWindowTest::SetUp();
        host_.WriteHostIni("Scheduler", "Crontab", "0");
        host_.WriteHostIni("Scheduler", "Autostart", "0");
        modDHM::ConnectConfigWindows();
        WriteHostFile(ListFile("Disk.DAT"), "[EventDetail]\r\nEventID=7\r\n");
        WriteHostFile(ListFile("Sub\\x.DAT"), "[EventDetail]\r\nEventID=8\r\n");
        WriteHostFile(ListFile("Sub\\Deeper\\y.DAT"), "[EventDetail]\r\nEventID=9\r\n");
    }

    ConfigWindow* OpenConfig() {
        // Deletes a window left by an earlier call before making a new one, so each test works on
        // a single window.
        if (window_) delete window_.data();
        window_ = new frmConfig("Quarnel  v1.0", false);
        return window_;
    }
    // Points the program at the test FTP server through the registry value and fills the account
    // boxes of the open window, so OpenConfig must run first.
    void UseServer(const FtpPeer& server) const {
        ASSERT_TRUE(server.Ready());
        modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, modCloud::kCloudServerValue, "S",
                                 server.Address());
        Box("txtCloudUser")->setText(FtpPeer::kUser);
        Box("txtCloudPass")->setText(FtpPeer::kPassword);
    }
    // The names are expected in lower case, with backslashes between folders, the way the archive
    // stores them.
    static void ExpectEveryRule(const std::string& rulesArchive) {
        const std::vector<std::string> names = StoredNames(rulesArchive);
        EXPECT_TRUE(Holds(names, "disk.dat")) << testing::PrintToString(names);
        EXPECT_TRUE(Holds(names, "sub\\x.dat")) << testing::PrintToString(names);
        EXPECT_TRUE(Holds(names, "sub\\deeper\\y.dat")) << testing::PrintToString(names);
    }
    bool NoArchiveLeft() const {
        return !fs::exists(HostFile("QuarnelConfig.zip")) && !fs::exists(HostFile("Rules.zip"));
    }
};

TEST_F(CloudArchives, TheUploadedRulesArchiveHoldsTheSubfoldersOfRules) {
    // The server keeps its files in ftproot under the test's temporary folder, so the upload can
    // be read straight from disk.
    FtpPeer server(host_.Folder() / "ftproot");
    OpenConfig();
    UseServer(server);
    testsupport::StderrCapture debug;
    Click("Command5");
    EXPECT_TRUE(Has(debug.Text(), "Done!")) << debug.Text();
    const fs::path uploaded = server.Root() / "Quarnel" / "Rules.zip";
    ASSERT_TRUE(fs::exists(uploaded));
    ExpectEveryRule(ReadHostFile(uploaded));

    // It unpacks into the same tree.
    WriteHostFile(HostFile("Fetched\\Rules.zip"), ReadHostFile(uploaded));
    // Unzipping what the server received must give back the nested file with its bytes unchanged.
    ASSERT_TRUE(modZip::UnzipFile(kProgramFolder + "Fetched\\Rules.zip", kProgramFolder + "Fetched\\Rules\\", true));
    EXPECT_EQ(ReadHostFile(HostFile("Fetched\\Rules\\sub\\x.dat")), "[EventDetail]\r\nEventID=8\r\n");
}

TEST_F(CloudArchives, SaveAndZipPutsTheSubfoldersOfRulesInTheArchive) {
    const std::string desktopArchive = "C:\\Users\\Public\\Desktop\\QuarnelConfig.zip";
    OpenConfig();
    testsupport::StderrCapture debug;
    // The side bar's item 1 under 3 is the one this test opens as Save & Zip. The desktop archive
    // must hold a Rules.zip, which is checked the same way as the uploaded one.
    static_cast<frmConfig*>(Window())->SideBar_SubItemClick(3, 1);
    EXPECT_TRUE(Has(debug.Text(), "Your config is saved to your desktop.")) << debug.Text();
    const std::string unpacked = kProgramFolder + "Unpacked\\";
    ASSERT_TRUE(modZip::UnzipFile(desktopArchive, unpacked, true));
    ExpectEveryRule(ReadHostFile(HostFile("Unpacked\\Rules.zip")));
}

// A server that will not rename the new archives into place: the old ones
// stay as they were and the user is told what the server refused.
TEST_F(CloudArchives, AnUploadTheServerWillNotRenameIsToldAndKeepsTheOldArchives) {
    const fs::path folder = host_.Folder() / "refusing" / "Quarnel";
    // These hold a zero byte and high bytes; sizeof minus one keeps them and drops only the
    // literal's terminator, so the old archives can be compared byte for byte.
    static constexpr char kOldConfig[] = "PK\x05\x06 old config\0\xff";
    static constexpr char kOldRules[] = "PK\x05\x06 old rules\0\x80";
    WriteHostFile(folder / "QuarnelConfig.zip", std::string(kOldConfig, sizeof kOldConfig - 1));
    WriteHostFile(folder / "Rules.zip", std::string(kOldRules, sizeof kOldRules - 1));
    const std::string oldConfig = ReadHostFile(folder / "QuarnelConfig.zip");
    const std::string oldRules = ReadHostFile(folder / "Rules.zip");
    // The options make the server refuse renames and deletes, so the uploaded .part file can
    // neither be renamed over the old archive nor be removed.
    FtpPeer server(host_.Folder() / "refusing", "refuse-rnfr,refuse-dele");
    OpenConfig();
    UseServer(server);
    testsupport::StderrCapture debug;
    Click("Command5");
    EXPECT_FALSE(Has(debug.Text(), "Done!")) << debug.Text();
    EXPECT_TRUE(Has(debug.Text(), "The cloud server refused to rename QuarnelConfig.zip.part to QuarnelConfig.zip"))
        << debug.Text();
    // The server's own reply text must reach the user, not just the program's message.
    EXPECT_TRUE(Has(debug.Text(), "553 Rename refused.")) << debug.Text();
    EXPECT_TRUE(Has(debug.Text(), "DeleteFTPFile QuarnelConfig.zip.part failed: 550 Delete refused.")) << debug.Text();
    EXPECT_TRUE(ReadHostFile(folder / "QuarnelConfig.zip") == oldConfig);
    EXPECT_TRUE(ReadHostFile(folder / "Rules.zip") == oldRules);
    // No local archive may be left behind, and the window must be enabled again after the failed
    // upload.
    EXPECT_TRUE(NoArchiveLeft());
    EXPECT_TRUE(Window()->isEnabled());
}

}  // namespace
}  // namespace configtest
