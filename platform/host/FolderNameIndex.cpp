#include "platform/host/FolderNameIndex.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/Text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFoldersIndexed = 4;
constexpr std::uint32_t kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

template <typename Visit>
void VisitNames(const fs::path& folder, Visit visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && !visit(name)) break;
    }
    ::closedir(dir);
}

std::optional<std::string> ListAndFind(const fs::path& folder, const std::string& name) {
    std::optional<std::string> match;
    VisitNames(folder, [&](std::string_view candidate) {
        if (TextCompareEqual(candidate, name)) match = std::string(candidate);
        return !match;
    });
    return match;
}

struct IndexedFolder {
    std::string folder;
    int watch = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t lastUse = 0;
    std::unordered_multimap<std::string, std::string> names;   // folded -> as on disk

    // A name listed and also told by a notice is one name.
    void Add(std::string_view name) {
        std::string key = TextFoldCase(name);
        if (Entry(key, name) == names.end()) names.emplace(std::move(key), std::string(name));
    }
    void Remove(std::string_view name) {
        const auto it = Entry(TextFoldCase(name), name);
        if (it != names.end()) names.erase(it);
    }
    std::unordered_multimap<std::string, std::string>::iterator Entry(const std::string& key, std::string_view name) {
        auto [first, last] = names.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (it->second == name) return it;
        return names.end();
    }
};

class FolderIndex {
public:
    std::optional<std::string> Find(const fs::path& folder, const std::string& name) {
        std::lock_guard lock(mutex_);
        if (!Ready()) return ListAndFind(folder, name);
        ReadNotices();
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
        IndexedFolder* indexed = Indexed(folder.native(), status);
        if (!indexed) return ListAndFind(folder, name);
        indexed->lastUse = ++clock_;
        const auto found = indexed->names.find(TextFoldCase(name));
        if (found == indexed->names.end()) return std::nullopt;
        return found->second;
    }

private:
    // One notice queue per process: a child made by fork starts its own.
    bool Ready() {
        if (owner_ != ::getpid()) {
            if (queue_ >= 0) ::close(queue_);
            queue_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            owner_ = ::getpid();
            folders_.clear();
        }
        return queue_ >= 0;
    }

    IndexedFolder* Indexed(const std::string& folder, const struct stat& status) {
        auto it = std::find_if(folders_.begin(), folders_.end(), [&](const IndexedFolder& f) { return f.folder == folder; });
        if (it != folders_.end() && it->device == status.st_dev && it->inode == status.st_ino) return &*it;
        if (it != folders_.end()) Drop(it);
        return Build(folder, status);
    }

    // The watch comes first, so that a change made while the folder is
    // listed is told by a notice read before the next lookup.
    IndexedFolder* Build(const std::string& folder, const struct stat& status) {
        if (folders_.size() >= kFoldersIndexed)
            Drop(std::min_element(folders_.begin(), folders_.end(),
                                  [](const IndexedFolder& a, const IndexedFolder& b) { return a.lastUse < b.lastUse; }));
        const int watch = ::inotify_add_watch(queue_, folder.c_str(), kWatched);
        if (watch < 0) return nullptr;
        // The same folder under another path shares its watch: one index for it.
        auto same = std::find_if(folders_.begin(), folders_.end(), [&](const IndexedFolder& f) { return f.watch == watch; });
        if (same != folders_.end()) folders_.erase(same);
        IndexedFolder indexed;
        indexed.folder = folder;
        indexed.watch = watch;
        indexed.device = status.st_dev;
        indexed.inode = status.st_ino;
        VisitNames(folder, [&indexed](std::string_view name) {
            indexed.Add(name);
            return true;
        });
        folders_.push_back(std::move(indexed));
        return &folders_.back();
    }

    void Drop(std::vector<IndexedFolder>::iterator it) {
        ::inotify_rm_watch(queue_, it->watch);
        folders_.erase(it);
    }

    void ReadNotices() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(queue_, buffer, sizeof buffer);
            if (got <= 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
                Apply(*notice);
                at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
            }
        }
    }

    void Apply(const inotify_event& notice) {
        if (notice.mask & IN_Q_OVERFLOW) {
            while (!folders_.empty()) Drop(folders_.begin());
            return;
        }
        auto it = std::find_if(folders_.begin(), folders_.end(), [&](const IndexedFolder& f) { return f.watch == notice.wd; });
        if (it == folders_.end()) return;
        if (notice.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            Drop(it);
        } else if (notice.len > 0) {
            const std::string_view name(notice.name);
            if (notice.mask & (IN_CREATE | IN_MOVED_TO)) it->Add(name);
            if (notice.mask & (IN_DELETE | IN_MOVED_FROM)) it->Remove(name);
        }
    }

    std::mutex mutex_;
    int queue_ = -1;
    pid_t owner_ = 0;
    std::uint64_t clock_ = 0;
    std::vector<IndexedFolder> folders_;
};

}  // namespace

std::optional<std::string> FindFolderNameIgnoringCase(const fs::path& hostFolder, const std::string& name) {
    static FolderIndex* const index = new FolderIndex;   // outlives every static that looks up a path
    return index->Find(hostFolder, name);
}

}  // namespace platform
