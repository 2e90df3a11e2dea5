/*
 * Reads and writes Windows-style private profile values in host files. Reads go through a
 * process-wide memo of each file's parsed lines, which is reused only while the file's stamp is
 * unchanged and settled. Writes forget that memo, lock the file's folder, apply the changes to the
 * current lines and replace the file once. An IniWriteBatch collects the writes to one file on its
 * thread, and batches nest like scopes. While a batch is open, reads of its file see the pending
 * changes and nothing reaches disk until Commit.
 */
#include "platform/api/ProfileIni.h"

#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/host/HostFileStamp.h"
#include "platform/host/IniText.h"
#include "platform/host/WinPath.h"
#include "platform/host/Text.h"
#include "platform/host/FolderLock.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/WholeFile.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// What the last read of each INI file found, with the file's stamp taken
// before that read. A read while the file keeps that stamp, settled, takes
// these lines again; so does nothing else, and a write of this process
// forgets the file at once.
class ReadMemos {
public:
    using Lines = std::shared_ptr<const IniLines>;  // null: missing or unreadable

    // The object is never deleted, so calls made while static objects are being destroyed still
    // find it.
    static ReadMemos& Instance() {
        static ReadMemos* memos = new ReadMemos;  // used until the process ends
        return *memos;
    }

    // The stamp is taken before the read. If the file changes during the read, the stored stamp is
    // already out of date and the next call reads the file again. An unsettled stamp never reuses
    // a memo but still stores one, and an unreadable regular file is kept as null.
    Lines LinesOf(const fs::path& hostFile) {
        const HostFileStamp now = StampOfHostFile(hostFile);
        if (now.regular && now.settled) {
            const std::lock_guard lock(mutex_);
            if (const auto found = memos_.find(hostFile.native()); found != memos_.end() && found->second.stamp == now)
                return found->second.lines;
        }
        auto text = ReadTextFile(hostFile);
        Lines lines = text ? std::make_shared<const IniLines>(std::move(*text)) : nullptr;
        // A missing or non-regular path is never kept, so each lookup of it reads again.
        if (now.regular) Keep(hostFile, {now, lines});
        return lines;
    }

    void Forget(const fs::path& hostFile) {
        const std::lock_guard lock(mutex_);
        memos_.erase(hostFile.native());
    }

private:
    struct Memo {
        HostFileStamp stamp;
        Lines lines;
    };
    // A process that reads ever new files keeps only the latest few hundred.
    static constexpr std::size_t kMostFiles = 512;

    void Keep(const fs::path& hostFile, Memo memo) {
        const std::lock_guard lock(mutex_);
        // At the limit a new path empties the whole map instead of evicting one entry. With 512
        // memos, a 513th path leaves the map holding just that one.
        if (memos_.size() >= kMostFiles && !memos_.count(hostFile.native())) memos_.clear();
        memos_[hostFile.native()] = std::move(memo);
    }

    std::mutex mutex_;
    std::map<std::string, Memo> memos_;
};

// The steps of a profile write, with every change applied under one lock
// and the file replaced once.
bool ReplaceWithChanges(const fs::path& hostFile, const std::vector<IniChange>& changes) {
    // The memo is dropped here and again after the replacement. Lines another thread stores while
    // the write runs are then not reused.
    ReadMemos::Instance().Forget(hostFile);
    std::error_code ec;
    if (!fs::is_directory(hostFile.parent_path(), ec)) {
        win::SetLastError(win::ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The lock is in scope until return, so it covers the stat, the read, the changes and the
    // replacement.
    FolderLock lock(hostFile.parent_path());
    // A link in the file's place is replaced by a file of the changes alone; what it names is not read.
    const bool isLink = IsLink(hostFile);
    // For a link the status is skipped, so existed is false and the link gets the new-file mode.
    const auto st = isLink ? std::nullopt : StatusOfHostFile(hostFile);
    const bool existed = st.has_value();
    // An existing file must be a regular file its owner may write; otherwise nothing is written.
    if (existed && (!st->OwnerWritable() || !st->IsFile())) {
        win::SetLastError(win::ERROR_ACCESS_DENIED);
        return false;
    }
    IniTextLines lines = isLink ? IniTextLines() : IniTextLines::OfFile(hostFile);
    // A file that exists but cannot be read is refused rather than overwritten with the changes
    // alone.
    if (existed && !lines.Exists()) {
        win::SetLastError(win::ERROR_ACCESS_DENIED);
        return false;
    }
    lines.Apply(changes);
    // A new file is readable by all, as the profile functions make it; a file
    // that is replaced keeps its mode. A file whose folder takes no new file is
    // written in place.
    const bool replaced = ReplaceWholeFile(hostFile, lines.EncodedBytes(), 0644, existed) == 0;
    ReadMemos::Instance().Forget(hostFile);
    if (!replaced) {
        win::SetLastError(win::ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// A bare name resolves under C:\Windows, so "app.ini" becomes "C:\Windows\app.ini". Names with
// either separator are used as given. Null means no host path maps to the name.
std::optional<fs::path> IniHostPath(const std::string& fileName) {
    if (fileName.find('\\') == std::string::npos && fileName.find('/') == std::string::npos)
        return ToHostPath("C:\\Windows\\" + fileName);
    return ToHostPath(fileName);
}

}  // namespace

namespace {

const IniWriteBatch* BatchOf(const std::string& fileName);
std::optional<std::string> BatchValue(const IniWriteBatch& batch, const std::string& section, const std::string& key);

// An open batch for the file takes precedence, so the value includes its pending changes.
std::optional<std::string> ProfileValue(const std::string& fileName, const std::string& section, const std::string& key) {
    if (const IniWriteBatch* batch = BatchOf(fileName)) return BatchValue(*batch, section, key);
    const auto host = IniHostPath(fileName);
    if (!host) return std::nullopt;
    const ReadMemos::Lines lines = ReadMemos::Instance().LinesOf(*host);
    return lines ? lines->Value(section, key) : std::nullopt;
}

}  // namespace

std::optional<std::string> ReadIniValue(const fs::path& hostFile, const std::string& section, const std::string& key) {
    if (const IniWriteBatch* batch = IniWriteBatch::Of(hostFile)) return BatchValue(*batch, section, key);
    return ReadIniFileValue(hostFile, section, key);
}

bool WriteIniValue(const fs::path& hostFile, const std::string& section, const std::optional<std::string>& key,
                   const std::optional<std::string>& value) {
    if (IniWriteBatch* batch = IniWriteBatch::Of(hostFile)) {
        batch->Add(section, key, value);
        return true;
    }
    return ReplaceWithChanges(hostFile, {IniChange{section, key, value}});
}

}  // namespace platform

namespace win {

// At most size-1 bytes are copied, cut at a UTF-8 character boundary, and the copied length is
// returned. For the value "abcdef" with size 4, returned is "abc" and the result is 3. Only the
// default loses trailing spaces and tabs; a found value is returned as stored.
DWORD GetPrivateProfileStringA(const std::string& section, const std::string& key, const std::string& defaultValue,
                               std::string& returned, DWORD size, const std::string& fileName) {
    returned.clear();
    if (size == 0) return 0;
    const std::optional<std::string> value = platform::ProfileValue(fileName, section, key);
    std::string text = value ? *value : defaultValue;
    if (!value)
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    returned = text.substr(0, platform::Utf8PrefixBytes(text, size - 1));
    return static_cast<DWORD>(returned.size());
}

// A missing or empty value gives the default, while a value with no digits gives 0. Parsing takes
// an optional '-', an optional 0x, then digits up to the first other character. "0x1Fz" gives 31,
// and "-12" gives the unsigned form of -12.
UINT GetPrivateProfileIntA(const std::string& section, const std::string& key, int defaultValue,
                           const std::string& fileName) {
    const std::optional<std::string> value = platform::ProfileValue(fileName, section, key);
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    const char* text = value->c_str();
    const bool negative = *text == '-';
    if (negative) ++text;
    unsigned long number = 0;
    const int base = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
    if (base == 16) text += 2;
    const char* start = text;
    for (; *text; ++text) {
        const int digit = std::isdigit(static_cast<unsigned char>(*text)) ? *text - '0'
                          : (base == 16 && std::isxdigit(static_cast<unsigned char>(*text))) ? std::tolower(*text) - 'a' + 10
                                                                                              : -1;
        if (digit < 0) break;
        number = number * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    if (text == start) return 0;
    return static_cast<UINT>(negative ? 0 - number : number);
}

// A file name that maps to no host path fails with ERROR_PATH_NOT_FOUND before any batch or file
// is touched.
BOOL WritePrivateProfileStringA(const std::string& section, const std::optional<std::string>& key,
                                const std::optional<std::string>& value, const std::string& fileName) {
    const auto host = platform::IniHostPath(fileName);
    if (!host) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE_;
    }
    return platform::WriteIniValue(*host, section, key, value) ? TRUE_ : FALSE_;
}

}  // namespace win

namespace platform {

namespace {

// The newest open batch of this thread. Each batch links to the one it started inside, forming a
// stack per thread.
thread_local IniWriteBatch* innermostBatch = nullptr;

const IniWriteBatch* BatchOf(const std::string& fileName) {
    const auto host = IniHostPath(fileName);
    return host ? IniWriteBatch::Of(*host) : nullptr;
}

// The file is read again and every pending change applied on each call; no memo is used here.
std::optional<std::string> BatchValue(const IniWriteBatch& batch, const std::string& section, const std::string& key) {
    std::optional<std::string> text = batch.Text();
    return text ? IniLines(std::move(*text)).Value(section, key) : std::nullopt;
}

}  // namespace

// A name with no host path leaves file_ empty, and such a batch never matches in Of.
IniWriteBatch::IniWriteBatch(const std::string& fileName) : file_(IniHostPath(fileName)), outer_(innermostBatch) {
    innermostBatch = this;
}

// Batches end in the reverse order of their start, as scopes do.
IniWriteBatch::~IniWriteBatch() { innermostBatch = outer_; }

// The search runs from the innermost batch outward, so of two nested batches for one file the
// inner one takes the writes.
IniWriteBatch* IniWriteBatch::Of(const fs::path& hostFile) {
    for (IniWriteBatch* batch = innermostBatch; batch; batch = batch->outer_)
        if (batch->file_ == hostFile) return batch;
    return nullptr;
}

void IniWriteBatch::Add(const std::string& section, const std::optional<std::string>& key,
                        const std::optional<std::string>& value) {
    if (file_) ReadMemos::Instance().Forget(*file_);
    changes_.push_back({section, key, value});
}

std::optional<std::string> IniWriteBatch::Text() const {
    if (!file_) return std::nullopt;
    IniTextLines lines = IniTextLines::OfFile(*file_);
    // A missing file with no changes reads as missing; with changes it yields the text of the
    // changes alone.
    if (!lines.Exists() && changes_.empty()) return std::nullopt;
    lines.Apply(changes_);
    return lines.Text();
}

bool IniWriteBatch::Commit() {
    // The changes are taken out before writing, so a failed commit also drops them, and a second
    // Commit writes nothing and returns true.
    const std::vector<IniChange> changes = std::move(changes_);
    changes_.clear();
    if (changes.empty()) return true;
    if (!file_) {
        win::SetLastError(win::ERROR_PATH_NOT_FOUND);
        return false;
    }
    return ReplaceWithChanges(*file_, changes);
}

}  // namespace platform
