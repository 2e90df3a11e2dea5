/*
 * Thin forwarders from the program's own namespace into the platform layer: each function passes
 * its arguments to the platform function of the same name and returns its answer unchanged. The
 * namespace holds no state of its own, so any order of calls comes from the platform functions.
 * The file-replacement pair goes together: NewReplacementFile makes the file that
 * PutReplacementInPlace later renames over windowsFile.
 */
#include "OwnHelpers.h"

#include "platform/api/ButtonKeys.h"
#include "platform/api/EventLoop.h"
#include "platform/api/Program.h"
#include "platform/api/ReplacementFile.h"
#include "platform/api/Strings.h"
#include "platform/api/WindowMessages.h"

namespace own {

void StartProgram(int argc, char** argv) { platform::InitProgram(argc, argv); }
void ChooseWindowPlatform() { platform::ChooseWindowPlatform(); }
void UseWindowsButtonKeys() { platform::UseWindowsButtonKeys(); }
bool DisplayPresent() { return platform::DisplayPresent(); }
void QuitLoopWhenNoFormRemains() { platform::QuitLoopWhenNoFormRemains(); }
win::UINT MessageOfEvent(QWidget* window, const QEvent& event) { return platform::MessageOfEvent(window, event); }

std::string CaseFoldKey(std::string_view text) { return platform::CaseFoldKey(text); }

FileStamp StampOfFile(const std::string& windowsPath) { return platform::StampOfFile(windowsPath); }

std::optional<std::string> EntryNameIn(const std::string& windowsFolder, const std::string& windowsPath) {
    return platform::EntryNameIn(windowsFolder, windowsPath);
}

std::string NewReplacementFile(const std::string& windowsFile) { return platform::NewReplacementFile(windowsFile); }

bool PutReplacementInPlace(const std::string& windowsReplacement, const std::string& windowsFile) {
    return platform::PutReplacementInPlace(windowsReplacement, windowsFile);
}

}  // namespace own
