// The heartbeat report in process: the service lines and the automatic
// services from the host's service database, the partitions with drives of
// known sizes, the installed-applications snapshots and the new applications
// found against them, and the report mailed to the real SMTP server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/CommonModule.h"
#include "common/modRegistry.h"
#include "monitor/modDHM.h"
#include "monitor/modEmail.h"
#include "platform/api/Environment.h"
#include "platform/api/MessageBox.h"
#include "platform/api/ServiceControl.h"
#include "support/SmtpPeer.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"
#include "support/ParamName.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The native and the 32-bit (Wow6432Node) uninstall keys, each snapshotted by ReportNewApps into a
// file of its own.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kWowUninstall = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// One binary gigabyte in bytes, the unit the drive texts show.
constexpr unsigned long long kGB = 1024ull * 1024 * 1024;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Heartbeat : public testing::Test {
protected:
    // Points sINI at the program's Quarnel.ini, so settings written through Set are the ones
    // modDHM reads, and empties the message-box queue so nothing is left pending from an earlier
    // test.
    void SetUp() override {
        testsupport::TestApplication();
        CommonModule::sINI = CommonModule::AppPath() + "Quarnel.ini";
        platform::ClearMessageBoxQueue();
    }
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        CommonModule::WriteIniString(CommonModule::sINI, section, key, value);
    }
    // Host path of a file under the program's folder, where the rule lists and the snapshots live.
    fs::path ProgramFile(const std::string& name) const { return host.HostOf("C:\\Program Files\\Quarnel\\" + name); }
    void List(const std::string& name, const std::string& bytes) { WriteHostFile(ProgramFile("Rules\\" + name), bytes); }

    // Adds a service to the host's service database and sets its state; a non-zero result from
    // either call fails the test and ends the helper.
    void Service(const std::string& name, win::DWORD startType, win::DWORD state) {
        platform::ServiceRecord record;
        record.name = name;
        record.startType = startType;
        ASSERT_EQ(platform::CreateService(record), 0u) << name;
        ASSERT_EQ(platform::SetServiceStatus(name, state), 0u) << name;
    }
    // A drive of the machine with fixed sizes; one other than C: is mapped to a folder of its own.
    void Drive(char letter, unsigned long long total, unsigned long long free) {
        if (letter != 'C') {
            const fs::path folder = host.Folder() / ("drive_" + std::string(1, letter));
            fs::create_directories(folder);
            host.WriteHostIni("Drives", std::string(1, letter), folder.string());
        }
        host.WriteHostIni("DriveSpace", std::string(1, letter), std::to_string(total) + "," + std::to_string(free));
    }
    // Writes an uninstall subkey named name with DisplayName, Publisher and InstallLocation made
    // from displayName; key name and display name differ where a test must tell the RegKey line
    // from the DisplayName line.
    void App(const std::string& keyPath, const std::string& name, const std::string& displayName) {
        modRegistry::fWriteValue("HKLM", keyPath + "\\" + name, "DisplayName", "S", displayName);
        modRegistry::fWriteValue("HKLM", keyPath + "\\" + name, "Publisher", "S", "Pub " + displayName);
        modRegistry::fWriteValue("HKLM", keyPath + "\\" + name, "InstallLocation", "S", "C:\\Apps\\" + displayName);
    }

    testsupport::ProgramHost host;
};

// --- Services ---------------------------------------------------------------

TEST_F(Heartbeat, ServiceLinesGiveStateAndStartTypeInListOrder) {
    Service("Spooler", win::SERVICE_AUTO_START, win::SERVICE_RUNNING);
    Service("Fax", win::SERVICE_DEMAND_START, win::SERVICE_STOPPED);
    Service("Telnet", win::SERVICE_DISABLED, win::SERVICE_PAUSED);
    Service("Dienst Ä", win::SERVICE_AUTO_START, win::SERVICE_START_PENDING);
    // Windows-1252 on disk, an empty line, a name in another case and one that is not there.
    List("Heartbeat_Services_List.txt", "spooler\r\n\r\nFax\r\nTelnet\r\nDienst \xC4\r\nNoSuchService\r\n");
    // Each state and start type has its own wording; lines keep the list's order and spelling, so
    // "spooler" matches Spooler but prints in lower case, the empty line gives no entry, and an
    // unknown name gets the UNKNOWN line.
    EXPECT_EQ(modDHM::ReportServices(),
              "\r\nService:  spooler is running.  (Service set to start automatically.)"
              "\r\nService:  Fax is stopped.  (Service set to start manually.)"
              "\r\nService:  Telnet is paused.  (Service is disabled!)"
              "\r\nService:  Dienst Ä is pending start.  (Service set to start automatically.)"
              "\r\nService:  NoSuchService is in an UNKNOWN state.  (Service does not appear to exist!)");
}

// No list file gives an empty section, and a FIFO at the list's path gives the same without the
// test hanging.
TEST_F(Heartbeat, ServicesSectionIsEmptyWithoutAReadableList) {
    EXPECT_EQ(modDHM::ReportServices(), "");
    fs::create_directories(ProgramFile("Rules"));
    ASSERT_EQ(::mkfifo(ProgramFile("Rules\\Heartbeat_Services_List.txt").c_str(), 0644), 0);
    EXPECT_EQ(modDHM::ReportServices(), "");
}

// Only automatic services count, so the stopped manual Fax is never listed; with the setting
// missing the check is on.
TEST_F(Heartbeat, AutomaticServicesThatDoNotRunAreListedUnlessSwitchedOff) {
    Service("Spooler", win::SERVICE_AUTO_START, win::SERVICE_RUNNING);
    Service("Fax", win::SERVICE_DEMAND_START, win::SERVICE_STOPPED);
    EXPECT_EQ(modDHM::ReportAutoServices(), "All automatic services are running.\r\n\r\n") << "setting missing: on";

    // Each automatic service not running is listed with its state; Bits comes first though created
    // after Wuauserv, and "0" switches the whole section off.
    Service("Wuauserv", win::SERVICE_AUTO_START, win::SERVICE_STOPPED);
    Service("Bits", win::SERVICE_AUTO_START, win::SERVICE_STOP_PENDING);
    Set("Heartbeat", "ReportAutoSvcsNotRunning", "1");
    EXPECT_EQ(modDHM::ReportAutoServices(),
              "Auto-start Services currently not running:  \r\n------------------------------------------\r\n"
              "Bits - Stop Pending\r\nWuauserv - Stopped\r\n\r\n\r\n");

    Set("Heartbeat", "ReportAutoSvcsNotRunning", "0");
    EXPECT_EQ(modDHM::ReportAutoServices(), "");
}

// --- Partitions ----------------------------------------------------------------

struct DriveCase {
    unsigned long long total;
    unsigned long long free;
    const char* expected;
};

void PrintTo(const DriveCase& c, std::ostream* out) { *out << c.free << " of " << c.total; }

class DriveSpace : public Heartbeat, public testing::WithParamInterface<DriveCase> {};

TEST_P(DriveSpace, GivesSizesAndVerdict) {
    Drive('D', GetParam().total, GetParam().free);
    EXPECT_EQ(modDHM::DriveSpaceText("D:"), GetParam().expected);
}

// The two warnings are separate: free below 10% of total adds the first (5 of 100 GB; exactly 2 of
// 20 is still OK), and 1 GB free adds the second while 2 GB does not. Whole numbers end in a bare
// decimal point, fractions drop the leading zero and round to two places (1/8 GB gives .13),
// thousands get a separator.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, DriveSpace,
    testing::Values(
        DriveCase{100 * kGB, 5 * kGB, "D: 100. GB, 5. GB available\r\nPartition has less than 10% free space available!!"},
        DriveCase{100 * kGB, 1 * kGB,
                  "D: 100. GB, 1. GB available\r\nPartition has less than 10% free space available!!\r\n"
                  "Free up disk space and/or upgrade the hard drive ASAP!!"},
        DriveCase{5 * kGB, 1 * kGB, "D: 5. GB, 1. GB available\r\nFree up disk space and/or upgrade the hard drive ASAP!!"},
        DriveCase{2000 * kGB + kGB / 2, 300 * kGB, "D: 2,000.5 GB, 300. GB available\r\nFree Space is OK"},
        DriveCase{20 * kGB, 2 * kGB, "D: 20. GB, 2. GB available\r\nFree Space is OK"},
        DriveCase{kGB / 4, kGB / 8, "D: .25 GB, .13 GB available\r\nFree up disk space and/or upgrade the hard drive ASAP!!"}), testsupport::PrintedName());

// A drive the host does not know, or a name that is no drive, reads as zero sizes, printed as bare
// decimal points, and draws the ASAP warning.
TEST_F(Heartbeat, ADriveThatIsNotThereHasZeroSizes) {
    EXPECT_EQ(modDHM::DriveSpaceText("Q:"), "Q: . GB, . GB available\r\nFree up disk space and/or upgrade the hard drive ASAP!!");
    EXPECT_EQ(modDHM::DriveSpaceText("not a drive"),
              "not a drive . GB, . GB available\r\nFree up disk space and/or upgrade the hard drive ASAP!!");
}

// The system drive comes first, then each listed drive in list order with blank lines skipped, so
// C: appears again when listed; numbers use the host's decimal and thousand separators.
TEST_F(Heartbeat, PartitionsStartWithTheSystemDriveAndFollowTheList) {
    Drive('C', 50 * kGB, 25 * kGB);
    Drive('D', 100 * kGB, 5 * kGB);
    host.WriteHostIni("International", "Decimal", ",");
    host.WriteHostIni("International", "Thousand", ".");
    List("Heartbeat_Partition_List.txt", "D:\r\n\r\nC:\r\n");
    EXPECT_EQ(modDHM::ReportPartitions(),
              "C: 50, GB, 25, GB available\r\nFree Space is OK\r\n"
              "D: 100, GB, 5, GB available\r\nPartition has less than 10% free space available!!\r\n"
              "C: 50, GB, 25, GB available\r\nFree Space is OK");
}

// --- New applications ------------------------------------------------------------

struct NewAppsCase {
    std::vector<std::string> oldApps;
    std::vector<std::string> currentApps;
    std::vector<std::string> expected;
};

void PrintTo(const NewAppsCase& c, std::ostream* out) {
    *out << c.oldApps.size() << " old, current";
    for (const std::string& name : c.currentApps) *out << " \"" << name << '"';
}

// The cases below in their order.
std::string NameOfNewAppsCase(const testing::TestParamInfo<NewAppsCase>& info) {
    // Indexed by the case's position, so adding or reordering cases needs the same change here.
    static const char* const kNames[] = {"NoBaseline", "OneNew", "OtherLetterCase", "UpdatesLeftOut",
                                         "LookAlikesKept"};
    return kNames[info.index];
}

class FindNewApps : public testing::TestWithParam<NewAppsCase> {};

// A current name is new when the old list lacks it in the same letter case; results keep the
// current order.
TEST_P(FindNewApps, KeepsUnknownNamesInCurrentOrder) {
    EXPECT_EQ(modDHM::FindNewApps(GetParam().oldApps, GetParam().currentApps), GetParam().expected);
}

// Always left out: names beginning with KB in any letter case, the braced name of the fourth case,
// and empty names; the fifth case's braced name differs from it and is kept, as are "K" and "Skb",
// which only contain those letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindNewApps,
    testing::Values(NewAppsCase{{}, {"Zip", "App"}, {"Zip", "App"}},
                    NewAppsCase{{"App", "Zip"}, {"Zip", "New", "App"}, {"New"}},
                    NewAppsCase{{"app"}, {"App"}, {"App"}},
                    NewAppsCase{{}, {"KB2918614", "kb1", "Kb2", "kB3", "{90140000-0011-0000-0000-0000000FF1CE}"}, {}},
                    NewAppsCase{{}, {"{90140000-0011-0000-0000-00000000ff1ce}", "K", "Skb", ""},
                                {"{90140000-0011-0000-0000-00000000ff1ce}", "K", "Skb"}}),
    NameOfNewAppsCase);

// The first report finds no snapshot, so it writes one per uninstall key with the key names found
// and reports nothing; the KB-named key stays out of the snapshot.
TEST_F(Heartbeat, FirstReportTakesTheBaselineAndTheNextReportsEachNewAppOnce) {
    App(kUninstall, "Editor", "Editor");
    App(kUninstall, "KB123456", "Security Update");
    App(kWowUninstall, "Old32", "Old 32-bit tool");
    EXPECT_EQ(modDHM::ReportNewApps(), "");
    EXPECT_EQ(ReadHostFile(ProgramFile("InstalledApps.txt")), "Editor\r\n");
    EXPECT_EQ(ReadHostFile(ProgramFile("InstalledAppsWow6432.txt")), "Old32\r\n");

    // The second report lists keys missing from the snapshots, native before 32-bit, shows a key
    // without DisplayName with empty fields, leaves out the braced update name, and rewrites the
    // snapshots, so the third report is empty.
    App(kUninstall, "Äpfel Büro 日本", "Äpfel Büro");
    App(kUninstall, "{90140000-0011-0000-0000-0000000FF1CE}", "Office Update");
    App(kWowUninstall, "New32", "New 32-bit tool");
    modRegistry::fWriteValue("HKLM", std::string(kUninstall) + "\\Bare", "Comments", "S", "no names");
    EXPECT_EQ(modDHM::ReportNewApps(),
              "Newly Installed Applications:\r\n-----------------------------\r\n"
              "DisplayName:  \r\nPublisher:  \r\nInstallLocation:  \r\nRegKey:  Bare\r\n-----------------------------\r\n"
              "DisplayName:  Äpfel Büro\r\nPublisher:  Pub Äpfel Büro\r\nInstallLocation:  C:\\Apps\\Äpfel Büro\r\n"
              "RegKey:  Äpfel Büro 日本\r\n-----------------------------\r\n"
              "DisplayName:  New 32-bit tool\r\nPublisher:  Pub New 32-bit tool\r\n"
              "InstallLocation:  C:\\Apps\\New 32-bit tool\r\nRegKey:  New32\r\n-----------------------------\r\n");
    EXPECT_EQ(modDHM::ReportNewApps(), "");
}

TEST_F(Heartbeat, ASnapshotThatHoldsTheNamesAlreadyIsLeftAsItIs) {
    App(kUninstall, "Editor", "Editor");
    App(kUninstall, "Zed", "Zed");
    // held is the snapshot's content before the report, replaced whether the report must rewrite
    // the file.
    struct Case {
        const char* held;
        bool replaced;
        const char* reported;  // a RegKey line the report must hold, or nothing
    } cases[] = {
        {"Editor\r\nZed\r\n", false, nullptr},
        {"Editor\nZed\n", false, nullptr},
        {"Zed\r\nEditor\r\n", true, nullptr},
        {"Editor\r\n", true, "RegKey:  Zed\r\n"},
        {"Editor\r\nZed\r\nGone\r\n", true, nullptr},
        {"editor\r\nZed\r\n", true, "RegKey:  Editor\r\n"},
    };
    const fs::path snapshot = ProgramFile("InstalledApps.txt");
    // A snapshot listing the current names in their order is left untouched with either line
    // ending; another order or an extra name is rewritten with nothing reported, and a missing
    // name, including one differing only in letter case, is reported and rewritten.
    for (const Case& c : cases) {
        WriteHostFile(snapshot, c.held);
        struct stat before {};
        ASSERT_EQ(::stat(snapshot.c_str(), &before), 0);
        const std::string section = modDHM::ReportNewApps();
        EXPECT_EQ(section.empty(), c.reported == nullptr) << c.held << section;
        if (c.reported) {
            EXPECT_TRUE(Has(section, c.reported)) << c.held << section;
        }
        struct stat after {};
        ASSERT_EQ(::stat(snapshot.c_str(), &after), 0);
        // Same inode and same modification time to the nanosecond mean the file was neither
        // replaced nor rewritten.
        const bool sameFile = after.st_ino == before.st_ino && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                              after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
        EXPECT_EQ(!sameFile, c.replaced) << c.held;
        EXPECT_EQ(ReadHostFile(snapshot), c.replaced ? "Editor\r\nZed\r\n" : c.held) << c.held;
    }
}

// With no uninstall key both snapshots are written empty, the 32-bit one created where none was,
// and an empty snapshot counts as a baseline, so the next report lists the first application.
TEST_F(Heartbeat, SnapshotFilesAreWrittenEmptyWithoutAnUninstallKey) {
    WriteHostFile(ProgramFile("InstalledApps.txt"), "Gone\r\n");
    modDHM::SaveAppsSnapshot();
    EXPECT_EQ(ReadHostFile(ProgramFile("InstalledApps.txt")), "");
    ASSERT_TRUE(fs::exists(ProgramFile("InstalledAppsWow6432.txt")));
    EXPECT_EQ(ReadHostFile(ProgramFile("InstalledAppsWow6432.txt")), "");
    // With the baseline kept, the first application installed is reported.
    App(kUninstall, "First", "First app");
    EXPECT_TRUE(Has(modDHM::ReportNewApps(), "RegKey:  First\r\n"));
}

// With Is64Bit "0" only the native key is saved and no 32-bit snapshot file appears.
TEST_F(Heartbeat, ThirtyTwoBitWindowsKeepsOnlyTheOneSnapshot) {
    host.WriteHostIni("Machine", "Is64Bit", "0");
    App(kUninstall, "Editor", "Editor");
    modDHM::SaveAppsSnapshot();
    EXPECT_EQ(ReadHostFile(ProgramFile("InstalledApps.txt")), "Editor\r\n");
    EXPECT_FALSE(fs::exists(ProgramFile("InstalledAppsWow6432.txt")));
}

// A FIFO at the snapshot's path does not stop the save: the call returns and the path then reads
// back the snapshot's text.
TEST_F(Heartbeat, ASnapshotInPlaceOfAFifoIsWrittenWithoutBlocking) {
    App(kUninstall, "Editor", "Editor");
    ASSERT_EQ(::mkfifo(ProgramFile("InstalledApps.txt").c_str(), 0644), 0);
    modDHM::SaveAppsSnapshot();
    EXPECT_EQ(ReadHostFile(ProgramFile("InstalledApps.txt")), "Editor\r\n");
}

// --- The whole report ---------------------------------------------------------------

TEST_F(Heartbeat, ReportIsMailedWithItsSectionsInOrder) {
    // A local SMTP peer receives the mail; the settings point the report at it and switch the
    // automatic-services section off.
    testsupport::SmtpPeer peer(host.Folder() / "peer");
    ASSERT_TRUE(peer.Ready());
    Set("EmailConfig", "FromEmail", "quarnel@example.test");
    Set("EmailConfig", "ToEmail", "tech@example.test");
    Set("EmailConfig", "SMTPServer", "127.0.0.1");
    Set("EmailConfig", "SMTPPort", peer.Port());
    Set("Heartbeat", "ReportAutoSvcsNotRunning", "0");
    Service("QuarnelService", win::SERVICE_AUTO_START, win::SERVICE_RUNNING);
    Service("Spooler", win::SERVICE_AUTO_START, win::SERVICE_RUNNING);
    List("Heartbeat_Services_List.txt", "Spooler\r\n");
    Drive('C', 50 * kGB, 25 * kGB);

    // The report's debug output goes to stderr, where "\tEmail sent!" shows the send succeeded.
    testsupport::StderrCapture debug;
    modDHM::SendHeartbeat();
    ASSERT_TRUE(Has(debug.Text(), "\tEmail sent!")) << debug.Text();
    const auto mails = peer.Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(testsupport::MailHeader(mails[0].raw, "Subject").rfind("Heartbeat", 0), 0u);
    // The plain-text body keeps its sections in order: the program's own service, the listed
    // services, uptime, partitions, then empty sections whose CR LF separators remain, and the
    // closing line.
    const std::string body = testsupport::MailPart(mails[0].raw, "text/plain");
    // No SNMP list and no applications option: their parts are empty, the line breaks stay.
    const std::regex expected(
        "Quarnel Service is running\\.\r\n\r\nService:  Spooler is running\\.  \\(Service set to start automatically\\.\\)"
        "\r\n\r\nSystem Uptime:  \\d+ Day\\(s\\), \\d+ Hour\\(s\\) and \\d+ Minutes\r\n\r\n"
        "C: 50\\. GB, 25\\. GB available\r\nFree Space is OK\r\n\r\n\r\n\r\n\r\n\r\nThis message sent by .*");
    EXPECT_TRUE(std::regex_search(body, expected)) << body;
}

// Without mail settings the report only shows the configuration message, seen in the debug output,
// and sends nothing.
TEST_F(Heartbeat, ReportWithoutMailSettingsShowsTheMessageAndSendsNothing) {
    testsupport::StderrCapture debug;
    modDHM::SendHeartbeat();
    EXPECT_TRUE(Has(debug.Text(), ": You must configure an email account before you can send email! -> ")) << debug.Text();
    EXPECT_FALSE(Has(debug.Text(), "Email sent!")) << debug.Text();
}

}  // namespace
