#pragma once
// The program's own helpers: what it needs on this machine that neither
// Windows nor the run time gives it. Every other call of product code into
// the layer is a Windows call (win::) or the run time's (vb::).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/FileStamp.h"
#include "platform/api/FolderWatch.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/ReplacementFile.h"
#include "platform/api/WinTypes.h"

class QEvent;
class QWidget;

namespace own {

// ---- The program on this machine ----

// First in every main(): records the arguments and the raw command line.
void StartProgram(int argc, char** argv);
// Before the application object is made: picks where windows appear
// (nowhere, when the session has no display).
void ChooseWindowPlatform();
// Once the application object is made: Enter, like Space, presses the
// focused button, as on a Windows push button.
void UseWindowsButtonKeys();
// True when windows reach a user.
bool DisplayPresent();
// Once the events now pending have run, ends the running event loop when no
// form is loaded any more, as the run time ends a program whose last form
// is unloaded.
void QuitLoopWhenNoFormRemains();
// The window message an event delivered to the window stands for; 0 for none.
win::UINT MessageOfEvent(QWidget* window, const QEvent& event);

// ---- Text ----

// The key under which texts that differ only in letter case are one (maps,
// searches).
std::string CaseFoldKey(std::string_view text);

// ---- Files ----

// Whether a file is still the one read before, told without reading it.
using FileStamp = platform::FileStamp;
using FolderStamps = platform::FolderStamps;
FileStamp StampOfFile(const std::string& windowsPath);
// The name of the entry a path names directly in the folder; nothing for a
// path elsewhere.
std::optional<std::string> EntryNameIn(const std::string& windowsFolder, const std::string& windowsPath);
// Whether anything in a folder may have changed since the last look.
using FolderWatch = platform::FolderWatch;

// A file built in steps and put in place whole: a new empty file beside
// windowsFile ("" with the last error set), and the rename of it over
// windowsFile (false with the last error set; the replacement is removed).
std::string NewReplacementFile(const std::string& windowsFile);
bool PutReplacementInPlace(const std::string& windowsReplacement, const std::string& windowsFile);
// Many files replaced whole together, made durable at once before each is
// renamed over its file.
using ReplacementBatch = platform::ReplacementBatch;

// Profile writes to one file gathered and written as one replacement.
using IniWriteBatch = platform::IniWriteBatch;

}  // namespace own
