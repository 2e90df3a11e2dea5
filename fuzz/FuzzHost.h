#pragma once
// A host folder of the fuzz program's own for the targets whose code writes
// into the host (task files, the registry store, rule files): made in the
// temporary folder at the first input, with the real user's crontab,
// autostart folder, services and journal kept out of it, and removed when
// the program ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/api/ProfileIni.h"

namespace fuzzhost {

inline std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

inline void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
}

// The folder, made and named in QUARNEL_HOST on the first call.
inline const std::filesystem::path& PrivateHost() {
    std::filesystem::path& folder = Folder();
    if (!folder.empty()) return folder;
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("quarnel-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    std::atexit(RemoveFolder);
    ::setenv("QUARNEL_HOST", folder.c_str(), 1);
    const std::filesystem::path ini = folder / "host.ini";
    platform::WriteIniValue(ini, "Scheduler", "Crontab", "0");
    platform::WriteIniValue(ini, "Scheduler", "Autostart", "0");
    platform::WriteIniValue(ini, "Services", "Source", "host");
    platform::WriteIniValue(ini, "Applications", "Source", "host");
    platform::WriteIniValue(ini, "Journal", "Enabled", "0");
    return folder;
}

}  // namespace fuzzhost
