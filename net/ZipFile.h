#pragma once
// One entry of an archive being written, and the header records that the
// writer and the reader share. All numbers are little-endian on disk; sizes
// and offsets are signed 32-bit quantities, so archives stay below 2 GB.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/ZipSpill.h"
#include "platform/api/Zlib.h"

namespace vb {
class BinaryFile;
}

namespace zipformat {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8Names = 0x0800;
// "Version made by": the system in the high byte, the zip version (2.0) in the low one.
constexpr std::uint16_t kMadeOnFat = 20;
constexpr std::uint16_t kMadeOnNtfs = (10 << 8) | 20;

// The fields from "version needed" to "extra length", which the local and
// the central header share in the same order.
struct EntryFields {
    std::uint16_t VersionNeeded = 20;
    std::uint16_t Flags = 2;
    std::uint16_t Method = 8;
    std::uint16_t ModTime = 0;
    std::uint16_t ModDate = 0;
    std::uint32_t Crc32 = 0;
    std::int32_t CompressedSize = 0;
    std::int32_t UncompressedSize = 0;
    std::uint16_t NameLength = 0;
    std::uint16_t ExtraLength = 0;
};

// On disk: the signature, then the shared fields.
struct LocalFileHeader : EntryFields {
    std::uint32_t Signature = kLocalSignature;
};

// On disk: the signature, "version made by", the shared fields, then the rest.
struct CentralFileHeader : EntryFields {
    std::uint32_t Signature = kCentralSignature;
    std::uint16_t VersionMadeBy = kMadeOnFat;
    std::uint16_t CommentLength = 0;
    std::uint16_t DiskNumberStart = 0;
    std::uint16_t InternalAttributes = 32;
    std::uint32_t ExternalAttributes = 0;
    std::int32_t LocalHeaderOffset = 0;
};

struct EndRecord {
    std::uint32_t Signature = kEndSignature;
    std::uint16_t DiskNumber = 0;
    std::uint16_t CentralDirectoryDisk = 0;
    std::uint16_t EntriesOnDisk = 0;
    std::uint16_t EntriesTotal = 0;
    std::int32_t CentralDirectorySize = 0;
    std::int32_t CentralDirectoryOffset = 0;
    std::uint16_t CommentLength = 0;
};

std::string Serialize(const LocalFileHeader& header);
std::string Serialize(const CentralFileHeader& header);
std::string Serialize(const EndRecord& record);
// Each reads its record from exactly its size in bytes.
LocalFileHeader ParseLocal(std::string_view bytes);
CentralFileHeader ParseCentral(std::string_view bytes);
EndRecord ParseEnd(std::string_view bytes);

// DOS time and date of a local time; times before 1980 are stored as
// 1 January 1980 0:00, times after 2107 as its last second.
struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
DosDateTime ToDosDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace zipformat

// What compressing one file after another reuses: the deflate state and the
// buffers, so that a folder of small files pays for them once.
struct ZipCompressor {
    static constexpr std::size_t kReadChunk = 256 * 1024;
    zlib::RawDeflate deflate;
    std::vector<char> input = std::vector<char>(kReadChunk);
    std::string output;
};

// The archive being written, through a buffer: a folder of small files
// costs a few large writes instead of three per entry.
class ZipOutput {
public:
    explicit ZipOutput(vb::BinaryFile& file) : file_(file) {}
    void Write(const char* data, std::size_t count);
    void Flush();
    // Bytes given so far, buffered or written.
    std::int64_t Offset() const { return flushed_ + static_cast<std::int64_t>(buffer_.size()); }

private:
    static constexpr std::size_t kBuffered = 256 * 1024;
    vb::BinaryFile& file_;
    std::string buffer_;
    std::int64_t flushed_ = 0;
};

class ZipFile {
public:
    // The last-modified time, the name after the last "\" and the content of
    // the file, read in chunks and compressed into the spill. Read and write
    // errors reach the caller.
    void LoadFile(const std::string& FilePath, ZipCompressor& compressor, const std::shared_ptr<ZipSpill>& spill);
    // A name or comment that is not plain ASCII is stored in UTF-8, with the
    // UTF-8 flag set in both headers; else in the ANSI code page.
    void SetFileName(const std::string& Name);
    void SetComment(const std::string& Comment);
    // The spill must be sealed.
    void WriteLocalEntry(ZipOutput& file) const;
    void WriteCentralEntry(ZipOutput& file) const;

    zipformat::LocalFileHeader Local;
    zipformat::CentralFileHeader Central;
    // Name and comment as stored: bytes of the ANSI code page, or UTF-8.
    const std::string& StoredName() const { return name_; }
    // The raw deflate data, read back from the sealed spill.
    std::string CompressedData() const;

private:
    void StoreTexts();

    std::string nameText_;
    std::string commentText_;
    std::string name_;
    std::string extra_;
    std::string comment_;
    std::shared_ptr<ZipSpill> spill_;
    std::int64_t dataOffset_ = 0;
};
