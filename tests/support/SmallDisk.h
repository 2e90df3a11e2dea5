#pragma once
// A file system of a few kilobytes mounted over a folder (tmpfs, as root),
// to see what a full disk does to a writer; unmounted when the object goes.
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    // Creates the folder and mounts the file system there.
    SmallDisk(const std::filesystem::path& folder, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it is not mounted, for a test's skip.
    const std::string& Reason() const { return reason_; }
    // Takes every free byte with one file, "filler" in the folder.
    void Fill() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace testsupport
