// The cloud windows against a real FTP server named by the registry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/CommonModule.h"
#include "common/modRegistry.h"
#include "net/frmFTPDL.h"
#include "net/frmFTPUL.h"
#include "net/ZipClass.h"
#include "net/modBase85.h"
#include "platform/api/MessageBox.h"
#include "support/FtpPeer.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"

using modCloud::Outcome;
using testsupport::FtpPeer;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

namespace {

// The program folder as the program names it; `host_.HostOf` maps a path under it to a real file
// on the test host. The trailing backslash matters because file names are appended by plain
// concatenation.
constexpr const char* kProgramFolder = "C:\\Program Files\\Quarnel\\";

// A program host with the cloud credentials stored; the server is the test's.
class CloudWindows : public ::testing::Test {
protected:
    // Credentials and the server's address for the server.
    void Use(const FtpPeer& server) {
        testsupport::TestApplication();
        ASSERT_TRUE(server.Ready());
        // The ini path must be set before `SetCredentials`, because `WriteIniString` writes to
        // whatever `sINI` holds at that moment.
        CommonModule::sINI = CommonModule::AppPath() + "Quarnel.ini";
        SetCredentials(FtpPeer::kUser, FtpPeer::kPassword);
        SetServer(server.Address());
    }

    void SetCredentials(const std::string& user, const std::string& password) {
        CommonModule::WriteIniString(CommonModule::sINI, "Nimbrel", "UserName", user);
        // An empty password is stored as an empty value so the `NoCredentials` case sees nothing.
        // Any other password is stored XOR-encoded with modBase85's mail password key, never in
        // plain text.
        CommonModule::WriteIniString(CommonModule::sINI, "Nimbrel", "Password",
                                     password.empty() ? "" : modBase85::XorEncode(password, modBase85::kMailPasswordKey));
    }
    void SetServer(const std::string& address) {
        // The server address is written to the registry as a string value ("S"). `SetServer("")`
        // is how a test leaves the server unset.
        modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, modCloud::kCloudServerValue, "S", address);
    }

    // Maps a program-folder name to its host path. For example, "Rules.zip" becomes the host file
    // for "C:\Program Files\Quarnel\Rules.zip".
    std::filesystem::path Program(const std::string& name) const { return host_.HostOf(kProgramFolder + name); }

    template <typename Window>
    Outcome Run() {
        // Each call builds a fresh window, so one test can run an upload and then a download
        // against the same server files.
        Window window;
        vb::Show(&window, vb::vbModal);
        // Read after the modal `Show` returns, once the window has finished its transfer.
        return window.Outcome();
    }

    // `host_` lives in the base class. Base members are constructed before derived ones, so
    // derived fixtures can use `host_.Folder()` in their member initializers.
    testsupport::ProgramHost host_;
};

class CloudTransfer : public CloudWindows {
protected:
    // Points the ini credentials and the registry address at this fixture's own server before each
    // test.
    void SetUp() override { Use(server_); }
    // The windows work inside a "Quarnel" folder under the server root, so files on the server are
    // looked up there.
    std::filesystem::path Remote(const std::string& name) const { return server_.Root() / "Quarnel" / name; }

    // The server serves "ftproot" under the host folder. This relies on `host_` already existing,
    // which the base-first construction order guarantees.
    FtpPeer server_{host_.Folder() / "ftproot"};
};

TEST_F(CloudTransfer, UploadThenDownloadMovesBothArchivesWhole) {
    // Different sizes and fillers for the two archives, so a swapped or truncated archive fails
    // the comparisons.
    const std::string config(3000, 'c');
    const std::string rules(510, 'r');
    WriteHostFile(Program("QuarnelConfig.zip"), config);
    WriteHostFile(Program("Rules.zip"), rules);
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::Done);
    EXPECT_EQ(ReadHostFile(Remote("QuarnelConfig.zip")), config);
    EXPECT_EQ(ReadHostFile(Remote("Rules.zip")), rules);
    // A successful upload leaves no temporary ".part" copy behind on the server.
    EXPECT_FALSE(std::filesystem::exists(Remote("QuarnelConfig.zip.part")));

    // A second upload replaces what is there.
    WriteHostFile(Program("Rules.zip"), "newer");
    // QuarnelConfig.zip is still in the program folder, so both archives are sent again; only
    // Rules.zip has new content.
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::Done);
    EXPECT_EQ(ReadHostFile(Remote("Rules.zip")), "newer");

    // Both local archives are removed so that only the download can put them back.
    std::filesystem::remove(Program("QuarnelConfig.zip"));
    std::filesystem::remove(Program("Rules.zip"));
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::Done);
    EXPECT_EQ(ReadHostFile(Program("QuarnelConfig.zip")), config);
    // Getting "newer" back shows the download fetched the replaced copy, not the first upload.
    EXPECT_EQ(ReadHostFile(Program("Rules.zip")), "newer");
}

TEST_F(CloudTransfer, OnlyTheArchivesThatExistAreSentOrFetched) {
    WriteHostFile(Program("Rules.zip"), "rules only");
    // Only Rules.zip exists locally, so the upload sends it alone and the window still reports
    // `Done`.
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::Done);
    EXPECT_FALSE(std::filesystem::exists(Remote("QuarnelConfig.zip")));
    EXPECT_EQ(ReadHostFile(Remote("Rules.zip")), "rules only");

    std::filesystem::remove(Program("Rules.zip"));
    // Capture starts before the download so the debug line about the missing config archive is
    // caught.
    testsupport::StderrCapture debug;
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::Done);
    EXPECT_FALSE(std::filesystem::exists(Program("QuarnelConfig.zip")));
    EXPECT_EQ(ReadHostFile(Program("Rules.zip")), "rules only");
    // An archive missing from the server is only logged; the download still ends `Done` with the
    // one archive it found.
    EXPECT_NE(debug.Text().find("QuarnelConfig.zip is not on the server"), std::string::npos);

    std::filesystem::remove(Remote("Rules.zip"));
    std::filesystem::remove(Program("Rules.zip"));
    // With neither archive on either side, the download runs first against the empty server folder
    // and the upload then finds nothing locally. Both report `NothingToTransfer`.
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::NothingToTransfer);
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::NothingToTransfer);
}

TEST_F(CloudTransfer, NothingIsTriedWithoutCredentialsOrServer) {
    WriteHostFile(Program("Rules.zip"), "r");
    testsupport::StderrCapture debug;
    // An empty user name stops the upload before any connection is made.
    SetCredentials("", FtpPeer::kPassword);
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::NoCredentials);
    // An empty password does the same for the download.
    SetCredentials(FtpPeer::kUser, "");
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::NoCredentials);
    // Credentials are restored first so that the missing server is the only cause left for the
    // next outcome.
    SetCredentials(FtpPeer::kUser, FtpPeer::kPassword);
    SetServer("");
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::NoServer);
    // No "Quarnel" folder appears on the server, showing that nothing reached it.
    EXPECT_FALSE(std::filesystem::exists(server_.Root() / "Quarnel"));
    EXPECT_NE(debug.Text().find("no cloud server is set"), std::string::npos);
    // The password written to the ini never shows up in the debug output.
    EXPECT_EQ(debug.Text().find(FtpPeer::kPassword), std::string::npos);
}

TEST_F(CloudTransfer, ARefusedLogOnIsLoggedWithTheServersReplyButNotThePassword) {
    // A wrong password makes the server refuse the log-on.
    SetCredentials(FtpPeer::kUser, "wrong password");
    testsupport::StderrCapture debug;
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::NotConnected);
    // The log line names the window and the step that failed, and the full log is printed if it is
    // missing.
    EXPECT_NE(debug.Text().find("frmFTPDL\\Form_Load: OpenConnection"), std::string::npos) << debug.Text();
    // The server's 530 reply is passed through to the log.
    EXPECT_NE(debug.Text().find("530"), std::string::npos);
    EXPECT_EQ(debug.Text().find("wrong password"), std::string::npos);
}

TEST_F(CloudTransfer, ADownloadFromAnAccountWithoutTheFolderTakesNothingFromElsewhere) {
    // The archive is put at the server root, outside the "Quarnel" folder the windows use.
    WriteHostFile(server_.Root() / "QuarnelConfig.zip", "not in the folder");
    // The missing folder is reported as `FolderMissing`, and the download does not fall back to
    // the root copy.
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::FolderMissing);
    EXPECT_FALSE(std::filesystem::exists(Program("QuarnelConfig.zip")));
}

// The cloud windows against a server that refuses some of what they ask.
class CloudTransferRefused : public CloudWindows {
protected:
    // Writes a file into "refusing/Quarnel", the folder the servers in these tests serve from.
    // This fixture has no server of its own; each test starts one over "refusing".
    void OnServer(const std::string& name, const std::string& bytes) const {
        WriteHostFile(host_.Folder() / "refusing" / "Quarnel" / name, bytes);
    }
    // The host path of a file in that served folder, used to check what stayed on the server.
    std::filesystem::path OnServer(const std::string& name) const { return host_.Folder() / "refusing" / "Quarnel" / name; }
};

// An account that may not rename, or a server that refuses the rename: the
// upload fails and the old archives stay as they were; nothing is sent under
// their own names and no temporary copy is left.
TEST_F(CloudTransferRefused, AnUploadWithoutRenameFailsAndKeepsTheOldArchives) {
    // A case pairs a label, shown with any failed expectation, with a factory that starts a server
    // over the given root.
    struct Case {
        const char* server;
        std::function<std::unique_ptr<FtpPeer>(const std::filesystem::path&)> start;
    };
    const Case cases[] = {
        {"an account without the right to rename",
         [](const std::filesystem::path& root) { return std::make_unique<FtpPeer>(root, "no-rename"); }},
        {"a server that refuses RNTO",
         [](const std::filesystem::path& root) {
             // A `ScriptedFtpPeer` is returned through `std::unique_ptr<FtpPeer>`, so every case
             // can be handled through the same factory type.
             return std::make_unique<testsupport::ScriptedFtpPeer>(root, std::vector<std::string>{"refuse-rnto"});
         }},
        {"a server that refuses RNTO and the rules archive's own name",
         [](const std::filesystem::path& root) {
             // Besides refusing RNTO, this server refuses a STOR under the live name Rules.zip, in
             // case the window tried to write it directly.
             return std::make_unique<testsupport::ScriptedFtpPeer>(
                 root, std::vector<std::string>{"refuse-rnto", "refuse-stor:Rules.zip"});
         }},
    };
    for (const Case& c : cases) {
        // Clears the previous case's server folder so each case starts with only the two old
        // archives.
        std::filesystem::remove_all(host_.Folder() / "refusing");
        OnServer("QuarnelConfig.zip", "old config");
        OnServer("Rules.zip", "old rules");
        // The server starts after the old archives are in place. It is destroyed at the end of
        // each iteration, when `server` goes out of scope.
        const auto server = c.start(host_.Folder() / "refusing");
        // Reruns the setup for this case, pointing the registry at this server's address.
        Use(*server);
        WriteHostFile(Program("QuarnelConfig.zip"), "new config");
        WriteHostFile(Program("Rules.zip"), "new rules");
        // Every refusal variant must end in `TransferFailed`.
        EXPECT_EQ(Run<frmFTPUL>(), Outcome::TransferFailed) << c.server;
        EXPECT_EQ(ReadHostFile(OnServer("QuarnelConfig.zip")), "old config") << c.server;
        EXPECT_EQ(ReadHostFile(OnServer("Rules.zip")), "old rules") << c.server;
        // No ".part" copy is left on the server for either archive.
        EXPECT_FALSE(std::filesystem::exists(OnServer("QuarnelConfig.zip.part"))) << c.server;
        EXPECT_FALSE(std::filesystem::exists(OnServer("Rules.zip.part"))) << c.server;
    }
}

// One connection and one log-on for a whole window, whatever is refused on
// the way; the download lists the folder once for each archive.
TEST_F(CloudTransferRefused, EachWindowLogsOnOnceAndTheDownloadListsOncePerArchive) {
    OnServer("QuarnelConfig.zip", "old config");
    OnServer("Rules.zip", "old rules");
    testsupport::ScriptedFtpPeer server(host_.Folder() / "refusing", {"refuse-rnto"});
    Use(server);
    WriteHostFile(Program("QuarnelConfig.zip"), "new config");
    WriteHostFile(Program("Rules.zip"), "new rules");
    EXPECT_EQ(Run<frmFTPUL>(), Outcome::TransferFailed);
    // One USER command for the whole upload window, even though the rename was refused along the
    // way.
    EXPECT_EQ(server.CountOf("USER"), 1);

    std::filesystem::remove(Program("QuarnelConfig.zip"));
    std::filesystem::remove(Program("Rules.zip"));
    EXPECT_EQ(Run<frmFTPDL>(), Outcome::Done);
    EXPECT_EQ(ReadHostFile(Program("Rules.zip")), "old rules");
    // `CountOf` keeps counting across both windows on the same server, so 2 means the download
    // logged on exactly once.
    EXPECT_EQ(server.CountOf("USER"), 2);
    // Whichever listing command the window uses, there are two listings in total: one per archive.
    EXPECT_EQ(server.CountOf("MLSD") + server.CountOf("LIST"), 2);
}

// What the download window tells of each archive, for the caller's message.
TEST_F(CloudTransferRefused, TheDownloadTellsWhichArchiveFailed) {
    OnServer("QuarnelConfig.zip", "config");
    OnServer("Rules.zip", "rules");
    // The scripted rule makes the server fail the retrieval of Rules.zip only.
    testsupport::ScriptedFtpPeer server(host_.Folder() / "refusing", {"retr-451:Rules.zip"});
    Use(server);
    // The window is only constructed, never shown; the test expects the download to have run by
    // the time the constructor returns.
    frmFTPDL window;
    EXPECT_EQ(window.Outcome(), Outcome::TransferFailed);
    // `Result` reports each archive separately, so the caller can tell which one failed while
    // `Outcome` stays `TransferFailed`.
    EXPECT_EQ(window.Result().config, modCloud::Arrival::Downloaded);
    EXPECT_EQ(window.Result().rules, modCloud::Arrival::NotDownloaded);
    EXPECT_EQ(ReadHostFile(Program("QuarnelConfig.zip")), "config");
    // The failed retrieval leaves no partial Rules.zip in the program folder.
    EXPECT_FALSE(std::filesystem::exists(Program("Rules.zip")));
}

// A plain test, not the fixture, because the server needs the "short-transfer" behaviour and the
// archives must exist before it starts. The setup lines repeat what `Use` does.
TEST(CloudTransferShort, AnArchiveCutShortIsNotLeftInTheProgramFolder) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    // 2000 bytes per archive, so a cut-short transfer differs from the whole file.
    WriteHostFile(host.Folder() / "ftproot" / "Quarnel" / "QuarnelConfig.zip", std::string(2000, 'q'));
    WriteHostFile(host.Folder() / "ftproot" / "Quarnel" / "Rules.zip", std::string(2000, 'r'));
    FtpPeer server(host.Folder() / "ftproot", "short-transfer");
    ASSERT_TRUE(server.Ready());
    CommonModule::sINI = CommonModule::AppPath() + "Quarnel.ini";
    CommonModule::WriteIniString(CommonModule::sINI, "Nimbrel", "UserName", FtpPeer::kUser);
    CommonModule::WriteIniString(CommonModule::sINI, "Nimbrel", "Password",
                                 modBase85::XorEncode(FtpPeer::kPassword, modBase85::kMailPasswordKey));
    modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, modCloud::kCloudServerValue, "S",
                             server.Address());
    frmFTPDL window;
    EXPECT_EQ(window.Outcome(), Outcome::TransferFailed);
    // Neither archive is left in the program folder after the short transfer.
    EXPECT_FALSE(std::filesystem::exists(host.HostOf(std::string(kProgramFolder) + "QuarnelConfig.zip")));
    EXPECT_FALSE(std::filesystem::exists(host.HostOf(std::string(kProgramFolder) + "Rules.zip")));
}

// The configuration archive comes from a server: only the two files the
// program itself puts in it reach the program folder.
TEST(CloudUnpack, OnlyTheSettingsFileAndTheRulesArchiveLeaveTheConfigArchive) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    const auto program = [&](const std::string& name) { return host.HostOf(std::string(kProgramFolder) + name); };
    // An existing program file and ini show which entries replace files and which are refused.
    WriteHostFile(program("Quarnel.exe"), "the program");
    WriteHostFile(program("Quarnel.ini"), "[General]\r\nIdentifier=Old\r\n");
    const std::string source = std::string(kProgramFolder) + "Source\\";
    // Only "quarnel.ini" (in lower case) and "Rules.zip" are expected to leave the archive. The
    // two programs and the nested ini must not.
    const std::pair<const char*, const char*> entries[] = {
        {"quarnel.ini", "[General]\r\nIdentifier=New\r\n"}, {"Rules.zip", "rules archive"},
        {"Quarnel.exe", "replaced program"}, {"Quarnel_Stop.exe", "another program"},
        {"Rules\\Quarnel.ini", "nested"}};
    ZipClass zip;
    for (const auto& [name, bytes] : entries) {
        // Source files are named by the count before each add ("0", "1", …), so each entry gets
        // its own file.
        const std::string file = source + std::to_string(zip.FileCount());
        WriteHostFile(host.HostOf(file), bytes);
        // The entry is stored under the archive name, not the source path.
        ASSERT_TRUE(zip.AddFile(file, name));
    }
    const std::string archive = std::string(kProgramFolder) + "QuarnelConfig.zip";
    ASSERT_TRUE(zip.WriteZip(archive, true));

    EXPECT_TRUE(modCloud::UnpackConfigArchive(archive));
    // The lower-case entry replaces Quarnel.ini.
    EXPECT_EQ(ReadHostFile(program("Quarnel.ini")), "[General]\r\nIdentifier=New\r\n");
    EXPECT_EQ(ReadHostFile(program("Rules.zip")), "rules archive");
    // The program file is kept, not replaced.
    EXPECT_EQ(ReadHostFile(program("Quarnel.exe")), "the program");
    EXPECT_FALSE(std::filesystem::exists(program("Quarnel_Stop.exe")));
    // The nested entry creates no Rules folder.
    EXPECT_FALSE(std::filesystem::exists(program("Rules")));
    // No QuarnelConfig.tmp is left behind.
    EXPECT_FALSE(std::filesystem::exists(program("QuarnelConfig.tmp")));
}

TEST(CloudUnpack, ADamagedArchiveChangesNothing) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    const auto program = [&](const std::string& name) { return host.HostOf(std::string(kProgramFolder) + name); };
    WriteHostFile(program("Quarnel.ini"), "kept");
    // Starts with the zip local file header signature but holds no valid entry.
    WriteHostFile(program("QuarnelConfig.zip"), "PK\x03\x04 not really an archive");
    testsupport::StderrCapture debug;
    EXPECT_FALSE(modCloud::UnpackConfigArchive(std::string(kProgramFolder) + "QuarnelConfig.zip"));
    EXPECT_EQ(ReadHostFile(program("Quarnel.ini")), "kept");
    // A failed unpack leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(program("QuarnelConfig.tmp")));
    // A failed unpack is logged, and the full log is printed if the line is missing.
    EXPECT_NE(debug.Text().find("could not be unpacked"), std::string::npos) << debug.Text();
}

// The rules archive of a download joins the rules in one step: files of the
// same name are replaced and the others stay, or, for an archive whose
// second entry is damaged, no rule changes at all.
TEST(CloudUnpack, TheRulesArchiveJoinsTheRulesWholeOrNotAtAll) {
    testsupport::TestApplication();
    testsupport::ProgramHost host;
    const auto program = [&](const std::string& name) { return host.HostOf(std::string(kProgramFolder) + name); };
    // Old.DAT is not in the archive and must survive; Same.DAT is replaced by the archive's entry.
    WriteHostFile(program("Rules\\Old.DAT"), "old");
    WriteHostFile(program("Rules\\Same.DAT"), "before");
    const std::string archive = std::string(kProgramFolder) + "Rules.zip";
    // Rewrites the source files and the archive on every call, so the second run damages a fresh,
    // intact archive.
    const auto writeArchive = [&] {
        ZipClass zip;
        WriteHostFile(program("Source\\1"), "after");
        WriteHostFile(program("Source\\2"), std::string(3000, 'n'));
        EXPECT_TRUE(zip.AddFile(std::string(kProgramFolder) + "Source\\1", "Same.DAT"));
        EXPECT_TRUE(zip.AddFile(std::string(kProgramFolder) + "Source\\2", "New.DAT"));
        EXPECT_TRUE(zip.WriteZip(archive, true));
    };

    writeArchive();
    modCloud::DownloadResult result;
    result.rules = modCloud::Arrival::Downloaded;
    // `ApplyRulesArchive` acts only on a result whose rules arrived as `Downloaded`, and updates
    // that same result.
    modCloud::ApplyRulesArchive(result);
    EXPECT_EQ(result.rules, modCloud::Arrival::Applied);
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(ReadHostFile(program("Rules\\Old.DAT")), "old");
    EXPECT_EQ(ReadHostFile(program("Rules\\Same.DAT")), "after");
    EXPECT_EQ(ReadHostFile(program("Rules\\New.DAT")), std::string(3000, 'n'));
    // When everything is applied, the message is empty.
    EXPECT_EQ(modCloud::DownloadMessage(result), "");

    // Restores the state before the first apply, so the second run can show that nothing changed.
    std::filesystem::remove(program("Rules\\New.DAT"));
    WriteHostFile(program("Rules\\Same.DAT"), "before");
    writeArchive();
    std::string bytes = ReadHostFile(program("Rules.zip"));
    // The search starts at 4 to skip the first entry's header at offset 0 and find the second
    // entry's header.
    const size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    // The entry's data starts after the 30-byte fixed header, the file-name length (byte 26) and
    // the extra-field length (byte 28). Only the low byte of each little-endian length is read.
    // For example, "New.DAT" (7 bytes) with no extra field puts the data 37 bytes after the
    // header.
    const size_t data = second + 30 + static_cast<unsigned char>(bytes[second + 26]) +
                        static_cast<unsigned char>(bytes[second + 28]);
    // XOR with 0x55 changes one byte of the second entry's data, damaging it while the first entry
    // stays intact.
    bytes[data + 1] = static_cast<char>(bytes[data + 1] ^ 0x55);
    WriteHostFile(program("Rules.zip"), bytes);
    // A fresh result, so nothing from the first apply carries over.
    result = modCloud::DownloadResult{};
    result.rules = modCloud::Arrival::Downloaded;
    modCloud::ApplyRulesArchive(result);
    EXPECT_EQ(result.rules, modCloud::Arrival::NotApplied);
    EXPECT_EQ(result.outcome, Outcome::UnpackFailed);
    EXPECT_EQ(ReadHostFile(program("Rules\\Old.DAT")), "old");
    EXPECT_EQ(ReadHostFile(program("Rules\\Same.DAT")), "before");
    // Even though Same.DAT's entry was intact, nothing is replaced: the archive is applied whole
    // or not at all.
    EXPECT_FALSE(std::filesystem::exists(program("Rules\\New.DAT")));
    // No Rules_new or Rules_old folder is left behind.
    EXPECT_FALSE(std::filesystem::exists(program("Rules_new")));
    EXPECT_FALSE(std::filesystem::exists(program("Rules_old")));
    EXPECT_EQ(modCloud::DownloadMessage(result),
              "Your rules from the cloud server could not be unpacked; the rules stay as they were.");
}

// The message names what failed, after what was applied, and nothing when all arrived.
TEST(CloudUnpack, TheDownloadMessageSaysWhatFailedAfterWhatArrived) {
    using modCloud::Arrival;
    // A case gives the result's three fields and the full message expected for them.
    struct Case {
        Outcome outcome;
        Arrival config;
        Arrival rules;
        const char* message;
    };
    const Case cases[] = {
        {Outcome::Done, Arrival::Applied, Arrival::Applied, ""},
        {Outcome::Done, Arrival::NotThere, Arrival::Applied, ""},
        {Outcome::TransferFailed, Arrival::Applied, Arrival::NotDownloaded,
         "Your configuration arrived and is loaded.  Your rules could not be downloaded from the cloud server; the "
         "rules stay as they were."},
        {Outcome::UnpackFailed, Arrival::NotApplied, Arrival::Applied,
         "Your rules arrived and are in place.  Your configuration from the cloud server could not be unpacked; the "
         "settings stay as they were."},
        {Outcome::NotConnected, Arrival::NotThere, Arrival::NotThere, "Could not connect to the cloud server."},
    };
    // The braces fill the `DownloadResult` in the order outcome, config, rules.
    for (const Case& c : cases)
        EXPECT_EQ(modCloud::DownloadMessage({c.outcome, c.config, c.rules}), c.message);
}

}  // namespace
