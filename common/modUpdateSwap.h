#pragma once
// The swap that puts a program update in place: the files unpacked into a
// staging folder take the place of their namesakes in the program folder,
// all of them or none. Each file that is replaced keeps a second name in the
// folder of kept files until the whole set is in place, so no name is ever
// without its file and every old file can come back. The record of the swap
// in the program folder, written whole, says what a killed update left to
// finish or to roll back; the next start of either program does that.
#include <optional>
#include <string>
#include <vector>

namespace modUpdateSwap {

inline constexpr const char* kSwapRecord = "QuarnelUpdate.swap";
inline constexpr const char* kKeptFolder = "QuarnelEXE_old";

struct SwapEntry {
    std::string name;    // below the program folder: "Quarnel.exe", "Rules\Service Stopped.DAT"
    bool replacesAFile;  // false: the update brings a file of a new name
};

struct SwapRecord {
    bool rollingBack = false;
    unsigned long processId = 0;  // the program that swaps
    std::string stagingFolder;    // a folder of the program folder, by name
    std::vector<SwapEntry> files;
};

std::string RecordText(const SwapRecord& record);
// Nothing for a text that is not a whole record, or that names a file or
// folder outside the program folder.
std::optional<SwapRecord> ParseRecord(const std::string& text);

// Puts every file of the staging folder (a folder of the program folder, by
// name) in place of its namesake, in the staging folder's subfolders, and
// removes the staging folder. True when all are in place; false when the
// swap was rolled back and every file is as it was (or, when even that
// failed, the record is left for the next start).
bool PutStagedFilesInPlace(const std::string& stagingFolder);

// Finishes the swap of an update that was ended before its end, or rolls it
// back when it cannot be finished. A swap whose program still runs is left to it.
void FinishInterruptedSwap();

}  // namespace modUpdateSwap
