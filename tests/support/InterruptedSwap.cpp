/*
 * Lays out on the host folder what an update swap leaves when ended part way, gives a process id
 * that names no running process, checks that no swap traces remain, and sets a folder's immutable
 * flag for an object's lifetime.
 */
#include "InterruptedSwap.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "TempHost.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string WindowsName(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// CRLF lines: direction, writer id, staging folder name, then one line per file, "+" when an old
// file exists and "*" when it is new, with backslashes: "bin/a.dll" with old bytes gives
// "+bin\a.dll".
std::string RecordText(const std::vector<SwappedFile>& files, bool rollingBack, pid_t writer) {
    std::string text = std::string(rollingBack ? "Back" : "Forward") + "\r\n" + std::to_string(writer) + "\r\n" +
                       kStagingFolderName + "\r\n";
    for (const SwappedFile& file : files) text += (file.oldBytes ? "+" : "*") + WindowsName(file.name) + "\r\n";
    return text;
}

}  // namespace

void LayOutInterruptedSwap(const fs::path& programFolder, const std::vector<SwappedFile>& files, std::size_t moved,
                           bool rollingBack, pid_t writer) {
    WriteHostFile(programFolder / kSwapRecordName, RecordText(files, rollingBack, writer));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SwappedFile& file = files[i];
        const fs::path live = programFolder / file.name;
        if (file.oldBytes) {
            WriteHostFile(live, *file.oldBytes);
            const fs::path kept = programFolder / kKeptFolderName / file.name;
            fs::create_directories(kept.parent_path());
            // A hard link, so when a moved file later replaces the live name the old bytes stay
            // reachable under the kept folder.
            fs::create_hard_link(live, kept);
        }
        const fs::path staged = programFolder / kStagingFolderName / file.name;
        WriteHostFile(staged, file.newBytes);
        if (live.extension() == ".exe") fs::permissions(staged, fs::perms::owner_exec, fs::perm_options::add);
        // Only the first `moved` staged files are renamed into place; the rest stay staged while
        // the live name keeps the old bytes or does not exist.
        if (i < moved) {
            fs::create_directories(live.parent_path());
            fs::rename(staged, live);
        }
    }
}

pid_t EndedProcessId() {
    const pid_t child = fork();
    // The child exits at once and is reaped, so its id names no process until the system hands it
    // out again.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

bool NoSwapLeft(const fs::path& programFolder) {
    for (const char* name : {kSwapRecordName, kKeptFolderName, kStagingFolderName})
        if (fs::exists(fs::symlink_status(programFolder / name))) return false;
    return true;
}

ImmutableFolder::ImmutableFolder(fs::path folder) : folder_(std::move(folder)) { made_ = SetFlag(true); }

ImmutableFolder::~ImmutableFolder() {
    if (made_) SetFlag(false);
}

bool ImmutableFolder::SetFlag(bool on) const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // False when the folder cannot be opened or either flag call fails; every other flag is
    // written back as it was read.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace testsupport
