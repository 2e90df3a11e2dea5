/*
 * Carries out the file statements and functions of namespace vb on top of the Windows file calls
 * and host paths, turning each failure into a RuntimeError with its number. Kill and DirList share
 * the listing logic: DirList matches names case-folded against a wildcard and filters by kind and
 * stored attributes. TextFile keeps a whole file in memory. Input decodes it at open and LineInput
 * walks an offset through it. Output and Append gather bytes and write them once at Close, through
 * a new file put in place or, when the folder takes no new file, by rewriting in place. The
 * destructor calls Close, which does its work once.
 */
#include "platform/api/FileStatements.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/api/FileApi.h"
#include "platform/api/HostFiles.h"
#include "platform/api/RuntimeError.h"
#include "platform/host/HostFolder.h"
#include "platform/host/Text.h"
#include "platform/host/TextFile.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"

namespace fs = std::filesystem;
using namespace platform::files;

namespace vb {

int GetAttr(const std::string& path) {
    const win::DWORD attributes = win::GetFileAttributesA(path);
    if (attributes == win::INVALID_FILE_ATTRIBUTES) throw RuntimeError::FileNotFound();
    // 0x37 keeps read-only, hidden, system, directory and archive (1, 2, 4, 0x10, 0x20) and drops
    // FILE_ATTRIBUTE_NORMAL, so a plain file gives 0.
    return static_cast<int>(attributes & 0x37);
}

void MkDir(const std::string& path) {
    if (win::CreateDirectoryA(path)) return;
    // Only a missing parent folder gives PathNotFound; anything else, an existing folder included,
    // is an access error.
    if (win::GetLastError() == win::ERROR_PATH_NOT_FOUND) throw RuntimeError::PathNotFound();
    throw RuntimeError::PathFileAccessError();
}

void Kill(const std::string& pathOrPattern) {
    const std::string folder = FolderOf(pathOrPattern);
    // All matching names are listed before any is deleted; a failure partway leaves the earlier
    // ones deleted.
    const std::vector<std::string> names = DirList(pathOrPattern, vbNormal | vbReadOnly | vbArchive);
    if (names.empty()) throw RuntimeError::FileNotFound();
    for (const std::string& name : names)
        if (!win::DeleteFileA(folder + name)) throw RuntimeError::PathFileAccessError();
}

void SetAttr(const std::string& path, int attributes) {
    if (win::GetFileAttributesA(path) == win::INVALID_FILE_ATTRIBUTES) throw RuntimeError::FileNotFound();
    // vbNormal becomes FILE_ATTRIBUTE_NORMAL, which clears the other attributes; any other value
    // is passed on as attribute bits.
    const win::DWORD wanted = attributes == vbNormal ? win::FILE_ATTRIBUTE_NORMAL : static_cast<win::DWORD>(attributes);
    if (!win::SetFileAttributesA(path, wanted)) throw RuntimeError::PathFileAccessError();
}

std::int64_t FileLen(const std::string& path) {
    platform::HostFileStatus st;
    // A folder counts as not found, as does a path that cannot be stat'ed.
    if (!StatOf(Host(path), st) || st.IsFolder()) throw RuntimeError::FileNotFound();
    return static_cast<std::int64_t>(st.size);
}

std::time_t FileDateTime(const std::string& path) {
    platform::FileTimes times;
    if (!platform::GetFileTimes(path, times)) throw RuntimeError::FileNotFound();
    return times.modified;
}

void FileCopy(const std::string& source, const std::string& destination) {
    platform::HostFileStatus st;
    // The source is checked first, so a missing source or a folder gives FileNotFound, not a copy
    // error; an existing target is overwritten unless CopyFileA refuses it.
    if (!StatOf(Host(source), st) || st.IsFolder()) throw RuntimeError::FileNotFound();
    if (win::CopyFileA(source, destination, win::FALSE_)) return;
    if (win::GetLastError() == win::ERROR_PATH_NOT_FOUND) throw RuntimeError::PathNotFound();
    throw RuntimeError::PathFileAccessError();
}

void Name(const std::string& oldPath, const std::string& newPath) {
    const auto source = Host(oldPath);
    if (!source || !Exists(*source)) throw RuntimeError::FileNotFound();
    const std::string from = platform::NormalizeWindowsPath(oldPath), to = platform::NormalizeWindowsPath(newPath);
    if (to.empty()) throw RuntimeError::PathNotFound();
    // Drives are compared by their first character, upper-cased: moving folder "C:\a" to "d:\b"
    // compares C with D and raises error 74.
    if (IsFolder(*source) && platform::TextUpper(from.substr(0, 1)) != platform::TextUpper(to.substr(0, 1)))
        throw RuntimeError(74, "Quarnel", "Can't rename with different drive");
    const auto target = Host(newPath);
    // IsSameFile lets a rename that only changes letter case go ahead; any other existing target
    // is refused before moving, since the move flags do not replace.
    if (!platform::IsSameFile(oldPath, newPath) && target && Exists(*target)) throw RuntimeError::FileAlreadyExists();
    if (!win::MoveFileExA(oldPath, newPath, win::MOVEFILE_COPY_ALLOWED)) {
        if (win::GetLastError() == win::ERROR_PATH_NOT_FOUND) throw RuntimeError::PathNotFound();
        throw RuntimeError::PathFileAccessError();
    }
}

std::vector<std::string> DirList(const std::string& folderAndPattern, int attributes) {
    std::string folder = FolderOf(folderAndPattern);
    std::string pattern = folderAndPattern.substr(folder.size());
    // An empty pattern means every entry, and an empty folder the current one.
    if (pattern.empty()) pattern = "*.*";
    if (folder.empty()) folder = ".\\";
    std::vector<std::string> found;
    const auto host = Host(folder);
    platform::HostFileStatus folderStat;
    if (!StatOf(host, folderStat) || !folderStat.IsFolder()) return found;
    const bool wantFolders = (attributes & vbDirectory) != 0;
    // The dot entries are added only when folders are wanted and the folder is no drive root, when
    // the pattern matches them or equals them exactly.
    if (wantFolders && !platform::IsDriveRoot(folder))
        for (const char* dots : {".", ".."})
            if (platform::MatchesWildcard(pattern, dots) || pattern == dots) found.push_back(dots);
    // The stored attributes are looked at only when they can leave an entry out.
    const bool everyKind = (attributes & vbHidden) && (attributes & vbSystem);
    // The pattern is folded once and each listed name is matched against the folded form.
    const std::string foldedPattern = platform::TextFoldCase(pattern);
    for (const platform::FolderEntry& listed : platform::ListFolderEntries(*host)) {
        const std::string& name = listed.name;
        if (!platform::MatchesFoldedWildcard(foldedPattern, name)) continue;
        // Files always pass this test; vbDirectory adds folders to them.
        if (listed.isFolder && !wantFolders) continue;
        if (!everyKind) {
            const fs::path entryPath = *host / name;
            platform::HostFileStatus st;
            // An entry that can no longer be stat'ed is left out.
            if (!StatOf(entryPath, st)) continue;
            const win::DWORD entry = AttributesOf(entryPath, st);
            if ((entry & win::FILE_ATTRIBUTE_HIDDEN) && !(attributes & vbHidden)) continue;
            if ((entry & win::FILE_ATTRIBUTE_SYSTEM) && !(attributes & vbSystem)) continue;
        }
        found.push_back(name);
    }
    return found;
}

namespace {

// These errors mean the folder refuses a new file; only then, and only for an existing file, does
// writing fall back to an in-place rewrite at Close.
bool IsClosedFolderError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

// A file opened for Output or Append is replaced whole when it is closed: its
// lines are kept until then, and a link in its place is replaced, never written through.
struct TextFile::Impl {
    fs::path host;
    bool writing = false;                                 // Output and Append
    std::string bytes;                                    // what the file holds once closed
    std::unique_ptr<platform::WholeFile> replacement;     // none when the folder takes no new file
    platform::TextEncoding encoding = platform::kNewFileEncoding;
    std::optional<std::string> text;                      // Input: the whole file, decoded
    // Offset in text of the next character LineInput returns.
    std::size_t at = 0;
};

TextFile::TextFile(const std::string& path, Mode mode) : impl_(std::make_unique<Impl>()) {
    const auto host = Host(path);
    if (!host) throw RuntimeError::PathNotFound();
    if (mode == Mode::Input) {
        platform::HostFileStatus st;
        const bool exists = StatOf(host, st);
        if (exists && st.IsFolder()) throw RuntimeError::PathFileAccessError();
        if (!exists) throw RuntimeError::FileNotFound();
        impl_->text = platform::ReadTextFile(*host);
        if (!impl_->text) throw RuntimeError::PathFileAccessError();
        return;
    }
    // A link counts as not existing, so its target's kind and write permission are not checked and
    // the file is written as new.
    const auto st = platform::StatusOfHostLink(*host);
    const bool exists = st && !st->IsLink();
    if (exists && st->IsFolder()) throw RuntimeError::PathFileAccessError();
    std::error_code ec;
    if (!fs::is_directory(host->parent_path(), ec)) throw RuntimeError::PathNotFound();
    // An existing file must be a regular file its owner can write, although it is replaced whole
    // rather than written into.
    if (exists && (!st->OwnerWritable() || !st->IsFile())) throw RuntimeError::PathFileAccessError();
    // Lines written keep the file's encoding, also when it is written anew; a
    // new file is in the code page.
    impl_->host = *host;
    if (exists) {
        impl_->encoding = platform::FileTextEncoding(*host);
        if (mode == Mode::Append) {
            // Append starts from the old bytes; Output starts from the byte order mark of the
            // encoding below.
            std::optional<std::string> old = platform::ReadFileToReplace(*host);
            if (!old) throw RuntimeError::PathFileAccessError();
            impl_->bytes = std::move(*old);
        }
    }
    if (mode == Mode::Output) impl_->bytes = platform::ByteOrderMark(impl_->encoding);
    impl_->replacement = std::make_unique<platform::WholeFile>(*host);
    // The replacement is created at open, so a folder that refuses it shows up before any line is
    // written.
    if (const int error = impl_->replacement->Create(); error != 0) {
        impl_->replacement.reset();
        // A new file in such a folder cannot be made, so it fails; an existing one keeps no
        // replacement and is rewritten in place at Close.
        if (!exists || !IsClosedFolderError(error)) throw RuntimeError::PathFileAccessError();
    }
    impl_->writing = true;
}

TextFile::~TextFile() {
    try {
        Close();
    } catch (const RuntimeError&) {
        // A file closed by its end reports nothing; Close reports it.
    }
}

void TextFile::PrintLine(const std::string& text) {
    if (!impl_->writing) throw RuntimeError::BadFileNameOrNumber();
    // When a line needs another encoding, the bytes so far are converted with AnsiToUtf8 and the
    // rest of the file is written as UTF-8.
    if (platform::EncodingToHold(text, impl_->encoding) != impl_->encoding) {
        impl_->bytes = platform::AnsiToUtf8(impl_->bytes);
        impl_->encoding = platform::TextEncoding::Utf8;
    }
    impl_->bytes += platform::EncodeText(text + "\r\n", impl_->encoding);
}

bool TextFile::Eof() {
    if (!impl_->text) throw RuntimeError::BadFileNameOrNumber();
    return impl_->at >= impl_->text->size();
}

std::string TextFile::LineInput() {
    // Reading past the end raises error 62.
    if (Eof()) throw RuntimeError(62, "Quarnel", "Input past end of file");
    const std::string& text = *impl_->text;
    // A plain scan: find_first_of looks each character up in the set with a call of its own.
    std::size_t end = impl_->at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // A last line without a line break is returned whole, and Eof is then true.
    if (end == text.size()) {
        std::string line = text.substr(impl_->at);
        impl_->at = text.size();
        return line;
    }
    std::string line = text.substr(impl_->at, end - impl_->at);
    impl_->at = end + 1;
    // CR LF counts as one break, a lone CR or LF as one each: "a\r\n\nb" gives "a", "", "b".
    if (text[end] == '\r' && impl_->at < text.size() && text[impl_->at] == '\n') ++impl_->at;
    return line;
}

void TextFile::Close() {
    if (!impl_) return;
    // Dropping the text makes later Eof and LineInput calls raise BadFileNameOrNumber.
    impl_->text.reset();
    if (!impl_->writing) return;
    // Cleared before writing, so a Close that fails is not tried again by a later Close or the
    // destructor.
    impl_->writing = false;
    int error = 0;
    if (impl_->replacement) {
        // A failed Write reports errno; otherwise PutInPlace's result is the error.
        error = impl_->replacement->Write(impl_->bytes) ? impl_->replacement->PutInPlace() : errno;
        impl_->replacement.reset();
    } else {
        // A file whose folder takes no new file can only change in place.
        error = platform::ReplaceWholeFile(impl_->host, impl_->bytes, 0666, true);
    }
    // The bytes are released whether or not the write succeeded.
    impl_->bytes.clear();
    if (error != 0) throw RuntimeError::PathFileAccessError();
}

}  // namespace vb
