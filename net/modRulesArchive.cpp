/*
 * Replaces a rules folder from an archive in two steps. Stage unpacks the archive into the rules
 * path with "_new" appended and, when other rules are kept, copies in each current rule file the
 * archive did not bring. Swap then moves the current folder to the "_old" path, moves the staged
 * folder into its place, and deletes the old copy, moving it back if the second move fails.
 * InstallRulesArchive calls Swap only after Stage succeeds, and it removes the staging path at the
 * end whatever the outcome.
 */
#include "net/modRulesArchive.h"

#include <vector>

#include "common/CommonModule.h"
#include "common/clsFSO.h"
#include "net/modStagedUnpack.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileSystemObject.h"

namespace modRulesArchive {

namespace {

constexpr const char* kProcedure = "modRulesArchive\\InstallRulesArchive";

std::string StagingFolder(const std::string& rules) { return rules + "_new"; }
std::string SetAsideFolder(const std::string& rules) { return rules + "_old"; }

bool RemoveFolder(const std::string& folder) {
    clsFSO fso;
    return fso.KillDir(folder);
}

// The current rules the archive does not replace join the staged ones.
bool AddOtherRules(const std::string& rules, const std::string& staging) {
    std::vector<std::string> files;
    CommonModule::FindFiles(rules, "*.*", files, true);
    try {
        for (const std::string& file : files) {
            // The target keeps the file's path below the rules folder: rules "C:\R" and file
            // "C:\R\sub\x.ini" give staging + "\sub\x.ini", which is "C:\R_new\sub\x.ini".
            const std::string target = staging + file.substr(rules.size());
            // A file the archive staged wins over the current file of the same name, so it is
            // never overwritten here.
            if (CommonModule::DoesFileExist(target)) continue;
            // The folder part, with its trailing backslash, must exist before the copy;
            // "C:\R_new\sub\x.ini" gives "C:\R_new\sub\".
            CommonModule::CreatePath(target.substr(0, target.find_last_of('\\') + 1));
            fso::CopyFile(file, target, false);
        }
    } catch (const RuntimeError& error) {
        CommonModule::LogError(std::string(kProcedure) + " VB ERROR: ", error, {{"sFolder", rules}});
        return false;
    }
    return true;
}

// The staging folder holding what the rules will be: the archive's files,
// with the current rules beside them when those stay.
bool Stage(const std::string& sZip, const std::string& rules, bool keepOtherRules) {
    const std::string staging = StagingFolder(rules);
    if (!modStagedUnpack::UnpackStaged(sZip, staging)) {
        CommonModule::DPrint(std::string(kProcedure) + ": " + sZip + " could not be unpacked; the rules stay as they were");
        return false;
    }
    // Without keepOtherRules the staged archive alone becomes the rules, so AddOtherRules runs
    // only when the current files must stay.
    return !keepOtherRules || AddOtherRules(rules, staging);
}

// The staged folder in place of the rules; on failure the old rules go back.
bool Swap(const std::string& rules) {
    const std::string aside = SetAsideFolder(rules);
    const bool hadRules = CommonModule::DoesDirExist(rules);
    // A leftover "_old" folder is removed first so the move can succeed. If either step fails, the
    // rules folder has not been moved and stays in use.
    if (hadRules && (!RemoveFolder(aside) || !win::MoveFileA(rules, aside))) return false;
    if (win::MoveFileA(StagingFolder(rules), rules)) {
        // The old copy is deleted only after the new folder stands in its place.
        if (hadRules) RemoveFolder(aside);
        return true;
    }
    // The second move failed, so the old rules go back under their own name.
    if (hadRules) win::MoveFileA(aside, rules);
    return false;
}

}  // namespace

bool InstallRulesArchive(const std::string& sZip, const std::string& sRulesFolder, bool bKeepOtherRules) {
    bool installed = Stage(sZip, sRulesFolder, bKeepOtherRules);
    // Swap runs only when staging succeeded, and installed takes its result, so a failed swap
    // returns false.
    if (installed && !(installed = Swap(sRulesFolder)))
        CommonModule::DPrint(std::string(kProcedure) + ": " + sRulesFolder + " could not be replaced; the rules stay as they were");
    // After a successful swap the staged folder has already been moved away, so this mainly clears
    // what a failed attempt left behind.
    RemoveFolder(StagingFolder(sRulesFolder));
    return installed;
}

}  // namespace modRulesArchive
