/*
 * Opens a host file for one Mode. Read opens an existing file, and CreateNew creates one only when
 * nothing is there. Write and Replace hand out the descriptor of a WholeFile replacement, so the
 * target stays untouched while writing. Close puts the replacement in place and fails with error
 * 75 if it cannot. The destructor does the same for Write only, while an unclosed Replace is
 * dropped. Host errno values become the run time's error numbers.
 */
#include "platform/api/BinaryFile.h"

#include <cerrno>
#include <filesystem>

#include "platform/api/FileApi.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/HostDescriptors.h"
#include "platform/host/HostFileOperations.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"

namespace vb {

namespace {

// What O_EXCL makes is a new regular file, so there is no FIFO or folder to
// guard against and nothing to empty.
int CreateNewRegular(const std::filesystem::path& host) {
    const platform::HostOpen opened = platform::CreateHostFileToWrite(host);
    if (opened.descriptor >= 0) return opened.descriptor;
    // EEXIST gives 58, a missing path part gives 76, and anything else gives 75.
    if (opened.error == EEXIST) throw RuntimeError::FileAlreadyExists();
    if (opened.error == ENOENT || opened.error == ENOTDIR) throw RuntimeError::PathNotFound();
    throw RuntimeError::PathFileAccessError();
}

}  // namespace

BinaryFile::BinaryFile(const std::string& windowsPath, Mode mode) {
    const auto host = platform::ToHostPath(windowsPath);
    if (mode == Mode::Read) {
        if (!host) throw RuntimeError::FileNotFound();
        const platform::HostOpen opened = platform::OpenHostFileToRead(*host);
        fd_ = opened.descriptor;
        // Only ENOENT means a missing file (53); every other refusal is 75.
        if (fd_ < 0) throw opened.error == ENOENT ? RuntimeError::FileNotFound() : RuntimeError::PathFileAccessError();
        return;
    }
    if (mode == Mode::CreateNew) {
        if (!host) throw RuntimeError::PathNotFound();
        fd_ = CreateNewRegular(*host);
        // The new file is made runnable right after creation, when its name asks for it.
        platform::MakeExeRunnable(*host);
        return;
    }
    // A missing host path or parent folder is 76 before anything is created.
    if (!host || !std::filesystem::is_directory(host->parent_path())) throw RuntimeError::PathNotFound();
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(*host, ec);
    const bool isFile = std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status);
    // A link counts as a file here because it is replaced, not written through. A folder, FIFO or
    // device is refused.
    if (std::filesystem::exists(status) && !isFile) throw RuntimeError::PathFileAccessError();
    // An existing file that is not writable is refused now, not when the replacement is put in
    // place.
    if (std::filesystem::is_regular_file(status) && !platform::HostFileWritable(*host))
        throw RuntimeError::PathFileAccessError();
    // What Write writes is there once it is closed, also when its writer forgets to close it.
    putInPlaceAtEnd_ = mode == Mode::Write;
    replacement_ = std::make_unique<platform::WholeFile>(*host);
    // The new file is created with mode 0644, and a failure is 75 before any byte is written.
    if (replacement_->Create(0644) != 0) throw RuntimeError::PathFileAccessError();
    fd_ = replacement_->Descriptor();
}

BinaryFile::~BinaryFile() {
    if (replacement_) {
        // A replacement never closed goes with its descriptor, and the file stays.
        if (putInPlaceAtEnd_) replacement_->PutInPlace();
        replacement_.reset();
        // The descriptor belongs to the replacement, so it is cleared here to keep the close below
        // from running on it again.
        fd_ = -1;
    }
    if (fd_ >= 0) platform::CloseHostDescriptor(fd_);
}

std::int64_t BinaryFile::Length() const {
    return platform::HostDescriptorSize(fd_);
}

std::size_t BinaryFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (offset < 0) return 0;
    return platform::ReadHostDescriptorAt(fd_, offset, buffer, count);
}

void BinaryFile::Write(const void* data, std::size_t count) {
    std::size_t done = 0;
    const int error = platform::WriteAllToHostDescriptor(fd_, data, count, done);
    // Bytes written before a failure are counted too, so Written reflects what reached the file.
    written_ += static_cast<std::int64_t>(done);
    if (error == ENOSPC) throw RuntimeError(61, "Quarnel", "Disk full");
    if (error != 0) throw RuntimeError::PathFileAccessError();
}

void BinaryFile::Close() {
    if (replacement_) {
        // The descriptor goes with the replacement, and the target is taken before reset. Once fd_
        // is -1 and the replacement is gone, a second Close does nothing.
        fd_ = -1;
        const int error = replacement_->PutInPlace();
        const std::filesystem::path target = replacement_->Target();
        replacement_.reset();
        if (error != 0) throw RuntimeError::PathFileAccessError();
        // The file is made runnable only after it has been put in place.
        platform::MakeExeRunnable(target);
        return;
    }
    if (fd_ >= 0) platform::CloseHostDescriptor(fd_);
    fd_ = -1;
}

}  // namespace vb
