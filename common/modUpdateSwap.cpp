/*
 * Swaps the files staged for an update into the program folder, keeping a record file on disk so
 * that a swap cut short can be finished or undone later. PutStagedFilesInPlace builds a record
 * from the staging folder, writes it, and then CarryOn either moves the files forward or rolls
 * them back. FinishInterruptedSwap reads a leftover record at a later start and calls the same
 * CarryOn. GoForward first keeps every replaced file in the kept folder and then moves the staged
 * files over their live names. GoBack tells which names to restore or remove from which files are
 * still staged and which are kept. The record is deleted last, so its presence on disk is the
 * state that marks a swap as unfinished.
 */
#include "common/modUpdateSwap.h"

#include <cstdint>

#include "common/CommonModule.h"
#include "common/ErrorTrap.h"
#include "platform/api/BinaryFile.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileSystemObject.h"
#include "platform/api/Process.h"
#include "platform/api/RuntimeError.h"

namespace modUpdateSwap {

namespace {

using ErrorTrap::SkipErrors;

constexpr const char* kForward = "Forward";
constexpr const char* kBack = "Back";
// ReadRecord refuses any record longer than this (1 MiB) instead of reading it into memory.
constexpr std::size_t kLongestRecord = 1 << 20;

// Every path of the swap is resolved against the program folder here, so the names stored in the
// record stay relative.
std::string InProgramFolder(const std::string& name) { return CommonModule::AppPath() + name; }
std::string RecordPath() { return InProgramFolder(kSwapRecord); }
std::string Live(const SwapEntry& entry) { return InProgramFolder(entry.name); }
std::string Kept(const SwapEntry& entry) { return InProgramFolder(std::string(kKeptFolder) + "\\" + entry.name); }
// A staged file sits at the same relative name under the staging folder: staging folder "upd" and
// entry "Rules\a.DAT" give upd\Rules\a.DAT in the program folder.
std::string Staged(const SwapRecord& record, const SwapEntry& entry) {
    return InProgramFolder(record.stagingFolder + "\\" + entry.name);
}

void Log(const std::string& procedure, const std::string& text) {
    CommonModule::DPrint("modUpdateSwap\\" + procedure + ": " + text);
}

// One name of a folder or file: no separator, no drive, no way up, nothing a
// line of the record could not hold.
bool IsPlainName(const std::string& name) {
    // Refusing "." and ".." keeps a name from climbing out of the program folder, and refusing
    // characters below 0x20 keeps a CR or LF from splitting a line of the record.
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Checks a relative path one part at a time: "Rules\a.DAT" passes, while "..\x", "\x" (an empty
// first part) and "a\\b" (an empty middle part) all fail.
bool IsNameBelowProgramFolder(const std::string& name) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('\\', start);
        if (!IsPlainName(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Only checks existence, so a folder counts as well as a file.
bool Exists(const std::string& path) { return win::GetFileAttributesA(path) != win::INVALID_FILE_ATTRIBUTES; }

// Creates the parent folders of a file path; its result is ignored, so a failure shows up in the
// link or move that follows.
void MakeFolderOf(const std::string& path) { win::MakeSureDirectoryPathExists(path); }

// Errors are swallowed, so a leftover folder that cannot be deleted stops neither a swap nor its
// cleanup.
void RemoveFolder(const std::string& name) {
    const std::string folder = InProgramFolder(name);
    SkipErrors([&] {
        if (CommonModule::DoesDirExist(folder)) fso::DeleteFolder(folder, true);
    });
}

// Replaces the whole record file in one write; on a runtime error it logs and returns false, which
// makes PutStagedFilesInPlace refuse to start a swap it could not record.
bool WriteRecord(const SwapRecord& record) {
    try {
        const std::string text = RecordText(record);
        vb::BinaryFile file(RecordPath(), vb::BinaryFile::Mode::Replace);
        file.Write(text.data(), text.size());
        file.Close();
        return true;
    } catch (const RuntimeError& error) {
        Log("WriteRecord", "the record of the swap cannot be written: " + error.Description());
        return false;
    }
}

// Gives nothing when the file cannot be read, is longer than kLongestRecord or does not parse; the
// text is cut to the bytes actually read before it is parsed.
std::optional<SwapRecord> ReadRecord() {
    try {
        vb::BinaryFile file(RecordPath(), vb::BinaryFile::Mode::Read);
        if (file.Length() > static_cast<std::int64_t>(kLongestRecord)) return std::nullopt;
        std::string text(static_cast<std::size_t>(file.Length()), '\0');
        text.resize(file.ReadAt(0, text.data(), text.size()));
        return ParseRecord(text);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// A record written by this very process counts as abandoned, and so does one whose process cannot
// be opened; only a writer that can be queried and is still active holds recovery back.
bool WriterStillRuns(unsigned long processId) {
    if (processId == win::GetCurrentProcessId()) return false;
    const win::HANDLE process = win::OpenProcess(win::PROCESS_QUERY_INFORMATION, win::FALSE_, processId);
    if (!process) return false;
    win::DWORD exitCode = 0;
    const bool runs = win::GetExitCodeProcess(process, &exitCode) && exitCode == win::STILL_ACTIVE;
    win::CloseHandle(process);
    return runs;
}

// A second name in the folder of kept files; a copy where the drive has no
// second names, put under its name only once it is whole.
bool KeepOldFile(const SwapEntry& entry) {
    const std::string kept = Kept(entry);
    // A kept file that already exists comes from an earlier, interrupted run (a new swap clears
    // the folder first), and it is left as it is.
    if (Exists(kept)) return true;
    MakeFolderOf(kept);
    // A hard link keeps the old contents under a second name without copying them; when linking
    // fails, the copy route below is taken.
    if (win::CreateHardLinkA(kept, Live(entry))) return true;
    const std::string copy = kept + ".copy";
    // Copying under a side name and then renaming means a kept file under its real name is always
    // complete, which matters because GoBack trusts any kept file it finds.
    if (!win::CopyFileA(Live(entry), copy, win::FALSE_)) return false;
    return win::MoveFileExA(copy, kept, win::MOVEFILE_REPLACE_EXISTING);
}

// Every file not yet in place is kept, then put in place; a file already
// moved is not moved again, so a killed swap goes on from where it was.
bool GoForward(const SwapRecord& record) {
    // First pass: every old file is kept before any file is overwritten, so a failure here leaves
    // every live file untouched.
    for (const SwapEntry& entry : record.files) {
        if (!entry.replacesAFile || !Exists(Staged(record, entry))) continue;
        if (!KeepOldFile(entry)) {
            Log("PutStagedFilesInPlace", "cannot keep " + entry.name + " (error " + std::to_string(win::GetLastError()) + ")");
            return false;
        }
    }
    // Second pass: moving a staged file takes it out of staging, and that absence is what marks
    // the entry as done, both for a resumed run and for GoBack.
    for (const SwapEntry& entry : record.files) {
        const std::string staged = Staged(record, entry);
        if (!Exists(staged)) continue;
        MakeFolderOf(Live(entry));
        if (!win::MoveFileExA(staged, Live(entry), win::MOVEFILE_REPLACE_EXISTING)) {
            Log("PutStagedFilesInPlace", "cannot put " + entry.name + " in place (error " +
                                             std::to_string(win::GetLastError()) + ")");
            return false;
        }
    }
    return true;
}

// Every file that was put in place goes: the kept file comes back under its
// name, a file of a new name is removed. A file still staged was never moved.
bool GoBack(const SwapRecord& record) {
    bool restored = true;
    for (const SwapEntry& entry : record.files) {
        // A file that is still staged was never moved, so the live file under its name is still
        // the old one.
        if (Exists(Staged(record, entry))) continue;
        const std::string live = Live(entry), kept = Kept(entry);
        // A replaced file with nothing kept has nothing to bring back, so its live name is left
        // alone.
        if (entry.replacesAFile && !Exists(kept)) continue;
        // Clears attributes such as read-only so that the move over the file, or its deletion, can
        // succeed.
        if (Exists(live)) win::SetFileAttributesA(live, win::FILE_ATTRIBUTE_NORMAL);
        const bool done = entry.replacesAFile ? win::MoveFileExA(kept, live, win::MOVEFILE_REPLACE_EXISTING)
                                              : (!Exists(live) || win::DeleteFileA(live));
        // A failure does not stop the loop, so as many files as possible come back; the result
        // only says whether all of them did.
        if (!done) {
            Log("RollBack", "cannot bring back " + entry.name + " (error " + std::to_string(win::GetLastError()) + ")");
            restored = false;
        }
    }
    return restored;
}

// The record goes last: until then a start that finds it does this again.
void RemoveSwapFiles(const SwapRecord& record) {
    RemoveFolder(kKeptFolder);
    RemoveFolder(record.stagingFolder);
    SkipErrors([] { win::DeleteFileA(RecordPath()); });
}

// The direction is written before any file moves back, so a start after a crash here rolls back
// again instead of going forward; a failed write does not stop the rollback.
bool RollBack(SwapRecord& record) {
    if (!record.rollingBack) {
        record.rollingBack = true;
        WriteRecord(record);
    }
    if (!GoBack(record)) {
        Log("RollBack", "the previous files are not all back; the next start tries again");
        return false;
    }
    RemoveSwapFiles(record);
    return true;
}

// True when the swap ended with every new file in place.
bool CarryOn(SwapRecord& record) {
    // A record already marked Back never goes forward again, and a forward pass that fails at any
    // file rolls back every file moved so far.
    if (!record.rollingBack && GoForward(record)) {
        RemoveSwapFiles(record);
        return true;
    }
    RollBack(record);
    return false;
}

std::optional<SwapRecord> NewRecord(const std::string& stagingFolder) {
    const std::string staging = InProgramFolder(stagingFolder) + "\\";
    std::vector<std::string> found;
    CommonModule::FindFiles(staging, "*.*", found, true);
    SwapRecord record;
    record.processId = win::GetCurrentProcessId();
    record.stagingFolder = stagingFolder;
    for (const std::string& file : found) {
        SwapEntry entry{file.substr(staging.size()), false};
        if (!IsNameBelowProgramFolder(entry.name)) {
            Log("PutStagedFilesInPlace", "the name " + entry.name + " cannot be put in place");
            return std::nullopt;
        }
        entry.replacesAFile = Exists(Live(entry));
        record.files.push_back(std::move(entry));
    }
    return record;
}

// Splits the text on LF and drops one trailing CR from each line, so records with CRLF or LF
// endings both parse; a final line ending adds no empty line, but empty lines in between are kept
// and then rejected by ParseRecord.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Accepts only 1 to 10 decimal digits, with no sign or spaces; ten digits cannot overflow the
// 64-bit sum, so 4294967295 passes while 4294967296 and 0 are refused.
std::optional<unsigned long> ProcessIdOf(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<unsigned long>(value);
}

}  // namespace

// Writes the layout ParseRecord reads back: the direction, the process id and the staging folder,
// then one line per file marked "+" for a replaced file or "*" for a new name, for example
// "Forward", "1234", "upd", "+a.exe", each line ending in CRLF.
std::string RecordText(const SwapRecord& record) {
    std::string text = std::string(record.rollingBack ? kBack : kForward) + "\r\n" +
                       std::to_string(record.processId) + "\r\n" + record.stagingFolder + "\r\n";
    for (const SwapEntry& entry : record.files) text += (entry.replacesAFile ? "+" : "*") + entry.name + "\r\n";
    return text;
}

std::optional<SwapRecord> ParseRecord(const std::string& text) {
    const std::vector<std::string> lines = LinesOf(text);
    if (lines.size() < 3 || (lines[0] != kForward && lines[0] != kBack)) return std::nullopt;
    SwapRecord record;
    record.rollingBack = lines[0] == kBack;
    const std::optional<unsigned long> processId = ProcessIdOf(lines[1]);
    // The staging folder must be a single plain name, so the cleanup's folder delete stays inside
    // the program folder.
    if (!processId || !IsPlainName(lines[2])) return std::nullopt;
    record.processId = *processId;
    record.stagingFolder = lines[2];
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // One malformed or unsafe file line rejects the whole record, so a damaged record never
        // drives any moves.
        if (line.size() < 2 || (line[0] != '+' && line[0] != '*')) return std::nullopt;
        const std::string name = line.substr(1);
        if (!IsNameBelowProgramFolder(name)) return std::nullopt;
        record.files.push_back({name, line[0] == '+'});
    }
    return record;
}

bool PutStagedFilesInPlace(const std::string& stagingFolder) {
    // An existing record means an earlier swap is not finished, and a new record would overwrite
    // what that swap needs to finish or roll back.
    if (Exists(RecordPath())) {
        Log("PutStagedFilesInPlace", "another swap is not over");
        return false;
    }
    if (!IsPlainName(stagingFolder)) return false;
    // Kept files left over from an earlier swap would be taken for this swap's kept copies by
    // KeepOldFile, so the folder is cleared first.
    RemoveFolder(kKeptFolder);
    std::optional<SwapRecord> record = NewRecord(stagingFolder);
    // The record is written before any file is touched, so if it cannot be written nothing moves;
    // an empty staging folder is not a swap.
    if (!record || record->files.empty() || !WriteRecord(*record)) return false;
    return CarryOn(*record);
}

void FinishInterruptedSwap() {
    if (!Exists(RecordPath())) return;
    std::optional<SwapRecord> record = ReadRecord();
    // An unreadable record stays in place, which also keeps PutStagedFilesInPlace from starting a
    // new swap over it.
    if (!record) {
        Log("FinishInterruptedSwap", std::string(kSwapRecord) + " is not a record of a swap; nothing is changed");
        return;
    }
    // A writer that is still running is in the middle of its swap, and acting now would race it.
    if (WriterStillRuns(record->processId)) return;
    Log("FinishInterruptedSwap", record->rollingBack ? "rolling back the swap of an update that was ended"
                                                     : "finishing the swap of an update that was ended");
    CarryOn(*record);
}

}  // namespace modUpdateSwap
