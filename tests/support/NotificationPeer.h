#pragma once
// The command lines of a private session bus and of a desktop notification
// service on it, for PeerProcess: the first line of each says it is ready.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A session bus daemon listening at the socket path; its first line is its address.
std::vector<std::string> SessionBusDaemon(const std::filesystem::path& socket);

enum class NotificationAnswers { Yes, Never };

// The notification service of peers/notification_server.py on the bus that
// DBUS_SESSION_BUS_ADDRESS names: each Notify call becomes a line
// "<summary>|<shown body>|<urgency>|<timeout>|<desktop entry>" of the file.
std::vector<std::string> NotificationService(const std::filesystem::path& shown,
                                             const std::string& capabilities = "body",
                                             NotificationAnswers answers = NotificationAnswers::Yes);

}  // namespace testsupport
