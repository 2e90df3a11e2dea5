#pragma once
// A scripted systemd manager on a private bus (peers/systemd_manager.py and
// its own dbus-daemon) whose socket lives in the given folder: the units a
// test describes, answered as org.freedesktop.systemd1 answers them.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/PeerProcess.h"
#include "support/TempHost.h"

namespace testsupport {

struct ScriptedUnit {
    std::string name;  // "ssh.service"
    std::string description;
    std::string fileState;  // empty: no unit file
    std::string active = "inactive";
    std::string type = "simple";
    bool remainAfterExit = false;
    std::string result = "success";
    std::vector<std::string> triggeredBy;
    std::vector<std::string> aliases;
    bool loaded = true;
};

inline ScriptedUnit Unit(std::string name, std::string description, std::string fileState, std::string active,
                         std::string type = "simple", bool remainAfterExit = false) {
    ScriptedUnit unit;
    unit.name = std::move(name);
    unit.description = std::move(description);
    unit.fileState = std::move(fileState);
    unit.active = std::move(active);
    unit.type = std::move(type);
    unit.remainAfterExit = remainAfterExit;
    return unit;
}

class SystemdPeer {
public:
    // extraArguments: "--stall-properties" for a manager that hangs in a unit's properties.
    SystemdPeer(const std::filesystem::path& folder, const std::vector<ScriptedUnit>& units,
                const std::vector<std::string>& extraArguments = {});
    bool Ready() const { return peer_ && peer_->Ready(); }
    // The D-Bus address of the private bus, for host.ini [Services] Bus.
    std::string Address() const { return peer_ ? peer_->FirstLine() : ""; }
    // Makes the host's services this manager's units (host.ini [Services]).
    void ServeServicesOf(TempHost& host) const;

private:
    std::unique_ptr<PeerProcess> peer_;
};

// A test whose host's services are the units of a scripted manager.
class ScriptedServicesTest : public testing::Test {
protected:
    explicit ScriptedServicesTest(const std::vector<ScriptedUnit>& units) : manager_(host_.Folder() / "systemd", units) {}
    void SetUp() override {
        ASSERT_TRUE(manager_.Ready());
        manager_.ServeServicesOf(host_);
    }
    TempHost host_;
    SystemdPeer manager_;
};

}  // namespace testsupport
