/*
 * Exercises the WinInet FTP calls against local test FTP servers rooted in a temporary host
 * folder, plus the module's error texts and FILETIME conversion. The WinInetFtp fixture starts one
 * normal FtpPeer per test and opens its session lazily on the first Connect, closing it in
 * TearDown. LastResponse reads the server's last reply after an ERROR_INTERNET_EXTENDED_ERROR, and
 * tests compare its first three characters, the FTP reply code. Misbehaving server modes run as
 * one parameterized test, each mode paired with the WinInet error it must produce.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <string>

#include "platform/api/FileApi.h"
#include "platform/api/SystemMessages.h"
#include "platform/api/WinInet.h"
#include "support/FtpPeer.h"
#include "support/TempHost.h"

using namespace win;
using testsupport::FtpPeer;

namespace {

// On success length holds the number of bytes written, so the reply text is cut to that; a failed
// call gives an empty string.
std::string LastResponse() {
    char buffer[2048];
    DWORD length = sizeof(buffer);
    DWORD code = 0;
    if (!InternetGetLastResponseInfoA(&code, buffer, &length)) return "";
    return std::string(buffer, length);
}

// Returns "<failed>" so a failing call cannot be mistaken for any real folder name.
std::string CurrentDirectory(HINTERNET connection) {
    char buffer[1024];
    DWORD length = sizeof(buffer);
    if (!FtpGetCurrentDirectoryA(connection, buffer, &length)) return "<failed>";
    return std::string(buffer, length);
}

class WinInetFtp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_->Ready()); }
    // Only the session is closed; connections opened through Connect are left to it.
    void TearDown() override {
        if (session_) InternetCloseHandle(session_);
    }

    // The session is made once and reused, so every connection in a test shares it; passive mode
    // is the default, and flags 0 selects active mode.
    HINTERNET Connect(const std::string& password = FtpPeer::kPassword, DWORD flags = INTERNET_FLAG_PASSIVE) {
        if (!session_) session_ = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
        return InternetConnectA(session_, server_->Address(), 0, FtpPeer::kUser, password, INTERNET_SERVICE_FTP,
                                flags, 0);
    }

    std::filesystem::path Root() const { return server_->Root(); }

    testsupport::TempHost host_;
    // Constructed after host_ because it lives in host_'s folder; members are built in declaration
    // order.
    std::unique_ptr<FtpPeer> server_ = std::make_unique<FtpPeer>(host_.Folder() / "ftproot", "normal");
    HINTERNET session_ = 0;
};

TEST_F(WinInetFtp, FolderCommandsWorkAndARefusedChangeKeepsTheFolder) {
    const HINTERNET connection = Connect();
    ASSERT_NE(connection, 0);
    EXPECT_EQ(CurrentDirectory(connection), "/");

    EXPECT_TRUE(FtpCreateDirectoryA(connection, "/Quarnel"));
    // Creating an existing folder fails with the extended error, and the server's 550 reply is
    // what LastResponse returns.
    EXPECT_FALSE(FtpCreateDirectoryA(connection, "/Quarnel"));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse().substr(0, 3), "550");

    EXPECT_TRUE(FtpSetCurrentDirectoryA(connection, "Quarnel"));
    EXPECT_EQ(CurrentDirectory(connection), "/Quarnel");
    // A refused change must leave the current folder where it was, as the next check shows.
    EXPECT_FALSE(FtpSetCurrentDirectoryA(connection, "/Missing"));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(CurrentDirectory(connection), "/Quarnel");

    testsupport::WriteHostFile(Root() / "Quarnel" / "old name.txt", "x");
    // Rename and delete use names relative to the current folder, /Quarnel; the second delete
    // fails because the file is gone.
    EXPECT_TRUE(FtpRenameFileA(connection, "old name.txt", "new name.txt"));
    EXPECT_TRUE(std::filesystem::exists(Root() / "Quarnel" / "new name.txt"));
    EXPECT_TRUE(FtpDeleteFileA(connection, "new name.txt"));
    EXPECT_FALSE(FtpDeleteFileA(connection, "new name.txt"));
    EXPECT_TRUE(FtpSetCurrentDirectoryA(connection, ".."));
    EXPECT_EQ(CurrentDirectory(connection), "/");
    EXPECT_TRUE(FtpRemoveDirectoryA(connection, "Quarnel"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "Quarnel"));

    char tiny[2];
    DWORD length = sizeof(tiny);
    EXPECT_TRUE(FtpSetCurrentDirectoryA(connection, "/"));
    EXPECT_TRUE(FtpCreateDirectoryA(connection, "/long folder"));
    EXPECT_TRUE(FtpSetCurrentDirectoryA(connection, "/long folder"));
    // A 2-byte buffer is too small; the call fails and writes back the size it needs: "/long
    // folder" is 12 characters, plus the terminating zero gives 13.
    EXPECT_FALSE(FtpGetCurrentDirectoryA(connection, tiny, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, std::string("/long folder").size() + 1);
}

TEST_F(WinInetFtp, AWrongPasswordFailsTheConnectWithTheServersReply) {
    // A rejected password fails the connect itself, with the server's 530 reply kept.
    EXPECT_EQ(Connect("wrong"), 0);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse().substr(0, 3), "530");
}

// InternetConnectA's account goes out in the ANSI code page, as Windows
// sends the strings it was given: a server whose account was made with those
// bytes logs the user on, whatever the host's own encoding.
TEST(WinInetFtpAccount, TheAccountIsSentInTheCodePage) {
    struct Case {
        const char* codePage;
        std::string user, password;          // as the program holds them (UTF-8)
        std::string userBytes, passwordBytes;  // as the server must receive them
    };
    // Each case pairs UTF-8 strings with the bytes the server must receive for that code page.
    const Case cases[] = {
        {"1252", "M\xC3\xBCller", "\xE2\x82\xACuro \xC3\x9F", "M\xFCller", "\x80uro \xDF"},
        {"932", "\xE7\x9B\xA3\xE8\xA6\x96", "\xE3\x83\x91\xE3\x82\xB9", "\x8A\xC4\x8E\x8B", "\x83p\x83X"},
    };
    for (const Case& c : cases) {
        // A fresh host per case, because the code page is a host setting read from its ini file.
        testsupport::TempHost host;
        host.WriteHostIni("International", "ANSICodePage", c.codePage);
        // The scripted server accepts only the given user and password bytes, so a successful
        // connect proves the encoding.
        testsupport::ScriptedFtpPeer server(host.Folder() / ("ftp" + std::string(c.codePage)), {}, c.userBytes,
                                            c.passwordBytes);
        ASSERT_TRUE(server.Ready());
        const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
        const HINTERNET connection =
            InternetConnectA(session, server.Address(), 0, c.user, c.password, INTERNET_SERVICE_FTP,
                             INTERNET_FLAG_PASSIVE, 0);
        EXPECT_NE(connection, 0) << c.codePage << ": " << LastResponse();
        const auto commands = server.Commands();
        // Looks for the USER command in the scripted server's log in the form it records it.
        EXPECT_NE(std::find(commands.begin(), commands.end(), "1 USER " + c.userBytes), commands.end()) << c.codePage;
        InternetCloseHandle(session);
    }
}

TEST_F(WinInetFtp, NamesWithLineBreaksOrNulAreRefusedBeforeAnythingIsSent) {
    const HINTERNET connection = Connect();
    ASSERT_NE(connection, 0);
    // The last name is built with an explicit length so its NUL stays inside the string.
    for (const std::string& name : {std::string("a\r\nDELE b"), std::string("a\nb"), std::string("a\0b", 3)}) {
        // Cleared first so the error check cannot pass on a value left over from an earlier call.
        SetLastError(0);
        EXPECT_FALSE(FtpDeleteFileA(connection, name));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        EXPECT_FALSE(FtpSetCurrentDirectoryA(connection, name));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        EXPECT_EQ(FtpOpenFileA(connection, name, GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
}

TEST_F(WinInetFtp, FindMatchesAnExactNameFirstThenWildcards) {
    testsupport::WriteHostFile(Root() / "a?c.txt", "12345");
    testsupport::WriteHostFile(Root() / "abc.txt", "1");
    testsupport::WriteHostFile(Root() / "my file.zip", std::string(700, 'z'));
    std::filesystem::create_directories(Root() / "Sub Folder");
    const HINTERNET connection = Connect();
    ASSERT_NE(connection, 0);

    WIN32_FIND_DATAA data{};
    // A name that exists as written is returned alone, even though as a wildcard pattern it would
    // also match abc.txt.
    HINTERNET find = FtpFindFirstFileA(connection, "a?c.txt", &data, 0, 0);
    ASSERT_NE(find, 0);
    EXPECT_STREQ(data.cFileName, "a?c.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_FALSE(InternetFindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    InternetCloseHandle(find);

    // No file has this exact name, so ? acts as a wildcard and matches the space.
    find = FtpFindFirstFileA(connection, "my?file.zip", &data, 0, 0);
    ASSERT_NE(find, 0);
    EXPECT_STREQ(data.cFileName, "my file.zip");
    EXPECT_EQ(data.nFileSizeLow, 700u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    InternetCloseHandle(find);

    std::set<std::string> names;
    // The loop reads the first entry before calling InternetFindNextFileA, so the entry from
    // FtpFindFirstFileA is counted too.
    find = FtpFindFirstFileA(connection, "*", &data, 0, 0);
    ASSERT_NE(find, 0);
    do {
        names.insert(data.cFileName);
        if (std::string(data.cFileName) == "Sub Folder") {
            EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
        }
    } while (InternetFindNextFileA(find, &data));
    InternetCloseHandle(find);
    EXPECT_EQ(names, (std::set<std::string>{"a?c.txt", "abc.txt", "my file.zip", "Sub Folder"}));

    // No match and a missing folder both return a null handle with ERROR_NO_MORE_FILES.
    EXPECT_EQ(FtpFindFirstFileA(connection, "nothing*", &data, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(FtpFindFirstFileA(connection, "/No Folder/x", &data, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
}

TEST_F(WinInetFtp, BlockTransfersGoBothWaysOnOneConnection) {
    const HINTERNET connection = Connect();
    ASSERT_NE(connection, 0);
    std::string payload;
    for (int i = 0; i < 200000; ++i) payload += static_cast<char>(i * 7 % 256);

    // While this file handle is open the connection is busy; other commands fail with
    // ERROR_FTP_TRANSFER_IN_PROGRESS until it is closed.
    HINTERNET file = FtpOpenFileA(connection, "big file.bin", GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(file, 0);
    EXPECT_FALSE(FtpCreateDirectoryA(connection, "/busy"));
    EXPECT_EQ(GetLastError(), ERROR_FTP_TRANSFER_IN_PROGRESS);
    // 200000 bytes in 4096-byte blocks: 48 full blocks and a last one of 3392 bytes.
    for (size_t at = 0; at < payload.size(); at += 4096) {
        const std::string block = payload.substr(at, 4096);
        DWORD written = 0;
        ASSERT_TRUE(InternetWriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written));
        EXPECT_EQ(written, block.size());
    }
    // The upload is only complete once the handle is closed, so the file is read back after that.
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_EQ(testsupport::ReadHostFile(Root() / "big file.bin"), payload);

    file = FtpOpenFileA(connection, "/big file.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
    ASSERT_NE(file, 0);
    std::string received;
    char block[255];
    DWORD read = 0;
    while (InternetReadFile(file, block, sizeof(block), &read) && read > 0) received.append(block, read);
    EXPECT_TRUE(InternetCloseHandle(file));
    EXPECT_EQ(received, payload);

    EXPECT_EQ(FtpOpenFileA(connection, "missing.zip", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(LastResponse().substr(0, 3), "550");
    // A failed open must leave the connection usable for further commands.
    EXPECT_TRUE(FtpCreateDirectoryA(connection, "/after"));
}

TEST_F(WinInetFtp, WholeFileCallsCopyAndAFailedGetLeavesNoFile) {
    const std::string local = "C:\\work\\local file.txt";
    testsupport::WriteHostFile(host_.HostOf(local), "line 1\r\nline 2\r\n");
    // Flags 0 give active mode, so both whole-file calls are also checked without passive mode.
    const HINTERNET connection = Connect(FtpPeer::kPassword, 0);  // active mode
    ASSERT_NE(connection, 0);
    EXPECT_TRUE(FtpPutFileA(connection, local, "copy.txt", FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(testsupport::ReadHostFile(Root() / "copy.txt"), "line 1\r\nline 2\r\n");

    const std::string back = "C:\\work\\back.txt";
    EXPECT_TRUE(FtpGetFileA(connection, "copy.txt", back, FALSE_, FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(testsupport::ReadHostFile(host_.HostOf(back)), "line 1\r\nline 2\r\n");
    // With fail-if-exists set, the existing local copy makes the get fail with ERROR_FILE_EXISTS.
    EXPECT_FALSE(FtpGetFileA(connection, "copy.txt", back, TRUE_, FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    const std::string never = "C:\\work\\never.txt";
    // A remote file that does not exist must leave no local file behind.
    EXPECT_FALSE(FtpGetFileA(connection, "nope.txt", never, FALSE_, FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_FALSE(std::filesystem::exists(host_.HostOf(never)));
    EXPECT_FALSE(FtpPutFileA(connection, "C:\\work\\absent.txt", "x.txt", FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinInetFtp, AServerThatIsGoneOrUnnamedMapsToItsError) {
    const std::string address = server_->Address();
    // The address is read before stopping, so the connect below goes to a known port with nothing
    // behind it.
    server_->Stop();
    const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    EXPECT_EQ(InternetConnectA(session, address, 0, "u", "p", INTERNET_SERVICE_FTP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(InternetConnectA(session, "", 0, "u", "p", INTERNET_SERVICE_FTP, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
    // A handle value that was never issued is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(InternetCloseHandle(0x1234));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    InternetCloseHandle(session);
}

TEST_F(WinInetFtp, ANameFromTheHostsFileReachesTheServer) {
    // Tab-separated, with a comment line and CR LF endings, as a hosts file may be written.
    testsupport::WriteHostFile(host_.HostOf("C:\\Windows\\System32\\drivers\\etc\\hosts"),
                               "# test\r\n" + server_->Address() + "\tcloud.quarnel.test\r\n");
    // Opened through session_ so TearDown closes it like the sessions Connect makes.
    if (!session_) session_ = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    const HINTERNET connection = InternetConnectA(session_, "cloud.quarnel.test", 0, FtpPeer::kUser,
                                                  FtpPeer::kPassword, INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    EXPECT_NE(connection, 0);
}

// A server that misbehaves in one way; the session's time-outs are cut short.
class MisbehavingFtp : public ::testing::TestWithParam<std::pair<const char*, DWORD>> {};

TEST_P(MisbehavingFtp, ATransferFailsWithTheMatchingError) {
    testsupport::TempHost host;
    testsupport::WriteHostFile(host.Folder() / "ftproot" / "data.bin", std::string(5000, 'd'));
    FtpPeer server(host.Folder() / "ftproot", GetParam().first);
    ASSERT_TRUE(server.Ready());
    const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    // Both time-outs set to 2000 milliseconds, so stalling servers fail within the test's time.
    InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, 2000);
    InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, 2000);
    const HINTERNET connection = InternetConnectA(session, server.Address(), 0, FtpPeer::kUser, FtpPeer::kPassword,
                                                  INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    // The error comes from the first stage that fails: connect, open, or read.
    DWORD error = connection ? 0 : GetLastError();
    if (connection) {
        const HINTERNET file = FtpOpenFileA(connection, "data.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 0);
        if (!file) {
            error = GetLastError();
        } else {
            std::string received;
            char block[255];
            DWORD read = 0;
            BOOL ok = TRUE_;
            while ((ok = InternetReadFile(file, block, sizeof(block), &read)) && read > 0) received.append(block, read);
            if (!ok) error = GetLastError();
            else if (received.size() != 5000) error = ERROR_INTERNET_CONNECTION_ABORTED;
            InternetCloseHandle(file);
        }
    }
    EXPECT_EQ(error, GetParam().second);
    InternetCloseHandle(session);
}

// Stalls map to the time-out error; dropped and short transfers map to the aborted-connection
// error.
INSTANTIATE_TEST_SUITE_P(Servers, MisbehavingFtp,
                         ::testing::Values(std::pair<const char*, DWORD>{"stall-greeting", ERROR_INTERNET_TIMEOUT},
                                           std::pair<const char*, DWORD>{"stall-transfer", ERROR_INTERNET_TIMEOUT},
                                           std::pair<const char*, DWORD>{"drop-transfer",
                                                                         ERROR_INTERNET_CONNECTION_ABORTED},
                                           std::pair<const char*, DWORD>{"short-transfer",
                                                                         ERROR_INTERNET_CONNECTION_ABORTED}),
                         [](const ::testing::TestParamInfo<std::pair<const char*, DWORD>>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // hyphens are dropped and the letter after each one, like the first,
                             // is made upper case.
                             std::string name;  // "stall-greeting" is StallGreeting
                             bool upper = true;
                             for (const char* c = info.param.first; *c; ++c) {
                                 if (*c == '-') {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                                 upper = false;
                             }
                             return name;
                         });

TEST(WinInetFtpListing, AServerWithoutMlsdIsListedFromItsLines) {
    testsupport::TempHost host;
    testsupport::WriteHostFile(host.Folder() / "ftproot" / "Rules.zip", std::string(1234, 'r'));
    // In "no-mlsd" mode the server lacks MLSD, so entries must come from its plain listing lines.
    FtpPeer server(host.Folder() / "ftproot", "no-mlsd");
    ASSERT_TRUE(server.Ready());
    const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    const HINTERNET connection = InternetConnectA(session, server.Address(), 0, FtpPeer::kUser, FtpPeer::kPassword,
                                                  INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, 0);
    // Run twice so a second search on the same connection must give the same entry.
    for (int twice = 0; twice < 2; ++twice) {
        WIN32_FIND_DATAA data{};
        // A lower-case pattern must still match "Rules.zip", so names are compared without regard
        // to case.
        const HINTERNET find = FtpFindFirstFileA(connection, "rules.*", &data, 0, 0);
        ASSERT_NE(find, 0);
        EXPECT_STREQ(data.cFileName, "Rules.zip");
        EXPECT_EQ(data.nFileSizeLow, 1234u);
        InternetCloseHandle(find);
    }
    InternetCloseHandle(session);
}

TEST(WinInetMessages, TheModuleTextsOfTheMappedErrors) {
    const HMODULE module = GetModuleHandleA("WININET.DLL");
    ASSERT_NE(module, 0);
    char text[256];
    // Every error the tests above rely on must have a text in the module, and each text ends with
    // CR LF.
    for (DWORD code : {ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_EXTENDED_ERROR, ERROR_INTERNET_NAME_NOT_RESOLVED,
                       ERROR_INTERNET_CANNOT_CONNECT, ERROR_INTERNET_CONNECTION_ABORTED,
                       ERROR_FTP_TRANSFER_IN_PROGRESS}) {
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, module, code, 0, text, sizeof(text), nullptr);
        EXPECT_GT(length, 2u) << code;
        EXPECT_EQ(std::string(text, length).substr(length - 2), "\r\n");
    }
    // ERROR_INVALID_NAME is not in the module's table, so the lookup fails with
    // ERROR_MR_MID_NOT_FOUND, although the system table does have it.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, module, ERROR_INVALID_NAME, 0, text, sizeof(text), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, 0, ERROR_INVALID_NAME, 0, text, sizeof(text), nullptr), 0u);
    // A 5-character buffer is too small for the text, so nothing is returned and
    // ERROR_INSUFFICIENT_BUFFER is set.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE, module, ERROR_INTERNET_TIMEOUT, 0, text, 5, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(WinInetTimes, FileTimeToLocalFileTimeShiftsByTheZoneOffset) {
    const FILETIME utc{0xD53E8000, 0x01D9A0C1};
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    const auto ticks = [](const FILETIME& t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // FILETIME counts 100 ns ticks from 1601, so dividing by 10^7 gives seconds and subtracting
    // 11644473600 moves them to the 1970 epoch.
    const std::time_t unix = static_cast<std::time_t>(ticks(utc) / 10000000 - 11644473600LL);
    std::tm tm{};
    localtime_r(&unix, &tm);
    // The shift must equal the local zone offset at that moment, in ticks, so daylight saving at
    // that date is taken into account.
    EXPECT_EQ(ticks(local) - ticks(utc), static_cast<std::int64_t>(tm.tm_gmtoff) * 10000000);
    EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &local));
}

}  // namespace

namespace {

TEST(WinInetFtpStall, AnUploadTheServerNeverConfirmsTimesOut) {
    testsupport::TempHost host;
    FtpPeer server(host.Folder() / "ftproot", "stall-transfer");
    ASSERT_TRUE(server.Ready());
    const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, "", "", 0);
    // Only the receive time-out is shortened; the server accepts the connection but never confirms
    // the upload.
    InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, 2000);
    const HINTERNET connection = InternetConnectA(session, server.Address(), 0, FtpPeer::kUser, FtpPeer::kPassword,
                                                  INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
    ASSERT_NE(connection, 0);
    const std::string bytes(5000, 'u');
    const HINTERNET file = FtpOpenFileA(connection, "up.bin", GENERIC_WRITE, FTP_TRANSFER_TYPE_BINARY, 0);
    DWORD written = 0;
    // The chain stops at the first step that fails, and GetLastError then holds that step's error,
    // expected to be the time-out.
    const bool sent = file && InternetWriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
                      InternetCloseHandle(file);
    EXPECT_FALSE(sent);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
    InternetCloseHandle(session);
}

}  // namespace
