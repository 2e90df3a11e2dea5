#pragma once
// The compressed data of the entries of an archive being written, until the
// archive is: held in memory up to a bound, beyond it in a temporary file of
// the temp folder, so that a large file never sits in memory whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vb {
class BinaryFile;
}

class ZipSpill {
public:
    ZipSpill();
    ~ZipSpill();   // removes its temporary file
    ZipSpill(const ZipSpill&) = delete;
    ZipSpill& operator=(const ZipSpill&) = delete;

    std::int64_t Size() const { return size_; }
    // Before Seal only; write errors reach the caller.
    void Append(const std::string& bytes);
    // No more appends: what was appended can be read.
    void Seal();
    bool Sealed() const { return sealed_; }
    // count bytes from offset, after Seal; error 62 when they are not all there.
    void ReadAt(std::int64_t offset, char* buffer, std::size_t count);

private:
    void WriteHeld();

    std::string held_;   // all of it while small, else what is not yet in the file
    std::string path_;
    std::unique_ptr<vb::BinaryFile> writer_;
    std::unique_ptr<vb::BinaryFile> reader_;
    std::int64_t size_ = 0;
    bool sealed_ = false;
};
