/*
 * Translates paths between Windows form and host form through the drive map, and lists and matches
 * folder entries for the Windows-facing layer. NormalizeWindowsPath turns any accepted input into
 * "X:\a\b" form, with an uppercase letter, no empty, "." or ".." components and no trailing
 * blanks, dots or separator. ToHostPath starts from that form, maps the letter to its host folder
 * and resolves names case-insensitively against the disk. ToWindowsPath goes the other way by
 * picking the deepest mapped folder that contains the path. Wildcard matching case-folds both
 * texts and then globs bytes, and the listings read the folder with readdir and sort with
 * TextCompareLess.
 */
#include "platform/host/WinPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/host/FolderNameIndex.h"
#include "platform/host/HostFolder.h"
#include "platform/host/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

char UpperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Splits on backslashes only and drops empty components, so "\a\\b\" gives {"a", "b"}; forward
// slashes must already have been turned into backslashes.
std::vector<std::string> SplitComponents(const std::string& rest) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : rest) {
        if (c == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// Windows drops trailing blanks and dots of a path component.
std::string TrimComponent(std::string part) {
    // "." and ".." are kept whole because trimming would empty them and lose their meaning; "name.
    // " becomes "name", and "..." becomes "", which NormalizeWindowsPath skips.
    if (part == "." || part == "..") return part;
    while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.pop_back();
    return part;
}

// Compares the letter exactly, and the first mapping with that letter wins; ToHostPath passes the
// uppercase letter that NormalizeWindowsPath produces.
const DriveMapping* FindDrive(const std::vector<DriveMapping>& drives, char letter) {
    for (const DriveMapping& drive : drives)
        if (drive.letter == letter) return &drive;
    return nullptr;
}

// Each name of a folder but "." and "..", read with readdir (no path object
// per entry: a folder of many files is listed for every new name) until
// visit returns false.
template <typename Visit>
void VisitFolderEntries(const fs::path& folder, Visit visit) {
    // A folder that cannot be opened produces no calls, so callers see it as empty.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The short-circuit keeps visit from ever seeing "." or "..".
        if (name != "." && name != ".." && !visit(dir, *entry)) break;
    }
    ::closedir(dir);
}

template <typename Visit>
void VisitFolderNames(const fs::path& folder, Visit visit) {
    VisitFolderEntries(folder, [&visit](DIR*, const dirent& entry) { return visit(std::string_view(entry.d_name)); });
}

// The kind the directory entry tells; a link, or a file system that does not
// tell, is looked at, relative to the folder already open.
std::optional<bool> IsFolderEntry(DIR* dir, const dirent& entry) {
    // A flag of 0 makes fstatat follow a link, so a link to a folder counts as a folder. A
    // dangling link or a failed lookup gives nullopt, and ListFolderEntries leaves that entry out.
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, 0) != 0) return std::nullopt;
    return S_ISDIR(st.st_mode);
}

std::optional<std::string> FindNameNoCase(const fs::path& folder, const std::string& name) {
    return FindFolderNameIgnoringCase(folder, name);
}

// Walks both element lists in step, and on a match leaves the remaining path elements joined in
// rest; folder "/mnt/c" with path "/mnt/c/x/y" gives rest "x/y". On false, rest is left as it was.
bool IsPrefix(const fs::path& folder, const fs::path& path, fs::path& rest) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // trailing separator
        if (p == path.end() || *f != *p) return false;
    }
    rest.clear();
    for (; p != path.end(); ++p) rest /= *p;
    return true;
}

// A run of '*' counts as one. A trailing '*' matches any tail; otherwise the rest of the pattern
// is tried at each position in the name, and finally at its end.
bool GlobMatch(const char* p, const char* n) {
    while (*p) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return true;
            for (const char* s = n; *s; ++s)
                if (GlobMatch(p, s)) return true;
            // The loop stops before the terminator, so the empty tail, which lets "a*" after
            // collapsing match "a", is tried separately here.
            return GlobMatch(p, n + std::char_traits<char>::length(n));
        }
        if (!*n) return false;
        if (*p == '?') {
            // One character, however many bytes its UTF-8 form takes.
            ++n;
            while ((static_cast<unsigned char>(*n) & 0xC0) == 0x80) ++n;
            ++p;
            continue;
        }
        if (*p != *n) return false;
        ++p;
        ++n;
    }
    // The pattern is used up, so this is a match only if the name is used up too.
    return !*n;
}

// Already in the form NormalizeWindowsPath gives, as most paths the program
// builds are: nothing to change, so nothing to take apart.
bool IsNormalWindowsPath(const std::string& path) {
    // Requires an uppercase letter, so "c:\x" takes the full normalization path; "C:\" alone
    // passes because the loop below never runs.
    if (path.size() < 3 || path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\') return false;
    if (path.find('/') != std::string::npos) return false;
    for (std::size_t start = 3; start < path.size();) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        // A "." or ".." component also ends in '.', so relative steps are always sent to the full
        // normalization.
        if (part.empty() || part.back() == ' ' || part.back() == '.') return false;
        if (end == path.size()) break;
        start = end + 1;
        if (start == path.size()) return false;  // a trailing separator
    }
    return true;
}

}  // namespace

std::string NormalizeWindowsPath(const std::string& windowsPath) {
    if (IsNormalWindowsPath(windowsPath)) return windowsPath;
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    // UNC paths, including "//server" once its slashes are converted, are not supported and give
    // "".
    if (path.rfind("\\\\", 0) == 0) return "";
    char drive = 0;
    std::string rest;
    // "C:foo" is treated as "C:\foo": everything after the colon is split the same way, with no
    // per-drive current folder.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        drive = UpperChar(path[0]);
        rest = path.substr(2);
    } else {
        std::error_code ec;
        const std::string current = ToWindowsPath(fs::current_path(ec));
        drive = current.empty() ? 'C' : current[0];
        // A leading backslash means the root of the current drive; otherwise the path is appended
        // to the current folder without its "X:".
        rest = path.rfind('\\', 0) == 0 ? path : current.substr(2) + "\\" + path;
    }
    std::vector<std::string> parts;
    for (std::string part : SplitComponents(rest)) {
        part = TrimComponent(part);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root is dropped. For example, "c:/a/./b/../c. " gives components a, .,
            // b, .., "c. ", which become a, c, and the result is "C:\a\c".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result(1, drive);
    result += ":";
    if (parts.empty()) return result + "\\";
    for (const std::string& part : parts) result += "\\" + part;
    return result;
}

std::optional<fs::path> ToHostPath(const std::string& windowsPath) {
    const std::string normal = NormalizeWindowsPath(windowsPath);
    // "" means NormalizeWindowsPath rejected the path, as with UNC.
    if (normal.empty()) return std::nullopt;
    const DriveMapList drives = DriveMap();
    const DriveMapping* drive = FindDrive(*drives, normal[0]);
    if (!drive) return std::nullopt;
    // Joined as text: appending component by component parses the path again each time.
    std::string joined = drive->folder.native();
    // A length of exactly 3 means the drive root, which maps to the drive's folder unchanged.
    if (normal.size() > 3) {
        if (joined.empty() || joined.back() != '/') joined += '/';
        const std::size_t start = joined.size();
        joined.append(normal, 3);
        std::replace(joined.begin() + static_cast<std::ptrdiff_t>(start), joined.end(), '\\', '/');
    }
    const fs::path exact(std::move(joined));
    struct stat st {};
    // lstat makes a dangling link count as present rather than sending it to the case-insensitive
    // search.
    if (::lstat(exact.c_str(), &st) == 0) return exact;  // the name as given: the common case
    const std::vector<std::string> parts = SplitComponents(normal.substr(2));
    if (!parts.empty()) {
        // A new name in a folder named as it is on disk needs one look, not one per level.
        const fs::path parent = exact.parent_path();
        // Only the last component is looked up in the parent. If it has no case-insensitive match,
        // the exact path is returned, because it is a new name whose parent is spelled as on disk.
        if (::lstat(parent.c_str(), &st) == 0) {
            if (auto match = FindNameNoCase(parent, parts.back())) return parent / *match;
            return exact;
        }
    }
    fs::path current = drive->folder;
    bool resolving = true;
    for (const std::string& part : parts) {
        if (resolving) {
            std::error_code ec;
            // symlink_status counts a dangling link as existing, the same rule as the lstat above.
            if (fs::exists(fs::symlink_status(current / part, ec))) {
                current /= part;
                continue;
            }
            if (auto match = FindNameNoCase(current, part)) {
                current /= *match;
                continue;
            }
            // Once a component matches nothing, deeper ones cannot exist either, so the rest are
            // appended as given with no further folder reads.
            resolving = false;
        }
        current /= part;
    }
    return current;
}

std::string ToWindowsPath(const fs::path& hostPath) {
    std::error_code ec;
    // lexically_normal removes "." and ".." before the prefix test, so "/mnt/c/x/.." compares as
    // "/mnt/c".
    const fs::path path = fs::absolute(hostPath, ec).lexically_normal();
    const DriveMapping* best = nullptr;
    fs::path bestRest;
    size_t bestDepth = 0;
    const DriveMapList drives = DriveMap();
    for (const DriveMapping& drive : *drives) {
        fs::path rest;
        if (!IsPrefix(drive.folder, path, rest)) continue;
        const size_t depth = std::distance(drive.folder.begin(), drive.folder.end());
        // The mapping with the most path elements wins, so a mapping nested inside another claims
        // its own subtree; on a tie the earlier mapping is kept.
        if (!best || depth > bestDepth) {
            best = &drive;
            bestRest = rest;
            bestDepth = depth;
        }
    }
    // A path under no mapping goes to Z: with its host root removed, so "/tmp/x" becomes
    // "Z:\tmp\x".
    std::string letter = best ? std::string(1, best->letter) : "Z";
    std::string rest = best ? bestRest.string() : path.relative_path().string();
    std::replace(rest.begin(), rest.end(), '/', '\\');
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    return letter + ":\\" + rest;
}

bool IsDriveRoot(const std::string& windowsPath) {
    const std::string normal = NormalizeWindowsPath(windowsPath);
    // Only "X:\" after normalization qualifies, so "c:/a/.." counts and a UNC path, which
    // normalizes to "", does not.
    return normal.size() == 3 && normal[1] == ':' && normal[2] == '\\';
}

// Both texts case-folded first, so the match itself compares bytes.
bool MatchesWildcard(const std::string& givenPattern, const std::string& givenName) {
    return MatchesFoldedWildcard(TextFoldCase(givenPattern), givenName);
}

// The pattern must already be folded. "*" and "*.*" match every name, even one without a dot.
bool MatchesFoldedWildcard(const std::string& pattern, const std::string& givenName) {
    if (givenName.empty()) return false;
    if (pattern == "*" || pattern == "*.*") return true;
    const std::string name = TextFoldCase(givenName);
    // "abc.*" also matches "abc": the pattern is tried without its ".*", and then whole at the
    // end.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        GlobMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str()))
        return true;
    // A trailing dot matches only names without a dot, so "abc." matches "abc" but not "abc.txt".
    if (!pattern.empty() && pattern.back() == '.')
        return name.find('.') == std::string::npos && GlobMatch(pattern.substr(0, pattern.size() - 1).c_str(), name.c_str());
    return GlobMatch(pattern.c_str(), name.c_str());
}

std::vector<FolderEntry> ListFolderEntries(const fs::path& hostFolder) {
    std::vector<FolderEntry> entries;
    VisitFolderEntries(hostFolder, [&entries](DIR* dir, const dirent& entry) {
        // Entries whose kind cannot be found are left out, not guessed.
        if (const auto isFolder = IsFolderEntry(dir, entry)) entries.push_back({entry.d_name, *isFolder});
        return true;
    });
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return TextCompareLess(a.name, b.name); });
    return entries;
}

// Takes names only, with no stat, so dangling links are listed here, unlike in ListFolderEntries.
std::vector<std::string> ListFolderNames(const fs::path& hostFolder) {
    std::vector<std::string> names;
    VisitFolderNames(hostFolder, [&names](std::string_view name) {
        names.emplace_back(name);
        return true;
    });
    std::sort(names.begin(), names.end(), TextCompareLess);
    return names;
}

}  // namespace platform
