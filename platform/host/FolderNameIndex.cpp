#include "platform/host/FolderNameIndex.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host/HostFileStamp.h"
#include "platform/host/Text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFoldersIndexed = 16;
// A name made here counts only when its lookup came this shortly before.
constexpr std::int64_t kNoteAfterLookupNs = 100'000'000;
constexpr std::size_t kNotedBeforeRelisting = 64;

std::int64_t MonotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::optional<HostFileStamp> StampOf(const fs::path& folder) {
    HostFileStamp stamp = StampOfHostFile(folder);
    if (!stamp.exists || stamp.regular) return std::nullopt;
    return stamp;
}

bool SameFolder(const HostFileStamp& a, const HostFileStamp& b) {
    return a.device == b.device && a.fileNumber == b.fileNumber;
}

// The same folder, unchanged (whether its stamp has settled since or not).
bool Unchanged(const HostFileStamp& a, const HostFileStamp& b) {
    return SameFolder(a, b) && a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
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
    HostFileStamp stamp;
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

    IndexedFolder& Current(const std::string& folder, const HostFileStamp& stamp) {
        auto it = Find(folder);
        if (it != folders_.end() && it->trusted && Unchanged(it->stamp, stamp)) return *it;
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
    static bool TakesOwnChange(IndexedFolder& indexed, const HostFileStamp& stamp) {
        if (indexed.notedAt == 0 || MonotonicNow() - indexed.notedAt > kNoteAfterLookupNs ||
            !SameFolder(stamp, indexed.stamp))
            return false;
        indexed.notedAt = 0;
        if (++indexed.noted >= kNotedBeforeRelisting + indexed.names.size() / 2) return false;
        indexed.stamp = stamp;
        indexed.trusted = true;
        return true;
    }

    static void List(IndexedFolder& indexed, const std::string& folder) {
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
        // A stamp not yet settled could stay as it is through a change made now.
        indexed.trusted = Unchanged(*before, *after) && after->settled;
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
