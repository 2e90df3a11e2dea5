/*
 * Collects the compressed bytes of an archive's entries. Append keeps them in memory until 1 MiB
 * is held, then moves them to a new temporary file, and does so again for each further megabyte.
 * Seal ends appending, writes what remains and reopens the file for reading. After that, ReadAt
 * serves any byte range from the file, or from memory if no file was ever needed. The destructor
 * closes both handles and deletes the file.
 */
#include "net/ZipSpill.h"

#include <atomic>
#include <cstring>

#include "platform/api/BinaryFile.h"
#include "platform/api/FileApi.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/SystemInfo.h"

namespace {

constexpr std::size_t kHeldInMemory = 1024 * 1024;

std::string TemporaryFolder() {
    char folder[win::MAX_PATH + 1] = {};
    // GetTempPathA returns 0 on failure and more than the buffer size when the path does not fit;
    // both cases fail as path not found.
    const win::DWORD length = win::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > win::MAX_PATH) throw RuntimeError::PathNotFound();
    // A machine whose temp folder is gone still zips.
    win::MakeSureDirectoryPathExists(folder);
    return folder;
}

// A new file of its own in the temp folder, written in place: a scratch file
// needs no replacement's flush to disk.
std::unique_ptr<vb::BinaryFile> NewTemporaryFile(std::string& path) {
    const std::string folder = TemporaryFolder();
    static std::atomic<unsigned> counter{0};
    // The tick count and a step per call move the starting number, so calls within the same tick
    // try different names first.
    const unsigned start = static_cast<unsigned>(win::GetTickCount()) ^ (counter.fetch_add(7919) << 4);
    for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
        char name[win::MAX_PATH + 1] = {};
        // The number stays in 1..65535. With a nonzero number, GetTempFileNameA only composes the
        // name, without creating or checking a file.
        if (win::GetTempFileNameA(folder, "zip", (start + attempt) % 0xFFFF + 1, name) == 0)
            throw RuntimeError::PathFileAccessError();
        try {
            // CreateNew fails on an existing file, so a name already taken moves on to the next
            // number; any other error is rethrown.
            auto file = std::make_unique<vb::BinaryFile>(name, vb::BinaryFile::Mode::CreateNew);
            path = name;
            return file;
        } catch (const RuntimeError& e) {
            if (e.Number() != RuntimeError::FileAlreadyExists().Number()) throw;
        }
    }
    throw RuntimeError::PathFileAccessError();
}

}  // namespace

ZipSpill::ZipSpill() = default;

ZipSpill::~ZipSpill() {
    // Closing may throw; the error is caught so that the destructor does not throw and the file is
    // still deleted.
    try {
        writer_.reset();
        reader_.reset();
    } catch (...) {
    }
    if (!path_.empty()) win::DeleteFileA(path_);
}

void ZipSpill::Append(const std::string& bytes) {
    if (sealed_) throw RuntimeError(51, "Quarnel", "Internal error");
    held_ += bytes;
    size_ += static_cast<std::int64_t>(bytes.size());
    // held_ drops back to empty each time it reaches the bound, which keeps memory near 1 MiB.
    if (held_.size() >= kHeldInMemory) WriteHeld();
}

void ZipSpill::WriteHeld() {
    if (!writer_) writer_ = NewTemporaryFile(path_);
    writer_->Write(held_.data(), held_.size());
    held_.clear();
}

void ZipSpill::Seal() {
    if (sealed_) return;
    sealed_ = true;
    // Data that never reached 1 MiB stays in held_, and no file is made.
    if (!writer_) return;
    WriteHeld();
    writer_->Close();
    writer_.reset();
    reader_ = std::make_unique<vb::BinaryFile>(path_, vb::BinaryFile::Mode::Read);
}

void ZipSpill::ReadAt(std::int64_t offset, char* buffer, std::size_t count) {
    const RuntimeError pastEnd(62, "Quarnel", "Input past end of file");
    // size_ counts every appended byte, whether in memory or on file, so it bounds both kinds of
    // read.
    if (!sealed_ || offset < 0 || offset + static_cast<std::int64_t>(count) > size_) throw pastEnd;
    if (!reader_) {
        std::memcpy(buffer, held_.data() + offset, count);
        return;
    }
    if (reader_->ReadAt(offset, buffer, count) != count) throw pastEnd;
}
