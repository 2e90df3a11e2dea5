#pragma once
// The program folder as an update's swap leaves it when it is ended part way:
// the record of the swap, the kept second names of the old files, the staged
// new files not yet moved and the ones already in place. Also: a read-only
// (immutable) folder, which not even root can write into.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char* kSwapRecordName = "QuarnelUpdate.swap";
inline constexpr const char* kKeptFolderName = "QuarnelEXE_old";
inline constexpr const char* kStagingFolderName = "QuarnelEXE_new";

struct SwappedFile {
    std::string name;                    // below the program folder, with "/" between folders
    std::optional<std::string> oldBytes;  // none: the update brings a file of a new name
    std::string newBytes;
};

// The first `moved` files are in place; with rollingBack the record says the
// swap is going back. writer: the process id the record names.
void LayOutInterruptedSwap(const std::filesystem::path& programFolder, const std::vector<SwappedFile>& files,
                           std::size_t moved, bool rollingBack, pid_t writer);

// The id of a process that has ended.
pid_t EndedProcessId();

// True when no swap is left: no record, no kept files, no staging folder.
bool NoSwapLeft(const std::filesystem::path& programFolder);

// Makes a folder immutable while the object lives (the file system's
// immutable flag); Made() is false where the file system or the user cannot.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::filesystem::path folder);
    ~ImmutableFolder();
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool Made() const { return made_; }

private:
    bool SetFlag(bool on) const;
    std::filesystem::path folder_;
    bool made_ = false;
};

}  // namespace testsupport
