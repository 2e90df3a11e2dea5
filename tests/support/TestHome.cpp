/*
 * Gives the whole test program a temporary folder of its own and points HOME, the XDG folders, the
 * session bus and PATH into it. The destructor removes the folder. A shell script named xdg-open
 * comes first on PATH and appends the arguments of each call to a file in that folder.
 * DesktopHandlerCalls reads that file back.
 */
#include "TestHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "TempHost.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHandlerCalls = "desktop-handler-calls.txt";

void Set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }

// Notes its arguments and does nothing else.
void WriteStandInHandler(const fs::path& bin, const fs::path& calls) {
    fs::create_directories(bin);
    // "$*" joins the arguments with spaces, so each call writes one line. The path of the calls
    // file is single-quoted in the script.
    WriteHostFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + calls.string() + "'\n");
    // Permissions are replaced with 0700, which lets the owner run the script.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
}

}  // namespace

TestHome::TestHome() {
    // The prefix and pid match TempHost's folders. With no lock file beside this folder, the next
    // TempHost made after this program was killed removes it.
    std::string pattern = (fs::temp_directory_path() / ("quarnel-test-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const fs::path home = folder_ / "home";
    const fs::path runtime = folder_ / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    // The runtime folder is owner-only (0700), as XDG_RUNTIME_DIR is expected to be.
    fs::permissions(runtime, fs::perms::owner_all);
    Set("HOME", home);
    Set("XDG_CONFIG_HOME", home / ".config");
    Set("XDG_DATA_HOME", home / ".local" / "share");
    Set("XDG_STATE_HOME", home / ".local" / "state");
    Set("XDG_CACHE_HOME", home / ".cache");
    Set("XDG_RUNTIME_DIR", runtime);
    // Set, so that nothing autolaunches a bus daemon for a display.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (runtime / "bus").string()).c_str(), 1);
    WriteStandInHandler(folder_ / "bin", folder_ / kHandlerCalls);
    const char* path = std::getenv("PATH");
    setenv("PATH", ((folder_ / "bin").string() + ":" + (path && *path ? path : "/usr/bin:/bin")).c_str(), 1);
}

TestHome::~TestHome() { RemoveTestFolder(folder_); }

std::string TestHome::DesktopHandlerCalls() const {
    std::error_code ec;
    return fs::exists(folder_ / kHandlerCalls, ec) ? ReadHostFile(folder_ / kHandlerCalls) : "";
}

}  // namespace testsupport
