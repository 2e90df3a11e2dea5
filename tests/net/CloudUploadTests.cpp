// The upload window against servers that refuse the rename into place: the
// archives on the server are never written over under their own names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/CommonModule.h"
#include "common/modRegistry.h"
#include "net/frmFTPUL.h"
#include "net/modBase85.h"
#include "platform/api/MessageBox.h"
#include "support/FtpPeer.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"

using modCloud::Outcome;
using testsupport::FtpPeer;
using testsupport::ReadHostFile;
using testsupport::ScriptedFtpPeer;
using testsupport::WriteHostFile;

namespace {

// The program folder as the program names it; names are appended by concatenation.
constexpr const char* kProgramFolder = "C:\\Program Files\\Quarnel\\";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file name part of a logged STOR line ("3 STOR /Quarnel/Rules.zip.part"), or "".
std::string StoredName(const std::string& line) {
    // For example, "3 STOR /Quarnel/Rules.zip.part": the verb is found at 1, `substr(7)` gives
    // "/Quarnel/Rules.zip.part", and the text after the last slash is "Rules.zip.part".
    const size_t verb = line.find(" STOR ");
    if (verb == std::string::npos) return "";
    const std::string path = line.substr(verb + 6);
    const size_t slash = path.rfind('/');
    // A path with no slash is returned as it is.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Bytes of every value, so a changed or cut archive shows.
std::string ArchiveBytes(char seed, size_t size) {
    std::string bytes(size, '\0');
    // Byte i is `(i * 131 + seed) % 256`. Because 131 is odd, any 256 consecutive bytes hold every
    // value. For seed 'C' (67), the bytes start 67, 198, 73.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + static_cast<unsigned char>(seed)) % 256);
    return bytes;
}

class CloudUploadRefused : public ::testing::Test {
protected:
    // Only the credentials are set here; each test starts its own server and registers its address
    // with `UseServer`.
    void SetUp() override {
        testsupport::TestApplication();
        CommonModule::sINI = CommonModule::AppPath() + "Quarnel.ini";
        CommonModule::WriteIniString(CommonModule::sINI, "Nimbrel", "UserName", FtpPeer::kUser);
        CommonModule::WriteIniString(CommonModule::sINI, "Nimbrel", "Password",
                                     modBase85::XorEncode(FtpPeer::kPassword, modBase85::kMailPasswordKey));
    }

    // The server's folder with the old archives, and the new ones in the program folder.
    void Prepare(const std::filesystem::path& root) const {
        // Clears the previous case's server files. The new local archives (2000 and 1300 bytes)
        // differ in size and seed from the old ones on the server (3000 and 2600).
        std::filesystem::remove_all(root);
        WriteHostFile(root / "Quarnel" / "QuarnelConfig.zip", oldConfig_);
        WriteHostFile(root / "Quarnel" / "Rules.zip", oldRules_);
        WriteHostFile(host_.HostOf(std::string(kProgramFolder) + "QuarnelConfig.zip"), ArchiveBytes('C', 2000));
        WriteHostFile(host_.HostOf(std::string(kProgramFolder) + "Rules.zip"), ArchiveBytes('R', 1300));
    }

    static void UseServer(const FtpPeer& server) {
        modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, modCloud::kCloudServerValue, "S",
                                 server.Address());
    }

    const std::string oldConfig_ = ArchiveBytes('c', 3000);
    const std::string oldRules_ = ArchiveBytes('r', 2600);
    testsupport::ProgramHost host_;
};

// A refused rename fails the upload and leaves both old archives as they
// were; the temporary copies go where the server lets them, and a refused
// delete is logged.
TEST_F(CloudUploadRefused, ARefusedRenameFailsTheUploadAndKeepsTheOldArchivesWhole) {
    struct Case {
        const char* server;
        std::function<std::unique_ptr<FtpPeer>(const std::filesystem::path&)> start;
        bool deleteRefused;
    };
    // Builds a factory for a plain `FtpPeer` with the given behaviours, written comma-separated.
    const auto real = [](const char* behaviour) {
        return [behaviour](const std::filesystem::path& root) { return std::make_unique<FtpPeer>(root, behaviour); };
    };
    const Case cases[] = {
        {"RNFR answered 553", real("refuse-rnfr"), false},
        {"RNFR answered 553 and DELE refused", real("refuse-rnfr,refuse-dele"), true},
        {"an account without the right to rename", real("no-rename"), false},
        {"RNTO answered 553",
         [](const std::filesystem::path& root) {
             return std::make_unique<ScriptedFtpPeer>(root, std::vector<std::string>{"refuse-rnto"});
         },
         false},
    };
    for (const Case& c : cases) {
        const std::filesystem::path root = host_.Folder() / "server";
        Prepare(root);
        const auto server = c.start(root);
        ASSERT_TRUE(server->Ready()) << c.server;
        UseServer(*server);
        testsupport::StderrCapture debug;
        Outcome outcome;
        {
            frmFTPUL window;
            vb::Show(&window, vb::vbModal);
            outcome = window.Outcome();
        }
        EXPECT_EQ(outcome, Outcome::TransferFailed) << c.server;
        EXPECT_TRUE(ReadHostFile(root / "Quarnel" / "QuarnelConfig.zip") == oldConfig_) << c.server;
        EXPECT_TRUE(ReadHostFile(root / "Quarnel" / "Rules.zip") == oldRules_) << c.server;
        // A ".part" copy stays on the server only in the case where the server refuses DELE.
        const bool partLeft = std::filesystem::exists(root / "Quarnel" / "QuarnelConfig.zip.part") ||
                              std::filesystem::exists(root / "Quarnel" / "Rules.zip.part");
        EXPECT_EQ(partLeft, c.deleteRefused) << c.server;
        // The refused rename is logged in every case.
        EXPECT_TRUE(Has(debug.Text(), "RenameFTPFile QuarnelConfig.zip.part failed")) << c.server << debug.Text();
        // The delete failure, with the server's reply, is logged only when DELE is refused.
        EXPECT_EQ(Has(debug.Text(), "DeleteFTPFile QuarnelConfig.zip.part failed: 550 Delete refused."),
                  c.deleteRefused)
            << c.server << debug.Text();
        EXPECT_FALSE(Has(debug.Text(), FtpPeer::kPassword)) << c.server;
    }
}

// Whatever the server refuses, nothing is ever sent under an archive's own
// name: an upload killed or cut at any moment leaves the old archive whole.
TEST_F(CloudUploadRefused, NothingIsEverSentUnderTheLiveNames) {
    // Three rule sets: no refusals, RNTO refused, and the STOR of Rules.zip.part refused.
    for (const auto& rules : {std::vector<std::string>{}, std::vector<std::string>{"refuse-rnto"},
                              std::vector<std::string>{"refuse-stor:Rules.zip.part"}}) {
        const std::filesystem::path root = host_.Folder() / "scripted";
        Prepare(root);
        std::filesystem::remove(host_.Folder() / "scripted.commands.log");
        ScriptedFtpPeer server(root, rules);
        ASSERT_TRUE(server.Ready());
        UseServer(server);
        {
            frmFTPUL window;
            vb::Show(&window, vb::vbModal);
            // Only the run with no refusals succeeds.
            EXPECT_EQ(window.Outcome(), rules.empty() ? Outcome::Done : Outcome::TransferFailed);
        }
        // Both ".part" copies are attempted in every run, even when a rename or a store is
        // refused.
        EXPECT_EQ(server.CountOf("STOR"), 2);
        for (const std::string& line : server.Commands()) {
            const std::string name = StoredName(line);
            // No STOR anywhere names a live archive.
            EXPECT_TRUE(name != "QuarnelConfig.zip" && name != "Rules.zip") << line;
        }
        if (!rules.empty()) {
            EXPECT_TRUE(ReadHostFile(root / "Quarnel" / "QuarnelConfig.zip") == oldConfig_);
            EXPECT_TRUE(ReadHostFile(root / "Quarnel" / "Rules.zip") == oldRules_);
        }
    }
}

// What the user is told names what the server refused (or that the
// connection broke) and which archives on the server stay as they were.
TEST_F(CloudUploadRefused, TheMessageNamesWhatTheServerRefused) {
    struct Case {
        std::function<std::unique_ptr<FtpPeer>(const std::filesystem::path&)> start;
        const char* message;  // its beginning
    };
    const auto scripted = [](const char* rule) {
        return [rule](const std::filesystem::path& root) {
            return std::make_unique<ScriptedFtpPeer>(root, std::vector<std::string>{rule});
        };
    };
    const Case cases[] = {
        {[](const std::filesystem::path& root) { return std::make_unique<FtpPeer>(root, "refuse-rnfr"); },
         "The cloud server refused to rename QuarnelConfig.zip.part to QuarnelConfig.zip: 553 Rename refused.  "
         "QuarnelConfig.zip and Rules.zip on the cloud server stay as they were."},
        {scripted("refuse-stor:Rules.zip.part"),
         "The cloud server refused to store Rules.zip.part: 553 Could not create file.  QuarnelConfig.zip and "
         "Rules.zip on the cloud server stay as they were."},
        {[](const std::filesystem::path& root) { return std::make_unique<FtpPeer>(root, "drop-transfer"); },
         "Sending QuarnelConfig.zip.part to the cloud server failed: "},
    };
    for (const Case& c : cases) {
        const std::filesystem::path root = host_.Folder() / "server";
        Prepare(root);
        const auto server = c.start(root);
        ASSERT_TRUE(server->Ready());
        UseServer(*server);
        frmFTPUL window;
        // The window is only constructed; its outcome and message are read without showing it.
        EXPECT_EQ(window.Outcome(), Outcome::TransferFailed) << c.message;
        // Only the beginning is compared, because the dropped-transfer message ends with whatever
        // error the broken connection gives.
        EXPECT_TRUE(window.Message().starts_with(c.message)) << window.Message();
        EXPECT_TRUE(ReadHostFile(root / "Quarnel" / "QuarnelConfig.zip") == oldConfig_) << c.message;
        EXPECT_TRUE(ReadHostFile(root / "Quarnel" / "Rules.zip") == oldRules_) << c.message;
    }
}

}  // namespace
