#include "net/ZipExtractionClass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "net/ZipClass.h"
#include "platform/api/BinaryFile.h"
#include "platform/api/EventLoop.h"
#include "platform/api/FileApi.h"
#include "platform/api/ReplacementFile.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"
#include "platform/api/Zlib.h"

namespace {

constexpr std::size_t kChunk = 256 * 1024;

RuntimeError PastEndOfFile() { return RuntimeError(62, "Quarnel", "Input past end of file"); }
RuntimeError BadFileFormat() { return RuntimeError(321, "Quarnel", "Invalid file format"); }

constexpr std::int32_t kZip64Marker = -1;   // 0xFFFFFFFF in a 32-bit field
constexpr std::uint16_t kZip64Count = 0xFFFF;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kZip64LocatorSize = 20;

std::string Zip64Text(const std::string& name) {
    return "The archive uses zip64 for " + name + ", which is unsupported";
}

bool IsExistingFolder(const std::string& path) {
    const win::DWORD attributes = win::GetFileAttributesA(path);
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithoutTrailingBackslash(std::string path) {
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::int32_t RoundedPercent(std::int32_t done, std::int32_t total) {
    return static_cast<std::int32_t>(std::nearbyint(done * 100.0 / total));
}

// Windows drops a trailing "." or " " of a name ("." and ".." among them),
// and opens a device instead of a file named after one.
bool IsNameWindowsHolds(std::string_view part) {
    if (part.empty() || part.back() == '.' || part.back() == ' ') return false;
    std::string base(part.substr(0, part.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
    static const std::set<std::string, std::less<>> kDevices = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    return kDevices.find(base) == kDevices.end();
}

// The body of the first extra field with the header ID, cut at the end of
// the extra data when its length says more.
std::optional<std::string_view> ExtraField(std::string_view extra, std::uint16_t wanted) {
    while (extra.size() >= 4) {
        const auto id = static_cast<std::uint16_t>(static_cast<unsigned char>(extra[0]) |
                                                   static_cast<unsigned char>(extra[1]) << 8);
        const std::size_t length = static_cast<unsigned char>(extra[2]) | static_cast<unsigned char>(extra[3]) << 8;
        if (id == wanted) return extra.substr(4, std::min(length, extra.size() - 4));
        extra.remove_prefix(std::min(extra.size(), 4 + length));
    }
    return std::nullopt;
}

// A zip64 extended-information field (header ID 1) among an entry's extra
// fields: what stands in a 32-bit size or offset of 0xFFFFFFFF then lies there.
bool HasZip64Field(std::string_view extra) { return ExtraField(extra, 0x0001).has_value(); }

bool IsValidUtf8Text(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                                  : lead >= 0xE0 && lead <= 0xEF ? 3
                                                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                                 : 0;
        if (length == 0 || at + length > text.size()) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

bool HoldsMultiByteSequence(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The name of an Info-ZIP Unicode Path field (ID 0x7075: version 1, the
// CRC-32 of the header's name, the name in UTF-8), while it still belongs to
// that name: a tool that renamed the entry without the field leaves it stale.
std::optional<std::string> UnicodePathName(std::string_view extra, std::string_view headerName) {
    const auto field = ExtraField(extra, 0x7075);
    if (!field || field->size() < 5 || (*field)[0] != 1) return std::nullopt;
    std::uint32_t crc = 0;
    for (int i = 4; i >= 1; --i) crc = (crc << 8) | static_cast<unsigned char>((*field)[i]);
    const std::string_view name = field->substr(5);
    if (crc != zlib::crc32(0, headerName.data(), headerName.size()) || !IsValidUtf8Text(name)) return std::nullopt;
    return std::string(name);
}

// A name is UTF-8 where its entry says so (the flag, or a Unicode Path
// field), or where the whole archive's names are (unflaggedAreUtf8); else it
// is in the ANSI code page.
std::string DecodeName(const std::string& raw, std::uint16_t flags, std::string_view extra, bool unflaggedAreUtf8) {
    std::string name;
    if (auto unicode = UnicodePathName(extra, raw)) {
        name = std::move(*unicode);
    } else if (((flags & zipformat::kFlagUtf8Names) || unflaggedAreUtf8) && IsValidUtf8Text(raw)) {
        name = raw;
    } else {
        name = vb::StrConv(raw, vb::vbUnicode);
    }
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

}  // namespace

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '\\') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('\\', start), name.size());
        if (!IsNameWindowsHolds(std::string_view(name).substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

ZipExtractionClass::ZipExtractionClass() = default;

ZipExtractionClass::~ZipExtractionClass() { CloseZip(); }

void ZipExtractionClass::RaiseStatus(const std::string& text) {
    if (Status) Status(text);
}

void ZipExtractionClass::RaiseError(std::int32_t number, const std::string& text) {
    if (ZipError) ZipError(number, text);
}

// The buffers of one chunk live as long as the reader: an archive of many
// small entries must not pay for fresh zeroed pages at every entry.
std::vector<char>& ZipExtractionClass::Buffer(std::vector<char>& buffer) {
    if (buffer.size() < kChunk) buffer.resize(kChunk);
    return buffer;
}

// Central headers are read one after another, so they come from one
// read-ahead window instead of a read per field.
std::string ZipExtractionClass::ReadBytes(std::int64_t offset, std::size_t count) {
    const auto end = [this] { return windowStart_ + static_cast<std::int64_t>(window_.size()); };
    if (offset < windowStart_ || offset + static_cast<std::int64_t>(count) > end()) {
        window_.resize(std::max(count, kChunk));
        windowStart_ = offset;
        window_.resize(file_->ReadAt(offset, window_.data(), window_.size()));
    }
    if (offset + static_cast<std::int64_t>(count) > end()) throw PastEndOfFile();
    return std::string(window_.data() + (offset - windowStart_), count);
}

// Entries are read one after another from the front of the archive, so the
// local headers and data of small entries come from one read-ahead window;
// a read of a whole chunk or more goes to the file directly.
std::size_t ZipExtractionClass::ReadEntryBytes(std::int64_t offset, char* buffer, std::size_t count) {
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    const auto inWindow = [&] {
        return offset >= entryWindowStart_ && end <= entryWindowStart_ + static_cast<std::int64_t>(entryWindow_.size());
    };
    if (!inWindow()) {
        if (count >= kChunk || offset < 0) return offset < 0 ? 0 : file_->ReadAt(offset, buffer, count);
        entryWindow_.resize(kChunk);
        entryWindowStart_ = offset;
        entryWindow_.resize(file_->ReadAt(offset, entryWindow_.data(), entryWindow_.size()));
        if (!inWindow()) count = entryWindow_.size();
    }
    std::copy_n(entryWindow_.data() + (offset - entryWindowStart_), count, buffer);
    return count;
}

std::string ZipExtractionClass::ZLibVersion() {
    const auto version = zlib::zlibVersion();
    if (!version) {
        RaiseError(1, "Zlib is not installed");
        return "";
    }
    return *version;
}

bool ZipExtractionClass::OpenZip(const std::string& ZipPath) {
    CloseZip();
    path_ = ZipPath;
    RaiseStatus("Opening Zip");
    if (!PlainFileFound(ZipPath)) {
        RaiseError(10, "The file " + ZipPath + " doesn't exist");
        return false;
    }
    file_ = std::make_unique<vb::BinaryFile>(ZipPath, vb::BinaryFile::Mode::Read);
    endPosition_ = FindEndRecord();
    if (endPosition_ > 0) {
        RaiseStatus("Zip Opened");
        return true;
    }
    RaiseError(2, "The file " + ZipPath + " is not a Zip file");
    return false;
}

void ZipExtractionClass::CloseZip() {
    if (file_) {
        file_.reset();
        RaiseStatus("Zip Closed");
    }
    endPosition_ = 0;
    window_.clear();
    windowStart_ = 0;
    entryWindow_.clear();
    entryWindowStart_ = 0;
}

// Scans backwards in chunks, so a large archive is not held in memory.
std::int64_t ZipExtractionClass::FindEndRecord() {
    const std::int64_t length = file_->Length();
    if (length < 4) return 0;
    const char signature[4] = {0x50, 0x4B, 0x05, 0x06};
    std::vector<char> chunk(kChunk + 3);
    std::int64_t chunkEnd = length;   // exclusive end of the bytes still to scan
    while (chunkEnd >= 4) {
        const std::int64_t chunkStart = std::max<std::int64_t>(0, chunkEnd - static_cast<std::int64_t>(kChunk) - 3);
        const std::size_t count = static_cast<std::size_t>(chunkEnd - chunkStart);
        if (file_->ReadAt(chunkStart, chunk.data(), count) != count) return 0;
        for (std::size_t at = count - 4 + 1; at-- > 0;)
            if (std::equal(signature, signature + 4, chunk.data() + at)) return chunkStart + at + 1;
        if (chunkStart == 0) break;
        chunkEnd = chunkStart + 3;
    }
    return 0;
}

void ZipExtractionClass::ReadEndRecord() {
    end_ = zipformat::ParseEnd(ReadBytes(endPosition_ - 1, zipformat::kEndRecordSize));
    comment_.assign(end_.CommentLength, '\0');
    comment_.resize(file_->ReadAt(endPosition_ - 1 + zipformat::kEndRecordSize, comment_.data(), comment_.size()));
}

// The end record's counts and offsets at their largest, with a zip64 locator
// right before it: the real ones are in the zip64 end record.
bool ZipExtractionClass::EndRecordUsesZip64() {
    const bool atLargest = end_.EntriesTotal == kZip64Count || end_.EntriesOnDisk == kZip64Count ||
                           end_.CentralDirectoryOffset == kZip64Marker || end_.CentralDirectorySize == kZip64Marker;
    const std::int64_t locator = endPosition_ - 1 - static_cast<std::int64_t>(kZip64LocatorSize);
    if (!atLargest || locator < 0) return false;
    const std::string bytes = ReadBytes(locator, 4);
    const std::uint32_t signature = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8 |
                                    static_cast<unsigned char>(bytes[2]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
    return signature == kZip64LocatorSignature;
}

bool ZipExtractionClass::CentralHeaderUsesZip64(const Entry& entry) {
    const zipformat::CentralFileHeader& header = entry.header;
    return (header.CompressedSize == kZip64Marker || header.UncompressedSize == kZip64Marker ||
            header.LocalHeaderOffset == kZip64Marker) &&
           HasZip64Field(entry.extra);
}

ZipExtractionClass::Entry ZipExtractionClass::ReadCentralEntry(std::int64_t& position) {
    Entry entry;
    entry.header = zipformat::ParseCentral(ReadBytes(position, zipformat::kCentralHeaderSize));
    if (entry.header.Signature != zipformat::kCentralSignature) throw BadFileFormat();
    position += zipformat::kCentralHeaderSize;
    entry.rawName = ReadBytes(position, entry.header.NameLength);
    position += entry.header.NameLength;
    entry.extra = ReadBytes(position, entry.header.ExtraLength);
    position += entry.header.ExtraLength + entry.header.CommentLength;
    entry.name = DecodeName(entry.rawName, entry.header.Flags, entry.extra, unflaggedNamesAreUtf8_);
    return entry;
}

// Archives zipped where names are UTF-8 (Info-ZIP on Linux) carry no flag:
// their names are taken as UTF-8 when every name without a flag or a
// Unicode Path field is valid UTF-8 and one of them is not plain ASCII.
void ZipExtractionClass::LearnNameEncoding() {
    unflaggedNamesAreUtf8_ = false;
    bool anyMultiByte = false;
    std::int64_t position = end_.CentralDirectoryOffset;
    for (std::int32_t i = 1; i <= end_.EntriesTotal; ++i) {
        const Entry entry = ReadCentralEntry(position);
        if ((entry.header.Flags & zipformat::kFlagUtf8Names) || UnicodePathName(entry.extra, entry.rawName)) continue;
        if (!IsValidUtf8Text(entry.rawName)) return;
        anyMultiByte = anyMultiByte || HoldsMultiByteSequence(entry.rawName);
    }
    unflaggedNamesAreUtf8_ = anyMultiByte;
}

// Entries of one folder follow each other: the folder made or found for the
// previous entry is not looked for again.
bool ZipExtractionClass::CreateFolders(const std::string& dest, const std::string& folderPart) {
    if (folderPart == lastFolderPart_) return true;
    lastFolderPart_.clear();
    std::string folder = dest;
    std::size_t start = 0;
    while (start < folderPart.size()) {
        const std::size_t end = std::min(folderPart.find('\\', start), folderPart.size());
        folder += "\\" + folderPart.substr(start, end - start);
        if (!IsExistingFolder(folder) && !win::CreateDirectoryA(folder)) {
            RaiseError(13, "Can't create the folder " + folder);
            return false;
        }
        start = end + 1;
    }
    lastFolderPart_ = folderPart;
    return true;
}

bool ZipExtractionClass::Extract(const std::string& Dest, bool KeepFolders, bool Overwrite) {
    if (ZLibVersion().empty()) return false;
    RaiseStatus("Extracting Files");
    if (endPosition_ == 0) {
        RaiseError(3, "There is no Zip File Open");
        return false;
    }
    const std::string dest = WithoutTrailingBackslash(Dest);
    if (!IsExistingFolder(dest) && !win::CreateDirectoryA(dest)) {
        RaiseError(13, "Can't create the folder " + Dest);
        return false;
    }
    replacements_ = std::make_unique<own::ReplacementBatch>();
    bool extracted = false;
    try {
        extracted = ExtractEntries(dest, KeepFolders, Overwrite);
    } catch (...) {
        PutReplacementsInPlace();
        throw;
    }
    PutReplacementsInPlace();
    if (extracted) RaiseStatus("Extraction Complete");
    return extracted;
}

bool ZipExtractionClass::ExtractEntries(const std::string& dest, bool KeepFolders, bool Overwrite) {
    lastFolderPart_.clear();
    ReadEndRecord();
    if (end_.DiskNumber != end_.CentralDirectoryDisk) {
        RaiseStatus("Extraction Complete");
        return false;
    }
    if (!CentralDirectoryReadable()) return false;
    LearnNameEncoding();
    std::int64_t position = end_.CentralDirectoryOffset;
    const std::int32_t total = end_.EntriesTotal;
    for (std::int32_t i = 1; i <= total; ++i) {
        const Entry entry = ReadCentralEntry(position);
        if (entry.header.UncompressedSize >= 1 || entry.header.UncompressedSize < 0) {
            const std::size_t slash = entry.name.find_last_of('\\');
            const std::string outputName =
                KeepFolders || slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
            const std::string target = dest + "\\" + outputName;
            if (!Refused(entry, outputName, target)) {
                if (KeepFolders && slash != std::string::npos && !CreateFolders(dest, entry.name.substr(0, slash)))
                    return false;
                RaiseStatus("Extracting ...\\" + outputName);
                ExtractEntry(entry, target, Overwrite);
            }
        }
        vb::DoEvents();
        bool cancel = false;
        if (Progress) Progress(RoundedPercent(i, total), cancel);
        if (cancel) return false;
    }
    return true;
}

// The replacements of this unpack, each in place of its file once all of
// them are on disk.
void ZipExtractionClass::PutReplacementsInPlace() {
    if (!replacements_) return;
    const auto failures = replacements_->PutInPlace();
    replacements_.reset();
    for (const auto& failure : failures) RaiseError(12, "Can't remove the file " + failure.file);
}

// Raises the error of an entry that is not unpacked at all.
bool ZipExtractionClass::Refused(const Entry& entry, const std::string& outputName, const std::string& target) {
    if (!IsSafeEntryName(entry.name) || !IsSafeEntryName(outputName)) {
        RaiseError(14, "The file name " + entry.name + " is not allowed");
    } else if (CentralHeaderUsesZip64(entry)) {
        RaiseError(15, Zip64Text(entry.name));
    } else if (entry.header.UncompressedSize < 0) {
        RaiseError(5, "Data checksum error in " + target);
    } else {
        return false;
    }
    return true;
}

// False, with its error raised, for a zip64 archive.
bool ZipExtractionClass::CentralDirectoryReadable() {
    if (EndRecordUsesZip64()) {
        RaiseError(15, "The archive " + path_ + " uses zip64, which is unsupported");
        return false;
    }
    if (end_.CentralDirectoryOffset < 0) throw BadFileFormat();
    return true;
}

bool ZipExtractionClass::CheckUnpacked(const std::string& Dest) {
    if (endPosition_ == 0) {
        RaiseError(3, "There is no Zip File Open");
        return false;
    }
    const std::string dest = WithoutTrailingBackslash(Dest);
    ReadEndRecord();
    if (end_.DiskNumber != end_.CentralDirectoryDisk || !CentralDirectoryReadable()) return false;
    LearnNameEncoding();
    std::int64_t position = end_.CentralDirectoryOffset;
    bool whole = true;
    for (std::int32_t i = 1; i <= end_.EntriesTotal; ++i) {
        const Entry entry = ReadCentralEntry(position);
        if (entry.header.UncompressedSize == 0) continue;
        const std::string target = dest + "\\" + entry.name;
        if (Refused(entry, entry.name, target)) {
            whole = false;
        } else if (!HoldsContent(target, entry.header.UncompressedSize, entry.header.Crc32)) {
            RaiseError(5, "Data checksum error in " + target);
            whole = false;
        }
    }
    return whole;
}

bool ZipExtractionClass::HoldsContent(const std::string& path, std::int64_t size, std::uint32_t crc) {
    if (!PlainFileFound(path)) return false;
    vb::BinaryFile file(path, vb::BinaryFile::Mode::Read);
    if (file.Length() != size) return false;
    std::vector<char>& buffer = Buffer(input_);
    std::uint32_t check = 0;
    for (std::int64_t done = 0; done < size;) {
        const std::size_t want = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - done));
        if (file.ReadAt(done, buffer.data(), want) != want) return false;
        check = zlib::crc32(check, buffer.data(), want);
        done += static_cast<std::int64_t>(want);
    }
    return check == crc;
}

ZipExtractionClass::EntryData ZipExtractionClass::LocateData(const Entry& entry, const std::string& target) {
    EntryData data;
    const std::string corrupt = "Data checksum error in " + target;
    const std::int64_t localOffset = entry.header.LocalHeaderOffset;
    std::string localBytes(zipformat::kLocalHeaderSize, '\0');
    const auto local = localOffset >= 0 && ReadEntryBytes(localOffset, localBytes.data(), localBytes.size()) ==
                                                  localBytes.size()
                           ? std::optional(zipformat::ParseLocal(localBytes))
                           : std::nullopt;
    if (!local || local->Signature != zipformat::kLocalSignature) return {5, corrupt};
    const bool sizesInCentral = ((local->Flags | entry.header.Flags) & zipformat::kFlagDataDescriptor) != 0;
    if (!sizesInCentral && (local->CompressedSize == kZip64Marker || local->UncompressedSize == kZip64Marker)) {
        std::string extra(local->ExtraLength, '\0');
        extra.resize(ReadEntryBytes(localOffset + zipformat::kLocalHeaderSize + local->NameLength, extra.data(),
                                   extra.size()));
        if (HasZip64Field(extra)) return {15, Zip64Text(entry.name)};
    }
    data.compressedSize = sizesInCentral ? entry.header.CompressedSize : local->CompressedSize;
    data.crc = sizesInCentral ? entry.header.Crc32 : local->Crc32;
    data.offset = localOffset + zipformat::kLocalHeaderSize + local->NameLength + local->ExtraLength;
    if (entry.header.Method != 0 && entry.header.Method != 8) {
        std::string localName(local->NameLength, '\0');
        localName.resize(ReadEntryBytes(localOffset + zipformat::kLocalHeaderSize, localName.data(), localName.size()));
        return {4, "The compression Method for " + DecodeName(localName, local->Flags, {}, unflaggedNamesAreUtf8_) + " is unsupported"};
    }
    if (data.compressedSize < 0) return {5, corrupt};
    return data;
}

// The target is created only when nothing is there under any letter case,
// which answers the existence check with the same look at the folder.
std::unique_ptr<vb::BinaryFile> ZipExtractionClass::CreateNewFile(const std::string& target) {
    try {
        return std::make_unique<vb::BinaryFile>(target, vb::BinaryFile::Mode::CreateNew);
    } catch (const RuntimeError& e) {
        if (e.Number() == RuntimeError::FileAlreadyExists().Number()) return nullptr;
        throw;
    }
}

void ZipExtractionClass::ExtractEntry(const Entry& entry, const std::string& target, bool Overwrite) {
    const std::string corrupt = "Data checksum error in " + target;
    const EntryData data = LocateData(entry, target);
    if (data.error == 0) {
        // Nothing there to protect: the entry is written in place, and removed when it fails its check.
        if (auto out = CreateNewFile(target)) {
            if (!WriteChecked(entry, data, *out, target)) RaiseError(5, corrupt);
            return;
        }
    }
    const win::DWORD attributes = win::GetFileAttributesA(target);
    const bool isFile = attributes != win::INVALID_FILE_ATTRIBUTES && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY);
    if (isFile && !Overwrite) {
        RaiseError(11, "The file " + target + " already exists");
        return;
    }
    if (data.error != 0) {
        RaiseError(data.error, data.errorText);
        return;
    }
    ReplaceFile(entry, data, target, attributes);
}

// A file (or a folder in the way) that is replaced only once the entry
// checks out, with the other replacements at the end of the unpack.
void ZipExtractionClass::ReplaceFile(const Entry& entry, const EntryData& data, const std::string& target,
                                     win::DWORD attributes) {
    own::ReplacementBatch& replacements = *replacements_;
    if (!replacements.Start(target)) throw RuntimeError::PathFileAccessError();
    bool good = false;
    try {
        good = WriteEntry(entry, data, [&replacements](const char* bytes, std::size_t count) {
            if (replacements.Write(bytes, count)) return;
            if (win::GetLastError() == win::ERROR_DISK_FULL) throw RuntimeError(61, "Quarnel", "Disk full");
            throw RuntimeError::PathFileAccessError();
        });
    } catch (...) {
        replacements.Finish(false);
        throw;
    }
    const bool replaceable = attributes == win::INVALID_FILE_ATTRIBUTES ||
                             !(attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_READONLY));
    replacements.Finish(good && replaceable);
    if (!good)
        RaiseError(5, "Data checksum error in " + target);
    else if (!replaceable)
        RaiseError(12, "Can't remove the file " + target);
}

// The entry's bytes into the open file at path, which is deleted again when they do not check out.
bool ZipExtractionClass::WriteChecked(const Entry& entry, const EntryData& data, vb::BinaryFile& out,
                                      const std::string& path) {
    bool good = false;
    try {
        good = WriteEntry(entry, data, [&out](const char* bytes, std::size_t count) { out.Write(bytes, count); });
        out.Close();
    } catch (...) {
        out.Close();
        win::DeleteFileA(path);
        throw;
    }
    if (!good) win::DeleteFileA(path);
    return good;
}

// The entry's bytes into out: true when their size and CRC-32 check out.
bool ZipExtractionClass::WriteEntry(const Entry& entry, const EntryData& data, const Sink& out) {
    return entry.header.Method == 0
               ? CopyStored(data.offset, data.compressedSize, data.crc, out) &&
                     data.compressedSize == entry.header.UncompressedSize
               : InflateData(entry, data.offset, data.compressedSize, data.crc, out);
}

bool ZipExtractionClass::CopyStored(std::int64_t dataOffset, std::int32_t size, std::uint32_t crc, const Sink& out) {
    std::vector<char>& buffer = Buffer(input_);
    std::uint32_t check = 0;
    std::int64_t done = 0;
    while (done < size) {
        const std::size_t want = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - done));
        if (ReadEntryBytes(dataOffset + done, buffer.data(), want) != want) return false;
        check = zlib::crc32(check, buffer.data(), want);
        out(buffer.data(), want);
        done += static_cast<std::int64_t>(want);
    }
    return check == crc;
}

// Streams from the archive and stops at the declared size, so an entry that
// claims more than it holds costs no more memory than one chunk.
bool ZipExtractionClass::InflateData(const Entry& entry, std::int64_t dataOffset, std::int32_t compressedSize,
                                     std::uint32_t crc, const Sink& out) {
    if (!inflate_) inflate_ = std::make_unique<zlib::RawInflate>();
    zlib::RawInflate& stream = *inflate_;
    stream.Reset();
    std::vector<char>& input = Buffer(input_);
    std::vector<char>& output = Buffer(output_);
    const std::int64_t expected = entry.header.UncompressedSize;
    std::int64_t consumed = 0;
    std::int64_t produced = 0;
    std::uint32_t check = 0;
    auto result = zlib::RawInflate::Result::More;
    while (produced < expected && result == zlib::RawInflate::Result::More) {
        if (stream.NeedsInput()) {
            const std::size_t want =
                std::min<std::size_t>(input.size(), static_cast<std::size_t>(compressedSize - consumed));
            if (want == 0 || ReadEntryBytes(dataOffset + consumed, input.data(), want) != want) break;
            consumed += static_cast<std::int64_t>(want);
            stream.Give(input.data(), want);
        }
        const std::size_t room = std::min<std::size_t>(output.size(), static_cast<std::size_t>(expected - produced));
        std::size_t made = 0;
        result = stream.Inflate(output.data(), room, made);
        if (result == zlib::RawInflate::Result::Broken) break;
        check = zlib::crc32(check, output.data(), made);
        out(output.data(), made);
        produced += static_cast<std::int64_t>(made);
    }
    return produced == expected && check == crc;
}
