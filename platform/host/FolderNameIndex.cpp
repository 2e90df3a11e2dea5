#include "platform/host/FolderNameIndex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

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

constexpr std::size_t kFoldersIndexed = 16;
// A file system may keep its times in whole seconds or coarser (FAT: 2 s),
// so a change that soon after a listing may leave the stamp as it was.
constexpr std::int64_t kStampGrainNs = 2'000'000'000;
// A name made here counts only when its lookup came this shortly before.
constexpr std::int64_t kNoteAfterLookupNs = 100'000'000;
constexpr std::size_t kNotedBeforeRelisting = 64;

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The clock the kernel stamps files with.
std::int64_t CoarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanoseconds(now);
}

std::int64_t MonotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return Nanoseconds(now);
}

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> StampOf(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return Stamp{status.st_dev, status.st_ino, Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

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

struct IndexedFolder {
    std::string folder;
    Stamp stamp;
    bool trusted = false;          // the stamp tells any later change
    std::int64_t lookedUpAt = 0;   // monotonic
    std::uint64_t lastUse = 0;
    std::int64_t notedAt = 0;      // monotonic, when this process made a name here
    std::size_t noted = 0;         // names taken in since the listing
    std::unordered_multimap<std::string, std::string> names;   // folded -> as on disk

    void Add(std::string_view name) {
        std::string key = TextFoldCase(name);
        auto [first, last] = names.equal_range(key);
        if (std::none_of(first, last, [&](const auto& entry) { return entry.second == name; }))
            names.emplace(std::move(key), std::string(name));
    }
};

class FolderIndex {
public:
    std::optional<std::string> Find(const fs::path& folder, const std::string& name) {
        std::lock_guard lock(mutex_);
        const auto stamp = StampOf(folder);
        if (!stamp) return std::nullopt;
        IndexedFolder& indexed = Current(folder.native(), *stamp);
        indexed.lastUse = ++clock_;
        indexed.lookedUpAt = MonotonicNow();
        const auto found = indexed.names.find(TextFoldCase(name));
        if (found == indexed.names.end()) return std::nullopt;
        return found->second;
    }

    // The folder's new stamp is taken at its next lookup, as the one this
    // name made, when that lookup comes shortly after.
    void Note(const fs::path& folder, const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = Find(folder.native());
        if (it == folders_.end()) return;
        const std::int64_t now = MonotonicNow();
        if (now - it->lookedUpAt > kNoteAfterLookupNs) {
            folders_.erase(it);
            return;
        }
        it->Add(name);
        it->notedAt = now;
    }

private:
    std::vector<IndexedFolder>::iterator Find(const std::string& folder) {
        return std::find_if(folders_.begin(), folders_.end(), [&](const IndexedFolder& f) { return f.folder == folder; });
    }

    IndexedFolder& Current(const std::string& folder, const Stamp& stamp) {
        auto it = Find(folder);
        if (it != folders_.end() && it->trusted && it->stamp == stamp) return *it;
        if (it != folders_.end() && TakesOwnChange(*it, stamp)) return *it;
        if (it == folders_.end()) {
            if (folders_.size() >= kFoldersIndexed)
                folders_.erase(std::min_element(folders_.begin(), folders_.end(), [](const auto& a, const auto& b) {
                    return a.lastUse < b.lastUse;
                }));
            folders_.emplace_back();
            it = std::prev(folders_.end());
        }
        List(*it, folder);
        return *it;
    }

    // The stamp a name made here just now gave the folder. Relisted from
    // time to time, at a cost that grows with the folder as the names taken
    // in do, so that what another process changed in the same moment shows.
    static bool TakesOwnChange(IndexedFolder& indexed, const Stamp& stamp) {
        if (indexed.notedAt == 0 || MonotonicNow() - indexed.notedAt > kNoteAfterLookupNs ||
            stamp.device != indexed.stamp.device || stamp.inode != indexed.stamp.inode)
            return false;
        indexed.notedAt = 0;
        if (++indexed.noted >= kNotedBeforeRelisting + indexed.names.size() / 2) return false;
        indexed.stamp = stamp;
        indexed.trusted = true;
        return true;
    }

    static void List(IndexedFolder& indexed, const std::string& folder) {
        const std::int64_t start = CoarseNow();
        indexed = IndexedFolder{};
        indexed.folder = folder;
        const auto before = StampOf(folder);
        VisitNames(folder, [&indexed](std::string_view name) {
            indexed.Add(name);
            return true;
        });
        const auto after = StampOf(folder);
        if (!before || !after) return;
        indexed.stamp = *after;
        // A change in the same stretch of the file system's clock as the
        // listing could leave the stamp as it is.
        indexed.trusted = *before == *after && after->modified + kStampGrainNs < start &&
                          after->changed + kStampGrainNs < start;
    }

    std::mutex mutex_;
    std::uint64_t clock_ = 0;
    std::vector<IndexedFolder> folders_;
};

FolderIndex& Index() {
    static FolderIndex* const index = new FolderIndex;   // outlives every static that looks up a path
    return *index;
}

}  // namespace

std::optional<std::string> FindFolderNameIgnoringCase(const fs::path& hostFolder, const std::string& name) {
    return Index().Find(hostFolder, name);
}

void NoteNewFolderName(const fs::path& hostFolder, const std::string& name) { Index().Note(hostFolder, name); }

}  // namespace platform
