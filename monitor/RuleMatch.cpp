#include "monitor/RuleMatch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/CommonModule.h"
#include "common/OwnHelpers.h"
#include "common/clsFSO.h"
#include "platform/api/DateTime.h"
#include "platform/api/EventLoop.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"


namespace RuleMatch {

std::string RulesFolder() { return CommonModule::AppPath() + "Rules"; }

namespace {
thread_local RecordCheck* innermostCheck = nullptr;

own::FolderWatch& RulesFolderWatch() {
    static own::FolderWatch watch;
    return watch;
}
}  // namespace

RecordCheck::RecordCheck()
    : folderName_(RulesFolder()), quietStretch_(RulesFolderWatch().Look(folderName_)), outer_(innermostCheck) {
    innermostCheck = this;
}
RecordCheck::~RecordCheck() { innermostCheck = outer_; }

// Made at the first file that needs a look of its own.
const own::FolderStamps* RecordCheck::Folder() {
    if (!innermostCheck) return nullptr;
    if (!innermostCheck->folder_) innermostCheck->folder_.emplace(innermostCheck->folderName_);
    return &*innermostCheck->folder_;
}

std::string RecordCheck::CheckedFolder() { return innermostCheck ? innermostCheck->folderName_ : RulesFolder(); }

const std::string* RecordCheck::FolderName() { return innermostCheck ? &innermostCheck->folderName_ : nullptr; }

std::uint64_t RecordCheck::QuietStretch() { return innermostCheck ? innermostCheck->quietStretch_ : 0; }

std::uint64_t RecordCheck::QuietStretchOf(const std::string& windowsPath) {
    const std::uint64_t stretch = QuietStretch();
    return stretch != 0 && own::EntryNameIn(innermostCheck->folderName_, windowsPath) ? stretch : 0;
}

std::string PreparedMessage(const std::string& message) {
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            text += ' ';
            ++i;
        } else {
            text += message[i];
        }
    }
    return own::CaseFoldKey(text);
}

}  // namespace RuleMatch

namespace {

// A file is read once per change of its stamp, so even a list of millions
// of IDs is read; only a file beyond any list a technician keeps is skipped.
constexpr std::int64_t kLargestFileRead = 256 * 1024 * 1024;

// What was last read of one file of Rules\ and the stamp it had before that
// read. It is used again only while the file keeps a settled stamp, so a
// rule or list saved between two records counts at the next one.
struct FileMemo {
    own::FileStamp stamp;
    own::FileStamp toldTooLarge;  // the version of the file last reported as skipped
    std::uint64_t quietStretch = 0;    // the folder's, when the file was last looked at
    bool skipped = false;
};

enum class Look { Reuse, Read, Skip };

own::FileStamp StampNow(const std::string& file) {
    if (const own::FolderStamps* folder = RuleMatch::RecordCheck::Folder())
        if (const auto stamp = folder->StampOf(file)) return *stamp;
    return own::StampOfFile(file);
}

bool SameVersion(own::FileStamp a, own::FileStamp b) {
    a.settled = b.settled = false;
    return a == b;
}

// Takes the file's stamp before it is read: the stamp is kept with what is
// read. A file too large is reported once per version of it. A file looked
// at in the folder's present quiet stretch is as it was then. After a Read,
// the caller marks the memo with the stretch once it holds what was read.
// Counts the looks at files that were not taken as they were: what was
// worked out from the memos is good while the count stays.
std::uint64_t looksAtFiles = 0;

Look LookAt(FileMemo& memo, const std::string& file, own::FileStamp& now, std::uint64_t& stretch,
            std::string_view procedure, const char* what) {
    // A stretch is one folder's: the memo was marked with it only for a file directly in that folder.
    stretch = RuleMatch::RecordCheck::QuietStretch();
    if (stretch != 0 && stretch == memo.quietStretch) return memo.skipped ? Look::Skip : Look::Reuse;
    ++looksAtFiles;
    stretch = RuleMatch::RecordCheck::QuietStretchOf(file);
    memo.quietStretch = 0;
    now = StampNow(file);
    memo.skipped = now.regular && now.size > kLargestFileRead;
    if (memo.skipped) {
        if (!SameVersion(now, memo.toldTooLarge))
            CommonModule::DPrint(std::string(procedure) + ": skipped " + std::string(what) + " of " + std::to_string(now.size) +
                                 " bytes, far larger than one can be: " + file);
        memo.toldTooLarge = now;
        memo.quietStretch = stretch;
        return Look::Skip;
    }
    if (!now.regular || !now.settled || now != memo.stamp) return Look::Read;
    memo.quietStretch = stretch;
    return Look::Reuse;
}

// The logs and event types a rule names, in the order of their switches.
enum LogIndex { kSystem, kApplication, kSecurity, kLogs };
enum TypeIndex { kError, kWarning, kSuccess, kFailure, kInfo, kTypes };

// A rule as the checks use it, from one read of the file: the log switches
// as they compare, the type switches as numbers (nothing for one that is no
// number), the description words case-folded.
struct Rule {
    bool logs[kLogs] = {};
    std::optional<double> types[kTypes];
    std::string id, source;
    std::string inclusion, exclusion;
};

Rule ReadRule(const std::string& sFile) {
    const auto value = [&](const char* section, const char* key) { return CommonModule::ReadIniString(sFile, section, key); };
    Rule rule;
    const char* logs[kLogs] = {"System", "Application", "Security"};
    for (int i = 0; i < kLogs; ++i) rule.logs[i] = value("LogFile", logs[i]) == "1";
    const char* types[kTypes] = {"Error", "Warning", "Success", "Failure", "Info"};
    for (int i = 0; i < kTypes; ++i) rule.types[i] = vb::CDblOf(value("EventType", types[i]));
    rule.id = value("EventDetail", "EventID");
    rule.source = value("EventDetail", "EventSource");
    rule.inclusion = own::CaseFoldKey(value("EventDetail", "EventDesc"));
    rule.exclusion = own::CaseFoldKey(value("EventDetail", "EventDescEx"));
    return rule;
}

struct RuleMemo : FileMemo {
    Rule rule;
    const std::string* path = nullptr;  // its key
    RuleMemo* next = nullptr;           // the rule checked after it the last time
};

// By the rule file's path; a file no longer in the folder is forgotten.
std::unordered_map<std::string, RuleMemo>& RuleMemos() {
    static std::unordered_map<std::string, RuleMemo> memos;
    return memos;
}

RuleMemo* lastRuleChecked = nullptr;

// The rules are checked in folder order, record after record: the one
// checked after the last one the time before is tried first.
RuleMemo& RuleMemoOf(const std::string& sFile) {
    RuleMemo* memo = lastRuleChecked ? lastRuleChecked->next : nullptr;
    if (!memo || *memo->path != sFile) {
        const auto [entry, added] = RuleMemos().try_emplace(sFile);
        memo = &entry->second;
        memo->path = &entry->first;
        if (lastRuleChecked) lastRuleChecked->next = memo;
    }
    lastRuleChecked = memo;
    return *memo;
}

// The rule as it is saved now; nothing for a file too large to be a rule.
const Rule* CurrentRule(const std::string& sFile) {
    RuleMemo& memo = RuleMemoOf(sFile);
    own::FileStamp now;
    std::uint64_t stretch = 0;
    switch (LookAt(memo, sFile, now, stretch, "frmDHM\\CheckRule", "a rule file")) {
        case Look::Skip:
            return nullptr;
        case Look::Read:
            memo.rule = ReadRule(sFile);
            memo.stamp = now;
            memo.quietStretch = stretch;
            break;
        case Look::Reuse:
            break;
    }
    return &memo.rule;
}

// Which of the names a text is, letter case ignored; one record's log and
// type are the same text for every rule, so the last text asked is kept
// with its answer.
template <typename Index, std::size_t N>
class NameIndex {
public:
    NameIndex(const std::array<const char*, N>& names, Index none) : names_(names), none_(none), lastIndex_(none) {}
    Index Of(const std::string& text) {
        if (text == lastText_) return lastIndex_;
        const std::string lower = vb::LCase(text);
        Index found = none_;
        for (std::size_t i = 0; i < N; ++i)
            if (lower == names_[i]) found = static_cast<Index>(i);
        lastText_ = text;
        lastIndex_ = found;
        return found;
    }

private:
    std::array<const char*, N> names_;
    Index none_;
    std::string lastText_;  // "" is no name
    Index lastIndex_;
};

LogIndex LogOf(const std::string& logName) {
    static NameIndex<LogIndex, kLogs> logs({"system", "application", "security"}, kLogs);
    return logs.Of(logName);
}

TypeIndex TypeOf(const std::string& eventType) {
    static NameIndex<TypeIndex, kTypes> types(
        {"error", "warning", "success audit", "failure audit", "information"}, kTypes);
    return types.Of(eventType);
}

bool LogSelected(const Rule& rule, const std::string& logName) {
    const LogIndex log = LogOf(logName);
    return log != kLogs && rule.logs[log];
}

// The run time's conversion of a switch value to a number; text that is not
// a number (an empty value included) raises "Type mismatch".
bool TypeSelected(const Rule& rule, const std::string& eventType) {
    const TypeIndex type = TypeOf(eventType);
    if (type == kTypes) return false;
    if (!rule.types[type]) throw RuntimeError::TypeMismatch();
    return *rule.types[type] == 1;
}

// The message as the description tests see it; the last one prepared is kept.
const std::string& PreparedOnce(const std::string& message) {
    static std::string lastMessage, lastPrepared;
    static bool prepared = false;
    if (!prepared || message != lastMessage) {
        lastPrepared = RuleMatch::PreparedMessage(message);
        lastMessage = message;
        prepared = true;
    }
    return lastPrepared;
}

bool DetailsMatch(const Rule& rule, const std::string& code, const std::string& source, const std::string& message) {
    if (!rule.id.empty() && rule.id != code) return false;
    if (!rule.source.empty() && vb::StrComp(rule.source, source, vb::vbTextCompare) != 0) return false;
    if (!rule.inclusion.empty() && PreparedOnce(message).find(rule.inclusion) == std::string::npos) return false;
    return rule.exclusion.empty() || PreparedOnce(message).find(rule.exclusion) == std::string::npos;
}

// A list's lines, and what the checks look them up by, each worked out at
// the first check that needs it: every line case-folded, the non-empty
// lines sorted, and the non-empty lines case-folded and sorted, each with
// its place.
struct ListLines {
    explicit ListLines(std::vector<std::string> read) : lines(std::move(read)) {}
    std::vector<std::string> lines;

    const std::vector<std::string>& Folded() const {
        if (!folded) {
            folded.emplace();
            folded->reserve(lines.size());
            for (const std::string& line : lines) folded->push_back(own::CaseFoldKey(line));
        }
        return *folded;
    }
    const std::vector<std::string_view>& Sorted() const {
        if (!sorted) {
            sorted.emplace();
            for (const std::string& line : lines)
                if (!line.empty()) sorted->push_back(line);
            std::sort(sorted->begin(), sorted->end());
        }
        return *sorted;
    }
    const std::vector<std::pair<std::string_view, std::size_t>>& SortedFolded() const {
        if (!sortedFolded) {
            sortedFolded.emplace();
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (!lines[i].empty()) sortedFolded->emplace_back(Folded()[i], i);
            std::sort(sortedFolded->begin(), sortedFolded->end());
        }
        return *sortedFolded;
    }

private:
    mutable std::optional<std::vector<std::string>> folded;
    mutable std::optional<std::vector<std::string_view>> sorted;
    mutable std::optional<std::vector<std::pair<std::string_view, std::size_t>>> sortedFolded;
};

std::shared_ptr<const ListLines> LinesOf(std::vector<std::string> lines) {
    return std::make_shared<const ListLines>(std::move(lines));
}

struct ListMemo : FileMemo {
    std::shared_ptr<const ListLines> lines = LinesOf({});
};

std::unordered_map<std::string, ListMemo>& ListMemos() {
    static std::unordered_map<std::string, ListMemo> memos;
    return memos;
}

std::vector<std::string> ReadList(const std::string& file) {
    std::vector<std::string> lines;
    if (CommonModule::DoesFileExist(file)) clsFSO().FileToArray(file, lines);
    return lines;
}

// The list's lines as it is saved now; none for a missing list or one too large to be one.
std::shared_ptr<const ListLines> CurrentList(ListMemo& memo, const std::string& file, std::string_view procedure) {
    own::FileStamp now;
    std::uint64_t stretch = 0;
    switch (LookAt(memo, file, now, stretch, procedure, "an exclusion list")) {
        case Look::Skip:
            return LinesOf({});
        case Look::Read:
            // Reading may let window messages run, and a check nested in them
            // may read the list too: what this read found is kept whole, with its stamp.
            memo.lines = LinesOf(now.exists ? ReadList(file) : std::vector<std::string>());
            memo.stamp = now;
            memo.quietStretch = stretch;
            break;
        case Look::Reuse:
            break;
    }
    return memo.lines;
}

// A file of the Rules folder, by its name: in the folder of the check under way.
std::string RulesFile(const std::string& name) {
    return RuleMatch::RecordCheck::CheckedFolder() + "\\" + name;
}

std::shared_ptr<const ListLines> GlobalList(const std::string& listName, std::string_view procedure) {
    const std::string file = RulesFile(listName);
    return CurrentList(ListMemos()[file], file, procedure);
}

// One of the global lists, by its name, with the place of its memo kept
// for the checks of the records that follow in the same folder.
class GlobalListNamed {
public:
    GlobalListNamed(const char* name, const char* procedure) : name_(name), procedure_(procedure) {}
    std::shared_ptr<const ListLines> Current() {
        const std::string* folder = RuleMatch::RecordCheck::FolderName();
        if (!folder) return GlobalList(name_, procedure_);
        if (!memo_ || *folder != folder_) {
            folder_ = *folder;
            file_ = folder_ + "\\" + name_;
            memo_ = &ListMemos()[file_];  // never dropped
        }
        return CurrentList(*memo_, file_, procedure_);
    }

private:
    const std::string name_;
    const char* procedure_;
    std::string folder_, file_;
    ListMemo* memo_ = nullptr;
};

// Drops what is kept of rule files that are no longer in the folder.
void ForgetRulesNotIn(const std::vector<std::string>& ruleFiles) {
    std::vector<std::string_view> present(ruleFiles.begin(), ruleFiles.end());
    std::sort(present.begin(), present.end());
    std::erase_if(RuleMemos(), [&](const auto& memo) {
        return !std::binary_search(present.begin(), present.end(), std::string_view(memo.first));
    });
    for (auto& [path, memo] : RuleMemos()) memo.next = nullptr;
    lastRuleChecked = nullptr;
    ++looksAtFiles;
}

using FileList = std::shared_ptr<const std::vector<std::string>>;

// The rule files of one listing by the event ID they test, for a folder
// quiet since every one of them was looked at: a rule of another ID selects
// no record, and looking at it again would find it as it was.
class RulesById {
public:
    // Nothing unless every rule file of the listing was looked at in the stretch.
    static std::unique_ptr<RulesById> Of(const FileList& listing, std::uint64_t stretch) {
        auto index = std::make_unique<RulesById>();
        for (std::size_t i = 0; i < listing->size(); ++i) {
            const auto found = RuleMemos().find((*listing)[i]);
            if (found == RuleMemos().end() || found->second.quietStretch != stretch) return nullptr;
            const RuleMemo& memo = found->second;
            if (memo.skipped) continue;  // too large to be a rule: selects nothing
            if (memo.rule.id.empty())
                index->anyId_.push_back(i);
            else
                index->byId_[memo.rule.id].push_back(i);
        }
        index->listing_ = listing;
        index->stretch_ = stretch;
        index->looks_ = looksAtFiles;
        return index;
    }

    bool Fits(const FileList& listing, std::uint64_t stretch) const {
        return listing == listing_ && stretch == stretch_ && looks_ == looksAtFiles;
    }

    // The files of the ID and those of none, in folder order.
    FileList For(const std::string& code) {
        if (const auto known = merged_.find(code); known != merged_.end()) return known->second;
        const auto ofId = byId_.find(code);
        const std::vector<std::size_t> none;
        const std::vector<std::size_t>& specific = ofId == byId_.end() ? none : ofId->second;
        std::vector<std::size_t> places;
        std::merge(specific.begin(), specific.end(), anyId_.begin(), anyId_.end(), std::back_inserter(places));
        auto files = std::make_shared<std::vector<std::string>>();
        for (const std::size_t place : places) files->push_back((*listing_)[place]);
        if (merged_.size() >= kMergedKept) merged_.clear();
        return merged_[code] = std::move(files);
    }

private:
    static constexpr std::size_t kMergedKept = 1024;
    FileList listing_;
    std::uint64_t stretch_ = 0;
    std::uint64_t looks_ = 0;
    std::unordered_map<std::string, std::vector<std::size_t>> byId_;
    std::vector<std::size_t> anyId_;
    std::unordered_map<std::string, FileList> merged_;
};

}  // namespace

namespace RuleMatch {

std::shared_ptr<const std::vector<std::string>> RuleFiles() {
    struct Listing {
        std::uint64_t quietStretch = 0;
        std::shared_ptr<const std::vector<std::string>> files;
    };
    static Listing listing;
    const std::uint64_t stretch = RecordCheck::QuietStretch();
    if (stretch != 0 && stretch == listing.quietStretch) {
        // As the listing would: window messages are let run once per pattern.
        vb::DoEvents();
        return listing.files;
    }
    std::vector<std::string> files;
    CommonModule::FindFiles(RecordCheck::CheckedFolder(), "*.DAT", files, false);
    ForgetRulesNotIn(files);
    listing = {stretch, std::make_shared<const std::vector<std::string>>(std::move(files))};
    return listing.files;
}

std::shared_ptr<const std::vector<std::string>> RuleFilesFor(const std::string& code) {
    static std::unique_ptr<RulesById> index;
    const FileList listing = RuleFiles();
    const std::uint64_t stretch = RecordCheck::QuietStretch();
    if (stretch == 0) return listing;
    if (!index || !index->Fits(listing, stretch)) index = RulesById::Of(listing, stretch);
    return index ? index->For(code) : listing;
}

bool RuleSelects(const std::string& sFile, const std::string& type, const std::string& code, const std::string& source,
                 const std::string& message, const std::string& log) {
    const Rule* rule = CurrentRule(sFile);
    return rule && LogSelected(*rule, log) && TypeSelected(*rule, type) && DetailsMatch(*rule, code, source, message);
}

bool ListExcludes(const std::string& listName, const std::string& procedure,
                  const std::function<bool(const std::string&)>& excludes) {
    const auto list = GlobalList(listName, procedure);
    for (const std::string& line : list->lines)
        if (!line.empty() && excludes(line)) return true;
    return false;
}

bool ExcludedByID(const std::string& code) {
    static GlobalListNamed ids("GlobalExclusion_EventID_List.txt", "frmDHM\\IsExcludedByID");
    const auto list = ids.Current();
    return std::binary_search(list->Sorted().begin(), list->Sorted().end(), std::string_view(code));
}

// Lines equal with letter case ignored are equal once case-folded: only those are compared.
bool ExcludedBySource(const std::string& source) {
    static GlobalListNamed sources("GlobalExclusion_EventSource_List.txt", "frmDHM\\IsExcludedBySource");
    const auto list = sources.Current();
    const std::string key = own::CaseFoldKey(source);
    const auto& index = list->SortedFolded();
    for (auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(std::string_view(key), std::size_t{0}));
         at != index.end() && at->first == key; ++at)
        if (vb::StrComp(list->lines[at->second], source, vb::vbTextCompare) == 0) return true;
    return false;
}

bool ExcludedByDesc(const std::string& message) {
    static GlobalListNamed descriptions("GlobalExclusion_EventDesc_List.txt", "frmDHM\\IsExcludedByDesc");
    const auto list = descriptions.Current();
    const std::string& prepared = PreparedOnce(message);
    const std::vector<std::string>& folded = list->Folded();
    for (std::size_t i = 0; i < list->lines.size(); ++i)
        if (!list->lines[i].empty() && prepared.find(folded[i]) != std::string::npos) return true;
    return false;
}

std::string AlertTextAt(std::time_t checked, const std::string& type, const std::string& code, const std::string& source,
                        const std::string& message, const std::string& log) {
    return vb::FormatTime(checked) + "\r\n" + "Event Log: " + log + "\r\n" + "Event Type: " + type + "\r\n" +
           "Event ID: " + code + "\r\n" + "Source Name: " + source + "\r\n" + "Message: " + message + "\r\n";
}

}  // namespace RuleMatch
