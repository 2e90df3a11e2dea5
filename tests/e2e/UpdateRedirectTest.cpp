// The self-update of the real Quarnel.exe whose program archive is asked for
// over HTTPS and redirected: down to a plain HTTP server that serves an
// archive, the download fails as a failed one does (no archive, nothing moved
// aside, "DOWNLOAD FAILED:  QuarnelEXE.zip") and nothing is asked of that
// server; to another HTTPS address it is fetched and installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/api/ProfileIni.h"
#include "platform/api/Program.h"
#include "support/HttpsPeer.h"
#include "support/ProgramRun.h"
#include "support/TempHost.h"
#include "support/UpdateSite.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpsPeer;
using testsupport::ReadHostFile;
using testsupport::RunningProgram;

// Builds a version one revision above the running build, so the published index always offers an
// update; a build at 2.4.7 gives "2.4.8".
std::string NewerVersion() {
    return std::to_string(vb::App::Major()) + "." + std::to_string(vb::App::Minor()) + "." +
           std::to_string(vb::App::Revision() + 1);
}

class UpdateRedirect : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site_.Ready());
        ASSERT_TRUE(plain_.Ready());
        programFolder_ = testsupport::InstallProgram(host_);
        testsupport::WriteStandInProgram(programFolder_ / "QuarnelControl.exe", "old QuarnelControl.exe", Log());
        platform::WriteIniValue(testsupport::InstalledIni(host_), "General", "ShowTrayIcon", "0");
        archive_ = {{"Quarnel.exe", ReadHostFile(programFolder_ / "Quarnel.exe")},
                    {"QuarnelControl.exe", testsupport::StandInProgramText("new QuarnelControl.exe", Log())}};
    }

    fs::path Log() const { return host_.Folder() / "started.log"; }

    // "/updateonly" until the program has ended and the copy it restarts has begun.
    std::string UpdateOnly() {
        // Each run is kept in programs_, so its RunningProgram outlives this call and is only
        // ended with the fixture, while the copy it restarted may still be running.
        programs_.push_back(std::make_unique<RunningProgram>(host_, programFolder_ / "Quarnel.exe", "/updateonly"));
        RunningProgram& program = *programs_.back();
        const testsupport::ProgramResult result = program.Wait();
        EXPECT_FALSE(result.killed) << result.debugOutput;
        EXPECT_TRUE(testsupport::WaitForRestart(program)) << "no restart:\n" << program.DebugOutput();
        return program.DebugOutput();
    }

    // Scans every request the plain server received for the archive name; any match means the
    // download followed the redirect down to HTTP.
    bool PlainServerWasAsked() const {
        for (const std::string& request : plain_.Requests())
            if (request.find("QuarnelEXE.zip") != std::string::npos) return true;
        return false;
    }

    testsupport::TempHost host_;
    testsupport::UpdateSite site_{host_};
    // Plain options make this peer answer over plain HTTP from its own folder under the host.
    HttpsPeer plain_{host_.Folder() / "plain", HttpsPeer::Options::Plain()};
    fs::path programFolder_;
    testsupport::ArchiveFiles archive_;
    std::vector<std::unique_ptr<RunningProgram>> programs_;
};

TEST_F(UpdateRedirect, ARedirectFromHttpsDownToHttpIsAFailedDownload) {
    const std::string archive = site_.PublishArchive("/files/QuarnelEXE.zip", archive_);
    testsupport::WriteHostFile(plain_.Root() / "files" / "QuarnelEXE.zip", archive);
    // The index points at the HTTPS site's redirect endpoint, whose "to" names the plain server's
    // copy of the very same archive bytes, so only the scheme of the target decides the outcome.
    site_.PublishIndex(NewerVersion(), site_.Url("/_/redirect/302?to=" + plain_.Url("/files/QuarnelEXE.zip")));
    const std::string program = ReadHostFile(programFolder_ / "Quarnel.exe");

    const std::string output = UpdateOnly();
    EXPECT_NE(output.find("DOWNLOAD FAILED:  QuarnelEXE.zip"), std::string::npos) << output;
    EXPECT_EQ(output.find("DOWNLOAD SUCCEEDED:  QuarnelEXE.zip"), std::string::npos) << output;
    EXPECT_FALSE(PlainServerWasAsked());
    EXPECT_FALSE(fs::exists(programFolder_ / "QuarnelEXE.zip"));
    EXPECT_FALSE(fs::exists(programFolder_ / "Quarnel_old.exe"));
    EXPECT_TRUE(ReadHostFile(programFolder_ / "Quarnel.exe") == program);
    EXPECT_EQ(ReadHostFile(Log()), "") << "the control program was started: the update went on";
}

TEST_F(UpdateRedirect, ARedirectToAnotherHttpsAddressIsFollowed) {
    site_.PublishArchive("/files/moved/QuarnelEXE.zip", archive_);
    // Same redirect as above, but its target is another path on the same HTTPS site.
    site_.PublishIndex(NewerVersion(), site_.Url("/_/redirect/302?to=" + site_.Url("/files/moved/QuarnelEXE.zip")));

    const std::string output = UpdateOnly();
    EXPECT_NE(output.find("DOWNLOAD SUCCEEDED:  QuarnelEXE.zip"), std::string::npos) << output;
    EXPECT_TRUE(site_.WasRequested("/files/moved/QuarnelEXE.zip"));
    // Waits for the new control program's line, since the restarted copy starts it and it may
    // appear only after UpdateOnly returns.
    ASSERT_TRUE(testsupport::WaitForText(Log(), "new QuarnelControl.exe \n")) << ReadHostFile(Log()) << output;
    EXPECT_FALSE(fs::exists(programFolder_ / "QuarnelEXE.zip"));
}

}  // namespace
