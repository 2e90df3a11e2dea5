#pragma once
// Files' stamps, taken for files named by their Windows paths: what tells,
// without reading it, whether a file is still the one read before. A rewrite
// in place changes its size or its times, a replace its file index, a touch
// or a change of attributes its change time. A caller that keeps what it read
// of a file may trust it again only while the stamp is equal and settled.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/api/WinTypes.h"

namespace platform {

// The identity and times as BY_HANDLE_FILE_INFORMATION gives them, with the
// change time of FILE_BASIC_INFO.
struct FileStamp {
    bool exists = false;
    bool regular = false;  // a plain file (a link is followed), not a folder, FIFO or device
    std::int64_t size = 0;
    win::DWORD dwVolumeSerialNumber = 0;
    win::DWORD nFileIndexHigh = 0;
    win::DWORD nFileIndexLow = 0;
    win::FILETIME ftLastWriteTime{};
    win::FILETIME ftChangeTime{};
    // Both times lie far enough in the past that a later write cannot leave
    // them as they are, however coarse the file system's clock.
    bool settled = false;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a Windows path names now; a missing file (or a path
// that names nothing here) has a stamp whose exists is false.
FileStamp StampOfFile(const std::string& windowsPath);

// The name of the entry that a Windows path names directly in the folder
// (the path starting with the folder as given); nothing for a path elsewhere.
std::optional<std::string> EntryNameIn(const std::string& windowsFolder, const std::string& windowsPath);

// The stamps of the files of one folder, the folder named by its Windows path
// and resolved once: for work that looks at many files of one folder in a row
// (one record's rule checks).
class FolderStamps {
public:
    explicit FolderStamps(const std::string& windowsFolder);
    ~FolderStamps();
    FolderStamps(const FolderStamps&) = delete;
    FolderStamps& operator=(const FolderStamps&) = delete;

    // The stamp of a file directly in the folder (its path starts with the
    // folder as given), by its name as the folder lists it; nothing when the
    // path is elsewhere or no file has that very name, for the caller to look
    // at the file by its path.
    std::optional<FileStamp> StampOf(const std::string& windowsPath) const;

private:
    std::string folderName_;
    int folder_ = -1;
};

}  // namespace platform
