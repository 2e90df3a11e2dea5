/*
 * Wraps open, pread, write and close around raw descriptors, reporting errno values. Opening to
 * read checks with fstat that the descriptor is a plain file; a successful exclusive create tells
 * the folder name index of the new name. Reads and writes loop over short transfers and retry on
 * EINTR.
 */
#include "platform/host/HostDescriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/FolderNameIndex.h"

namespace platform {

namespace {

bool IsRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

// O_NONBLOCK keeps the open of a FIFO from waiting for its other end.
HostOpen OpenHostFileToRead(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return HostOpen{-1, errno};
    if (!IsRegularFile(fd)) {
        ::close(fd);
        return HostOpen{-1, EISDIR};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return HostOpen{fd, 0};
}

HostOpen CreateHostFileToWrite(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return HostOpen{-1, errno};
    // Only a create that succeeded is noted; the index takes the name in only when its lookup came
    // just before.
    NoteNewFolderName(file.parent_path(), file.filename().string());
    return HostOpen{fd, 0};
}

int OpenHostFolderToLookIn(const std::filesystem::path& folder) {
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::int64_t HostDescriptorSize(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

std::size_t ReadHostDescriptorAt(int descriptor, std::int64_t offset, void* buffer, std::size_t count) {
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n =
            ::pread(descriptor, out + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        // A zero read (end of file) or any error but EINTR stops the loop, and the bytes read so
        // far are returned.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int WriteAllToHostDescriptor(int descriptor, const void* data, std::size_t count, std::size_t& done) {
    const auto* in = static_cast<const char*>(data);
    while (done < count) {
        const ssize_t n = ::write(descriptor, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that reports zero bytes gives EIO, so the loop cannot spin without progress.
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void CloseHostDescriptor(int descriptor) { ::close(descriptor); }

}  // namespace platform
