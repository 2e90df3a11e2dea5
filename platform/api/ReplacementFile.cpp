/*
 * Files are replaced whole on Windows paths: each path is converted to a host path, and the work
 * goes to WholeFile and PutTemporaryInPlace or PutTemporariesInPlace, with errno values turned
 * into the Windows last error. ReplacementBatch holds at most one started WholeFile. Finish either
 * records it in the kept list (temporary, target, Windows name) or discards it. PutInPlace passes
 * all kept pairs to PutTemporariesInPlace in one call, then empties the list. Start, PutInPlace
 * and the destructor each first end any open replacement without keeping it.
 */
#include "platform/api/ReplacementFile.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/api/FileApi.h"
#include "platform/api/WinError.h"
#include "platform/api/WinTypes.h"
#include "platform/host/WholeFile.h"
#include "platform/host/WinPath.h"

namespace platform {

std::string NewReplacementFile(const std::string& windowsFile) {
    const auto host = ToHostPath(windowsFile);
    if (!host) {
        win::SetLastError(win::ERROR_PATH_NOT_FOUND);
        return "";
    }
    WholeFile replacement(*host);
    if (const int error = replacement.Create(); error != 0) {
        win::SetLastError(ErrorOfErrno(error));
        return "";
    }
    // Keep yields the temporary's host path. It is returned as a Windows path for a later
    // PutReplacementInPlace.
    return ToWindowsPath(replacement.Keep());
}

bool PutReplacementInPlace(const std::string& windowsReplacement, const std::string& windowsFile) {
    const auto replacement = ToHostPath(windowsReplacement);
    const auto host = ToHostPath(windowsFile);
    if (!replacement || !host) {
        // When only the target path fails to convert, the replacement is still removed, so no
        // temporary is left behind.
        if (replacement) {
            std::error_code ignored;
            std::filesystem::remove(*replacement, ignored);
        }
        win::SetLastError(win::ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (const int error = PutTemporaryInPlace(*replacement, *host); error != 0) {
        win::SetLastError(ErrorOfErrno(error));
        return false;
    }
    return true;
}

struct ReplacementBatch::State {
    struct Kept {
        std::filesystem::path temporary;
        std::filesystem::path file;
        std::string windowsFile;
    };
    std::unique_ptr<WholeFile> started;
    std::string startedWindowsFile;
    std::vector<Kept> kept;
};

ReplacementBatch::ReplacementBatch() : state_(std::make_unique<State>()) {}

ReplacementBatch::~ReplacementBatch() {
    // An unfinished replacement is discarded first. Kept temporaries that never reached PutInPlace
    // are then removed; after PutInPlace the list is empty and this loop does nothing.
    Finish(false);
    for (const State::Kept& kept : state_->kept) {
        std::error_code ignored;
        std::filesystem::remove(kept.temporary, ignored);
    }
}

bool ReplacementBatch::Start(const std::string& windowsFile) {
    Finish(false);
    const auto host = ToHostPath(windowsFile);
    if (!host) {
        win::SetLastError(win::ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A later replacement of the same file is the one put in place: the
    // earlier one goes first, as the new one would take it for a stale one.
    auto& kept = state_->kept;
    // erase returns the next element, so several kept entries for the same file are all removed in
    // one pass.
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->file != *host) {
            ++it;
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove(it->temporary, ignored);
        it = kept.erase(it);
    }
    auto replacement = std::make_unique<WholeFile>(*host);
    if (const int error = replacement->Create(0644); error != 0) {
        win::SetLastError(ErrorOfErrno(error));
        return false;
    }
    state_->started = std::move(replacement);
    state_->startedWindowsFile = windowsFile;
    return true;
}

bool ReplacementBatch::Write(const void* data, std::size_t count) {
    if (!state_->started) {
        win::SetLastError(win::ERROR_INVALID_HANDLE);
        return false;
    }
    if (state_->started->Write(std::string_view(static_cast<const char*>(data), count))) return true;
    // errno is read right after the failed Write, before any other call can change it.
    win::SetLastError(ErrorOfErrno(errno));
    return false;
}

void ReplacementBatch::Finish(bool keep) {
    if (!state_->started) return;
    WholeFile& started = *state_->started;
    if (keep)
        state_->kept.push_back({started.Keep(), started.Target(), state_->startedWindowsFile});
    else
        started.Discard();
    state_->started.reset();
}

std::vector<ReplacementBatch::Failure> ReplacementBatch::PutInPlace() {
    Finish(false);
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pairs;
    for (const State::Kept& kept : state_->kept) pairs.emplace_back(kept.temporary, kept.file);
    // errors is indexed like pairs; for example, errors {0, 28} means the first file was replaced
    // and the second failed.
    const std::vector<int> errors = PutTemporariesInPlace(pairs);
    std::vector<Failure> failures;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] != 0)
            failures.push_back({state_->kept[i].windowsFile, ErrorOfErrno(errors[i])});
        else
            MakeExeRunnable(state_->kept[i].file);
    }
    // The kept list is cleared whatever the outcome, so the destructor never removes temporaries
    // already handled here.
    state_->kept.clear();
    return failures;
}

}  // namespace platform
