/*
 * Builds a zip archive. PlainFileFound decides both whether an input file is added and whether an
 * existing target counts as present. AddFile compresses each file into a spill shared by the
 * entries added since the last write. WriteZip seals that spill, then WriteArchive writes the
 * local entries, recording their offsets, followed by the central directory and the end record
 * with its comment.
 */
#include "net/ZipClass.h"

#include <limits>

#include "platform/api/BinaryFile.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileStatements.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"

// The attributes say what a plain search would list, without listing the
// folder once per file of a large tree.
bool PlainFileFound(const std::string& path) {
    // A path containing wildcards is treated as not found, since its attributes cannot be read as
    // a single file.
    if (path.find_first_of("*?") != std::string::npos) return false;
    const win::DWORD attributes = win::GetFileAttributesA(path);
    constexpr win::DWORD kNotPlain = win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM;
    // A readable file with none of the directory, hidden or system bits counts; a read-only file
    // does.
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & kNotPlain) == 0;
}

void ZipClass::Comment(const std::string& text) {
    // The length is checked after the conversion to ANSI bytes, because the 16-bit CommentLength
    // holds at most 65,535.
    comment_ = vb::StrConv(text, vb::vbFromUnicode);
    if (comment_.size() > 0xFFFF) throw RuntimeError::Overflow();
    end_.CommentLength = static_cast<std::uint16_t>(comment_.size());
}

bool ZipClass::AddFile(const std::string& FilePath, const std::string& Filename, const std::string& Comment) {
    if (!PlainFileFound(FilePath)) return false;
    // The entry counts in the end record are 16-bit, so once 65,535 entries are held, any further
    // add throws.
    if (files_.size() >= 0xFFFF) throw RuntimeError::Overflow();
    if (!compressor_) compressor_ = std::make_unique<ZipCompressor>();
    // A new spill is started when there is none, or when a previous WriteZip sealed the current
    // one.
    if (!spill_ || spill_->Sealed()) spill_ = std::make_shared<ZipSpill>();
    auto entry = std::make_unique<ZipFile>();
    entry->LoadFile(FilePath, *compressor_, spill_);
    if (!Filename.empty()) entry->SetFileName(Filename);
    if (!Comment.empty()) entry->SetComment(Comment);
    files_.push_back(std::move(entry));
    return true;
}

bool ZipClass::WriteZip(const std::string& FilePath, bool Overwrite) {
    // A hidden or system file, or a folder, at the target is not seen here, so it is neither
    // refused nor deleted.
    if (PlainFileFound(FilePath)) {
        if (!Overwrite) return false;
        vb::Kill(FilePath);
    }
    if (spill_) spill_->Seal();
    WriteArchive(FilePath);
    return true;
}

void ZipClass::WriteArchive(const std::string& FilePath) {
    // Put in place only when whole: a half-written archive never passes for one.
    vb::BinaryFile file(FilePath, vb::BinaryFile::Mode::Replace);
    ZipOutput output(file);
    auto offsetNow = [&output] {
        // Offsets are stored as signed 32-bit values, so passing 2,147,483,647 bytes throws
        // Overflow.
        if (output.Offset() > std::numeric_limits<std::int32_t>::max()) throw RuntimeError::Overflow();
        return static_cast<std::int32_t>(output.Offset());
    };
    for (auto& entry : files_) {
        // The offset is taken before the local entry is written, because the central entry written
        // later must point to its start.
        entry->Central.LocalHeaderOffset = offsetNow();
        entry->WriteLocalEntry(output);
    }
    const std::int32_t centralStart = offsetNow();
    for (const auto& entry : files_) entry->WriteCentralEntry(output);
    end_.EntriesOnDisk = end_.EntriesTotal = static_cast<std::uint16_t>(files_.size());
    // The directory size is the end offset minus its start.
    end_.CentralDirectorySize = offsetNow() - centralStart;
    end_.CentralDirectoryOffset = centralStart;
    const std::string record = zipformat::Serialize(end_) + comment_;
    output.Write(record.data(), record.size());
    // This checks that the finished archive, including the end record and comment, still fits a
    // 32-bit offset.
    offsetNow();
    output.Flush();
    file.Close();
}
