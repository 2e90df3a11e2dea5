// Second names of files (CreateHardLinkA) on real files of a temporary host:
// both names are one file until one of them is replaced, and the cases
// Windows refuses are refused with its codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/api/FileApi.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

class HardLink : public testing::Test {
protected:
    fs::path On(const std::string& windowsPath) const { return host_.HostOf(windowsPath); }
    testsupport::TempHost host_;
};

TEST_F(HardLink, KeepsTheFileWhenItsFirstNameIsReplaced) {
    WriteHostFile(On("C:\\App\\Quarnel.exe"), "old");
    WriteHostFile(On("C:\\App\\new\\Quarnel.exe"), "new");
    ASSERT_TRUE(win::CreateHardLinkA("C:\\App\\Quarnel_old.exe", "C:\\APP\\quarnel.EXE"));
    EXPECT_TRUE(fs::equivalent(On("C:\\App\\Quarnel.exe"), On("C:\\App\\Quarnel_old.exe")));
    ASSERT_TRUE(win::MoveFileExA("C:\\App\\new\\Quarnel.exe", "C:\\App\\Quarnel.exe", win::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHostFile(On("C:\\App\\Quarnel.exe")), "new");
    EXPECT_EQ(ReadHostFile(On("C:\\App\\Quarnel_old.exe")), "old");
}

struct Refusal {
    const char* name;
    const char* newName;
    const char* existing;
    win::DWORD error;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class HardLinkRefusal : public HardLink, public testing::WithParamInterface<Refusal> {};

TEST_P(HardLinkRefusal, SetsTheWindowsError) {
    WriteHostFile(On("C:\\App\\a.txt"), "a");
    WriteHostFile(On("C:\\App\\Taken.txt"), "taken");
    fs::create_directories(On("C:\\App\\Folder"));
    const Refusal& c = GetParam();
    win::SetLastError(0);
    EXPECT_FALSE(win::CreateHardLinkA(c.newName, c.existing));
    EXPECT_EQ(win::GetLastError(), c.error);
    EXPECT_EQ(ReadHostFile(On("C:\\App\\Taken.txt")), "taken");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HardLinkRefusal,
    testing::Values(Refusal{"NameTaken", "C:\\App\\Taken.txt", "C:\\App\\a.txt", win::ERROR_ALREADY_EXISTS},
                    Refusal{"NameTakenInOtherCase", "C:\\App\\TAKEN.TXT", "C:\\App\\a.txt", win::ERROR_ALREADY_EXISTS},
                    Refusal{"MissingFile", "C:\\App\\b.txt", "C:\\App\\none.txt", win::ERROR_FILE_NOT_FOUND},
                    Refusal{"Folder", "C:\\App\\b", "C:\\App\\Folder", win::ERROR_ACCESS_DENIED},
                    Refusal{"MissingFolder", "C:\\App\\None\\b.txt", "C:\\App\\a.txt", win::ERROR_PATH_NOT_FOUND}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
