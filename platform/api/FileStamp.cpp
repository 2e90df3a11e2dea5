/*
 * Turns host file stamps into the Windows form of identity, size and times. StampOfFile resolves
 * one Windows path per call. FolderStamps resolves and opens its folder once in the constructor
 * and then stamps entries by name relative to that open folder. It returns nothing whenever the
 * folder could not be opened, the path is not directly in it, or no entry has that exact name,
 * leaving the caller to fall back to StampOfFile.
 */
#include "platform/api/FileStamp.h"

#include "platform/host/HostDescriptors.h"
#include "platform/host/HostFileStamp.h"
#include "platform/host/WinPath.h"

namespace platform {

namespace {

constexpr std::int64_t kFileTimeOf1970 = 116444736000000000;  // 100 ns intervals from 1601 to 1970

win::FILETIME FileTimeOfNs(std::int64_t ns) {
    // Rounds toward negative infinity: -150 ns truncates to -1 tick, then the negative remainder
    // lowers it to -2, so times before 1970 round down like later ones.
    std::int64_t ticks = ns / 100;
    if (ns % 100 < 0) --ticks;
    const auto value = static_cast<std::uint64_t>(ticks + kFileTimeOf1970);
    return win::FILETIME{static_cast<win::DWORD>(value), static_cast<win::DWORD>(value >> 32)};
}

FileStamp WindowsStampOf(const HostFileStamp& host) {
    FileStamp stamp;
    stamp.exists = host.exists;
    stamp.regular = host.regular;
    stamp.size = host.size;
    // A missing file keeps zero identity and times, so any two stamps of missing files of one size
    // compare equal.
    if (!host.exists) return stamp;
    // Folds the 64-bit device number into 32 bits: device 0x0000000100000002 gives serial 3.
    stamp.dwVolumeSerialNumber = static_cast<win::DWORD>(host.device ^ (host.device >> 32));
    stamp.nFileIndexHigh = static_cast<win::DWORD>(host.fileNumber >> 32);
    stamp.nFileIndexLow = static_cast<win::DWORD>(host.fileNumber);
    stamp.ftLastWriteTime = FileTimeOfNs(host.modifiedNs);
    stamp.ftChangeTime = FileTimeOfNs(host.changedNs);
    stamp.settled = host.settled;
    return stamp;
}

}  // namespace

FileStamp StampOfFile(const std::string& windowsPath) {
    const auto host = ToHostPath(windowsPath);
    return host ? WindowsStampOf(StampOfHostFile(*host)) : FileStamp{};
}

std::optional<std::string> EntryNameIn(const std::string& windowsFolder, const std::string& windowsPath) {
    std::size_t prefix = windowsFolder.size();
    // A path shorter than the folder compares unequal, so it is refused here.
    if (windowsPath.compare(0, prefix, windowsFolder) != 0) return std::nullopt;
    // With folder "C:\data", "C:\data\a.txt" must have a backslash right after the folder and
    // yields "a.txt", while "C:\database" is refused; a folder given with a trailing backslash
    // needs none.
    if (windowsFolder.empty() || windowsFolder.back() != '\\') {
        if (windowsPath.size() <= prefix || windowsPath[prefix] != '\\') return std::nullopt;
        ++prefix;
    }
    std::string name = windowsPath.substr(prefix);
    // The folder itself, dot entries and anything in a subfolder give no name.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos)
        return std::nullopt;
    return name;
}

FolderStamps::FolderStamps(const std::string& windowsFolder) : folderName_(windowsFolder) {
    // When the path maps to no host path, folder_ stays -1 and StampOf returns nothing for every
    // path.
    if (const auto host = ToHostPath(windowsFolder))
        folder_ = OpenHostFolderToLookIn(*host);
}

FolderStamps::~FolderStamps() {
    if (folder_ >= 0) CloseHostDescriptor(folder_);
}

std::optional<FileStamp> FolderStamps::StampOf(const std::string& windowsPath) const {
    if (folder_ < 0) return std::nullopt;
    const auto name = EntryNameIn(folderName_, windowsPath);
    if (!name) return std::nullopt;
    const FileStamp stamp = WindowsStampOf(StampOfHostFileAt(folder_, *name));
    // A name in other letters than on disk is looked up by its path.
    if (!stamp.exists) return std::nullopt;
    return stamp;
}

}  // namespace platform
