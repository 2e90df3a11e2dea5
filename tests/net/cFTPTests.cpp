/*
 * Runs the cFTP client against a local FTP peer whose root folder lies in a temporary host folder,
 * and checks uploads, downloads, progress events, directory commands, listings and the exact text
 * left in GetLastErrorMessage. The cFTPTest fixture opens each client in passive binary mode and
 * records every progress event. Stand-alone tests start the peer in a special mode or on a nearly
 * full small disk. cFTPScripted starts a peer that refuses chosen commands and logs what it
 * receives, so a test can check that failures keep the one logged-on connection. The last test
 * checks cDirList on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "net/cFTP.h"
#include "platform/api/RuntimeError.h"
#include "support/FtpPeer.h"
#include "support/SmallDisk.h"
#include "support/TempHost.h"

using testsupport::FtpPeer;

namespace {

// Each test gets a fresh host folder, a peer serving its ftproot, and a client set to passive
// binary before any connection is opened.
class cFTPTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ready());
        ftp_.SetModePassive();
        ftp_.SetTransferBinary();
        // Records every (current, total) pair in order, so a test can compare the whole sequence;
        // tests clear it before each transfer they check.
        ftp_.FileTransferProgress = [this](std::int32_t current, std::int32_t total) {
            progress_.emplace_back(current, total);
        };
    }

    bool Open() { return ftp_.OpenConnection(server_.Address(), FtpPeer::kUser, FtpPeer::kPassword); }
    std::filesystem::path Local(const std::string& windowsPath) const { return host_.HostOf(windowsPath); }

    // host_ must stay declared before server_, because members are built in declaration order and
    // server_'s initializer uses host_.Folder().
    testsupport::TempHost host_;
    FtpPeer server_{host_.Folder() / "ftproot"};
    cFTP ftp_;
    std::vector<std::pair<std::int32_t, std::int32_t>> progress_;
};

TEST_F(cFTPTest, BlockTransfersRaiseOneEventPerWholeBlockAndAFinalOne) {
    struct Case {
        size_t bytes;
        std::vector<std::pair<std::int32_t, std::int32_t>> events;
    };
    // The expected lists imply a 255-byte block with one event per whole block and then a final
    // event. For 510 bytes that is 255, 510 and a final 510 repeated. For 600 it is 255, 510 and
    // then 600. For 10 bytes, with no whole block, only the final event appears.
    const Case cases[] = {
        {510, {{255, 510}, {510, 510}, {510, 510}}},
        {10, {{10, 10}}},
        {600, {{255, 600}, {510, 600}, {600, 600}}},
    };
    ASSERT_TRUE(Open());
    for (const auto& c : cases) {
        std::string bytes;
        // Cycling through the 26 letters makes a shifted or repeated block show up in the content
        // comparison.
        for (size_t i = 0; i < c.bytes; ++i) bytes += static_cast<char>('a' + i % 26);
        testsupport::WriteHostFile(Local("C:\\Program Files\\Quarnel\\Rules.zip"), bytes);

        progress_.clear();
        // The blanks around both names are trimmed, and because the strings are passed by
        // reference the trimmed names are written back into them, as the next checks expect.
        std::string local = "  C:\\Program Files\\Quarnel\\Rules.zip ";
        std::string remote = " Rules.zip  ";
        ASSERT_TRUE(ftp_.FTPUploadFile(local, remote)) << ftp_.GetLastErrorMessage();
        EXPECT_EQ(local, "C:\\Program Files\\Quarnel\\Rules.zip");
        EXPECT_EQ(remote, "Rules.zip");
        EXPECT_EQ(progress_, c.events) << c.bytes;
        EXPECT_EQ(testsupport::ReadHostFile(server_.Root() / "Rules.zip"), bytes);

        // The download also cuts an older, longer local file to what arrived.
        testsupport::WriteHostFile(Local("C:\\in\\Rules copy.zip"), std::string(5000, '#'));
        progress_.clear();
        std::string target = "C:\\in\\Rules copy.zip";
        ASSERT_TRUE(ftp_.FTPDownloadFile(target, remote)) << ftp_.GetLastErrorMessage();
        EXPECT_EQ(progress_, c.events) << c.bytes;
        EXPECT_EQ(testsupport::ReadHostFile(Local("C:\\in\\Rules copy.zip")), bytes);
    }
}

TEST_F(cFTPTest, NamesWithBlanksAreFoundAndMoved) {
    testsupport::WriteHostFile(server_.Root() / "Quarnel" / "my config file.zip", std::string(300, 'c'));
    testsupport::WriteHostFile(server_.Root() / "Quarnel" / "my_config_file.zip", std::string(7, 'x'));
    std::filesystem::create_directories(Local("C:\\in"));
    ASSERT_TRUE(Open());
    EXPECT_TRUE(ftp_.SetFTPDirectory("/Quarnel"));
    EXPECT_EQ(ftp_.GetFTPDirectory(), "/Quarnel");
    EXPECT_EQ(ftp_.GetFTPFileSize("my config file.zip"), 300);
    std::string local = "C:\\in\\my config file.zip";
    std::string remote = "my config file.zip";
    EXPECT_TRUE(ftp_.FTPDownloadFile(local, remote)) << ftp_.GetLastErrorMessage();
    EXPECT_EQ(testsupport::ReadHostFile(Local(local)), std::string(300, 'c'));

    // A case-insensitive wildcard listing returns the client's own Directory() object, not a copy,
    // and the name lookup ignores case.
    const cDirList& listing = ftp_.GetDirectoryListing("*.zip");
    ASSERT_EQ(listing.Count(), 2);
    EXPECT_EQ(listing.Item("MY CONFIG FILE.ZIP").FileSize, 300);
    EXPECT_TRUE(listing.Item("my config file.zip").Normal);
    // Item with a number counts from 1, so this reads the first listed entry.
    EXPECT_GT(listing.Item(1).LastWriteTime, 45000.0);  // a date after 2023
    EXPECT_EQ(&ftp_.Directory(), &listing);
}

TEST_F(cFTPTest, AMissingRemoteFileFailsAndLeavesNoLocalFile) {
    ASSERT_TRUE(Open());
    std::string local = "C:\\in\\QuarnelConfig.zip";
    std::string remote = "QuarnelConfig.zip";
    EXPECT_FALSE(ftp_.FTPDownloadFile(local, remote));
    EXPECT_FALSE(std::filesystem::exists(Local(local)));
    // A missing remote file reports a size of 0, not an error.
    EXPECT_EQ(ftp_.GetFTPFileSize("QuarnelConfig.zip"), 0);

    // A name made only of blanks makes both transfers fail without setting any error message.
    std::string empty = "   ";
    EXPECT_FALSE(ftp_.FTPDownloadFile(empty, remote));
    EXPECT_FALSE(ftp_.FTPUploadFile(local, empty));
    EXPECT_EQ(ftp_.GetLastErrorMessage(), "");

    std::string absent = "C:\\in\\absent.zip";
    EXPECT_FALSE(ftp_.FTPUploadFile(absent, remote));
    EXPECT_FALSE(std::filesystem::exists(server_.Root() / "QuarnelConfig.zip"));
    // A local file that is not there makes the upload fail before anything reaches the server, and
    // the message carries code 2.
    EXPECT_NE(ftp_.GetLastErrorMessage().find("error code: 2"), std::string::npos);

    EXPECT_FALSE(ftp_.SetFTPDirectory("/nowhere"));
    // A refused command leaves the server's own reply as the message, so it starts with the
    // three-digit code.
    EXPECT_EQ(ftp_.GetLastErrorMessage().substr(0, 3), "550");
}

TEST_F(cFTPTest, AWrongPasswordLeavesTheServersReplyAsTheMessage) {
    EXPECT_FALSE(ftp_.OpenConnection(server_.Address(), FtpPeer::kUser, "wrong"));
    EXPECT_EQ(ftp_.GetLastErrorMessage().substr(0, 3), "530");
    // Only the server's one-line reply is kept, with no line break.
    EXPECT_EQ(ftp_.GetLastErrorMessage().find('\n'), std::string::npos);
}

TEST_F(cFTPTest, FailuresNameTheOperationCodeAndText) {
    ASSERT_TRUE(Open());
    // A name holding CR LF is rejected with code 123 and an empty text, and the message still has
    // the form "<operation> error code: <n> Message: <text>".
    EXPECT_FALSE(ftp_.DeleteFTPFile("bad\r\nname"));
    EXPECT_EQ(ftp_.GetLastErrorMessage(), "DeleteFTPFile error code: 123 Message: ");

    const std::string address = server_.Address();
    // Once the peer is stopped, connecting fails with code 12029 and the matching text.
    server_.Stop();
    EXPECT_FALSE(ftp_.OpenConnection(address, FtpPeer::kUser, FtpPeer::kPassword));
    EXPECT_EQ(ftp_.GetLastErrorMessage(),
              "InternetConnect error code: 12029 Message: A connection with the server could not be established");
}

TEST_F(cFTPTest, FolderAndFileCommands) {
    testsupport::WriteHostFile(Local("C:\\in\\one.txt"), "one");
    ASSERT_TRUE(Open());
    EXPECT_TRUE(ftp_.CreateFTPDirectory("/Quarnel"));
    // Creating a folder that already exists fails.
    EXPECT_FALSE(ftp_.CreateFTPDirectory("/Quarnel"));
    EXPECT_TRUE(ftp_.SetFTPDirectory("/Quarnel"));
    EXPECT_TRUE(ftp_.SimpleFTPPutFile("C:\\in\\one.txt", "one.txt"));
    EXPECT_TRUE(ftp_.RenameFTPFile("one.txt", "two.txt"));
    EXPECT_TRUE(ftp_.SimpleFTPGetFile("C:\\in\\two.txt", "two.txt"));
    EXPECT_EQ(testsupport::ReadHostFile(Local("C:\\in\\two.txt")), "one");
    EXPECT_TRUE(ftp_.DeleteFTPFile("two.txt"));
    EXPECT_FALSE(ftp_.RemoveFTPDirectory("/Nothing"));
    EXPECT_TRUE(ftp_.RemoveFTPDirectory("/Quarnel"));
    ftp_.CloseConnection();
    // Commands fail after CloseConnection, because there is no longer a session to carry them.
    EXPECT_FALSE(ftp_.SetFTPDirectory("/"));
}

bool OpenPassiveBinary(cFTP& ftp, const FtpPeer& server) {
    ftp.SetModePassive();
    ftp.SetTransferBinary();
    return ftp.OpenConnection(server.Address(), FtpPeer::kUser, FtpPeer::kPassword);
}

bool DownloadConfigArchiveIntoIn(cFTP& ftp) {
    std::string local = "C:\\in\\QuarnelConfig.zip";
    std::string remote = "QuarnelConfig.zip";
    return ftp.FTPDownloadFile(local, remote);
}

TEST(cFTPShort, ADownloadTheServerCutsShortLeavesNoLocalFile) {
    testsupport::TempHost host;
    testsupport::WriteHostFile(host.Folder() / "ftproot" / "QuarnelConfig.zip", std::string(1000, 'q'));
    // In "short-transfer" mode the peer ends the data transfer before the whole file is sent. The
    // download must fail and leave no partial file.
    FtpPeer server(host.Folder() / "ftproot", "short-transfer");
    ASSERT_TRUE(server.Ready());
    std::filesystem::create_directories(host.HostOf("C:\\in"));
    cFTP ftp;
    ASSERT_TRUE(OpenPassiveBinary(ftp, server));
    EXPECT_FALSE(DownloadConfigArchiveIntoIn(ftp));
    EXPECT_FALSE(std::filesystem::exists(host.HostOf("C:\\in\\QuarnelConfig.zip")));
    // The cut shows at the open or at a read, whichever sees the transfer end.
    EXPECT_NE(ftp.GetLastErrorMessage().find(" error code: 12030 "), std::string::npos) << ftp.GetLastErrorMessage();
}

TEST(cFTPFullDisk, ADownloadOntoAFullDiskSaysSoAndLeavesNoFile) {
    testsupport::TempHost host;
    testsupport::WriteHostFile(host.Folder() / "ftproot" / "QuarnelConfig.zip", std::string(3000, 'q'));
    FtpPeer server(host.Folder() / "ftproot");
    ASSERT_TRUE(server.Ready());
    const testsupport::SmallDisk disk(host.HostOf("C:\\in"), 64);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    // Fills the small disk that backs C:\in, so the 3000-byte download cannot be written there.
    disk.Fill();
    cFTP ftp;
    ASSERT_TRUE(OpenPassiveBinary(ftp, server));
    EXPECT_FALSE(DownloadConfigArchiveIntoIn(ftp));
    EXPECT_EQ(ftp.GetLastErrorMessage(), "Put:GetFile error code: 112 Message: There is not enough space on the disk.");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(host.HostOf("C:\\in")))
        left.push_back(entry.path().filename().string());
    // The folder may hold nothing but filler, which shows that the failed download was removed and
    // did not leave a partial file.
    EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

// A server that refuses now and then, and logs what it is sent.
class cFTPScripted : public ::testing::Test {
protected:
    // Must run before any other helper, because server_ stays null until it does. Each rule string
    // tells the scripted peer which command or file to refuse.
    void Start(const std::vector<std::string>& rules) {
        server_ = std::make_unique<testsupport::ScriptedFtpPeer>(host_.Folder() / "ftproot", rules);
        ASSERT_TRUE(server_->Ready());
        std::filesystem::create_directories(host_.HostOf("C:\\in"));
        ftp_.SetModePassive();
        ftp_.SetTransferBinary();
        ASSERT_TRUE(ftp_.OpenConnection(server_->Address(), FtpPeer::kUser, FtpPeer::kPassword));
    }
    bool Download(const std::string& name) {
        std::string local = "C:\\in\\" + name;
        std::string remote = name;
        return ftp_.FTPDownloadFile(local, remote);
    }
    // Every command came on the first connection, which logged on once.
    void ExpectOneLogOn() const {
        EXPECT_EQ(server_->CountOf("USER"), 1);
        EXPECT_EQ(server_->CountOf("PASS"), 1);
        // Each logged line must begin with "1 ", which the peer uses to mark the first connection,
        // so no command came on a second connection.
        for (const std::string& line : server_->Commands()) EXPECT_EQ(line.substr(0, 2), "1 ") << line;
    }

    testsupport::TempHost host_;
    std::unique_ptr<testsupport::ScriptedFtpPeer> server_;
    cFTP ftp_;
};

// "150" and then a refusal, with or without some of the data first: the
// server's reply is the message, nothing is left locally, and the session
// goes on on the same connection.
TEST_F(cFTPScripted, ATransferTheServerRefusesAfterItBeganGivesTheServersReply) {
    testsupport::WriteHostFile(host_.Folder() / "ftproot" / "Refused.zip", std::string(1000, 'x'));
    testsupport::WriteHostFile(host_.Folder() / "ftproot" / "Cut.zip", std::string(1000, 'y'));
    testsupport::WriteHostFile(host_.Folder() / "ftproot" / "Whole.zip", std::string(600, 'z'));
    // RETR of Refused.zip is answered with 451 and RETR of Cut.zip with 426. Whole.zip has no
    // rule, so it shows that the session still works afterwards.
    Start({"retr-451:Refused.zip", "retr-426:Cut.zip"});
    const std::pair<const char*, const char*> cases[] = {
        {"Refused.zip", "451 Requested action aborted: local error in processing."},
        {"Cut.zip", "426 Connection closed; transfer aborted."},
    };
    for (const auto& [name, reply] : cases) {
        EXPECT_FALSE(Download(name));
        EXPECT_EQ(ftp_.GetLastErrorMessage(), reply) << name;
        EXPECT_FALSE(std::filesystem::exists(host_.HostOf(std::string("C:\\in\\") + name))) << name;
    }
    // After both refused transfers, a normal download must still succeed on the same connection.
    EXPECT_TRUE(Download("Whole.zip")) << ftp_.GetLastErrorMessage();
    EXPECT_EQ(testsupport::ReadHostFile(host_.HostOf("C:\\in\\Whole.zip")), std::string(600, 'z'));
    ExpectOneLogOn();
}

TEST_F(cFTPScripted, RefusedCommandsKeepTheOneConnectionAndItsLogOn) {
    testsupport::WriteHostFile(host_.HostOf("C:\\in\\up.zip"), std::string(300, 'u'));
    // The peer refuses every RNTO, and refuses STOR only for Locked.zip.
    Start({"refuse-rnto", "refuse-stor:Locked.zip"});
    EXPECT_FALSE(ftp_.SetFTPDirectory("/nowhere"));
    EXPECT_EQ(ftp_.GetLastErrorMessage(), "550 No such directory.");
    EXPECT_FALSE(ftp_.DeleteFTPFile("missing.zip"));
    std::string local = "C:\\in\\up.zip";
    std::string locked = "Locked.zip";
    EXPECT_FALSE(ftp_.FTPUploadFile(local, locked));
    EXPECT_EQ(ftp_.GetLastErrorMessage(), "553 Could not create file.");
    std::string partial = "up.zip.part";
    // The upload to the .part name succeeds because only Locked.zip is refused; the rename that
    // follows then meets the RNTO refusal.
    EXPECT_TRUE(ftp_.FTPUploadFile(local, partial)) << ftp_.GetLastErrorMessage();
    EXPECT_FALSE(ftp_.RenameFTPFile("up.zip.part", "up.zip"));
    EXPECT_EQ(ftp_.GetLastErrorMessage(), "553 Rename refused.");
    EXPECT_FALSE(ftp_.RenameFTPFile("absent.zip", "up.zip"));
    EXPECT_TRUE(ftp_.DeleteFTPFile("up.zip.part"));
    EXPECT_FALSE(Download("absent.zip"));
    // A failed download records whether it failed because the remote file was missing.
    EXPECT_TRUE(ftp_.RemoteFileWasMissing());
    EXPECT_TRUE(ftp_.SetFTPDirectory("/"));
    ExpectOneLogOn();
}

TEST(cDirListTest, AddSetsTheAttributeBitsAndKeysByName) {
    cDirList list;
    // The attribute argument uses the standard Windows file attribute bits; each bit sets one
    // flag, and the fourth argument becomes LastWriteTime.
    const cDirItem& item = list.Add(0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x80 | 0x100 | 0x800 | 0x1000, 1, 2, 3, 42, "Name");
    EXPECT_TRUE(item.ReadOnly && item.Hidden && item.System && item.Directory && item.Archive && item.Normal &&
                item.Temporary && item.Compressed && item.Offline);
    const cDirItem& plain = list.Add(0x80, 0, 0, 0, 1, "other");
    EXPECT_TRUE(plain.Normal);
    EXPECT_FALSE(plain.ReadOnly || plain.Directory || plain.Archive);
    // Names are keyed without regard to case, so adding "NAME" after "Name" throws.
    EXPECT_THROW(list.Add(0, 0, 0, 0, 0, "NAME"), RuntimeError);
    EXPECT_EQ(list.Item(2).FileName, "other");
    EXPECT_EQ(list.Item("name").LastWriteTime, 3);
    // With two items, index 3 is out of range and throws, as does a name that is not in the list.
    EXPECT_THROW(list.Item(3), RuntimeError);
    EXPECT_THROW(list.Item("missing"), RuntimeError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
