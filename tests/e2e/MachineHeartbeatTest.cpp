// "/heartbeat" through the real Quarnel.exe with the machine's own services
// and packages: units of a scripted systemd manager on a private bus in the
// services sections, and a package that the real dpkg installs between two
// reports in "Newly Installed Applications", once; mailed to the real SMTP
// server.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/api/ProfileIni.h"
#include "support/ProgramRun.h"
#include "support/ShellCommand.h"
#include "support/SmtpPeer.h"
#include "support/SystemdPeer.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramResult;
using testsupport::ScriptedUnit;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Unlike the live monitor test's Count, the search resumes one character after each match, so
// overlapping matches count: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// smtp_ is declared after host_, so host_ already exists when smtp_'s initializer asks for its
// folder. Reordering the members would break that.
class MachineHeartbeat : public testing::Test {
protected:
    void SetUp() override {
        programFolder_ = testsupport::InstallProgram(host_);
        // Mail settings point at the local SMTP peer on its own port, so every report is delivered
        // to the test.
        ASSERT_TRUE(smtp_.Ready());
        Setting("EmailConfig", "FromEmail", "quarnel@example.test");
        Setting("EmailConfig", "ToEmail", "tech@example.test");
        Setting("EmailConfig", "SMTPServer", "127.0.0.1");
        Setting("EmailConfig", "SMTPPort", smtp_.Port());
    }
    void Setting(const std::string& section, const std::string& key, const std::string& value) {
        platform::WriteIniValue(testsupport::InstalledIni(host_), section, key, value);
    }
    // Asserts a clean exit and returns the text/plain part of the last mail received, or an empty
    // string when no mail came.
    std::string Heartbeat() {
        const ProgramResult result = testsupport::RunInstalled(host_, "Quarnel.exe", "/heartbeat");
        EXPECT_FALSE(result.killed) << result.debugOutput;
        EXPECT_EQ(result.exitCode, 0) << result.debugOutput;
        const auto mails = smtp_.Received();
        return mails.empty() ? "" : testsupport::MailPart(mails.back().raw, "text/plain");
    }

    testsupport::TempHost host_;
    fs::path programFolder_;
    testsupport::SmtpPeer smtp_{host_.Folder() / "smtp"};
};

// Five scripted units cover each report line. ssh is listed only as its alias sshd. cron is
// enabled but failed. setup-once is an enabled oneshot that is inactive. rsync is disabled, and
// nfs-common is masked with no description.
std::vector<ScriptedUnit> Units() {
    std::vector<ScriptedUnit> units(5);
    units[0] = testsupport::Unit("ssh.service", "OpenBSD Secure Shell server", "enabled", "active");
    units[0].aliases = {"sshd.service"};
    units[1] = testsupport::Unit("cron.service", "Regular background program processing daemon", "enabled", "failed");
    units[1].result = "exit-code";
    units[2] = testsupport::Unit("setup-once.service", "Finished set-up", "enabled", "inactive", "oneshot");
    units[3] = testsupport::Unit("rsync.service", "fast remote file copy program daemon", "disabled", "inactive");
    units[4] = testsupport::Unit("nfs-common.service", "", "masked", "inactive");
    return units;
}

}  // namespace

// Traced through the expected body: the alias sshd finds ssh, "Cron" finds cron despite its letter
// case, disabled reads as "start manually", masked as "disabled!", and an unknown name as UNKNOWN.
// Among auto-start units not running, only cron is listed, by its own lower-case name; the
// inactive oneshot setup-once is left out.
TEST_F(MachineHeartbeat, ReportsTheUnitsOfTheManagerWithTheirStatesAndStartTypes) {
    testsupport::SystemdPeer manager(host_.Folder() / "systemd", Units());
    ASSERT_TRUE(manager.Ready());
    manager.ServeServicesOf(host_);
    testsupport::WriteHostFile(programFolder_ / "Rules" / "Heartbeat_Services_List.txt",
                               "sshd\r\nCron\r\nrsync\r\nnfs-common\r\nsetup-once\r\nghost\r\n");

    const std::string body = Heartbeat();
    EXPECT_TRUE(Has(body,
                    "\r\nService:  sshd is running.  (Service set to start automatically.)"
                    "\r\nService:  Cron is stopped.  (Service set to start automatically.)"
                    "\r\nService:  rsync is stopped.  (Service set to start manually.)"
                    "\r\nService:  nfs-common is stopped.  (Service is disabled!)"
                    "\r\nService:  setup-once is stopped.  (Service set to start automatically.)"
                    "\r\nService:  ghost is in an UNKNOWN state.  (Service does not appear to exist!)\r\n\r\n"
                    "Auto-start Services currently not running:  \r\n"
                    "------------------------------------------\r\n"
                    "cron - Stopped\r\n\r\n\r\nSystem Uptime:  "))
        << body;
}

TEST_F(MachineHeartbeat, APackageInstalledByDpkgBetweenTwoReportsIsReportedOnce) {
    // Skipped unless run as root with both dpkg and dpkg-deb on the path.
    if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs into a root of its own only as root";
    if (testsupport::ShellCommand("command -v dpkg && command -v dpkg-deb") != 0) GTEST_SKIP() << "no dpkg here";
    // dpkg's own database in a root of the test's: the machine's package list as it is, and the real dpkg to change it.
    const fs::path root = host_.Folder() / "root";
    const fs::path admin = root / "var" / "lib" / "dpkg";
    fs::create_directories(admin / "info");
    fs::create_directories(admin / "updates");
    fs::create_directories(admin / "triggers");
    // The copied status makes the private database start from the machine's real package list.
    fs::copy_file("/var/lib/dpkg/status", admin / "status");
    testsupport::WriteHostFile(admin / "available", "");
    // The process id in the package name keeps it from clashing with any real package or another
    // run.
    const std::string name = "quarnel-probe-" + std::to_string(::getpid());
    const fs::path package = host_.Folder() / "package";
    testsupport::WriteHostFile(package / "opt" / name / "README", "probe\n");
    testsupport::WriteHostFile(package / "DEBIAN" / "control",
                               "Package: " + name + "\nVersion: 1.2-3\nArchitecture: all\n"
                               "Maintainer: Quarnel Tests <tests@example.test>\nDescription: a probe\n");
    ASSERT_EQ(testsupport::ShellCommand("dpkg-deb --root-owner-group --build '" + package.string() + "' '" +
                                        (host_.Folder() / "probe.deb").string() + "'"),
              0);
    // The host ini points the application source at the private status file, not the machine's.
    host_.WriteHostIni("Applications", "Source", "dpkg");
    host_.WriteHostIni("Applications", "StatusFile", (admin / "status").string());
    Setting("Heartbeat", "ReportNewlyInstalledApps", "1");

    // The first report only records a baseline in InstalledApps.txt and lists nothing as new. The
    // baseline holds dpkg itself, taken from the copied status.
    EXPECT_FALSE(Has(Heartbeat(), "Newly Installed Applications"));
    const std::string baseline = testsupport::ReadHostFile(programFolder_ / "InstalledApps.txt");
    EXPECT_TRUE(Has(baseline, "dpkg:dpkg\r\n")) << baseline.substr(0, 300);
    ASSERT_EQ(testsupport::ShellCommand("dpkg --root='" + root.string() + "' --force-script-chrootless -i '" +
                                        (host_.Folder() / "probe.deb").string() + "'"),
              0);
    const std::string second = Heartbeat();
    // Publisher is the maintainer without the address. InstallLocation is the package's folder
    // under /opt, given as a Z: path.
    const std::string block = "Newly Installed Applications:\r\n-----------------------------\r\n"
                              "DisplayName:  " + name + " 1.2-3\r\nPublisher:  Quarnel Tests\r\n"
                              "InstallLocation:  Z:\\opt\\" + name + "\r\nRegKey:  dpkg:" + name + "\r\n"
                              "-----------------------------\r\n";
    EXPECT_TRUE(Has(second, block)) << second;
    EXPECT_EQ(Count(second, "DisplayName:  "), 1u) << second;
    // The third report lists nothing new, since the second report already took the probe into the
    // baseline.
    EXPECT_FALSE(Has(Heartbeat(), "Newly Installed Applications"));
}

TEST_F(MachineHeartbeat, APackageNamedLikeAWindowsUpdateIsStillAnApplication) {
    // A hand-written status file stands in for dpkg's; no root and no dpkg are needed.
    const fs::path status = host_.Folder() / "dpkg" / "status";
    const std::string base = "Package: bash\nStatus: install ok installed\nArchitecture: all\nVersion: 5.2-1\n"
                             "Maintainer: Bash Team <bash@example.test>\n\n";
    testsupport::WriteHostFile(status, base);
    host_.WriteHostIni("Applications", "Source", "dpkg");
    host_.WriteHostIni("Applications", "StatusFile", status.string());
    Setting("Heartbeat", "ReportNewlyInstalledApps", "1");
    // This first report sets the baseline to bash alone.
    EXPECT_FALSE(Has(Heartbeat(), "Newly Installed Applications"));
    // dpkg saves its status file whole and renames it into place.
    testsupport::WriteHostFile(status.string() + "-new",
                               base + "Package: kbd\nStatus: install ok installed\nArchitecture: all\n"
                                      "Version: 2.6.4-2\nMaintainer: Console Team <kbd@example.test>\n\n");
    fs::rename(status.string() + "-new", status);
    const std::string body = Heartbeat();
    EXPECT_TRUE(Has(body, "DisplayName:  kbd 2.6.4-2\r\nPublisher:  Console Team\r\nInstallLocation:  \r\n"
                          "RegKey:  dpkg:kbd\r\n"))
        << body;
    // Exactly one DisplayName shows that bash, already in the baseline, is not reported again.
    EXPECT_EQ(Count(body, "DisplayName:  "), 1u) << body;
}
