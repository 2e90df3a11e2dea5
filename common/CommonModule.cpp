/*
 * Shared helpers for a Qt-hosted program. They find the settings file, keep a debug log that goes
 * both to the debugger output and to a numbered text file, and save text lines to files. They also
 * launch programs with optional waiting, trim paths and strings, test whether files and folders
 * exist, search folders, compare versions and detect other running copies. The module globals are
 * shared state: InitAppSettings should run first, because it sets sINI and sDebugFile and may
 * clear bDebug, and DPrintValues then appends each line to sDebugFile while bDebug holds.
 * File-system calls are bracketed by a scoped FSRedirectionOff object, while DisableFSRedir and
 * RevertFSRedir only toggle bFSRedirDisabled. Most RuntimeError exceptions are caught here and
 * become false, empty results or LogError lines.
 */
#include "CommonModule.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>

#include "CommonModule2.h"
#include "OwnHelpers.h"
#include "modSocketSupport.h"
#include "platform/api/DateTime.h"
#include "platform/api/DebugOutput.h"
#include "platform/api/Environment.h"
#include "platform/api/EventLoop.h"
#include "platform/api/FileApi.h"
#include "platform/api/FileStatements.h"
#include "platform/api/Process.h"
#include "platform/api/Security.h"
#include "platform/api/ProfileIni.h"
#include "platform/api/Program.h"
#include "platform/api/Shell.h"
#include "platform/api/SystemInfo.h"
#include "platform/api/Wmi.h"
#include "platform/api/Strings.h"

namespace CommonModule {

// Settings file path, set by InitAppSettings only when bSetAppINI is true; empty until then.
std::string sINI;
// Numbered log file under the Debug folder, set only when bDebug holds and that folder exists or
// could be created.
std::string sDebugFile;
// Must be set before InitAppSettings, which clears it when the Debug folder cannot be made; it
// gates file logging in DPrintValues.
bool bDebug = false;
bool bDebugStrings = false;
// Rebuilt from scratch on each DPrintValues call, so it holds only the last line.
std::string sDebugLine;
// Global counterpart of ShellX's bRunAsSystemArg; either one asks for the psexec launch.
bool bRunAsSystem = false;
bool bSwitchFSRedir = false;
// Toggled by DisableFSRedir and RevertFSRedir, each of which returns early when the flag is
// already in the requested state.
bool bFSRedirDisabled = false;
std::int32_t lWow64OldValue = 0;

namespace {

// ShellX uses this to skip the existence test for bare names that contain no folder part.
bool ContainsBackslash(const std::string& text) { return text.find('\\') != std::string::npos; }

// Only absolute paths (a drive letter and colon, or two backslashes) are ever found.
bool LooksAbsolute(const std::string& path) { return path.size() >= 2 && (path[1] == '\\' || path[1] == ':'); }

// An empty folder gives "\"; "C:\Temp" becomes "C:\Temp\", and "C:\Temp\" is returned unchanged.
std::string WithBackslash(const std::string& folder) {
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

// A second-character test passed, the path's attributes readable and the
// path not openable as a file: a folder.
bool DirExists(const std::string& path, bool bLog, const char* heading, bool switchRedirection) {
    // Relative names return false without touching the disk and without writing the log lines
    // below.
    if (!LooksAbsolute(path)) return false;
    // Held in an optional so the scoped redirection object exists only when switchRedirection is
    // set; it lasts until the function returns, including the logging.
    std::optional<FSRedirectionOff> redirectionOff;
    if (switchRedirection) redirectionOff.emplace();
    bool result = false;
    try {
        // A missing path makes GetAttr throw, which the catch turns into false before OpenFile is
        // tried.
        vb::GetAttr(path);
        result = win::OpenFile(path, win::OF_EXIST) == win::HFILE_ERROR;
    } catch (const RuntimeError&) {
        result = false;
    }
    // Logging follows the test; DoesDirExistNoDebug passes false, so it never prints.
    if (bLog) {
        DPrint(std::string(heading));
        DPrint("\t- Passed: " + path);
        DPrint("\t- Returns: " + std::string(result ? "True" : "False"));
    }
    return result;
}

// Shared body of SaveTextToFile and SaveTextToFileNoDebug. withDebug chooses the logging or silent
// helpers and decides whether failures are reported; DPrintValues writes the log through the
// silent path.
bool SaveText(const std::string& sFile, const std::string& sText, bool bOverwrite, bool bNoDuplicates,
              bool withDebug) {
    const char* errorLine = withDebug ? "CommonModule\\SaveTextToFile VB ERROR: " : "CommonModule\\SaveTextToFileNoDebug VB ERROR: ";
    try {
        // A name with no backslash yields "" here, and DirExists rejects "", so the save then
        // returns false.
        const std::string folder = withDebug ? StripNameFromPath(sFile) : StripNameFromPathNoDebug(sFile);
        const auto folderExists = [&] { return withDebug ? DoesDirExist(folder) : DoesDirExistNoDebug(folder); };
        if (!folderExists()) {
            // Three stages: SHCreateDirectoryExA, which can create intermediate folders; MkDir as
            // a fallback whose error is ignored; and a final check that alone decides failure.
            win::SHCreateDirectoryExA(1, folder);
            if (!folderExists()) {
                try {
                    vb::MkDir(folder + "\\");
                } catch (const RuntimeError&) {
                    // Reported below as a folder that cannot be created.
                }
            }
            if (!folderExists()) {
                if (withDebug) {
                    DPrint("SaveTextToFile - Directory does not exist / Cannot create directory:  ");
                    DPrint("\t" + folder);
                }
                return false;
            }
        }
        // Redirection stays off from here through every open, read and write below.
        const FSRedirectionOff redirectionOff;
        // Every save replaces the file whole (a link in its place is replaced, not followed).
        const auto writeLine = [&](vb::TextFile::Mode mode) {
            vb::TextFile file(sFile, mode);
            file.PrintLine(sText);
            file.Close();
        };
        if (bOverwrite) {
            writeLine(vb::TextFile::Mode::Output);
        } else {
            if (bNoDuplicates) {
                // Opening in Append mode and closing again creates an empty file when none exists,
                // so the Input open that follows does not fail on the first save.
                vb::TextFile(sFile, vb::TextFile::Mode::Append).Close();
                vb::TextFile existing(sFile, vb::TextFile::Mode::Input);
                // The match is case-insensitive and covers whole lines: with an existing line
                // "foo", saving "Foo" writes nothing and returns true.
                const std::string wanted = vb::LCase(sText);
                while (!existing.Eof()) {
                    if (vb::LCase(existing.LineInput()) == wanted) {
                        existing.Close();
                        return true;
                    }
                }
            }
            // PrintLine adds a line end after sText, so each save adds exactly one line.
            writeLine(vb::TextFile::Mode::Append);
        }
        return true;
    } catch (const RuntimeError& e) {
        if (withDebug)
            LogError(errorLine, e, {{"sFile", sFile}, {"sText", sText}, {"bOverwrite", bOverwrite}, {"bNoDuplicates", bNoDuplicates}});
        return false;
    }
}

// Version value of "a.b.c": a*100000 + b*1000 + c*10 in 32-bit arithmetic, 0 when not computable.
std::int32_t VersionValue(const std::string& version) {
    std::vector<std::string> parts;
    // Fewer than three parts gives 0, and parts after the third are ignored. For example, "1.2.3"
    // gives 100000 + 2000 + 30 = 102030, while "1.2" gives 0.
    modSocketSupport::SplitString(parts, version, ".");
    if (parts.size() < 3) return 0;
    // The weights do not keep the fields apart: "1.100.0" gives 100000 + 100000 = 200000, which
    // equals "2.0.0".
    const std::int64_t weights[] = {100000, 1000, 10};
    std::int64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        try {
            // A part that is not numeric throws, and the whole value becomes 0.
            const std::int64_t part = vb::Variant(parts[static_cast<size_t>(i)]).ToNumber();
            // A part beyond 32 bits overflows on its own (and would overflow the product here).
            if (part > std::numeric_limits<std::int32_t>::max() || part < std::numeric_limits<std::int32_t>::min())
                return 0;
            total += part * weights[i];
        } catch (const RuntimeError&) {
            return 0;
        }
        // The running total is checked after each part, so one out-of-range step gives 0. For
        // example, "30000.0.0" reaches 3,000,000,000, which is past 2,147,483,647.
        if (total > std::numeric_limits<std::int32_t>::max() || total < std::numeric_limits<std::int32_t>::min()) return 0;
    }
    return static_cast<std::int32_t>(total);
}

// Opens the Shell task ID with rights to query and wait on it; OpenProcess returns a null handle
// on failure, which callers test for.
win::HANDLE OpenForWait(long task) {
    return win::OpenProcess(win::PROCESS_QUERY_INFORMATION | win::SYNCHRONIZE, 0, static_cast<win::DWORD>(task));
}

// Asked of the process itself, not of its exit code: a program may end with 259 (STILL_ACTIVE).
bool HasEnded(win::HANDLE process) { return win::WaitForSingleObject(process, 0) != win::WAIT_TIMEOUT; }

// Polls every 100 ms while pumping events so the UI keeps running; there is no timeout. The exit
// code is written only after the process ends, and the cast to a signed value shows codes above
// 2^31-1 as negative.
void WaitForExit(win::HANDLE process, std::int32_t& lExitCode) {
    while (!HasEnded(process)) {
        vb::DoEvents();
        win::Sleep(100);
    }
    win::DWORD code = 0;
    win::GetExitCodeProcess(process, &code);
    lExitCode = static_cast<std::int32_t>(code);
}

}  // namespace

// --- Settings path, INI access and debug log ---------------------------------

void InitAppSettings(bool bSetAppINI, bool bIniBesideExe) {
    // With bIniBesideExe the file is <AppPath><exe>.ini; otherwise it goes in a Config subfolder.
    // If MkDir fails there, the error is logged but sINI still points into Config.
    const std::string exeName = vb::App::EXEName();
    if (bSetAppINI) {
        if (bIniBesideExe) {
            sINI = AppPath() + exeName + ".ini";
        } else {
            if (!DoesDirExistNoDebug(AppPath() + "Config")) {
                try {
                    vb::MkDir(AppPath() + "Config");
                } catch (const RuntimeError& e) {
                    LogError("CommonModule\\InitAppSettings VB ERROR: ", e);
                }
            }
            sINI = AppPath() + "Config\\" + exeName + ".ini";
        }
    }
    // The log number is the count of files in Debug plus one: with 3 files the new log is
    // "DebugOutput - <exe> 4.txt". After deletions that name can match an existing file, and lines
    // are then appended to it.
    if (bDebug) {
        const std::string debugFolder = AppPath() + "Debug";
        if (!DoesDirExistNoDebug(debugFolder)) win::SHCreateDirectoryExA(1, debugFolder);
        // If the folder still cannot be found, bDebug is turned off, so later lines reach only the
        // debugger output.
        if (!DoesDirExistNoDebug(debugFolder))
            bDebug = false;
        else
            sDebugFile = debugFolder + "\\DebugOutput - " + exeName + " " +
                         std::to_string(CountFilesInFolder(debugFolder) + 1) + ".txt";
    }
    // The header lines come after sDebugFile is chosen, so they open the new file.
    DPrint("");
    DPrint(vb::FormatGeneralDate(vb::Now()) + " - Starting " + GetAppVersionString());
    DPrint(std::string(40, '-'));
}

// ToText can throw for values with no text form; every caller catches that.
std::string DebugText(const vb::Variant& value) { return value.ToText(); }

// Each value gets a leading tab, so {"a", 1} becomes "\ta\t1". The line always goes to the
// debugger output, and to sDebugFile with a time prefix only while bDebug holds.
void DPrintValues(const std::vector<vb::Variant>& values) {
    sDebugLine.clear();
    for (const vb::Variant& value : values) {
        try {
            std::string text = DebugText(value);
            sDebugLine += "\t" + text;
        } catch (const RuntimeError&) {
            // A value without a text form is left out of the line.
        }
    }
    const std::string line = sDebugLine;
    win::OutputDebugStringA(line);
    if (bDebug) SaveTextToFileNoDebug(sDebugFile, vb::FormatTime(vb::Now()) + line, false, false);
}

// Writes a header line of errorLine, number and description, then one "\t- name=value" line per
// argument; a value with no text form shows as empty.
void LogError(const std::string& errorLine, long number, const std::string& description,
              const std::vector<ArgLine>& arguments) {
    DPrint(errorLine + std::to_string(number) + " " + description);
    for (const ArgLine& argument : arguments) {
        std::string value;
        try {
            value = DebugText(argument.value);
        } catch (const RuntimeError&) {
        }
        DPrint("\t- " + argument.name + "=" + value);
    }
}

// Unpacks the error's number and description into the overload above.
void LogError(const std::string& errorLine, const RuntimeError& error, const std::vector<ArgLine>& arguments) {
    LogError(errorLine, error.Number(), error.Description(), arguments);
}

// The result always ends in a backslash, so callers append names directly.
std::string AppPath() { return WithBackslash(vb::App::Path()); }

std::string AppExePath() { return AppPath() + vb::App::EXEName() + ".exe"; }

// Reads at most 255 characters; a missing key or section returns the "" default, and count trims
// the buffer to the characters actually read.
std::string ReadIniString(const std::string& sFile, const std::string& sSection, const std::string& sKey) {
    std::string buffer;
    const win::DWORD count = win::GetPrivateProfileStringA(sSection, sKey, "", buffer, 255, sFile);
    return buffer.substr(0, count);
}

void WriteIniString(const std::string& sFile, const std::string& sSection, const std::string& sKey,
                    const std::string& sValue) {
    win::WritePrivateProfileStringA(sSection, sKey, sValue, sFile);
}

// The callback runs while the batch object for sFile is alive, and the result is Commit's.
bool WriteIniStrings(const std::string& sFile, const std::function<void()>& writes) {
    own::IniWriteBatch batch(sFile);
    writes();
    return batch.Commit();
}

bool SaveTextToFile(const std::string& sFile, const std::string& sText, bool bOverwrite, bool bNoDuplicates) {
    return SaveText(sFile, sText, bOverwrite, bNoDuplicates, true);
}

bool SaveTextToFileNoDebug(const std::string& sFile, const std::string& sText, bool bOverwrite, bool bNoDuplicates) {
    return SaveText(sFile, sText, bOverwrite, bNoDuplicates, false);
}

// For example, Title "Tool", version 2.5, revision 0 and tag "B" give "Tool   v2.5 BETA". An empty
// tag leaves a trailing space, the revision appears only when above 0, and a suffix follows "  -
// ".
std::string GetAppVersionString(const std::string& sTag, const std::string& sSuffix) {
    std::string text = vb::App::Title() + "   v" + std::to_string(vb::App::Major()) + "." + std::to_string(vb::App::Minor());
    if (vb::App::Revision() > 0) text += "." + std::to_string(vb::App::Revision());
    if (sTag == "A")
        text += " ALPHA";
    else if (sTag == "B")
        text += " BETA";
    else
        text += " " + sTag;
    if (!sSuffix.empty()) text += "  - " + sSuffix;
    return text;
}

// An empty pattern means "*.*"; the count is capped at 32767 so it fits the 16-bit result.
std::int16_t CountFilesInFolder(const std::string& sFolder, const std::string& sPattern) {
    const std::string pattern = sPattern.empty() ? "*.*" : sPattern;
    const FSRedirectionOff redirectionOff;
    const size_t count = vb::DirList(WithBackslash(sFolder) + pattern, vb::vbNormal).size();
    return static_cast<std::int16_t>(std::min<size_t>(count, std::numeric_limits<std::int16_t>::max()));
}

// --- Program start and wait ---------------------------------------------------

bool ShellX(const std::string& sPathAndFileName, const std::string& sParams, bool bWait, std::int32_t lWindowStyle,
            std::int32_t& lExitCode, bool bRunAsSystemArg) {
    try {
        // Only paths with a folder part are checked; bare names go to Shell unchecked.
        if (ContainsBackslash(sPathAndFileName) && !DoesFileExist(sPathAndFileName)) {
            DPrint("CommonModule\\ShellX FILE NOT FOUND");
            DPrint("\t- sPathAndFileName=" + sPathAndFileName);
            return false;
        }
        std::string path = sPathAndFileName;
        // The path is quoted when it contains a space; sParams is appended as given.
        if (path.find(' ') != std::string::npos) path = "\"" + path + "\"";
        std::string commandLine = sParams.empty() ? path : path + " " + sParams;
        std::int32_t windowStyle = lWindowStyle;
        // psexec is used only when either flag is set and the process is not already the system
        // account. On a UNC app path or with psexec missing, the launch falls back to a normal one
        // after the log line.
        if ((bRunAsSystemArg || bRunAsSystem) && !CommonModule2::IsSystemAccount()) {
            const std::string psexec = AppPath() + "3rd Party Tools\\psexec.exe";
            if (AppPath().rfind("\\\\", 0) == 0) {
                DPrint("ShellX:  Cannot run app as system with PSEXEC on a UNC path.");
            } else if (!DoesFileExist(psexec)) {
                DPrint("ShellX:  Cannot find PSEXEC.EXE");
            } else {
                // -s runs as system and -i in the interactive session; -d is added only when not
                // waiting, so that psexec returns at once. Style 0 hides psexec's own window.
                commandLine = "\"" + psexec + "\"" + (bWait ? " -s -i " : " -s -i -d ") + commandLine;
                windowStyle = 0;
            }
        }
        bool result = false;
        long task = 0;
        win::HANDLE process = 0;
        {
            const FSRedirectionOff redirectionOff;
            task = vb::Shell(commandLine, windowStyle);
            // The handle is opened inside the same scope, right after launch; when psexec was
            // prefixed, the exit code later read is psexec's.
            if (bWait) process = OpenForWait(task);
        }
        // Without waiting, success means Shell returned a nonzero ID and lExitCode is left
        // untouched; with waiting, success needs a handle.
        if (!bWait) {
            result = task != 0;
        } else {
            if (process) {
                WaitForExit(process, lExitCode);
                win::CloseHandle(process);
                result = true;
            }
        }
        if (!result) DPrint("ShellX (Failed):  " + commandLine);
        return result;
    } catch (const RuntimeError& e) {
        LogError("CommonModule\\ShellX VB ERROR: ", e,
                 {{"sPathAndFileName", sPathAndFileName}, {"sParams", sParams}, {"bWait", bWait},
                  {"lWindowStyle", lWindowStyle}, {"bRunAsSystem", bRunAsSystemArg}});
        return false;
    }
}

bool ShellAndWaitForTermination(const std::string& sShell, std::int32_t lWindowStyle, std::string& sMessage,
                                std::int32_t lTimeout, bool bUseTimeout) {
    DPrint("ShellandWaitForTermination:  " + sShell);
    try {
        bool result = false;
        win::HANDLE process = 0;
        {
            const FSRedirectionOff redirectionOff;
            process = OpenForWait(vb::Shell(sShell, lWindowStyle));
        }
        if (process) {
            // timeGetTime counts milliseconds, and unsigned subtraction keeps the elapsed time
            // right across its wrap; lTimeout is in milliseconds.
            const win::DWORD start = win::timeGetTime();
            for (;;) {
                // The end is sampled before the sleep and the timeout is checked after it, so the
                // timeout wins. With bUseTimeout and lTimeout 0, the first pass reports a timeout
                // even if the process had already ended.
                const bool ended = HasEnded(process);
                vb::DoEvents();
                win::Sleep(100);
                if (bUseTimeout && static_cast<std::int64_t>(win::timeGetTime() - start) > lTimeout) {
                    sMessage = "The process has timed out.";
                    result = false;
                    break;
                }
                if (ended) {
                    result = true;
                    break;
                }
            }
            win::CloseHandle(process);
        } else {
            // sMessage is set only on timeout or when no handle is obtained; success leaves it
            // unchanged.
            sMessage = "This program could not determine whether the process started.Please watch the program and check it completes.";
        }
        DPrint("\tSuccess=" + std::string(result ? "True" : "False"));
        return result;
    } catch (const RuntimeError& e) {
        LogError("CommonModule\\ShellAndWaitForTermination VB ERROR: ", e, {{"sShell", sShell}});
        return false;
    }
}

// Events are pumped during the wait, so other handlers can run before Delay returns.
void Delay(double seconds) {
    // Whole-second clock, as the run time's Now: n seconds last between n and n+1.
    const double end = static_cast<double>(vb::Now()) + seconds;
    while (static_cast<double>(vb::Now()) <= end) {
        win::Sleep(100);
        vb::DoEvents();
    }
}

// --- Path, string and file-test helpers ----------------------------------------

std::string StripPath(const std::string& path) {
    // With no backslash the whole string is returned; a trailing backslash gives "".
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "C:\a\b.txt" gives "C:\a", and "C:\x.txt" gives "C:" with no trailing backslash. Empty input is
// only printed, while a name without a backslash logs an invalid-procedure-call line; both return
// "".
std::string StripNameFromPath(const std::string& path) {
    if (path.empty()) {
        DPrint("StripNameFromPath Function was passed an empty string!");
        return "";
    }
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        LogError("CommonModule\\StripNameFromPath VB ERROR: ", RuntimeError::InvalidProcedureCall(), {{"sPath", path}});
        return "";
    }
    return path.substr(0, slash);
}

// Empty input returns "" silently, but a name without a backslash is still logged through
// LogError.
std::string StripNameFromPathNoDebug(const std::string& path) {
    if (path.empty()) return "";
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        LogError("CommonModule\\StripNameFromPathNoDebug VB ERROR: ", RuntimeError::InvalidProcedureCall(), {{"sPath", path}});
        return "";
    }
    return path.substr(0, slash);
}

std::string Strip(const std::string& line, const std::string& textToRemove) {
    if (textToRemove.empty()) return line;
    std::string result = line;
    // The search restarts after each removal, so occurrences formed by joining are removed too:
    // removing "ab" from "aabb" gives "ab", then "".
    for (size_t at; (at = result.find(textToRemove)) != std::string::npos;) result.erase(at, textToRemove.size());
    return result;
}

// Everything from the first or last delimiter on is dropped, and a missing delimiter keeps the
// whole text. Only ' ' counts as a space: "a b - c" with " - " gives "a b".
std::string StripEndOfString(const std::string& text, const std::string& delimiter, bool bUseFirstDelimiter,
                             bool bStripLeadingSpaces, bool bStripTrailingSpaces) {
    std::string result = text;
    if (!delimiter.empty()) {
        const size_t at = bUseFirstDelimiter ? text.find(delimiter) : text.rfind(delimiter);
        if (at != std::string::npos) result = text.substr(0, at);
    }
    if (bStripTrailingSpaces)
        while (!result.empty() && result.back() == ' ') result.pop_back();
    // For text made only of spaces, find_first_not_of returns npos, and min turns that into the
    // full length, so everything is erased.
    if (bStripLeadingSpaces) result.erase(0, std::min(result.find_first_not_of(' '), result.size()));
    return result;
}

std::string StripTrailingCharacters(const std::string& text, const std::string& character) {
    // Only a one-character argument strips anything; any other length returns the text unchanged.
    if (character.size() != 1) return text;
    std::string result = text;
    while (!result.empty() && result.back() == character[0]) result.pop_back();
    return result;
}

std::string StripPreceedingCharacters(const std::string& text, const std::string& character) {
    if (character.size() != 1) return text;
    // When every character matches, the start becomes the length and the result is empty.
    return text.substr(std::min(text.find_first_not_of(character[0]), text.size()));
}

// Seconds are dropped: 90061000 ms gives s=90061, m=1501, d=1, h=25-24=1 and
// minutes=1501-1440-60=1, which is "1 Day(s), 1 Hour(s) and 1 Minutes".
std::string FormatUptime(std::uint64_t tickMilliseconds) {
    const std::uint64_t s = tickMilliseconds / 1000;
    const std::uint64_t m = s / 60, d = s / 86400;
    const std::uint64_t h = m / 60 - 24 * d;
    const std::uint64_t minutes = m - 1440 * d - 60 * h;
    return std::to_string(d) + " Day(s), " + std::to_string(h) + " Hour(s) and " + std::to_string(minutes) + " Minutes";
}

std::string GetSystemUptime() {
    // The 64-bit tick count: the 32-bit one wraps after 49.7 days.
    return FormatUptime(win::GetTickCount64());
}

// OpenFile with OF_EXIST fails on folders, so folders give false, and so do relative paths; the
// log shows the raw handle value.
bool DoesFileExist(const std::string& path, bool bLog) {
    if (!LooksAbsolute(path)) return false;
    win::HFILE handle = win::HFILE_ERROR;
    {
        const FSRedirectionOff redirectionOff;
        handle = win::OpenFile(path, win::OF_EXIST);
    }
    const bool result = handle != win::HFILE_ERROR;
    if (bLog) {
        DPrint("CommonModule\\DoesFileExist: " + std::to_string(handle));
        DPrint("\t- Passed: " + path);
        DPrint("\t- Returns: " + std::string(result ? "True" : "False"));
    }
    return result;
}

bool DoesDirExist(const std::string& path, bool bLog) {
    return DirExists(path, bLog, "CommonModule\\DoesDirExist: ", true);
}

// Runs without the redirection scope; Is64BitOS uses it.
bool DoesDirExistNo64bitCheck(const std::string& path, bool bLog) {
    return DirExists(path, bLog, "CommonModule\\DoesDirExistNo64bitCheck: ", false);
}

bool DoesDirExistNoDebug(const std::string& path) { return DirExists(path, false, "", true); }

// The folder test runs second and would win, but a file passes only the first test, so at most one
// applies.
std::string FileOrDir(const std::string& path) {
    std::string kind = "neither";
    if (DoesFileExist(path)) kind = "file";
    if (DoesDirExist(path)) kind = "dir";
    return kind;
}

bool CreatePath(const std::string& path) {
    {
        const FSRedirectionOff redirectionOff;
        // The trailing backslash makes MakeSureDirectoryPathExists create the last folder too, not
        // treat it as a file name; the result comes from DoesDirExist, not from the API.
        win::MakeSureDirectoryPathExists(WithBackslash(path));
    }
    return DoesDirExist(path);
}

void FindFiles(const std::string& sFolder, const std::string& sFileSpecs, std::vector<std::string>& colFiles,
               bool bRecurse) {
    // Cleared first, so a missing folder or an error leaves an empty list; errors are only
    // printed.
    colFiles.clear();
    try {
        if (!DoesDirExist(sFolder)) return;
        colFiles = FindFilesInFolder(sFolder, sFileSpecs, bRecurse);
    } catch (const RuntimeError& e) {
        DPrint("FindFiles:  " + e.Description());
        DPrint("RecurseDirs:  " + std::string(bRecurse ? "True" : "False"));
        DPrint("Path:  " + sFolder);
    }
}

// sFileSpecs is split on ";", for example "*.txt;*.log". A file matching two patterns is listed
// twice, and results are full paths. This folder's own matches come before those of its
// subfolders, which are searched depth-first.
std::vector<std::string> FindFilesInFolder(const std::string& folder, const std::string& sFileSpecs, bool bRecurse) {
    std::vector<std::string> found;
    try {
        const std::string base = WithBackslash(folder);
        std::vector<std::string> patterns;
        modSocketSupport::SplitString(patterns, sFileSpecs, ";");
        bool first = true;
        for (const std::string& pattern : patterns) {
            {
                // Only the first pattern's listing runs with redirection off.
                std::optional<FSRedirectionOff> redirectionOff;
                if (first) redirectionOff.emplace();
                for (const std::string& name : vb::DirList(base + pattern, 39)) found.push_back(base + name);
            }
            first = false;
            vb::DoEvents();
        }
        if (!bRecurse) return found;
        std::vector<std::string> subfolders;
        // Subfolder names are gathered before any recursion starts; "." and ".." are skipped.
        for (const std::string& name : vb::DirList(base + "*.*", vb::vbDirectory)) {
            if (name == "." || name == "..") continue;
            if (win::GetFileAttributesA(base + name) & win::FILE_ATTRIBUTE_DIRECTORY) subfolders.push_back(base + name);
        }
        for (const std::string& subfolder : subfolders) {
            for (std::string& path : FindFilesInFolder(subfolder, sFileSpecs, true)) found.push_back(std::move(path));
            vb::DoEvents();
        }
    } catch (const RuntimeError&) {
    }
    return found;
}

// Moves source to destination; success is a zero result. FOF_RENAMEONCOLLISION gives the moved
// item a new name; without it, FOF_NOCONFIRMATION lets existing items be replaced without asking.
bool ShellFileOperation(const std::string& source, const std::string& destination, bool bRenameOnCollision) {
    win::UINT flags = win::FOF_NOCONFIRMATION | win::FOF_NOCONFIRMMKDIR | win::FOF_NOCOPYSECURITYATTRIBS;
    if (bRenameOnCollision) flags |= win::FOF_RENAMEONCOLLISION;
    const FSRedirectionOff redirectionOff;
    return win::SHFileOperationMove(source, destination, flags) == 0;
}

// True only when sVersion2 is strictly greater. Unparsable text counts as 0, so ("x", "1.0.0") is
// true and ("1.0.0", "x") is false.
bool IsNewerVersion(const std::string& sVersion1, const std::string& sVersion2) {
    return VersionValue(sVersion2) > VersionValue(sVersion1);
}

// Another copy counts when it started before this one; copies started in the
// same clock tick are ordered by process ID, the same way in every copy, so
// that of several started at once exactly the first goes on.
bool IsAppAlreadyRunning(bool bSameUser) {
    try {
        const wmi::Services service = wmi::GetObject("winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\cimv2");
        const std::string ownName = vb::App::EXEName() + ".exe";
        const long ownId = static_cast<long>(win::GetCurrentProcessId());
        const wmi::ObjectSet processes = service.ExecQuery("Select * from Win32_Process");
        std::string ownStart;
        // The first pass finds this process's CreationDate. WMI gives it as a fixed-width
        // timestamp, so comparing the strings orders copies by start time.
        for (const wmi::Object& process : processes)
            if (process.Property("ProcessId").ToNumber() == ownId) ownStart = process.Property("CreationDate").ToText();
        for (const wmi::Object& process : processes) {
            try {
                const std::string name = process.Property("Name").ToText();
                // Skipped: empty names, the idle process, processes whose owner cannot be read,
                // other program names, other users when bSameUser is set, and any process whose
                // properties throw.
                if (name.empty() || vb::StrComp(name, "system idle process", vb::vbTextCompare) == 0) continue;
                std::string user, domain;
                if (process.GetOwner(user, domain) != 0) continue;
                if (vb::StrComp(name, ownName, vb::vbTextCompare) != 0) continue;
                if (bSameUser && vb::StrComp(vb::Environ("USERNAME"), user, vb::vbTextCompare) != 0) continue;
                const long id = static_cast<long>(process.Property("ProcessId").ToNumber());
                if (id == ownId) continue;
                const std::string start = process.Property("CreationDate").ToText();
                // When this process's own start was not found, any other copy counts as earlier.
                if (ownStart.empty() || start < ownStart || (start == ownStart && id < ownId)) return true;
            } catch (const RuntimeError&) {
            }
        }
    } catch (const RuntimeError&) {
    }
    // A WMI failure is also reported as not running.
    return false;
}

void OpenWebPage(const std::string& strWebPage) {
    try {
        // An empty verb runs the default action and 1 shows a normal window; the ShellExecute
        // result is not checked, and only thrown errors are logged.
        win::ShellExecuteA(0, "", strWebPage, "", "", 1);
    } catch (const RuntimeError& e) {
        LogError("CommonModule\\OpenWebPage VB ERROR: ", e, {{"strWebPage", strWebPage}});
    }
}

void UnloadAllFormsExcept(QWidget* keep) {
    // With keep null, keepName is empty, so every window with an empty objectName is also kept.
    const QString keepName = keep ? keep->objectName() : QString();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == keep || window->objectName() == keepName) continue;
        window->close();
        // deleteLater leaves the actual deletion to the event loop after close.
        window->deleteLater();
    }
}

// --- File-system redirection and 64-bit tests ----------------------------------
// This host has no file-system redirection: the pair keeps only its flag.

void DisableFSRedir() {
    if (bFSRedirDisabled) return;
    bFSRedirDisabled = true;
}

void RevertFSRedir() {
    if (!bFSRedirDisabled) return;
    bFSRedirDisabled = false;
}

bool Is64BitOS(const std::string& root) {
    // With root "C:" the test is "C:\Program Files (x86)"; without a root, a non-empty
    // ProgramFiles(x86) variable decides.
    if (!root.empty()) return DoesDirExistNo64bitCheck(root + "\\Program Files (x86)");
    return !vb::Environ("ProgramFiles(x86)").empty();
}

}  // namespace CommonModule
