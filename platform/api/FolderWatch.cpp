/*
 * Watches a single folder and hands out a number that changes whenever the folder's entries may
 * have changed. Each call to Look compares the folder's identity with the watched one, sets up a
 * new watch when they differ, and otherwise drains the queued change events. A fresh number is
 * drawn from lastStretch_ on every change. Zero comes back when the folder is missing or its watch
 * cannot be trusted.
 */
#include "platform/api/FolderWatch.h"

#include <filesystem>

#include "platform/host/ChangeWait.h"
#include "platform/host/HostFileStamp.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/WinPath.h"

namespace platform {

namespace {

constexpr std::uint32_t kEveryChange = kFileWritten | kFileModified | kAttributesChanged | kEntryCreated |
                                       kEntryMovedIn | kEntryDeleted | kEntryMovedOut;

}  // namespace

// A folder counts as the same one only when its Windows name, host path, device and file number
// all match, so a folder replaced under the same name starts a new watch. It is trusted only when
// the watch was set and the folder is on a local file system.
struct FolderWatch::Watched {
    std::string windowsFolder;
    std::filesystem::path hostFolder;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    ChangeWait changes;
    bool trusted = false;
    std::uint64_t stretch = 0;

    bool Is(const std::string& windows, const std::filesystem::path& host, const HostFileStatus& info) const {
        return windowsFolder == windows && hostFolder == host && device == info.device && inode == info.fileNumber;
    }
};

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;

std::uint64_t FolderWatch::Look(const std::string& windowsFolder) {
    const auto host = ToHostPath(windowsFolder);
    const auto status = host ? StatusOfHostFile(*host) : std::nullopt;
    if (!status || !status->IsFolder()) {
        watched_.reset();
        return 0;
    }
    bool changed = !watched_ || !watched_->Is(windowsFolder, *host, *status);
    if (changed) {
        // The watch is set before the entries are looked at: a change made
        // during the look is queued for the next one.
        watched_ = std::make_unique<Watched>();
        watched_->windowsFolder = windowsFolder;
        watched_->hostFolder = *host;
        watched_->device = status->device;
        watched_->inode = status->fileNumber;
        watched_->trusted = watched_->changes.Watch(host->string(), kEveryChange) && OnLocalFileSystem(*host);
    } else {
        for (const FolderChange& change : watched_->changes.Drain()) {
            changed = true;
            // The folder's watch has ended: the next look watches it anew.
            if (change.kinds & kWatchedFolderGone) {
                watched_.reset();
                return 0;
            }
        }
    }
    if (changed) {
        // Numbers rise with each change within this FolderWatch, so a caller can compare them with
        // the last one it saw. The number becomes 0 when FolderEntriesAreOwn fails for the folder.
        watched_->stretch = ++lastStretch_;
        if (watched_->trusted && !FolderEntriesAreOwn(*host)) watched_->stretch = 0;
    }
    return watched_->trusted ? watched_->stretch : 0;
}

}  // namespace platform
