// The installed-applications snapshot of the real "Quarnel.exe /heartbeat"
// killed with SIGKILL at random moments while it saves: the next report must
// find the last snapshot or the new one, whole, never an empty or short one
// that would list old applications as newly installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/modRegistry.h"
#include "platform/api/ProfileIni.h"
#include "platform/host/TextFile.h"
#include "support/ProgramRun.h"
#include "support/SmtpPeer.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::RunningProgram;
using testsupport::WriteHostFile;

constexpr int kApplications = 200;
constexpr int kRounds = 40;
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string AppName(int i) { return "{Application " + std::to_string(1000 + i) + " Zürich}"; }

struct Identity {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Identity& o) const {
        return exists == o.exists && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

Identity IdentityOf(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return {};
    return {true, st.st_ino, st.st_size, st.st_mtim};
}

// The temporaries of writers of the snapshot beside it.
std::vector<fs::path> TemporariesOf(const fs::path& snapshot) {
    std::vector<fs::path> found;
    std::error_code ec;
    const std::string prefix = "." + snapshot.filename().string() + ".";
    for (fs::directory_iterator it(snapshot.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
    return found;
}

// A temporary of the snapshot's writer beside it, or the snapshot changed: the save has begun.
bool SaveHasBegun(const fs::path& snapshot, const Identity& before) {
    return !(IdentityOf(snapshot) == before) || !TemporariesOf(snapshot).empty();
}

// The snapshot's text as the program reads it back (a new file is in the code page, a replaced one keeps its encoding).
std::string TextOf(const fs::path& snapshot) { return platform::ReadTextFile(snapshot).value_or("(no file)"); }

class SnapshotKill : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.Ready());
        programFolder_ = testsupport::InstallProgram(host_);
        const fs::path ini = testsupport::InstalledIni(host_);
        platform::WriteIniValue(ini, "EmailConfig", "FromEmail", "quarnel@example.test");
        platform::WriteIniValue(ini, "EmailConfig", "ToEmail", "tech@example.test");
        platform::WriteIniValue(ini, "EmailConfig", "SMTPServer", "127.0.0.1");
        platform::WriteIniValue(ini, "EmailConfig", "SMTPPort", peer_.Port());
        platform::WriteIniValue(ini, "Heartbeat", "ReportNewlyInstalledApps", "1");
        platform::WriteIniValue(ini, "Heartbeat", "ReportAutoSvcsNotRunning", "0");
    }

    testsupport::TempHost host_;
    testsupport::SmtpPeer peer_{host_.Folder() / "smtp"};
    fs::path programFolder_;
};

TEST_F(SnapshotKill, AKilledSaveLeavesTheOldSnapshotOrTheNewOneWhole) {
    // The last report saw the first 200 applications; since then 20 more came.
    std::string oldSnapshot;
    for (int i = 0; i < kApplications; ++i) oldSnapshot += AppName(i) + "\r\n";
    for (int i = 0; i < kApplications + 20; ++i)
        modRegistry::fWriteValue("HKLM", kUninstall + AppName(i), "DisplayName", "S", "App " + std::to_string(i));
    const fs::path snapshot = programFolder_ / "InstalledApps.txt";

    // One whole run gives the new snapshot.
    WriteHostFile(snapshot, oldSnapshot);
    const testsupport::ProgramResult whole = testsupport::RunInstalled(host_, "Quarnel.exe", "/heartbeat");
    ASSERT_FALSE(whole.killed) << whole.debugOutput;
    const std::string newSnapshot = TextOf(snapshot);
    ASSERT_NE(newSnapshot, oldSnapshot) << whole.debugOutput;
    ASSERT_NE(newSnapshot.find(AppName(kApplications + 19)), std::string::npos) << newSnapshot;

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 4000);
    int killedDuringTheSave = 0, oldOnes = 0, newOnes = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // What a killed writer left is the next writer's to remove; here it would look like a save begun.
        for (const fs::path& temporary : TemporariesOf(snapshot)) fs::remove(temporary);
        WriteHostFile(snapshot, oldSnapshot);
        const Identity before = IdentityOf(snapshot);
        RunningProgram heartbeat(host_, programFolder_ / "Quarnel.exe", "/heartbeat");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool begun = false;
        while (!(begun = SaveHasBegun(snapshot, before)) && heartbeat.IsRunning() &&
               std::chrono::steady_clock::now() < limit) {
        }
        ASSERT_TRUE(begun) << "the report never saved its snapshot:\n" << heartbeat.DebugOutput();
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        if (heartbeat.IsRunning()) {
            ::kill(heartbeat.Pid(), SIGKILL);
            ++killedDuringTheSave;
        }
        heartbeat.Wait();
        const std::string left = TextOf(snapshot);
        (left == newSnapshot ? newOnes : oldOnes) += 1;
        ASSERT_TRUE(left == oldSnapshot || left == newSnapshot)
            << left.size() << " bytes left of " << oldSnapshot.size() << " or " << newSnapshot.size() << ":\n"
            << left.substr(0, 400);
    }
    EXPECT_GT(killedDuringTheSave, 0);
    std::printf("killed %d of %d during the save; %d old snapshots, %d new\n", killedDuringTheSave, kRounds, oldOnes,
                newOnes);
}

}  // namespace
