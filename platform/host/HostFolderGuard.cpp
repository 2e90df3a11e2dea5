#include "platform/host/HostFolderGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/HostTools.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kWriteOfOthers = S_IWGRP | S_IWOTH;

bool IsTrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

std::string Refusal(const fs::path& path, const char* reason) {
    return "Refused: \"" + path.string() + "\" is " + reason + "; the host folder is not used.";
}

}  // namespace

std::optional<std::string> TightenOrRefuse(const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (!IsTrustedOwner(st.st_uid)) return Refusal(path, "owned by another user");
    // A link's own mode means nothing; what it names is judged as the path itself.
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        if (!IsTrustedOwner(st.st_uid)) return Refusal(path, "owned by another user");
    }
    if ((st.st_mode & kWriteOfOthers) == 0) return std::nullopt;
    // A sticky folder (/tmp) is meant for everybody: it is not closed, only not used.
    const bool sharedOnPurpose = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    if (st.st_uid == ::geteuid() && !sharedOnPurpose &&
        ::chmod(path.c_str(), st.st_mode & 07777 & ~kWriteOfOthers) == 0)
        return std::nullopt;
    return Refusal(path, "writable by another user");
}

namespace {

[[noreturn]] void EndWith(const std::string& refusal) {
    const std::string line = refusal + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nothing more can be said; the exit code tells.
    }
    ::_exit(kRefusedHostExitCode);
}

}  // namespace

void GuardHostPath(const fs::path& path) {
    if (const std::optional<std::string> refusal = TightenOrRefuse(path)) EndWith(*refusal);
}

void RefuseHost(const std::string& what) { EndWith("Refused: " + what + "; the host folder is not used."); }

void GuardHostFolder(const fs::path& host) {
    GuardHostPath(host);
    GuardHostPath(host / "host.ini");
    GuardHostPath(host / "Tasks");
    GuardHostPath(OwnExecutableFolder());
}

}  // namespace platform
