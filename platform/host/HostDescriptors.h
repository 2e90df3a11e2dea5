#pragma once
// Open host files held by their descriptors: opening a plain file to read or
// a new one to write, reading at an offset, writing all of a buffer, closing.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

struct HostOpen {
    int descriptor = -1;
    int error = 0;  // errno when descriptor is -1
};
// A plain file to read; a folder, FIFO or device is refused with EISDIR,
// without waiting for a FIFO's other end.
HostOpen OpenHostFileToRead(const std::filesystem::path& file);
// A new plain file to write, failing when the name is taken.
HostOpen CreateHostFileToWrite(const std::filesystem::path& file);

// A folder held open to look up its entries by name (StampOfHostFileAt); -1
// when it cannot be opened.
int OpenHostFolderToLookIn(const std::filesystem::path& folder);

std::int64_t HostDescriptorSize(int descriptor);  // 0 when the host does not tell
// Reads up to count bytes from the offset; fewer at the end or on an error.
std::size_t ReadHostDescriptorAt(int descriptor, std::int64_t offset, void* buffer, std::size_t count);
// Writes what is left of the buffer after done, adding each part written to
// done; 0 once all is written, else the errno of the failure.
int WriteAllToHostDescriptor(int descriptor, const void* data, std::size_t count, std::size_t& done);
void CloseHostDescriptor(int descriptor);

}  // namespace platform
