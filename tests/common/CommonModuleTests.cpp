/*
 * Unit tests for the shared helper module. They run on a ProgramHost fixture that maps Windows
 * paths of drive C onto a host folder, so the file, INI, process and redirection helpers act on
 * real files. Each test pins one helper's observable results: returned strings and flags, the
 * bytes left in host files, and the exact lines written to stderr, which StderrCapture collects.
 * Tests share the global settings path sINI, reset in SetUp, and the redirection flag
 * bFSRedirDisabled, which one table of calls checks is cleared after each call. Process tests run
 * small shell scripts placed at Windows paths, and environment changes stay inside ScopedVariable
 * scopes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/CommonModule.h"
#include "common/CommonModule2.h"
#include "common/modRegistry.h"
#include "common/modSocketSupport.h"
#include "platform/api/DateTime.h"
#include "platform/api/Program.h"
#include "support/StderrCapture.h"
#include "support/ScopedVariable.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"

using namespace CommonModule;
using testsupport::ReadHostFile;
using testsupport::StderrCapture;
using testsupport::TempHost;
using testsupport::WriteHostFile;

namespace fs = std::filesystem;

namespace {

using testsupport::ScopedVariable;

// A program of the test's machine placed as C:\Program Files\Quarnel\Quarnel.exe.
class CommonModuleTest : public ::testing::Test {
protected:
    // sINI is a module global that InitAppSettings changes, so it is reset here to keep one test's
    // choice out of the next.
    void SetUp() override { sINI = AppPath() + "Quarnel.ini"; }

    // An executable shell script at a Windows path of drive C.
    void WriteScript(const std::string& windowsPath, const std::string& body) {
        // HostOf gives the host place of the Windows path, so ShellX can later run the script by
        // that Windows path.
        testsupport::WriteShellScript(host.HostOf(windowsPath), body);
    }

    // gtest builds a new fixture object for each test, so every test gets its own ProgramHost.
    testsupport::ProgramHost host;
};

}  // namespace

TEST_F(CommonModuleTest, ProgramPathsEndInOneBackslash) {
    EXPECT_EQ(AppPath(), "C:\\Program Files\\Quarnel\\");
    EXPECT_EQ(AppExePath(), "C:\\Program Files\\Quarnel\\Quarnel.exe");
    platform::SetProgramPathForTests("C:\\Quarnel.exe");
    EXPECT_EQ(AppPath(), "C:\\");
}

// Section and key names match in any case, and so does the settings path. An absent key and an
// empty value both read back as empty.
TEST_F(CommonModuleTest, IniStringsReadBackThroughTheSettingsPath) {
    WriteIniString(sINI, "General", "ShowTrayIcon", "1");
    WriteIniString(sINI, "General", "Empty", "");
    WriteIniString(sINI, "General", "Long", std::string(300, 'v'));
    EXPECT_EQ(ReadIniString(sINI, "general", "SHOWTRAYICON"), "1");
    EXPECT_EQ(ReadIniString(sINI, "General", "Empty"), "");
    EXPECT_EQ(ReadIniString(sINI, "General", "Absent"), "");
    // The value was written with 300 characters but reads back with 254, so a read returns at most
    // 254 characters.
    EXPECT_EQ(ReadIniString(sINI, "General", "Long"), std::string(254, 'v'));
    EXPECT_EQ(ReadIniString("C:\\PROGRAM FILES\\quarnel\\QUARNEL.INI", "General", "ShowTrayIcon"), "1");
}

// With the first argument true, a true second argument keeps the INI beside the program and false
// moves it into a Config subfolder that the call creates. Stderr must then hold an empty tabbed
// line, the start line with the version, and a 40-dash separator.
TEST_F(CommonModuleTest, InitAppSettingsChoosesTheIniAndWritesTheStartLines) {
    StderrCapture capture;
    InitAppSettings(true, true);
    EXPECT_EQ(sINI, "C:\\Program Files\\Quarnel\\Quarnel.ini");
    InitAppSettings(true, false);
    EXPECT_EQ(sINI, "C:\\Program Files\\Quarnel\\Config\\Quarnel.ini");
    EXPECT_TRUE(fs::is_directory(host.HostOf("C:\\Program Files\\Quarnel\\Config")));
    const std::string text = capture.Text();
    EXPECT_NE(text.find("\t\n"), std::string::npos);
    EXPECT_NE(text.find(" - Starting Quarnel   v"), std::string::npos);
    EXPECT_NE(text.find("\t" + std::string(40, '-') + "\n"), std::string::npos);
}

// Each DPrint line starts with a tab and has a tab before every value, and a bool prints as True.
TEST_F(CommonModuleTest, DPrintSeparatesValuesWithTabs) {
    StderrCapture capture;
    DPrint("text", 5);
    DPrint(true, std::string("x"));
    EXPECT_EQ(capture.Text(), "\ttext\t5\n\tTrue\tx\n");
}

// The base is the title, major and minor, plus the revision only when it is above zero. Tag A
// becomes ALPHA. B becomes BETA followed by two spaces and the extra text after a dash. Other tags
// such as RC1 stay as given, and with no tag the string ends in one space.
TEST_F(CommonModuleTest, VersionStringFollowsTitleRevisionAndTag) {
    const std::string base = "Quarnel   v" + std::to_string(vb::App::Major()) + "." + std::to_string(vb::App::Minor()) +
                             (vb::App::Revision() > 0 ? "." + std::to_string(vb::App::Revision()) : "");
    EXPECT_EQ(GetAppVersionString(), base + " ");
    EXPECT_EQ(GetAppVersionString("A"), base + " ALPHA");
    EXPECT_EQ(GetAppVersionString("B", "Service"), base + " BETA  - Service");
    EXPECT_EQ(GetAppVersionString("RC1"), base + " RC1");
}

// Overwrite true truncates and false appends, and every line ends in CR LF. With the duplicate
// check on, a line that equals an existing one apart from case is not written, yet the call still
// reports true. The first write creates the missing folder chain.
TEST_F(CommonModuleTest, SaveTextToFileOverwritesAppendsAndSkipsDuplicates) {
    const std::string file = "C:\\Data\\New\\Deep\\list.txt";
    EXPECT_TRUE(SaveTextToFile(file, "First", true, false));  // folder chain created
    EXPECT_TRUE(SaveTextToFile(file, "Second", false, false));
    EXPECT_TRUE(SaveTextToFile(file, "SECOND", false, true));  // differs only in case: nothing written
    EXPECT_TRUE(SaveTextToFile(file, "Third", false, true));
    EXPECT_EQ(ReadHostFile(host.HostOf(file)), "First\r\nSecond\r\nThird\r\n");
    EXPECT_TRUE(SaveTextToFile(file, "Only", true, true));
    EXPECT_EQ(ReadHostFile(host.HostOf(file)), "Only\r\n");
}

// Mode 0444 makes the file read-only, so the append fails, logs the access error with the file
// name, and leaves the file's bytes unchanged. The UNC path fails at the folder step instead.
TEST_F(CommonModuleTest, SaveTextToFileReportsFailures) {
    const fs::path readOnly = host.HostOf("C:\\Data\\locked.txt");
    WriteHostFile(readOnly, "keep\r\n");
    chmod(readOnly.c_str(), 0444);
    StderrCapture capture;
    EXPECT_FALSE(SaveTextToFile("C:\\Data\\locked.txt", "more", false, false));
    EXPECT_FALSE(SaveTextToFile("\\\\server\\share\\x.txt", "more", false, false));
    EXPECT_EQ(ReadHostFile(readOnly), "keep\r\n");
    const std::string text = capture.Text();
    EXPECT_NE(text.find("\tCommonModule\\SaveTextToFile VB ERROR: 75 Path/File access error\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t- sFile=C:\\Data\\locked.txt\n"), std::string::npos);
    EXPECT_NE(text.find("\tSaveTextToFile - Directory does not exist / Cannot create directory:  \n"), std::string::npos);
}

TEST_F(CommonModuleTest, FileAndFolderTests) {
    WriteHostFile(host.HostOf("C:\\Data\\file.txt"), "x");
    // With C:\Data as the current folder, the file.txt case shows that relative names are not
    // resolved against it.
    fs::current_path(host.HostOf("C:\\Data"));
    struct Case {
        const char* path;
        bool file, dir;
        const char* kind;
    } cases[] = {
        {"C:\\Data\\file.txt", true, false, "file"}, {"c:\\DATA\\FILE.TXT", true, false, "file"},
        {"C:\\Data", false, true, "dir"},            {"C:\\", false, true, "dir"},
        {"file.txt", false, false, "neither"},       {"C:\\Data\\none", false, false, "neither"},
        {"\\\\srv\\share\\file.txt", false, false, "neither"}, {"", false, false, "neither"},
        {"C:\\Data\\file.txt\\", false, false, "neither"}, {"C:\\Data\\file.txt/", false, false, "neither"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DoesFileExist(c.path), c.file) << c.path;
        EXPECT_EQ(DoesDirExist(c.path), c.dir) << c.path;
        EXPECT_EQ(FileOrDir(c.path), c.kind) << c.path;
    }
    // The test leaves the host folder before going on, so later steps and tests do not run with
    // the current folder inside this test's host.
    fs::current_path("/");
    EXPECT_TRUE(CreatePath("C:\\Made\\Of\\Parts"));
    EXPECT_TRUE(fs::is_directory(host.HostOf("C:\\Made\\Of\\Parts")));
}

// With the log flag set, each call writes its name, a status field, the path it was passed and the
// result as True or False. The status is empty for the folder and -1 for the missing file.
TEST_F(CommonModuleTest, FileTestsLogWhenAsked) {
    StderrCapture capture;
    DoesDirExist("C:\\", true);
    DoesFileExist("C:\\missing.txt", true);
    EXPECT_EQ(capture.Text(),
              "\tCommonModule\\DoesDirExist: \n\t\t- Passed: C:\\\n\t\t- Returns: True\n"
              "\tCommonModule\\DoesFileExist: -1\n\t\t- Passed: C:\\missing.txt\n\t\t- Returns: False\n");
}

// FindFiles replaces the list's old contents, so the stale entry goes. It lists matches one
// pattern at a time in the given order. With recursion it then descends into subfolders depth
// first, visiting another before Sub. A trailing backslash is accepted, extensions match in any
// case, and a missing folder gives an empty list.
TEST_F(CommonModuleTest, FindFilesListsPatternByPatternThenSubfoldersDepthFirst) {
    for (const char* name : {"a.log", "b.txt", "Sub\\c.txt", "Sub\\Inner\\d.log", "another\\e.TXT", "skip.dat"})
        WriteHostFile(host.HostOf(std::string("C:\\Tree\\") + name), "");
    std::vector<std::string> files{"stale"};
    FindFiles("C:\\Tree", "*.txt;*.log", files, false);
    EXPECT_EQ(files, (std::vector<std::string>{"C:\\Tree\\b.txt", "C:\\Tree\\a.log"}));
    FindFiles("C:\\Tree\\", "*.txt;*.log", files, true);
    EXPECT_EQ(files, (std::vector<std::string>{"C:\\Tree\\b.txt", "C:\\Tree\\a.log", "C:\\Tree\\another\\e.TXT",
                                               "C:\\Tree\\Sub\\c.txt", "C:\\Tree\\Sub\\Inner\\d.log"}));
    FindFiles("C:\\Tree", "*.txt;*.*", files, false);
    // *.txt yields b.txt, then *.* yields a.log, b.txt and skip.dat, which makes four entries
    // because subfolders are not searched.
    EXPECT_EQ(files.size(), 4u);  // b.txt twice
    FindFiles("C:\\NoSuchFolder", "*.*", files, true);
    EXPECT_TRUE(files.empty());
    // Only the folder itself counts: a.log, b.txt and skip.dat make 3, and *.log leaves 1.
    EXPECT_EQ(CountFilesInFolder("C:\\Tree"), 3);
    EXPECT_EQ(CountFilesInFolder("C:\\Tree\\", "*.log"), 1);
}

// StripPath keeps what follows the last backslash, and StripNameFromPath keeps what precedes it.
TEST_F(CommonModuleTest, StringHelpers) {
    EXPECT_EQ(StripPath("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(StripPath("name.txt"), "name.txt");
    EXPECT_EQ(StripNameFromPath("C:\\a\\b.txt"), "C:\\a");
    {
        // An empty string and a name without a backslash both give empty, and the logging version
        // writes the empty-string notice and an error line for them.
        StderrCapture capture;
        EXPECT_EQ(StripNameFromPath(""), "");
        EXPECT_EQ(StripNameFromPath("name.txt"), "");
        EXPECT_EQ(StripNameFromPathNoDebug(""), "");
        const std::string text = capture.Text();
        EXPECT_NE(text.find("StripNameFromPath Function was passed an empty string!"), std::string::npos);
        EXPECT_NE(text.find("CommonModule\\StripNameFromPath VB ERROR: 5 "), std::string::npos);
    }
    // Strip removes every occurrence of the second string. For aabbb, removing ab leaves abb, and
    // the next scan removes ab again, leaving b.
    EXPECT_EQ(Strip("aXXbXc", "X"), "abc");
    EXPECT_EQ(Strip("aabbb", "ab"), "b");  // scanned again from the start after each removal
    // Here the text is cut at the delimiter and trimmed. With all flags false, a=b=c is cut at its
    // last = to give a=b. Text without the delimiter comes back whole, here with only its leading
    // spaces removed.
    EXPECT_EQ(StripEndOfString("abc = def", "=", true, true, true), "abc");
    EXPECT_EQ(StripEndOfString("a=b=c", "=", false, false, false), "a=b");
    EXPECT_EQ(StripEndOfString("  no delimiter  ", "=", true, true, false), "no delimiter  ");
    // Repeated trailing backslashes all go, not just one, and leading zeros are removed the same
    // way.
    EXPECT_EQ(StripTrailingCharacters("C:\\a\\\\", "\\"), "C:\\a");
    EXPECT_EQ(StripPreceedingCharacters("000123", "0"), "123");
}

// Empty text gives no parts, and an empty delimiter gives the whole text as one part. A trailing
// or lone delimiter yields empty parts. A limit of 2 leaves the rest unsplit in the last part, and
// delimiters may be longer than one character.
TEST(SplitString, FollowsTheRunTimeSplitRules) {
    struct Case {
        const char* text;
        const char* delimiter;
        long limit;
        std::vector<std::string> parts;
    } cases[] = {
        {"", ";", -1, {}},
        {"whole", "", -1, {"whole"}},
        {"a;b;c", ";", -1, {"a", "b", "c"}},
        {"a;b;", ";", -1, {"a", "b", ""}},
        {";", ";", -1, {"", ""}},
        {"a;b;c", ";", 2, {"a", "b;c"}},
        {"a<>b", "<>", -1, {"a", "b"}},
    };
    for (const Case& c : cases) {
        // Starting with an old element checks that the output vector is replaced, not appended to,
        // and that it also equals the returned value.
        std::vector<std::string> out{"old"};
        EXPECT_EQ(modSocketSupport::SplitString(out, c.text, c.delimiter, c.limit), c.parts) << c.text;
        EXPECT_EQ(out, c.parts);
    }
    std::vector<std::string> out;
    // Text comparison splits at x and X alike. The default comparison splits only at the
    // lower-case x, giving aXb and c.
    EXPECT_EQ(modSocketSupport::SplitString(out, "aXbxc", "x", -1, modSocketSupport::Compare::Text),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(modSocketSupport::SplitString(out, "aXbxc", "x"), (std::vector<std::string>{"aXb", "c"}));
}

// The result is true when the second version's weighted value is greater than the first's, so
// equal versions give false. A missing third part weighs 0, which makes 3.2 older than 3.2.1.
TEST(IsNewerVersion, ComparesTheWeightedValue) {
    struct Case {
        const char* v1;
        const char* v2;
        bool newer;
    } cases[] = {
        {"3.2.14", "3.2.15", true}, {"3.2.15", "3.2.14", false}, {"3.2.15", "3.2.15", false},
        {"3.2", "3.2.1", true},     {"3.2.1", "3.2", false},     {"1.x.0", "0.0.1", true},
        {"1.100.0", "2.0.0", false},  // minor numbers of 100 overlap the next place
        {"99999.0.0", "0.0.1", true},  // overflow counts as 0
        {"1.55555555555555552.0", "0.0.1", true}, {"0.0.1", "1.0.-9223372036854775807", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.v1, c.v2), c.newer) << c.v1 << " " << c.v2;
}

// Milliseconds are cut down to whole minutes. The second case is 93,839,999 ms, which is 1 day, 2
// hours, 3 minutes and 59.999 seconds, and it is shown as 1, 2 and 3.
TEST(Uptime, FormatsWholeDaysHoursAndMinutes) {
    EXPECT_EQ(FormatUptime(3600 * 1000ULL), "0 Day(s), 1 Hour(s) and 0 Minutes");
    EXPECT_EQ(FormatUptime((86400 + 2 * 3600 + 3 * 60 + 59) * 1000ULL + 999), "1 Day(s), 2 Hour(s) and 3 Minutes");
    // 60 days is 5,184,000,000 ms, more than an unsigned 32-bit count can hold.
    EXPECT_EQ(FormatUptime(60ULL * 86400 * 1000), "60 Day(s), 0 Hour(s) and 0 Minutes");  // past the 32-bit wrap
    // Only the shape is checked, because the real uptime of the test machine varies.
    EXPECT_NE(GetSystemUptime().find(" Day(s), "), std::string::npos);
}

// With wait true, ShellX hands the child's exit code back through its last argument. The script's
// folder and file names contain spaces and are still run whole, and the window-style argument of 0
// or 1 leaves the result unchanged.
TEST_F(CommonModuleTest, ShellXWaitsForRealExitCodes) {
    WriteScript("C:\\Program Files\\My Tool\\exit code.sh", "exit \"$1\"");
    std::int32_t code = -1;
    EXPECT_TRUE(ShellX("C:\\Program Files\\My Tool\\exit code.sh", "7", true, 0, code));
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(ShellX("C:\\Program Files\\My Tool\\exit code.sh", "0", true, 1, code));
    EXPECT_EQ(code, 0);
    // 259 is the code Windows also reports for a running process: the wait still ends.
    EXPECT_TRUE(ShellX("cmd.exe", "/c exit 259", true, 0, code));
    EXPECT_EQ(code, 259);
}

// The command line is split by its quotes, so the quoted two words arrive as one argument. An
// empty line gives no arguments, and printf then writes its separator once.
TEST_F(CommonModuleTest, ShellXPassesTheCommandLineAsBuilt) {
    WriteScript("C:\\Tools\\args.sh", "printf '%s|' \"$@\" > \"$(dirname \"$0\")/args.txt\"");
    std::int32_t code = -1;
    ASSERT_TRUE(ShellX("C:\\Tools\\args.sh", "one \"two words\"", true, 0, code));
    EXPECT_EQ(ReadHostFile(host.HostOf("C:\\Tools\\args.txt")), "one|two words|");
    ASSERT_TRUE(ShellX("C:\\Tools\\args.sh", "", true, 0, code));
    EXPECT_EQ(ReadHostFile(host.HostOf("C:\\Tools\\args.txt")), "|");
}

// Without waiting, ShellX returns true at once and leaves the exit code at 42. A missing full path
// logs file not found with the path, and a bare name found nowhere logs the run-time error. Both
// return false and leave the code alone.
TEST_F(CommonModuleTest, ShellXWithoutWaitingAndItsFailures) {
    WriteScript("C:\\Tools\\touch.sh", "sleep 0.2; : > \"$(dirname \"$0\")/done.txt\"");
    std::int32_t code = 42;
    EXPECT_TRUE(ShellX("C:\\Tools\\touch.sh", "", false, 0, code));
    EXPECT_EQ(code, 42);
    StderrCapture capture;
    EXPECT_FALSE(ShellX("C:\\Tools\\missing.exe", "", true, 0, code));
    EXPECT_FALSE(ShellX("no-such-program-anywhere.exe", "/x", true, 0, code));
    EXPECT_EQ(code, 42);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("\tCommonModule\\ShellX FILE NOT FOUND\n\t\t- sPathAndFileName=C:\\Tools\\missing.exe\n"),
              std::string::npos);
    EXPECT_NE(text.find("\tCommonModule\\ShellX VB ERROR: 53 File not found\n"), std::string::npos);
    // The loop polls at most 50 times with a 0.1-second Delay, about five seconds, for a script
    // that sleeps 0.2 seconds before writing.
    for (int i = 0; i < 50 && !fs::exists(host.HostOf("C:\\Tools\\done.txt")); ++i) Delay(0.1);
    EXPECT_TRUE(fs::exists(host.HostOf("C:\\Tools\\done.txt")));
}

// ShellAndWaitForTermination takes the program and its arguments in one string. Ending within the
// time-out gives true and an empty message. Running past it gives false and the time-out text, and
// the 300 case against a 2-second sleep shows the time-out is in milliseconds.
TEST_F(CommonModuleTest, ShellAndWaitForTerminationReportsEndAndTimeOut) {
    WriteScript("C:\\Tools\\slow.sh", "sleep \"$1\"");
    std::string message;
    EXPECT_TRUE(ShellAndWaitForTermination("C:\\Tools\\slow.sh 0", 0, message, 2000000000, false));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(ShellAndWaitForTermination("cmd.exe /c exit 259", 0, message, 20000, true));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(ShellAndWaitForTermination("C:\\Tools\\slow.sh 2", 0, message, 300, true));
    EXPECT_EQ(message, "The process has timed out.");
}

// Delay(0) waits out the whole second it was called in, the windows kept
// alive: a message posted before the call has run when it returns.
TEST_F(CommonModuleTest, DelayOfZeroRunsPendingMessagesAndEndsWithItsSecond) {
    // The test sets up an application object so that QCoreApplication::instance exists for the
    // queued call below.
    testsupport::TestApplication();
    // Called just after a second turns, so that the loop surely runs in it.
    const std::time_t before = vb::Now();
    while (vb::Now() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::time_t second = vb::Now();
    bool messageRan = false;
    // A queued call only runs when events are processed, so messageRan being true shows that Delay
    // processed them.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { messageRan = true; }, Qt::QueuedConnection);
    Delay(0);
    EXPECT_TRUE(messageRan);
    // Now has whole-second resolution, so a later value proves the call outlasted the second it
    // began in.
    EXPECT_GT(vb::Now(), second);
}

// Two disables followed by one revert leave redirection on, so the flag does not count nesting,
// and an extra revert keeps it false.
TEST_F(CommonModuleTest, RedirectionPairKeepsOneLevelOfState) {
    DisableFSRedir();
    DisableFSRedir();
    EXPECT_TRUE(bFSRedirDisabled);
    RevertFSRedir();
    EXPECT_FALSE(bFSRedirDisabled);
    RevertFSRedir();
    EXPECT_FALSE(bFSRedirDisabled);
}

// Every procedure that switches redirection off around its file or program
// step has it back on when it returns, by success or by a trapped error.
TEST_F(CommonModuleTest, ProceduresLeaveRedirectionOnWhateverHappens) {
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    std::int32_t exitCode = 0;
    std::string message;
    std::vector<std::string> files;
    // Besides normal calls, the cases include a missing program, a missing folder and a missing
    // drive, so error paths are covered as well.
    const std::vector<Case> cases = {
        {"ShellX of a program that ends", [&] { ShellX("cmd.exe", "/c exit 0", true, 0, exitCode); }},
        {"ShellX of a missing program", [&] { ShellX("C:\\Missing\\none.exe", "", true, 0, exitCode); }},
        {"ShellAndWaitForTermination of a missing program",
         [&] { ShellAndWaitForTermination("C:\\Missing\\none.exe", 0, message, 1000, true); }},
        {"DoesDirExist", [] { DoesDirExist("C:\\Windows"); }},
        {"FindFiles in a missing folder", [&] { FindFiles("C:\\Missing", "*.txt;*.dat", files, true); }},
        {"SaveTextToFile into a missing drive", [] { SaveTextToFile("Q:\\none\\file.txt", "text", true, false); }},
        {"SaveTextToFile", [] { SaveTextToFile("C:\\Temp\\file.txt", "text", false, true); }},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_FALSE(bFSRedirDisabled) << c.what;
    }
}

// Is64BitOS follows the ProgramFiles(x86) variable, where any non-empty value counts, while the
// registry test needs more than one character. A host INI entry of Is64Bit=0 turns both off. The
// drive form gives false once the Program Files (x86) folder is gone.
TEST_F(CommonModuleTest, SixtyFourBitTestsFollowTheEnvironmentAndTheFolders) {
    EXPECT_TRUE(Is64BitOS());
    EXPECT_TRUE(modRegistry::Is64BitWindows());
    EXPECT_TRUE(Is64BitOS("C:"));
    {
        ScopedVariable x86("ProgramFiles(x86)", "");
        EXPECT_FALSE(Is64BitOS());
        EXPECT_FALSE(modRegistry::Is64BitWindows());
    }
    {
        ScopedVariable x86("ProgramFiles(x86)", "X");  // one character is not enough for the registry test
        EXPECT_TRUE(Is64BitOS());
        EXPECT_FALSE(modRegistry::Is64BitWindows());
    }
    host.WriteHostIni("Machine", "Is64Bit", "0");
    EXPECT_FALSE(Is64BitOS());
    EXPECT_FALSE(modRegistry::Is64BitWindows());
    fs::remove_all(host.DriveC() / "Program Files (x86)");
    EXPECT_FALSE(Is64BitOS("C:"));
}

// IsSystemAccount is true for an empty user name and for the computer name followed by $. A plain
// user gives false until SYSTEMDRIVE is set to X:.
TEST(IsSystemAccount, FollowsUserNameAndSystemDrive) {
    TempHost host;
    {
        ScopedVariable user("USERNAME", "");
        EXPECT_TRUE(CommonModule2::IsSystemAccount());
    }
    {
        ScopedVariable user("USERNAME", "PC1$");
        ScopedVariable computer("COMPUTERNAME", "PC1");
        EXPECT_TRUE(CommonModule2::IsSystemAccount());
    }
    {
        ScopedVariable user("USERNAME", "tech");
        EXPECT_FALSE(CommonModule2::IsSystemAccount());
        ScopedVariable drive("SYSTEMDRIVE", "X:");
        EXPECT_TRUE(CommonModule2::IsSystemAccount());
    }
}

// A move onto an existing file with the rename flag true keeps the old file and names the moved
// one with a (2) suffix. A D: drive mapped in the host INI to another folder takes a cross-drive
// move, and a missing source gives false.
TEST_F(CommonModuleTest, ShellFileOperationMovesWithinAndAcrossDrives) {
    WriteHostFile(host.HostOf("C:\\Move\\a.txt"), "a");
    WriteHostFile(host.HostOf("C:\\Move\\b.txt"), "b");
    WriteHostFile(host.HostOf("C:\\Target\\b.txt"), "old");
    EXPECT_TRUE(ShellFileOperation("C:\\Move\\a.txt", "C:\\Target", false));
    EXPECT_EQ(ReadHostFile(host.HostOf("C:\\Target\\a.txt")), "a");
    EXPECT_TRUE(ShellFileOperation("C:\\Move\\b.txt", "C:\\Target\\b.txt", true));
    EXPECT_EQ(ReadHostFile(host.HostOf("C:\\Target\\b.txt")), "old");
    EXPECT_EQ(ReadHostFile(host.HostOf("C:\\Target\\b (2).txt")), "b");
    const fs::path other = host.Folder() / "other-drive";
    fs::create_directories(other);
    host.WriteHostIni("Drives", "D", other.string());
    EXPECT_TRUE(ShellFileOperation("C:\\Target\\a.txt", "D:\\", false));
    EXPECT_EQ(ReadHostFile(other / "a.txt"), "a");
    EXPECT_FALSE(ShellFileOperation("C:\\Move\\missing.txt", "D:\\", false));
}
