// The built console tools (reg.exe, eventcreate.exe) load libsystemd only
// when they first ask the service manager: asked, they read the machine's
// services from a scripted manager as the in-process calls do.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/EventLog.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/Registry.h"
#include "platform/host/HostProcess.h"
#include "platform/tools/RegTool.h"
#include "support/EventCreateRun.h"
#include "support/SystemdPeer.h"
#include "support/TempHost.h"

namespace {

// Three scripted units: one with an alias, one whose properties include a list, and one that is
// disabled.
std::vector<testsupport::ScriptedUnit> Units() {
    std::vector<testsupport::ScriptedUnit> units(3);
    units[0] = testsupport::Unit("ssh.service", "OpenBSD Secure Shell server", "enabled", "active");
    // The SSHD query below names this unit only through its alias, and in another letter case.
    units[0].aliases = {"sshd.service"};
    // Its properties carry a list of strings.
    units[1] = testsupport::Unit("cups.service", "CUPS Scheduler", "enabled", "inactive");
    units[1].triggeredBy = {"cups.socket", "cups.path"};
    // Disabled and inactive; its Start value is queried alone with /v.
    units[2] = testsupport::Unit("rsync.service", "fast remote file copy program daemon", "disabled", "inactive");
    return units;
}

// Hands the three units to ScriptedServicesTest for every test of this fixture.
class ConsoleToolServices : public testsupport::ScriptedServicesTest {
protected:
    ConsoleToolServices() : ScriptedServicesTest(Units()) {}
};

struct ToolRun {
    // Stays -1 unless a run sets it.
    int exitCode = -1;
    std::string out, err;
};

ToolRun BuiltReg(const std::vector<std::string>& arguments) {
    // QUARNEL_BIN_DIR is a build-time path to the built tools; the tool runs as its own process
    // with empty input.
    std::vector<std::string> command = {(std::filesystem::path(QUARNEL_BIN_DIR) / "reg.exe").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const platform::HostRun run = platform::RunHostProgram(command, "");
    return {run.exitCode, run.output, run.error};
}

ToolRun InProcessReg(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    std::istringstream in;
    // The same arguments through the in-process tool, with an empty input stream.
    const int code = platform::RunRegTool(arguments, out, err, in);
    return {code, out.str(), err.str()};
}

TEST_F(ConsoleToolServices, RegExePrintsTheManagersServicesAsTheCallsGiveThem) {
    const std::string services = "HKLM\\SYSTEM\\CurrentControlSet\\Services";
    // The queries cover a unit with list properties, an alias, a single value, the whole Services
    // key, and a unit the manager does not have.
    const std::vector<std::vector<std::string>> queries = {
        {"query", services + "\\cups"}, {"query", services + "\\SSHD"}, {"query", services + "\\rsync", "/v", "Start"},
        {"query", services}, {"query", services + "\\gone"}};
    for (const auto& query : queries) {
        // For each query, the built tool must match the in-process one in exit code, standard
        // output and standard error.
        const ToolRun built = BuiltReg(query), inProcess = InProcessReg(query);
        EXPECT_EQ(built.exitCode, inProcess.exitCode) << query[1];
        EXPECT_EQ(built.out, inProcess.out) << query[1];
        EXPECT_EQ(built.err, inProcess.err) << query[1];
    }
    // Agreement alone would pass if both tools were wrong, so the content is checked as well.
    const ToolRun cups = BuiltReg({"query", services + "\\cups"});
    EXPECT_EQ(cups.exitCode, 0);
    EXPECT_NE(cups.out.find("DisplayName    REG_SZ    CUPS Scheduler\n"), std::string::npos) << cups.out;
    EXPECT_NE(cups.out.find("Start    REG_DWORD    0x2\n"), std::string::npos) << cups.out;
    const ToolRun listed = BuiltReg({"query", services});
    // The listing names units without their .service suffix.
    EXPECT_NE(listed.out.find("\\Services\\ssh\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\\Services\\rsync\n"), std::string::npos) << listed.out;
}

// A source not yet registered is looked for under every log, the Services
// key's own subkeys and the manager's alike.
TEST_F(ConsoleToolServices, EventCreateRegistersANewSourceWhileTheManagerAnswers) {
    const platform::HostRun run = testsupport::RunBuiltEventCreate(
        {"/L", "SYSTEM", "/T", "WARNING", "/ID", "41", "/SO", "Fresh Source", "/D", "Written beside a manager."});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output,
              "SUCCESS: An event of type 'WARNING' was created in the 'SYSTEM' log with 'Fresh Source' as the source.\n");
    // The log given as SYSTEM is registered under the name System.
    EXPECT_EQ(platform::RegisteredLogOfSource("Fresh Source"), "System");
    const auto records = platform::EventLogStore().AllRecords();
    // Exactly one record: the event written here.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].log, "System");
    EXPECT_EQ(records[0].source, "Fresh Source");
    EXPECT_EQ(records[0].eventId, 41u);
    EXPECT_EQ(records[0].strings, std::vector<std::string>{"Written beside a manager."});
}

}  // namespace
