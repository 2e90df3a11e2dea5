/*
 * Turns an event record into its message text. EventRecordMessage reads the source's message file
 * list from the registry, caching it per log and source until the registry stamp changes. It maps
 * each listed Windows path to a host path and asks each file in turn for the event ID; file bytes
 * and per-ID results stay cached until the file's identity, size or time changes. A file starting
 * with MZ is walked as a PE image through its headers and three resource directory levels to the
 * message table blocks, with every offset bounds-checked through Bytes; any other file is read as
 * a range table.
 */
#include "platform/api/MessageTable.h"

#include "platform/host/Text.h"
#include "platform/host/TextFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/api/Environment.h"
#include "platform/api/Registry.h"
#include "platform/api/WinError.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"

namespace platform {

namespace {

constexpr std::uint32_t kResourceTypeMessageTable = 11;
constexpr std::uint32_t kLanguageEnglishUs = 0x0409;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
// Message files larger than 256 MiB read as empty and so hold no message.
constexpr std::size_t kLargestMessageFile = 256u << 20;

// Little-endian reads that fail instead of leaving the bytes.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    // Written as count <= size - offset after checking offset, so offset + count is never formed
    // and cannot wrap; Has(size, 0) is true.
    bool Has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    std::optional<std::uint16_t> U16(std::uint64_t offset) const {
        if (!Has(offset, 2)) return std::nullopt;
        // Byte widens each byte to uint32 before shifting, so every shift stays in range; bytes 34
        // 12 read as 0x1234.
        return static_cast<std::uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const {
        if (!Has(offset, 4)) return std::nullopt;
        return Byte(offset) | Byte(offset + 1) << 8 | Byte(offset + 2) << 16 | std::uint32_t{Byte(offset + 3)} << 24;
    }
    std::string_view Slice(std::uint64_t offset, std::uint64_t count) const {
        // An out-of-range slice comes back empty rather than short, so a comparison such as the MZ
        // check simply fails.
        return Has(offset, count) ? bytes_.substr(offset, count) : std::string_view();
    }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::uint32_t Byte(std::uint64_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    std::string_view bytes_;
};

// Where one section sits in memory and where its raw bytes sit in the file.
struct Section {
    std::uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// The parts of a PE image the resource walk needs.
class PeImage {
public:
    // Headers are parsed once here; FindMessageInPe checks Valid() before walking any resource.
    explicit PeImage(std::string_view bytes) : file_(bytes) { valid_ = ReadHeaders(); }

    bool Valid() const { return valid_; }
    std::uint32_t ResourceRva() const { return resourceRva_; }

    // File offset of count bytes at an RVA, when one section holds them all.
    std::optional<std::uint64_t> OffsetOf(std::uint64_t rva, std::uint64_t count) const {
        for (const Section& s : sections_) {
            // A section covers the larger of its memory and file sizes, but only bytes inside its
            // raw data can be read, and the first covering section decides. Example: a section at
            // RVA 0x1000 with 0x200 raw bytes at file offset 0x400; RVA 0x1010 with count 16 gives
            // 0x410, while count 0x200 fails.
            const std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
            if (rva < s.virtualAddress || rva - s.virtualAddress >= extent) continue;
            const std::uint64_t into = rva - s.virtualAddress;
            if (into > s.rawSize || count > s.rawSize - into) return std::nullopt;
            const std::uint64_t offset = s.rawOffset + into;
            if (!file_.Has(offset, count)) return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }
    const Bytes& File() const { return file_; }

private:
    bool ReadHeaders() {
        // Checks in file order: the MZ signature, the 32-bit offset stored at 0x3C pointing at the
        // PE signature, then the COFF header after it.
        if (file_.Slice(0, 2) != "MZ") return false;
        const auto peOffset = file_.U32(0x3C);
        if (!peOffset || file_.Slice(*peOffset, 4) != std::string_view("PE\0\0", 4)) return false;
        const std::uint64_t coff = *peOffset + 4ull;
        // Section count sits 2 bytes into the COFF header and the optional-header size 16 bytes
        // in; the optional header follows the 20-byte COFF header, and the section table follows
        // the optional header.
        const auto sectionCount = file_.U16(coff + 2);
        const auto optionalSize = file_.U16(coff + 16);
        if (!sectionCount || !optionalSize) return false;
        const std::uint64_t optional = coff + 20;
        if (!ReadResourceDirectory(optional, *optionalSize)) return false;
        return ReadSections(optional + *optionalSize, *sectionCount);
    }

    bool ReadResourceDirectory(std::uint64_t optional, std::uint16_t optionalSize) {
        const auto magic = file_.U16(optional);
        // Only these two optional-header magics are accepted; they differ in where the
        // data-directory count lies (92 or 108 bytes in), and the directory array follows that
        // count.
        if (!magic || (*magic != 0x10B && *magic != 0x20B)) return false;
        const std::uint64_t countAt = *magic == 0x10B ? 92 : 108;
        const std::uint64_t directoriesAt = countAt + 4;
        const auto count = file_.U32(optional + countAt);
        // The resource directory is the third 8-byte entry, so the count must be at least 3 and
        // the entry must lie inside the declared optional-header size; an image whose resource RVA
        // is 0 is invalid.
        const std::uint64_t resourceEntry = directoriesAt + 2 * 8;
        if (!count || *count < 3 || resourceEntry + 8 > optionalSize) return false;
        const auto rva = file_.U32(optional + resourceEntry);
        if (!rva || *rva == 0) return false;
        resourceRva_ = *rva;
        return true;
    }

    bool ReadSections(std::uint64_t table, std::uint16_t count) {
        for (std::uint16_t i = 0; i < count; ++i) {
            // Section headers are 40 bytes each; a table running past the file end fails the whole
            // image rather than keeping the sections read so far.
            const std::uint64_t at = table + i * 40ull;
            const auto virtualSize = file_.U32(at + 8), virtualAddress = file_.U32(at + 12);
            const auto rawSize = file_.U32(at + 16), rawOffset = file_.U32(at + 20);
            if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) return false;
            sections_.push_back({*virtualAddress, *virtualSize, *rawSize, *rawOffset});
        }
        return true;
    }

    Bytes file_;
    bool valid_ = false;
    std::uint32_t resourceRva_ = 0;
    std::vector<Section> sections_;
};

struct DirectoryEntry {
    std::uint32_t id;
    std::uint32_t offset;  // from the start of the resource section
    // From the high bit of the target: set, the offset leads to another directory; clear, to a
    // 16-byte data entry.
    bool subdirectory;
};

// The ID entries of one resource directory (named entries are skipped).
std::optional<std::vector<DirectoryEntry>> ReadDirectory(const PeImage& pe, std::uint32_t offsetInSection) {
    // The 16-byte header holds the named and ID entry counts at bytes 12 and 14. The 8-byte
    // entries follow, named ones first, so the loop starts at index named; all of them are checked
    // once to fit in one section, so the reads inside cannot fail.
    const auto header = pe.OffsetOf(std::uint64_t{pe.ResourceRva()} + offsetInSection, 16);
    if (!header) return std::nullopt;
    const Bytes& file = pe.File();
    const std::uint32_t named = *file.U16(*header + 12), ids = *file.U16(*header + 14);
    const auto entries = pe.OffsetOf(std::uint64_t{pe.ResourceRva()} + offsetInSection + 16, (named + ids) * 8ull);
    if (!entries) return std::nullopt;
    std::vector<DirectoryEntry> result;
    for (std::uint32_t i = named; i < named + ids; ++i) {
        const std::uint32_t name = *file.U32(*entries + i * 8ull), target = *file.U32(*entries + i * 8ull + 4);
        // An ID entry whose name has the high bit set is skipped like a named one.
        if (name & kSubdirectoryFlag) continue;
        result.push_back({name, target & ~kSubdirectoryFlag, (target & kSubdirectoryFlag) != 0});
    }
    return result;
}

// Two passes: an entry with the wanted ID and kind wins, otherwise the first of that kind in
// directory order.
std::optional<DirectoryEntry> Pick(const std::vector<DirectoryEntry>& entries, std::optional<std::uint32_t> wanted,
                                   bool subdirectory) {
    for (const DirectoryEntry& e : entries)
        if (wanted && e.id == *wanted && e.subdirectory == subdirectory) return e;
    for (const DirectoryEntry& e : entries)
        if (e.subdirectory == subdirectory) return e;
    return std::nullopt;
}

// The bytes of the message table: type 11, the first name (ID 1 when there),
// language 0x0409 or the first.
std::optional<std::string_view> MessageTableResource(const PeImage& pe) {
    // Level one is the type directory at offset 0 of the resource section; the loop keeps the last
    // subdirectory with ID 11.
    const auto types = ReadDirectory(pe, 0);
    if (!types) return std::nullopt;
    std::optional<DirectoryEntry> type;
    for (const DirectoryEntry& e : *types)
        if (e.id == kResourceTypeMessageTable && e.subdirectory) type = e;
    if (!type) return std::nullopt;
    const auto names = ReadDirectory(pe, type->offset);
    // Level two is the name, ID 1 if present, else the first; level three is the language, which
    // must lead to a data entry, not another directory.
    const auto name = names ? Pick(*names, 1u, true) : std::nullopt;
    if (!name) return std::nullopt;
    const auto languages = ReadDirectory(pe, name->offset);
    const auto language = languages ? Pick(*languages, kLanguageEnglishUs, false) : std::nullopt;
    if (!language) return std::nullopt;
    // The data entry starts with an RVA and a size; that RVA is relative to the image, not the
    // resource section, so it goes to OffsetOf without ResourceRva added.
    const auto entry = pe.OffsetOf(std::uint64_t{pe.ResourceRva()} + language->offset, 16);
    if (!entry) return std::nullopt;
    const std::uint32_t dataRva = *pe.File().U32(*entry), dataSize = *pe.File().U32(*entry + 4);
    const auto data = pe.OffsetOf(dataRva, dataSize);
    if (!data) return std::nullopt;
    return pe.File().Slice(*data, dataSize);
}

// UTF-16LE up to the first NUL; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes) {
    const Bytes text(bytes);
    std::string out;
    // Stops at a NUL unit or when fewer than two bytes remain; an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = *text.U16(i);
        if (unit == 0) break;
        // A high surrogate needs a following unit; with a low one the pair forms one code point,
        // e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = *text.U16(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                unit = 0xFFFD;
            }
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// Entries lie back to back, each starting with a 16-bit length that counts its own 4-byte header,
// then 16-bit flags. A length below 4 would stall the walk and one past the table ends it, so both
// give nothing.
std::optional<std::string> EntryText(std::string_view table, std::uint64_t blockStart, std::uint32_t stepsIn) {
    const Bytes data(table);
    std::uint64_t at = blockStart;
    for (std::uint32_t step = 0;; ++step) {
        const auto length = data.U16(at), flags = data.U16(at + 2);
        if (!length || !flags || *length < 4 || !data.Has(at, *length)) return std::nullopt;
        if (step == stepsIn) {
            const std::string_view text = data.Slice(at + 4, *length - 4u);
            // Flag bit 0 marks UTF-16 text; otherwise the bytes are ANSI cut at the first NUL,
            // with npos from find becoming the whole length.
            if (*flags & 1) return Utf16ToUtf8(text);
            return AnsiToUtf8(text.substr(0, std::min(text.find('\0'), text.size())));
        }
        at += *length;
    }
}

std::optional<std::string> FindInMessageTable(std::string_view table, std::uint32_t messageId) {
    const Bytes data(table);
    const auto blocks = data.U32(0);
    if (!blocks || !data.Has(4, *blocks * 12ull)) return std::nullopt;
    for (std::uint32_t i = 0; i < *blocks; ++i) {
        const std::uint32_t low = *data.U32(4 + i * 12ull), high = *data.U32(8 + i * 12ull);
        const std::uint32_t entries = *data.U32(12 + i * 12ull);
        if (messageId < low || messageId > high) continue;
        return EntryText(table, entries, messageId - low);
    }
    return std::nullopt;
}


// An unreadable or oversized file gives empty bytes, which FindMessageInFile reads as a range
// table without header and so as no message.
std::string ReadWholeFile(const std::filesystem::path& file) {
    return ReadRegularFile(file, kLargestMessageFile).value_or(std::string());
}

std::optional<std::string> MessageFileValue(const EventRecord& record) {
    // The source's key lies at kEventLogKey, then log, then source, under HKEY_LOCAL_MACHINE.
    const std::string path = std::string(kEventLogKey) + "\\" + record.log + "\\" + record.source;
    win::HKEY key = 0;
    if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ, &key) != 0) return std::nullopt;
    win::DWORD type = 0, size = 0;
    std::optional<std::string> value;
    // The first query asks only for type and size; only string types go on to a second query
    // filling a buffer of that size.
    if (win::RegQueryValueExA(key, "EventMessageFile", nullptr, &type, nullptr, &size) == 0 &&
        (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
        std::string data(size, '\0');
        if (win::RegQueryValueExA(key, "EventMessageFile", nullptr, &type,
                                  reinterpret_cast<win::BYTE*>(data.data()), &size) == 0) {
            // The stored size may include a terminating NUL, so the text is cut at the first NUL
            // or the returned size, whichever is first.
            data.resize(std::min<std::size_t>(size, data.find('\0')));
            value = type == win::REG_EXPAND_SZ ? ExpandEnvironmentStrings(data) : data;
        }
    }
    // Reached on every path after a successful open, so the key is always closed.
    win::RegCloseKey(key);
    return value;
}

}  // namespace

// Maps the whole range 1-65535 to %1, so InsertStrings turns any event into its first insertion
// string.
std::string FirstStringRangeTable() { return std::string(kRangeTableHeader) + "\r\n1-65535=%1\r\n"; }

win::DWORD KeepMessageFile(const std::filesystem::path& file, const std::string& bytes) {
    // The read limit is one byte above the wanted size; a file already holding exactly these bytes
    // is not written.
    if (ReadRegularFile(file, bytes.size() + 1) == bytes) return 0;
    std::error_code ec;
    // Errors making the folder are ignored; a folder still missing then fails ReplaceWholeFile,
    // and that error is returned.
    std::filesystem::create_directories(file.parent_path(), ec);
    const int error = ReplaceWholeFile(file, bytes, 0644);
    return error == 0 ? 0 : ErrorOfErrno(error);
}

std::optional<std::string> FindMessageInPe(std::string_view bytes, std::uint32_t messageId) {
    const PeImage pe(bytes);
    if (!pe.Valid()) return std::nullopt;
    const auto table = MessageTableResource(pe);
    if (!table) return std::nullopt;
    return FindInMessageTable(*table, messageId);
}

std::optional<std::string> FindMessageInRangeTable(std::string_view bytes, std::uint32_t messageId) {
    std::istringstream lines{std::string(bytes)};
    std::string line;
    if (!std::getline(lines, line)) return std::nullopt;
    // Lines may end in CRLF, so the CR is dropped before the header line is compared.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kRangeTableHeader) return std::nullopt;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        unsigned long first = 0, last = 0;
        int consumed = 0;
        // %n is stored only once the '=' matched, so a line without '=' is skipped. Example:
        // "100-199=Disk %1 full" with ID 150 gives "Disk %1 full"; the first range holding the ID
        // wins.
        if (std::sscanf(line.c_str(), "%lu-%lu=%n", &first, &last, &consumed) < 2 || consumed == 0) continue;
        if (messageId >= first && messageId <= last) return line.substr(static_cast<std::size_t>(consumed));
    }
    return std::nullopt;
}

std::optional<std::string> FindMessageInFile(std::string_view bytes, std::uint32_t messageId) {
    // Images and range tables are told apart by the first two bytes only.
    if (bytes.substr(0, 2) == "MZ") return FindMessageInPe(bytes, messageId);
    return FindMessageInRangeTable(bytes, messageId);
}

std::string InsertStrings(const std::string& message, const std::vector<std::string>& strings) {
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        // A % as the last character is copied as it stands.
        if (message[i] != '%' || i + 1 >= message.size()) {
            out += message[i];
            continue;
        }
        const char next = message[++i];
        if (next >= '1' && next <= '9') {
            const std::size_t start = i - 1;
            int number = next - '0';
            // At most two digits are read, so %123 is insert 12 followed by a literal 3.
            if (i + 1 < message.size() && std::isdigit(static_cast<unsigned char>(message[i + 1])))
                number = number * 10 + (message[++i] - '0');
            // A !format! is skipped up to its closing !; without a closing ! the text stays and is
            // copied on later passes.
            if (i + 1 < message.size() && message[i + 1] == '!') {
                const std::size_t close = message.find('!', i + 2);
                if (close != std::string::npos) i = close;
            }
            // number is at least 1 here; without a string for it the whole insert, % through any
            // !format!, is copied, so %3 with two strings stays %3.
            if (static_cast<std::size_t>(number) <= strings.size())
                out += strings[static_cast<std::size_t>(number) - 1];
            else
                out += message.substr(start, i + 1 - start);
        } else if (next == '0') {
            // %0 ends the message at once, dropping the rest of the text.
            return out;
        } else if (next == 'n') {
            out += "\r\n";
        } else if (next == 't') {
            out += '\t';
        } else if (next == 'r') {
            out += '\r';
        } else {
            // Any other character after % stands for itself, so %% gives %.
            out += next;
        }
    }
    return out;
}

std::string ExpandEnvironmentStrings(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Text after the last matched pair, or after a lone %, is appended unchanged at the end.
        const std::size_t open = text.find('%', i);
        const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) break;
        out += text.substr(i, open - i);
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name, as in %%, and a name whose value is empty or unset are both left as
        // written.
        const std::string value = name.empty() ? "" : vb::Environ(name);
        if (!value.empty()) {
            out += value;
            i = close + 1;
        } else {
            out += text.substr(open, close - open);
            // i stays on the closing % so it can open the next name: in %A%B% with A unset, %A is
            // copied and %B% is then expanded.
            i = close;
        }
    }
    return out + text.substr(std::min(i, text.size()));
}

namespace {

// The message files of a source, looked up in the registry once and again
// only after the registry changed.
struct SourceMessageFiles {
    // Reused only while the current registry stamp equals this one.
    RegistryStamp stamp;
    // A source without the value is cached as nothing, so misses are not looked up again either.
    std::optional<std::string> files;
};

// A message file's bytes, read again when the file changed, and the entries
// of the IDs looked up in them.
struct MessageFileBytes {
    // Identity and state of the file when its bytes were read; all four must match the current
    // status for reuse.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    HostFileTime modified;
    std::string bytes;
    // Results per event ID, misses included, for these bytes only; replaced together with them.
    std::map<std::uint32_t, std::optional<std::string>> entries;
};

// On reaching any of these limits the whole map is cleared rather than one entry evicted.
constexpr std::size_t kCachedSources = 64;
constexpr std::size_t kCachedFiles = 16;
constexpr std::size_t kCachedEntries = 256;
// Larger files are read afresh on every lookup and never kept.
constexpr std::size_t kLargestCachedFile = 4u << 20;

// Guards both maps and the entries map inside each file record.
std::mutex messageCacheMutex;
std::map<std::string, SourceMessageFiles> sourceFiles;
std::map<std::string, MessageFileBytes> fileBytes;

std::optional<std::string> CachedMessageFileValue(const EventRecord& record) {
    const RegistryStamp stamp = CurrentRegistryStamp();
    // Without a valid stamp no entry could be checked for staleness, so the registry is read each
    // time and nothing is cached.
    if (!stamp.Valid()) return MessageFileValue(record);
    const std::string key = record.log + '\\' + record.source;
    std::lock_guard lock(messageCacheMutex);
    if (auto found = sourceFiles.find(key); found != sourceFiles.end() && found->second.stamp == stamp)
        return found->second.files;
    if (sourceFiles.size() >= kCachedSources) sourceFiles.clear();
    // The registry read below runs under the lock, so other lookups wait for it.
    SourceMessageFiles& entry = sourceFiles[key];
    // The stamp taken before the lookup: a change made during it is seen at the next record.
    entry.stamp = stamp;
    entry.files = MessageFileValue(record);
    return entry.files;
}

bool SameFile(const MessageFileBytes& cached, const HostFileStatus& info) {
    return cached.device == info.device && cached.inode == info.fileNumber && cached.size == info.size &&
           cached.modified == info.modified;
}

// The entry of the ID in the message file as it is now.
std::optional<std::string> MessageInFile(const std::filesystem::path& file, std::uint32_t messageId) {
    const auto info = StatusOfHostFile(file);
    // A file that is missing, not regular or over kLargestCachedFile bypasses the cache.
    if (!info || !info->IsFile() || info->size > kLargestCachedFile)
        return FindMessageInFile(ReadWholeFile(file), messageId);
    std::lock_guard lock(messageCacheMutex);
    auto found = fileBytes.find(file.native());
    if (found == fileBytes.end() || !SameFile(found->second, *info)) {
        // Clearing the map can drop the found entry, so the iterator is looked up again after the
        // new entry is made.
        if (fileBytes.size() >= kCachedFiles) fileBytes.clear();
        MessageFileBytes& entry = fileBytes[file.native()];
        // Assigning the whole struct also empties the old bytes' entries.
        entry = {info->device, info->fileNumber, info->size, info->modified, ReadWholeFile(file), {}};
        found = fileBytes.find(file.native());
    }
    auto& entries = found->second.entries;
    // A cached miss is returned as nothing without searching again.
    if (const auto known = entries.find(messageId); known != entries.end()) return known->second;
    if (entries.size() >= kCachedEntries) entries.clear();
    return entries[messageId] = FindMessageInFile(found->second.bytes, messageId);
}

}  // namespace

std::optional<std::string> EventRecordMessage(const EventRecord& record) {
    const auto files = CachedMessageFileValue(record);
    if (!files) return std::nullopt;
    std::size_t start = 0;
    // start <= size lets the last piece be read even when empty; "a.dll;;b.dll" tries a.dll, skips
    // the empty piece, then tries b.dll.
    while (start <= files->size()) {
        const std::size_t end = std::min(files->find(';', start), files->size());
        const std::string file = files->substr(start, end - start);
        start = end + 1;
        // Pieces that are empty or map to no host path are skipped.
        const auto host = file.empty() ? std::nullopt : ToHostPath(file);
        if (!host) continue;
        const auto entry = MessageInFile(*host, record.eventId);
        // The first file holding the ID decides; strings are inserted only into that entry.
        if (entry) return InsertStrings(*entry, record.strings);
    }
    return std::nullopt;
}

}  // namespace platform
