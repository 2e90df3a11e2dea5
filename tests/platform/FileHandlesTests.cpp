// Files and folders opened for their information: a file reached by two
// names (another letter case, a hard link) is one file; another file with
// the same content is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "platform/api/FileApi.h"
#include "platform/api/FileHandles.h"
#include "platform/api/Process.h"
#include "support/TempHost.h"

using testsupport::TempHost;
using testsupport::WriteHostFile;

namespace {

constexpr win::DWORD kShareAll = win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE;

win::HANDLE OpenForInformation(const std::string& path, win::DWORD flags = win::FILE_FLAG_BACKUP_SEMANTICS) {
    return win::CreateFileA(path, 0, kShareAll, nullptr, win::OPEN_EXISTING, flags, 0);
}

std::optional<win::BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& path) {
    const win::HANDLE file = OpenForInformation(path);
    if (file == win::INVALID_HANDLE_VALUE) return std::nullopt;
    win::BY_HANDLE_FILE_INFORMATION information{};
    const win::BOOL known = win::GetFileInformationByHandle(file, &information);
    EXPECT_TRUE(win::CloseHandle(file));
    if (!known) return std::nullopt;
    return information;
}

auto Identity(const win::BY_HANDLE_FILE_INFORMATION& information) {
    return std::tuple{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

}  // namespace

TEST(FileHandles, OneFileHasOneIdentityUnderEachOfItsNames) {
    TempHost host;
    WriteHostFile(host.HostOf("C:\\Data\\Rule.DAT"), "same");
    WriteHostFile(host.HostOf("C:\\Data\\Copy.DAT"), "same");
    std::filesystem::create_hard_link(host.HostOf("C:\\Data\\Rule.DAT"), host.HostOf("C:\\Data\\Link.DAT"));
    const auto file = InformationOf("C:\\Data\\Rule.DAT");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->nFileSizeLow, 4u);
    EXPECT_EQ(file->nFileSizeHigh, 0u);
    EXPECT_EQ(file->dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    for (const char* name : {"C:\\DATA\\rule.dat", "C:\\Data\\Link.DAT"}) {
        const auto other = InformationOf(name);
        ASSERT_TRUE(other) << name;
        EXPECT_EQ(Identity(*other), Identity(*file)) << name;
    }
    const auto copy = InformationOf("C:\\Data\\Copy.DAT");
    ASSERT_TRUE(copy);
    EXPECT_NE(Identity(*copy), Identity(*file));
}

TEST(FileHandles, OpensAFolderOnlyWithBackupSemantics) {
    TempHost host;
    WriteHostFile(host.HostOf("C:\\Data\\Rule.DAT"), "x");
    win::SetLastError(0);
    EXPECT_EQ(OpenForInformation("C:\\Data", 0), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    const auto folder = InformationOf("C:\\Data");
    ASSERT_TRUE(folder);
    EXPECT_NE(folder->dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(FileHandles, FailsAsWindowsDoes) {
    TempHost host;
    EXPECT_EQ(OpenForInformation("C:\\Missing\\Rule.DAT"), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::CreateFileA("C:\\", 0, kShareAll, nullptr, 1 /* CREATE_NEW */, 0, 0), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);

    const win::HANDLE closed = OpenForInformation("C:\\");
    ASSERT_NE(closed, win::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(win::CloseHandle(closed));
    win::BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_FALSE(win::GetFileInformationByHandle(closed, &information));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win::CloseHandle(closed));
}
