/*
 * Finds the user's XDG autostart folder, reads key values out of desktop entries, and deletes the
 * entries the task scheduler wrote whose host folder is gone. RemoveEntriesOfGoneHosts walks the
 * folder and keeps only regular .desktop files that carry X-Quarnel-Task. It reads X-Quarnel-Host
 * with DesktopEntryValue and unlinks the file only when IsGone finds that folder absent.
 */
#include "platform/host/AutostartEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/TextFile.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLargestEntry = 64 * 1024;

std::string Unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash as the last character stays as it is. \s, \n, \t and \r become their
        // characters, and any other escaped character stands for itself, so a doubled backslash
        // gives one.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            default: text += value[i];
        }
    }
    return text;
}

// Only an absolute folder that is surely not there: a folder that cannot
// be looked at (a closed parent, an unmounted disk's error) stays named.
bool IsGone(const std::string& folder) {
    struct stat st {};
    // A relative or empty host path never counts as gone, nor does a path whose lstat fails with
    // any error other than ENOENT.
    return !folder.empty() && folder.front() == '/' && ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT;
}

// A link in the folder is not one of the entries the scheduler writes.
std::optional<std::string> EntryText(const fs::path& file) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link named *.desktop is skipped, as are folders
    // and devices.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return ReadRegularFile(file, kLargestEntry);
}

}  // namespace

fs::path UserAutostartFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return fs::path(xdg) / "autostart";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config" / "autostart";
    return {};
}

std::optional<std::string> DesktopEntryValue(std::string_view entry, std::string_view key) {
    for (std::size_t at = 0; at < entry.size();) {
        std::size_t end = entry.find('\n', at);
        if (end == std::string_view::npos) end = entry.size();
        std::string_view line = entry.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The key must be followed directly by '=', so "Exec" does not match "ExecStart=...";
        // "Key=" gives an empty value, and the first matching line in any group wins.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return Unescaped(line.substr(key.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

void RemoveEntriesOfGoneHosts(const fs::path& autostartFolder) {
    if (autostartFolder.empty()) return;
    std::error_code ec;
    // A folder that cannot be listed, or an error partway through the walk, ends the walk without
    // a report.
    for (fs::directory_iterator it(autostartFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path file = it->path();
        if (file.extension() != ".desktop") continue;
        const std::optional<std::string> text = EntryText(file);
        if (!text || !DesktopEntryValue(*text, "X-Quarnel-Task")) continue;
        const std::optional<std::string> host = DesktopEntryValue(*text, "X-Quarnel-Host");
        if (host && IsGone(*host)) ::unlink(file.c_str());
    }
}

}  // namespace platform
