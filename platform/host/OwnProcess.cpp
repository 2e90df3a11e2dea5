/*
 * Reports on and alters the running process through POSIX calls and Linux's /proc link to its
 * executable.
 */
#include "platform/host/OwnProcess.h"

#include <stdlib.h>
#include <unistd.h>

extern char** environ;

namespace platform {

int OwnProcessId() { return static_cast<int>(::getpid()); }

std::filesystem::path OwnExecutableFile() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::vector<std::string_view> OwnEnvironmentEntries() {
    std::vector<std::string_view> entries;
    // The views point into the environment's own strings and hold only while those entries stay
    // unchanged.
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

void RemoveOwnEnvironmentVariable(const char* name) { ::unsetenv(name); }

void EndOwnProcessNow(int exitCode) { ::_exit(exitCode); }

}  // namespace platform
