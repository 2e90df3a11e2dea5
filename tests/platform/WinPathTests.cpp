/*
 * Checks the translation between Windows paths and host paths inside a TempHost machine.
 * ToHostPath resolves a drive letter through the drive map of host.ini and matches existing
 * components ignoring case. NormalizeWindowsPath cleans the text first, and ToWindowsPath maps
 * back through the longest matching mapping. Wildcard matching, folder listing order, drive-root
 * protection and the folders HostFolder prepares are checked as well. Several tests edit host.ini
 * partway through to show that the drive map is reread at the next lookup.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/api/FileApi.h"
#include "platform/host/HostFolder.h"
#include "platform/host/WinPath.h"
#include "platform/tools/EventCreateTool.h"
#include "support/TempHost.h"

using namespace platform;
using testsupport::TempHost;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The file is created with its on-disk case, and a lookup in another case must return that on-disk
// path, not one built from the letters asked for.
TEST(WinPath, CaseInsensitiveLookupReachesFileWrittenWithOtherCase) {
    TempHost host;
    WriteHostFile(host.HostOf("C:\\Program Files\\Quarnel\\Quarnel.ini"), "[General]\r\n");
    const auto path = ToHostPath("C:\\PROGRAM FILES\\quarnel\\QUARNEL.INI");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, host.HostOf("C:\\Program Files\\Quarnel\\Quarnel.ini"));
}

TEST(WinPath, MissingComponentsKeepTheCaseTheyAreGiven) {
    TempHost host;
    // Existing components take their on-disk case and missing ones stay as typed, so program files
    // comes back as Program Files while NewFolder and New.TXT are unchanged.
    const auto path = ToHostPath("c:\\program files\\NewFolder\\New.TXT");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, host.DriveC() / "Program Files" / "NewFolder" / "New.TXT");
}

TEST(WinPath, NewAndExistingNamesAreMatchedIgnoringCaseBeyondAscii) {
    TempHost host;
    WriteHostFile(host.HostOf("C:\\Data\\\u00c4rger.txt"), "x");
    WriteHostFile(host.HostOf("C:\\Data\\plain.TXT"), "x");
    struct Case {
        const char* windows;
        const char* onDisk;  // under drive C
    } cases[] = {
        {"C:\\DATA\\\u00e4RGER.txt", "Data/\u00c4rger.txt"},
        {"C:\\Data\\\u00e4rger.TXT", "Data/\u00c4rger.txt"},
        {"C:\\Data\\PLAIN.txt", "Data/plain.TXT"},
        {"C:\\data\\New.txt", "Data/New.txt"},
        {"C:\\Data\\plain.txt2", "Data/plain.txt2"},
        {"C:\\Data\\Missing\\plain.txt", "Data/Missing/plain.txt"},
    };
    // In the first two cases the name differs from the file only in the case of a non-ASCII
    // letter, and both still reach it. plain.txt2 is a new name, not a prefix match on plain.TXT.
    // Under the missing folder, plain.txt keeps the case it was given.
    for (const Case& c : cases) EXPECT_EQ(*ToHostPath(c.windows), host.DriveC() / c.onDisk) << c.windows;
}

TEST(WinPath, DotsResolveAsTextAndStopAtTheDriveRoot) {
    TempHost host;
    struct Case {
        const char* windows;
        const char* normal;
    } cases[] = {
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\..\\..\\etc\\passwd", "C:\\etc\\passwd"},
        {"c:/Windows//System32/", "C:\\Windows\\System32"},
        {"C:", "C:\\"},
        {"C:\\a\\..", "C:\\"},
        {"C:\\file.txt. ", "C:\\file.txt"},
        {"C:\\Already\\Normal.txt", "C:\\Already\\Normal.txt"},
        {"C:\\", "C:\\"},
        {"C:\\a\\", "C:\\a"},
        {"C:\\a\\\\b", "C:\\a\\b"},
        {"C:\\a/b", "C:\\a\\b"},
        {"C:\\...\\x", "C:\\x"},
        {"C:\\a \\b", "C:\\a\\b"},
    };
    // The cases show that . and .. resolve on the text alone, and .. at the root stays at the
    // root. Both slash kinds and doubled separators collapse, and a trailing separator goes except
    // after the drive. Trailing dots and spaces are cut from each component, so ... vanishes.
    for (const Case& c : cases) EXPECT_EQ(NormalizeWindowsPath(c.windows), c.normal) << c.windows;
    // The same climb through ToHostPath stays under drive C's folder rather than reaching the
    // host's own /etc.
    EXPECT_EQ(*ToHostPath("C:\\..\\..\\etc"), host.DriveC() / "etc");
}

TEST(WinPath, UncAndUnmappedDrivesNameNothing) {
    TempHost host;
    // A UNC path has no drive letter, so it has no host path. Q: is unmapped until host.ini gains
    // a Drives entry for it.
    EXPECT_FALSE(ToHostPath("\\\\server\\share\\file.txt"));
    EXPECT_FALSE(ToHostPath("Q:\\anything"));
    host.WriteHostIni("Drives", "Q", (host.Folder() / "q").string());
    EXPECT_EQ(*ToHostPath("Q:\\anything"), host.Folder() / "q" / "anything");
}

namespace {

// Returns the child's exit status, or -1 if waitpid fails or the child ended without a normal
// exit, such as by a signal.
int ExitCodeOf(pid_t child) {
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// The drive map is kept between lookups; every kind of change of host.ini
// is seen at the next one: in place by another process, by this process
// after a fork (in the child too), and the file's removal.
TEST(WinPath, TheDriveMapFollowsEveryChangeOfHostIni) {
    TempHost host;
    const std::filesystem::path ini = host.Folder() / "host.ini";
    // Read before any edit so that the end of the test can put back a file without Q and R.
    const std::string original = ReadHostFile(ini);
    // This lookup loads the drive map before the file changes, so the later lookups show the
    // cached map being refreshed.
    EXPECT_FALSE(ToHostPath("Q:\\x"));
    const pid_t editor = fork();
    if (editor == 0) {
        std::ofstream(ini, std::ios::app) << "[Drives]\r\nQ=" << (host.Folder() / "q").string() << "\r\n";
        _exit(0);
    }
    ASSERT_EQ(ExitCodeOf(editor), 0);
    EXPECT_EQ(ToHostPath("Q:\\x"), host.Folder() / "q" / "x");

    // Two pipes order the steps. The child looks up R and signals on ready; the parent writes R
    // and signals on written; then the child looks again. Exit 0 means R was missing before and
    // mapped after, and 3 means a pipe call failed.
    int ready[2], written[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(written), 0);
    const pid_t child = fork();
    if (child == 0) {
        const bool before = !ToHostPath("R:\\x").has_value();
        char byte = 0;
        if (write(ready[1], &byte, 1) != 1 || read(written[0], &byte, 1) != 1) _exit(3);
        _exit(before && ToHostPath("R:\\x") == host.Folder() / "r" / "x" ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    host.WriteHostIni("Drives", "R", (host.Folder() / "r").string());
    ASSERT_EQ(write(written[1], &byte, 1), 1);
    EXPECT_EQ(ExitCodeOf(child), 0);
    EXPECT_EQ(ToHostPath("R:\\x"), host.Folder() / "r" / "x");
    for (int fd : {ready[0], ready[1], written[0], written[1]}) close(fd);

    // Removing the file drops every mapping. Restoring the text read at the start brings back a
    // map without Q.
    std::filesystem::remove(ini);
    EXPECT_FALSE(ToHostPath("R:\\x"));
    WriteHostFile(ini, original);
    EXPECT_FALSE(ToHostPath("Q:\\x"));
}

// host.ini as a user leaves it half filled in: an empty drive value takes
// the default, so C: and Z: stay where they were and the tools still work.
TEST(WinPath, AnEmptyDriveValueTakesTheDefault) {
    TempHost host;
    const std::filesystem::path ini = host.Folder() / "host.ini";
    // C is empty and Z holds only spaces, so both take their defaults: C the TempHost drive folder
    // and Z the host root, as the /etc lookup shows. D has no default and stays unmapped.
    WriteHostFile(ini, ReadHostFile(ini) + "[Drives]\r\nC=\r\nZ=  \r\nD=\r\n");
    EXPECT_EQ(ToHostPath("C:\\Windows\\x"), host.DriveC() / "Windows" / "x");
    EXPECT_EQ(ToHostPath("Z:\\etc"), std::filesystem::path("/etc"));
    EXPECT_FALSE(ToHostPath("D:\\x"));
    const auto written = RunEventCreate({"/L", "SYSTEM", "/T", "ERROR", "/ID", "7036", "/SO", "Empty Drive", "/D", "x"});
    EXPECT_EQ(written.exitCode, 0) << written.error;
}

TEST(WinPath, HostPathsTurnIntoWindowsPathsThroughTheLongestMapping) {
    TempHost host;
    // Drive C's folder is a longer prefix than the root mapped by Z, so its paths come back as C:,
    // while /usr/bin matches only Z. Once D maps a longer prefix, files under it take D.
    EXPECT_EQ(ToWindowsPath(host.DriveC() / "Windows" / "System32"), "C:\\Windows\\System32");
    EXPECT_EQ(ToWindowsPath(host.DriveC()), "C:\\");
    EXPECT_EQ(ToWindowsPath("/usr/bin"), "Z:\\usr\\bin");
    host.WriteHostIni("Drives", "D", (host.Folder() / "data").string());
    EXPECT_EQ(ToWindowsPath(host.Folder() / "data" / "x.txt"), "D:\\x.txt");
}

TEST(WinPath, WildcardsMatchAsOnWindows) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "README", true},     {"*.*", "a.b.c", true},       {"*", ".hidden", true},
        {"*.txt", "B.TXT", true},    {"*.txt", "b.txt.bak", false}, {"*.DAT", "rule.dat", true},
        {"a?c", "abc", true},        {"a?c", "ac", false},          {"Rules.*", "Rules", true},
        {"Rules.*", "rules.zip", true}, {"*.", "noext", true},      {"*.", "has.ext", false},
        {"Quarnel.ini", "QUARNEL.INI", true}, {"x*y", "xay", true}, {"x*y", "xa", false},
    };
    // Matching ignores case and must cover the whole name. *.* and Rules.* also take names without
    // a dot, *. takes only names without an extension, and *.txt rejects b.txt.bak.
    for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(WinPath, FoldersListInCaseInsensitiveNameOrder) {
    TempHost host;
    for (const char* name : {"b.txt", "A.log", "c.TXT", "B2", "a.txt"}) WriteHostFile(host.DriveC() / "list" / name, "");
    // Order is by name ignoring case: A.log precedes a.txt, and b.txt precedes B2 because the dot
    // sorts below the digit 2.
    EXPECT_EQ(ListFolderNames(host.DriveC() / "list"), (std::vector<std::string>{"A.log", "a.txt", "b.txt", "B2", "c.TXT"}));
}

TEST(WinPath, DriveRootsAreRecognisedAndNeverRemoved) {
    TempHost host;
    EXPECT_TRUE(IsDriveRoot("C:\\"));
    EXPECT_TRUE(IsDriveRoot("c:"));
    EXPECT_FALSE(IsDriveRoot("C:\\Windows"));
    // Removal of a drive root fails whether it is named directly or reached through .., and drive
    // C's folder survives.
    EXPECT_FALSE(win::RemoveDirectoryA("C:\\"));
    EXPECT_FALSE(win::RemoveDirectoryA("C:\\Windows\\.."));
    EXPECT_TRUE(std::filesystem::is_directory(host.DriveC()));
}

TEST(HostFolder, FirstUsePreparesTheUsualFoldersOfDriveC) {
    TempHost host;
    // The first call creates the standard tree under drive C, including a Temp folder in the
    // profile named by LoginName().
    HostFolder();
    for (const char* folder : {"Windows/System32", "Program Files", "Program Files (x86)", "Users/Public/Desktop", "ProgramData"})
        EXPECT_TRUE(std::filesystem::is_directory(host.DriveC() / folder)) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(host.DriveC() / "Users" / LoginName() / "AppData" / "Local" / "Temp"));
}

// A host.ini saved in Windows-1252 is read in that code page, drive map and all.
TEST(WinPath, AHostIniInTheAnsiCodePageIsReadWithoutWaitingOnItself) {
    TempHost host;
    // The machine of a test keeps out of the real desktop session (as TempHost writes it).
    WriteHostFile(host.Folder() / "host.ini", "[Scheduler]\r\nCrontab=0\r\nAutostart=0\r\n[Drives]\r\nD=" +
                                                  host.Folder().string() + "/d\xE4ta\r\n");
    // The one non-ASCII byte in the ini value comes back as a two-byte UTF-8 sequence, so the file
    // is decoded from its code page and not copied byte for byte.
    EXPECT_EQ(ToHostPath("D:\\x"), host.Folder() / "d\xC3\xA4ta" / "x");
}
