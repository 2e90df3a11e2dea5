/*
 * Gives each downloaded archive a folder of its own. UnpackStaged empties that folder, unpacks
 * into it through modZip and accepts the result only when at least one file came out, removing the
 * folder on any failure. PutInPlace then moves single files from it to their destination, and
 * RemoveStaged clears it afterward.
 */
#include "net/modStagedUnpack.h"

#include <vector>

#include "common/CommonModule.h"
#include "common/ErrorTrap.h"
#include "net/modZip.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileSystemObject.h"

namespace modStagedUnpack {

namespace {

constexpr const char* kProcedure = "modStagedUnpack\\UnpackStaged";

std::string WithBackslash(const std::string& folder) {
    // Adds a backslash only when one is missing, so "C:\S" and "C:\S\" both give "C:\S\".
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

bool DeliveredAFile(const std::string& folder) {
    std::vector<std::string> files;
    CommonModule::FindFiles(folder, "*.*", files, true);
    return !files.empty();
}

}  // namespace

bool UnpackStaged(const std::string& sZip, const std::string& sFolder) {
    const std::string folder = WithBackslash(sFolder);
    RemoveStaged(folder);
    // If a stale folder cannot be removed, the call fails rather than mixing old files with the
    // new unpack.
    if (CommonModule::DoesDirExist(folder)) {
        CommonModule::DPrint(std::string(kProcedure) + ": " + folder + " could not be emptied");
        return false;
    }
    bool unpacked = false;
    ErrorTrap::SkipErrors([&] {
        // unpacked is set only when both calls return; the path is created first because the unzip
        // writes into it.
        unpacked = CommonModule::CreatePath(folder) && modZip::UnzipFile(sZip, folder, false);
    });
    if (!unpacked) {
        CommonModule::DPrint(std::string(kProcedure) + ": " + sZip + " could not be unpacked whole");
    } else if (!DeliveredAFile(folder)) {
        CommonModule::DPrint(std::string(kProcedure) + ": " + sZip + " delivered no file");
        unpacked = false;
    }
    // On any failure the folder goes, so a caller never finds a partial unpack.
    if (!unpacked) RemoveStaged(folder);
    return unpacked;
}

bool PutInPlace(const std::string& sFolder, const std::string& sName, const std::string& sDestFolder) {
    const std::string staged = WithBackslash(sFolder) + sName;
    const std::string target = WithBackslash(sDestFolder) + sName;
    bool placed = false;
    ErrorTrap::SkipErrors([&] {
        // A missing staged file fails before any move. COPY_ALLOWED lets the move cross volumes by
        // copying, and REPLACE_EXISTING overwrites the target.
        placed = CommonModule::DoesFileExist(staged) &&
                 win::MoveFileExA(staged, target, win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_COPY_ALLOWED);
    });
    if (!placed) CommonModule::DPrint("modStagedUnpack\\PutInPlace: " + staged + " could not be put in place of " + target);
    return placed;
}

void RemoveStaged(const std::string& sFolder) {
    ErrorTrap::SkipErrors([&] {
        if (CommonModule::DoesDirExist(sFolder)) fso::DeleteFolder(sFolder, true);
    });
}

}  // namespace modStagedUnpack
