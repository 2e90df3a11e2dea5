/*
 * Starts an FTP server script under the system Python as a child process for a test and, for the
 * scripted server, reads back the command log it writes. Both classes build one argument list: the
 * script path first, then the fixed address, port, root and account options, then the script's own
 * options. A peer that never came up is still constructed, and callers learn that only from
 * Ready().
 */
#include "support/FtpPeer.h"

#include <fstream>

namespace testsupport {

namespace {

// Each rule becomes its own option pair after the given arguments: {"refuse-rnto"} appends
// "--rule", "refuse-rnto".
std::vector<std::string> WithRules(std::vector<std::string> arguments, const std::vector<std::string>& rules) {
    for (const std::string& rule : rules) {
        arguments.push_back("--rule");
        arguments.push_back(rule);
    }
    return arguments;
}

}  // namespace

std::string PeerScript(const std::string& name) { return std::string(QUARNEL_SOURCE_DIR) + "/tests/support/peers/" + name; }

FtpPeer::FtpPeer(const std::filesystem::path& root, const std::string& behaviour)
    : FtpPeer(root, {PeerScript("ftp_server.py"), "--behaviour", behaviour}) {}

FtpPeer::FtpPeer(const std::filesystem::path& root, const std::vector<std::string>& scriptAndArguments) : root_(root) {
    std::filesystem::create_directories(root_);
    // A taken address moves on to the next one.
    for (unsigned attempt = 0; attempt < 8 && !Ready(); ++attempt) {
        // Up to 8 tries, each on the loopback address for that attempt number; assigning peer_
        // replaces the previous try's process.
        address_ = OwnLoopbackAddress(21, attempt);
        // -B: the shared options module leaves no compiled copy in the source tree.
        std::vector<std::string> arguments{kSystemPython, "-B", scriptAndArguments.front(), "--address", address_,
                                           "--port", "21", "--root", root_.string(), "--user", kUser,
                                           "--password", kPassword};
        arguments.insert(arguments.end(), scriptAndArguments.begin() + 1, scriptAndArguments.end());
        peer_ = std::make_unique<PeerProcess>(arguments);
    }
}

std::filesystem::path ScriptedFtpPeer::LogOf(const std::filesystem::path& root) {
    // The log sits beside the served folder, not inside it: root /tmp/t/ftp logs to
    // /tmp/t/ftp.commands.log.
    return root.parent_path() / (root.filename().string() + ".commands.log");
}

ScriptedFtpPeer::ScriptedFtpPeer(const std::filesystem::path& root, const std::vector<std::string>& rules)
    : FtpPeer(root, WithRules({PeerScript("ftp_script.py"), "--log", LogOf(root).string()}, rules)) {}

// The script takes the last --user and --password it is given.
ScriptedFtpPeer::ScriptedFtpPeer(const std::filesystem::path& root, const std::vector<std::string>& rules,
                                 const std::string& user, const std::string& password)
    : FtpPeer(root, WithRules({PeerScript("ftp_script.py"), "--log", LogOf(root).string(), "--user", user,
                               "--password", password},
                              rules)) {}

std::vector<std::string> ScriptedFtpPeer::Commands() const {
    std::vector<std::string> lines;
    // A log not yet written opens as a failed stream, so the result is empty.
    std::ifstream log(LogOf(Root()));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

int ScriptedFtpPeer::CountOf(const std::string& verb) const {
    int count = 0;
    for (const std::string& line : Commands()) {
        // The verb must follow the first blank and be followed by a space or the line's end, so "1
        // USER quarnel" counts for USER but "1 USERS" does not; the match is case sensitive.
        const size_t blank = line.find(' ');
        if (blank != std::string::npos && line.compare(blank + 1, verb.size(), verb) == 0 &&
            (line.size() == blank + 1 + verb.size() || line[blank + 1 + verb.size()] == ' '))
            ++count;
    }
    return count;
}

}  // namespace testsupport
