/*
 * Builds the argument vectors that PeerProcess starts: a private dbus-daemon listening on a Unix
 * socket, and the Python notification server whose Notify calls are written to a file.
 */
#include "NotificationPeer.h"

#include "PeerProcess.h"

namespace testsupport {

std::vector<std::string> SessionBusDaemon(const std::filesystem::path& socket) {
    // --print-address=1 makes dbus-daemon write its address to standard output, which is the first
    // line a reader waits for.
    return {"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket.string(),
            "--print-address=1"};
}

std::vector<std::string> NotificationService(const std::filesystem::path& shown, const std::string& capabilities,
                                             NotificationAnswers answers) {
    std::vector<std::string> arguments{kSystemPython, QUARNEL_PEERS_DIR "/notification_server.py", shown.string(),
                                       capabilities};
    // Only Never adds a flag; Yes passes nothing, so the server keeps its own default behaviour.
    if (answers == NotificationAnswers::Never) arguments.emplace_back("--never-answer");
    return arguments;
}

}  // namespace testsupport
