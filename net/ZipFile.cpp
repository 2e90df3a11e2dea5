/*
 * Builds the entries of a zip archive. LoadFile stamps an entry with the file's time and name,
 * streams its content through a reused deflate state into a shared spill, and records the CRC and
 * both sizes in the local and central headers together. Serialize and the Parse functions turn
 * headers into bytes and back through one field list per record, so writer and reader always agree
 * on field order. StoreTexts keeps the name, the comment, their lengths and the UTF-8 flag
 * consistent whenever either text changes. Once the spill is sealed, WriteLocalEntry copies the
 * header and the compressed data into a buffered ZipOutput, and WriteCentralEntry writes the
 * directory record.
 */
#include "net/ZipFile.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <type_traits>

#include "platform/api/BinaryFile.h"
#include "platform/api/FileStatements.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"

namespace zipformat {

namespace {

// Little-endian numbers of the records, written or read by the same field
// lists below.
class Writer {
public:
    template <typename Number>
    void operator()(Number value) {
        // Going through the unsigned type keeps the right shifts well defined for the signed size
        // fields, so -1 as an int32 writes FF FF FF FF.
        const auto bits = static_cast<std::make_unsigned_t<Number>>(value);
        // The lowest byte comes first, so 0x04034B50 becomes the bytes 50 4B 03 04.
        for (std::size_t i = 0; i < sizeof(Number); ++i) out_ += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <typename Number>
    void operator()(Number& value) {
        // A 32-bit accumulator covers every field, since none is wider than four bytes. bytes_
        // must hold at least the record's size, because no bound is checked.
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < sizeof(Number); ++i)
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += sizeof(Number);
        // Narrowing through the unsigned type brings back negative values of the signed fields.
        value = static_cast<Number>(static_cast<std::make_unsigned_t<Number>>(bits));
    }

private:
    std::string_view bytes_;
    // Position of the next byte, advanced by each field's size.
    std::size_t at_ = 0;
};

// Each record's fields in their order on disk; `field` is a Writer or a Reader.
template <typename Field>
void EntryFieldsInOrder(EntryFields& h, Field& field) {
    field(h.VersionNeeded);
    field(h.Flags);
    field(h.Method);
    field(h.ModTime);
    field(h.ModDate);
    field(h.Crc32);
    field(h.CompressedSize);
    field(h.UncompressedSize);
    field(h.NameLength);
    field(h.ExtraLength);
}

template <typename Field>
void FieldsInOrder(LocalFileHeader& h, Field& field) {
    field(h.Signature);
    // Only the signature comes before the 26 shared bytes, which gives kLocalHeaderSize: 4 + 26 =
    // 30.
    EntryFieldsInOrder(h, field);
}

template <typename Field>
void FieldsInOrder(CentralFileHeader& h, Field& field) {
    field(h.Signature);
    field(h.VersionMadeBy);
    // "Version made by" sits between the signature and the shared fields: 4 + 2 + 26 + 2 + 2 + 2 +
    // 4 + 4 = 46 bytes, which is kCentralHeaderSize.
    EntryFieldsInOrder(h, field);
    field(h.CommentLength);
    field(h.DiskNumberStart);
    field(h.InternalAttributes);
    field(h.ExternalAttributes);
    field(h.LocalHeaderOffset);
}

template <typename Field>
void FieldsInOrder(EndRecord& r, Field& field) {
    field(r.Signature);
    field(r.DiskNumber);
    field(r.CentralDirectoryDisk);
    field(r.EntriesOnDisk);
    field(r.EntriesTotal);
    field(r.CentralDirectorySize);
    field(r.CentralDirectoryOffset);
    field(r.CommentLength);
}

template <typename Record>
std::string Written(Record record) {
    Writer writer;
    // The record is taken by value because FieldsInOrder needs a non-const reference, the same one
    // a Reader fills.
    FieldsInOrder(record, writer);
    return writer.Take();
}

template <typename Record>
Record Read(std::string_view bytes) {
    Reader reader(bytes);
    Record record;
    FieldsInOrder(record, reader);
    return record;
}

}  // namespace

std::string Serialize(const LocalFileHeader& header) { return Written(header); }
std::string Serialize(const CentralFileHeader& header) { return Written(header); }
std::string Serialize(const EndRecord& record) { return Written(record); }
LocalFileHeader ParseLocal(std::string_view bytes) { return Read<LocalFileHeader>(bytes); }
CentralFileHeader ParseCentral(std::string_view bytes) { return Read<CentralFileHeader>(bytes); }
EndRecord ParseEnd(std::string_view bytes) { return Read<EndRecord>(bytes); }

DosDateTime ToDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The year is stored as an offset from 1980, so earlier dates cannot be stored. They become
    // time 0 and date (1<<5)|1, that is month 1, day 1 of 1980.
    if (year < 1980) return {0, static_cast<std::uint16_t>((1 << 5) | 1)};
    // 2107 is 1980 + 127, the largest year the 7-bit field holds; later years clamp to its last
    // second.
    if (year > 2107) return ToDosDateTime(2107, 12, 31, 23, 59, 59);
    DosDateTime dos;
    // Seconds are halved, so 14:30:47 gives (14<<11)|(30<<5)|23 = 29655.
    dos.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    // 15 March 2024 gives (44<<9)|(3<<5)|15 = 22639.
    dos.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    return dos;
}

}  // namespace zipformat

namespace {

// The size fields are signed 32-bit, so no uncompressed or compressed size may pass this.
constexpr std::int64_t kLargestSize = std::numeric_limits<std::int32_t>::max();
// Compressed output goes to the spill in pieces of at least this size, and entry data is copied
// out in pieces of at most this size, which bounds the memory used per entry.
constexpr std::size_t kSpillPiece = 256 * 1024;

bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Throws when the stored bytes exceed what the 16-bit length field holds, 65535.
std::uint16_t TextLength(const std::string& stored) {
    if (stored.size() > 0xFFFF) throw RuntimeError::Overflow();
    return static_cast<std::uint16_t>(stored.size());
}

}  // namespace

void ZipFile::LoadFile(const std::string& FilePath, ZipCompressor& compressor, const std::shared_ptr<ZipSpill>& spill) {
    const std::time_t modified = vb::FileDateTime(FilePath);
    std::tm local{};
    // The DOS fields carry no time zone, so local time is used. tm counts years from 1900 and
    // months from 0, hence the corrections below.
    localtime_r(&modified, &local);
    const auto dos = zipformat::ToDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                              local.tm_min, local.tm_sec);
    Local.ModTime = Central.ModTime = dos.time;
    Local.ModDate = Central.ModDate = dos.date;
    // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path
    // becomes the name.
    SetFileName(FilePath.substr(FilePath.find_last_of('\\') + 1));

    vb::BinaryFile file(FilePath, vb::BinaryFile::Mode::Read);
    const std::int64_t size = file.Length();
    // Checked before reading, so an oversized file fails before any of its bytes reach the spill.
    if (size > kLargestSize) throw RuntimeError::Overflow();
    spill_ = spill;
    // This entry's compressed bytes start where the spill ends now; CompressedData and
    // WriteLocalEntry read from this offset.
    dataOffset_ = spill->Size();
    // The compressor still holds the previous entry's deflate state and leftover output, so both
    // are reset first.
    compressor.deflate.Reset();
    compressor.output.clear();
    std::vector<char>& input = compressor.input;
    std::uint32_t crc = 0;
    std::int64_t length = 0;
    // Read up to the size the file had when opened (less when it shrinks
    // meanwhile), without a read past its end.
    for (bool last = false; !last;) {
        // For a 600 KiB file and a 256 KiB buffer, the reads are 256, 256 and 88 KiB, and the
        // third is marked last. An empty file gives want 0 and got 0, so the first pass is last
        // and Feed still ends the deflate stream.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(input.size(), size - length));
        const std::size_t got = want == 0 ? 0 : file.ReadAt(length, input.data(), want);
        // A short read means the file shrank after Length was taken; it ends the loop instead of
        // leaving a gap.
        last = got < want || length + static_cast<std::int64_t>(got) == size;
        length += static_cast<std::int64_t>(got);
        if (length > kLargestSize) throw RuntimeError::Overflow();
        // The CRC is chained across chunks, starting from 0.
        crc = zlib::crc32(crc, input.data(), got);
        compressor.deflate.Feed(input.data(), got, last, compressor.output);
        // Output waits until a piece is large enough, but on the last pass it always goes out, so
        // nothing stays in the compressor after the stream ends.
        if (compressor.output.size() >= kSpillPiece || last) {
            spill->Append(compressor.output);
            compressor.output.clear();
        }
    }
    // The compressed size is only known once the stream is finished, so it is checked after the
    // loop.
    const std::int64_t compressed = spill->Size() - dataOffset_;
    if (compressed > kLargestSize) throw RuntimeError::Overflow();
    Local.Crc32 = Central.Crc32 = crc;
    // The checks against kLargestSize above keep both casts in range.
    Local.UncompressedSize = Central.UncompressedSize = static_cast<std::int32_t>(length);
    Local.CompressedSize = Central.CompressedSize = static_cast<std::int32_t>(compressed);
}

std::string ZipFile::CompressedData() const {
    // Needs a sealed spill, since ZipSpill::ReadAt throws error 62 before Seal. An entry with no
    // compressed bytes gives an empty string without touching the spill.
    std::string data(static_cast<std::size_t>(Local.CompressedSize), '\0');
    if (spill_ && !data.empty()) spill_->ReadAt(dataOffset_, data.data(), data.size());
    return data;
}

void ZipFile::SetFileName(const std::string& Name) {
    // Either setter recomputes both stored texts, because one non-ASCII text switches both of them
    // to UTF-8.
    nameText_ = Name;
    StoreTexts();
}

void ZipFile::SetComment(const std::string& Comment) {
    commentText_ = Comment;
    StoreTexts();
}

// The flag covers name and comment alike, so both go in one encoding.
void ZipFile::StoreTexts() {
    // If either text has a byte of 0x80 or above, both are kept as given, in UTF-8; otherwise both
    // are converted to the ANSI code page.
    const bool utf8 = !IsPlainAscii(nameText_) || !IsPlainAscii(commentText_);
    name_ = utf8 ? nameText_ : vb::StrConv(nameText_, vb::vbFromUnicode);
    comment_ = utf8 ? commentText_ : vb::StrConv(commentText_, vb::vbFromUnicode);
    // The local header has no comment field, so only the central one gets CommentLength.
    Local.NameLength = Central.NameLength = TextLength(name_);
    Central.CommentLength = TextLength(comment_);
    // Other flag bits, such as the default 2 from EntryFields, are kept; only the UTF-8 bit
    // follows this call.
    const std::uint16_t others = Local.Flags & ~zipformat::kFlagUtf8Names;
    Local.Flags = Central.Flags = static_cast<std::uint16_t>(others | (utf8 ? zipformat::kFlagUtf8Names : 0));
    // Info-ZIP's unzip reads the name of an entry made on FAT in the OEM code
    // page whatever the flag says; it takes one made on NTFS as the flag says.
    Central.VersionMadeBy = utf8 ? zipformat::kMadeOnNtfs : zipformat::kMadeOnFat;
}

void ZipOutput::Write(const char* data, std::size_t count) {
    // Flushing first keeps the bytes in order when this write does not fit beside what is already
    // buffered.
    if (buffer_.size() + count > kBuffered) Flush();
    // A write of kBuffered bytes or more goes straight to the file; the check above has already
    // flushed anything buffered before it.
    if (count >= kBuffered) {
        file_.Write(data, count);
        flushed_ += static_cast<std::int64_t>(count);
        return;
    }
    buffer_.append(data, count);
}

void ZipOutput::Flush() {
    file_.Write(buffer_.data(), buffer_.size());
    // flushed_ counts the bytes handed to the file, so Offset stays right across flushes.
    flushed_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
}

void ZipFile::WriteLocalEntry(ZipOutput& file) const {
    // name_ and extra_ follow the header, as NameLength and ExtraLength announce.
    const std::string header = zipformat::Serialize(Local) + name_ + extra_;
    file.Write(header.data(), header.size());
    std::string piece;
    // Copies in pieces of at most kSpillPiece, so a large entry never sits in memory whole. The
    // spill must be sealed, or ReadAt throws.
    for (std::int64_t done = 0; done < Local.CompressedSize;) {
        piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(kSpillPiece, Local.CompressedSize - done)));
        spill_->ReadAt(dataOffset_ + done, piece.data(), piece.size());
        file.Write(piece.data(), piece.size());
        done += static_cast<std::int64_t>(piece.size());
    }
}

void ZipFile::WriteCentralEntry(ZipOutput& file) const {
    // The Central fields go out as they stand, LocalHeaderOffset included, so that field must be
    // filled before this call. The comment is written only here.
    const std::string header = zipformat::Serialize(Central) + name_ + extra_ + comment_;
    file.Write(header.data(), header.size());
}
