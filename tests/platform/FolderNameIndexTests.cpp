// The index of folder names that answers a lookup ignoring letter case
// without listing the folder: whatever changes the folder after it was
// indexed (this process, another one, a rename, a folder put in its place,
// a child made by fork), the answer is what a listing would give.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/FolderNameIndex.h"
#include "platform/host/HostDescriptors.h"
#include "support/ShellCommand.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using platform::FindFolderNameIgnoringCase;
using testsupport::ShellCommand;

class FolderNameIndexTest : public ::testing::Test {
protected:
    fs::path Folder(const std::string& name = "names") { return host_.Folder() / name; }
    void Touch(const fs::path& path) { std::ofstream(path) << "x"; }
    std::optional<std::string> Find(const std::string& name) { return FindFolderNameIgnoringCase(Folder(), name); }
    testsupport::TempHost host_;
};

TEST_F(FolderNameIndexTest, ChangesAfterTheFolderWasIndexedAreSeen) {
    fs::create_directories(Folder());
    Touch(Folder() / "Present.DAT");
    ASSERT_EQ(Find("present.dat"), "Present.DAT");   // indexed from here on
    const std::string folder = Folder().string();
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* lookedUp;
        std::optional<std::string> found;
    } const steps[] = {
        {"created here", [&] { Touch(Folder() / "Büro.DAT"); }, "BÜRO.dat", "Büro.DAT"},
        {"created by another process", [&] { ShellCommand("touch '" + folder + "/日本 Ωmega.txt'"); }, "日本 ωMEGA.TXT",
         "日本 Ωmega.txt"},
        {"renamed within", [&] { fs::rename(Folder() / "Present.DAT", Folder() / "Renamed.DAT"); }, "present.dat",
         std::nullopt},
        {"under its new name", [] {}, "RENAMED.dat", "Renamed.DAT"},
        {"moved in from elsewhere",
         [&] {
             Touch(host_.Folder() / "Outside.txt");
             fs::rename(host_.Folder() / "Outside.txt", Folder() / "Outside.txt");
         },
         "outside.TXT", "Outside.txt"},
        {"deleted by another process", [&] { ShellCommand("rm '" + folder + "/Outside.txt'"); }, "outside.txt",
         std::nullopt},
        {"a folder made in it", [&] { fs::create_directory(Folder() / "Sub Folder"); }, "sub folder", "Sub Folder"},
        {"the folder put back anew",
         [&] {
             fs::remove_all(Folder());
             fs::create_directories(Folder());
             Touch(Folder() / "Fresh.ini");
         },
         "büro.dat", std::nullopt},
        {"the new folder's file", [] {}, "FRESH.INI", "Fresh.ini"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Find(step.lookedUp), step.found);
    }
}

// Two names that differ only in case (a Linux folder can hold both): the
// lookup finds one of them, and the other once the first is gone.
TEST_F(FolderNameIndexTest, NamesThatDifferOnlyInCase) {
    fs::create_directories(Folder());
    Touch(Folder() / "Twin.txt");
    Touch(Folder() / "TWIN.txt");
    const auto first = Find("twin.txt");
    ASSERT_TRUE(first == "Twin.txt" || first == "TWIN.txt");
    fs::remove(Folder() / *first);
    EXPECT_EQ(Find("twin.txt"), *first == "Twin.txt" ? "TWIN.txt" : "Twin.txt");
    fs::remove(Folder() / (*first == "Twin.txt" ? "TWIN.txt" : "Twin.txt"));
    EXPECT_EQ(Find("twin.txt"), std::nullopt);
}

// More folders than are kept indexed, looked in by turns, and a child made
// by fork that changes one of them while its parent keeps its own index.
TEST_F(FolderNameIndexTest, ManyFoldersAndAForkedChild) {
    std::vector<fs::path> folders;
    for (int i = 0; i < 7; ++i) {
        folders.push_back(Folder("f" + std::to_string(i)));
        fs::create_directories(folders.back());
    }
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const std::string name = "File " + std::to_string(round) + ".TXT";
            EXPECT_EQ(FindFolderNameIgnoringCase(folders[i], name), std::nullopt);
            Touch(folders[i] / name);
            EXPECT_EQ(FindFolderNameIgnoringCase(folders[i], "file " + std::to_string(round) + ".txt"), name);
        }

    const pid_t child = ::fork();
    if (child == 0) {
        const bool before = FindFolderNameIgnoringCase(folders[0], "from child.txt") == std::nullopt;
        Touch(folders[0] / "From Child.txt");
        const bool after = FindFolderNameIgnoringCase(folders[0], "from child.txt") == "From Child.txt";
        ::_exit(before && after ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(FindFolderNameIgnoringCase(folders[0], "FROM CHILD.TXT"), "From Child.txt");
    EXPECT_EQ(FindFolderNameIgnoringCase(folders[0], "file 0.txt"), "File 0.TXT");
}

// Names this process makes one after another, each looked up first (as an
// unpack makes them), are taken in without a listing; what another process
// changes afterwards still shows at the next lookups.
TEST_F(FolderNameIndexTest, NamesMadeHereAndChangesMadeElsewhere) {
    fs::create_directories(Folder());
    for (int i = 0; i < 300; ++i) {
        const std::string name = "Made " + std::to_string(i) + ".TXT";
        ASSERT_EQ(Find("made " + std::to_string(i) + ".txt"), std::nullopt) << name;
        const platform::HostOpen made = platform::CreateHostFileToWrite(Folder() / name);
        ASSERT_GE(made.descriptor, 0) << name;
        ::close(made.descriptor);
        ASSERT_EQ(Find("MADE " + std::to_string(i) + ".txt"), name);
    }
    for (int i = 0; i < 300; i += 37) EXPECT_EQ(Find("made " + std::to_string(i) + ".TXT"), "Made " + std::to_string(i) + ".TXT");
    const std::string folder = Folder().string();
    ASSERT_EQ(ShellCommand("mv '" + folder + "/Made 7.TXT' '" + folder + "/Moved.txt' && touch '" + folder + "/Other.txt'"), 0);
    EXPECT_EQ(Find("made 7.txt"), std::nullopt);
    EXPECT_EQ(Find("MOVED.TXT"), "Moved.txt");
    EXPECT_EQ(Find("other.TXT"), "Other.txt");
}

}  // namespace
