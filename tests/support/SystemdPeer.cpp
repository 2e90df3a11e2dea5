/*
 * Writes the test's units as a JSON array to units.json in the folder and starts the scripted
 * manager with that folder and file, plus any extra arguments. ServeServicesOf then points
 * host.ini's [Services] at the manager's bus address. Quoted, List and Json build the JSON text by
 * hand.
 */
#include "support/SystemdPeer.h"

#include <fstream>

namespace testsupport {
namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Only quotes and backslashes are escaped; any other character is written as it is.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string List(const std::vector<std::string>& texts) {
    std::string list = "[";
    // A comma goes before every element but the first, because the list is longer than "[" once
    // one element is in: ["a","b"].
    for (const std::string& text : texts) list += (list.size() > 1 ? "," : "") + Quoted(text);
    return list + "]";
}

std::string Json(const ScriptedUnit& unit) {
    std::string json = "{\"name\":" + Quoted(unit.name) + ",\"description\":" + Quoted(unit.description) +
                       ",\"active\":" + Quoted(unit.active) + ",\"type\":" + Quoted(unit.type) +
                       ",\"remain_after_exit\":" + (unit.remainAfterExit ? "true" : "false") +
                       ",\"result\":" + Quoted(unit.result) + ",\"triggered_by\":" + List(unit.triggeredBy) +
                       ",\"aliases\":" + List(unit.aliases) + ",\"loaded\":" + (unit.loaded ? "true" : "false");
    // The key is left out when fileState is empty, which stands for a unit with no unit file.
    if (!unit.fileState.empty()) json += ",\"file_state\":" + Quoted(unit.fileState);
    return json + "}";
}

}  // namespace

SystemdPeer::SystemdPeer(const std::filesystem::path& folder, const std::vector<ScriptedUnit>& units,
                         const std::vector<std::string>& extraArguments) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "units.json";
    {
        std::ofstream out(file);
        out << "[";
        // Each unit after the first starts on a line of its own.
        for (std::size_t i = 0; i < units.size(); ++i) out << (i ? ",\n" : "") << Json(units[i]);
        out << "]\n";
    }
    std::vector<std::string> arguments{kSystemPython, std::string(QUARNEL_PEERS_DIR) + "/systemd_manager.py", "--dir",
                                       folder.string(), "--units", file.string()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // peer_ is set only here; Ready and Address still check it for null.
    peer_ = std::make_unique<PeerProcess>(arguments);
}

void SystemdPeer::ServeServicesOf(TempHost& host) const {
    host.WriteHostIni("Services", "Source", "systemd");
    host.WriteHostIni("Services", "Bus", Address());
}

}  // namespace testsupport
