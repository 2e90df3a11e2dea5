#pragma once
// A lock on a folder, held across processes until it goes: serialises the
// writers of the files of one folder.
#include <filesystem>

namespace platform {

class FolderLock {
public:
    // Waits for the lock; not held when the folder cannot be opened.
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace platform
