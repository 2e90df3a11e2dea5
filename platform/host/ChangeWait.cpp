/*
 * Maps ChangeKind bits to inotify event masks and back, and runs one non-blocking inotify
 * descriptor that watches folders, reads queued events and waits on them. Watch always adds the
 * folder's own end to the kinds asked for. Drain reads until the descriptor is empty and turns
 * each event into its kinds and entry name. FolderEntriesAreOwn checks that a folder holds no
 * links and no files with another name.
 */
#include "platform/host/ChangeWait.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

struct KindEvents {
    ChangeKind kind;
    std::uint32_t events;
};

constexpr KindEvents kKindEvents[] = {
    {kFileWritten, IN_CLOSE_WRITE},   {kAttributesChanged, IN_ATTRIB},  {kEntryCreated, IN_CREATE},
    {kEntryMovedIn, IN_MOVED_TO},     {kEntryDeleted, IN_DELETE},       {kEntryMovedOut, IN_MOVED_FROM},
    {kWatchedFolderGone, IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED},
    {kFileModified, IN_MODIFY},
};

// Example: kEntryCreated | kWatchedFolderGone gives IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF.
std::uint32_t EventsOf(std::uint32_t kinds) {
    std::uint32_t events = 0;
    for (const KindEvents& k : kKindEvents)
        if (kinds & k.kind) events |= k.events;
    return events & ~static_cast<std::uint32_t>(IN_IGNORED);  // never asked for: always sent
}

// An IN_IGNORED event, which inotify sends when a watch ends, reads as kWatchedFolderGone.
std::uint32_t KindsOf(std::uint32_t events) {
    std::uint32_t kinds = 0;
    for (const KindEvents& k : kKindEvents)
        if (events & k.events) kinds |= k.kind;
    return kinds;
}

}  // namespace

// A failed inotify_init1 leaves fd_ at -1, which IsOpen reports.
ChangeWait::ChangeWait() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ChangeWait::~ChangeWait() {
    if (fd_ >= 0) ::close(fd_);
}

bool ChangeWait::Watch(const std::string& folder, std::uint32_t kinds) {
    return fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), EventsOf(kinds | kWatchedFolderGone)) >= 0;
}

std::vector<FolderChange> ChangeWait::Drain() {
    std::vector<FolderChange> changes;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t size = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
        // The descriptor is non-blocking: once the queue is empty, read fails with EAGAIN and the
        // changes gathered so far are returned.
        if (size <= 0) return changes;
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            changes.push_back({KindsOf(event->mask), event->len > 0 ? std::string(event->name) : std::string()});
            // Each record is the fixed header plus len bytes of name, padded with nulls, so the
            // next record starts after both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void ChangeWait::Sleep() const {
    pollfd wait{fd_, POLLIN, 0};
    while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
}

bool FolderEntriesAreOwn(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool own = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // A readdir error ends the listing with the answer false.
            own = own && errno == 0;
            break;
        }
        // Folders are skipped without a stat; an entry of unknown d_type is checked by fstatat
        // below.
        if (entry->d_type == DT_DIR) continue;
        if (entry->d_type == DT_LNK) {
            own = false;
            break;
        }
        struct stat info {};
        // An entry gone since the listing: its removal is queued already.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A regular file with an st_nlink of 2 has a second name, so the folder's entries are not
        // all its own.
        if (S_ISLNK(info.st_mode) || (!S_ISDIR(info.st_mode) && info.st_nlink > 1)) {
            own = false;
            break;
        }
    }
    ::closedir(dir);
    return own;
}

}  // namespace platform
