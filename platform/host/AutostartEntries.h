#pragma once
// The log-on entries the task scheduler installs into the user's desktop
// session (XDG autostart). Each names its host folder (X-Quarnel-Host); an
// entry whose host folder is gone starts nothing any more and is removed.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when neither is known.
std::filesystem::path UserAutostartFolder();

// A key's value in a desktop entry's text, its string escapes undone.
std::optional<std::string> DesktopEntryValue(std::string_view entry, std::string_view key);

// Removes the entries of the folder whose host folder no longer exists;
// other files stay.
void RemoveEntriesOfGoneHosts(const std::filesystem::path& autostartFolder);

}  // namespace platform
