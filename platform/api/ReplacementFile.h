#pragma once
// A file that a program builds in several steps (a copy to change, lines
// written one by one) and then puts in place whole, on Windows paths: the
// replacement is a temporary of the program's own beside the file, as every
// whole-file replacement of the host makes one (platform/host/WholeFile.h),
// so that one a killed program left is removed by a later replacement.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/WinTypes.h"

namespace platform {

// A new empty file beside windowsFile: its Windows path, or "" with the last error set.
std::string NewReplacementFile(const std::string& windowsFile);
// Syncs the replacement and renames it over windowsFile. False with the last
// error set; the replacement is then removed.
bool PutReplacementInPlace(const std::string& windowsReplacement, const std::string& windowsFile);

// Many files replaced whole together, as an unpack over old files replaces
// them: each file's new bytes go into a replacement of its own beside it,
// and PutInPlace makes all of them durable at once before it renames each
// over its file. Until then every file is as it was.
class ReplacementBatch {
public:
    ReplacementBatch();
    ~ReplacementBatch();   // replacements not put in place are removed
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    // Starts the replacement of windowsFile (one at a time); false with the last error set.
    bool Start(const std::string& windowsFile);
    // Appends to the started replacement; false with the last error set
    // (ERROR_DISK_FULL for a full disk).
    bool Write(const void* data, std::size_t count);
    // Ends the started replacement: kept for PutInPlace, or removed.
    void Finish(bool keep);

    struct Failure {
        std::string file;
        win::DWORD error = 0;
    };
    // Puts every kept replacement in place: the files that could not be
    // replaced, with their errors (their replacements are removed).
    std::vector<Failure> PutInPlace();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
