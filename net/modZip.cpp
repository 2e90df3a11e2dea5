/*
 * Zips and unzips files. The zip functions pass each statement through Step, which logs a
 * RuntimeError together with the call's arguments and then continues with the next statement, so
 * one failure does not stop the rest. UnzipFile first tries the built-in reader. Any error that
 * reader reports through its ZipError callback marks the unpack as failed, and the call then falls
 * back to an external 7-Zip program. The 7-Zip result is accepted only after a fresh
 * ZipExtractionClass has checked the unpacked files against the archive. A status window can show
 * during extraction.
 */
#include "net/modZip.h"

#include <QApplication>
#include <QLabel>
#include <functional>
#include <memory>

#include "common/CommonModule.h"
#include "net/ZipClass.h"
#include "net/ZipExtractionClass.h"
#include "net/frmStatusWin.h"
#include "platform/api/EventLoop.h"
#include "platform/api/FileStatements.h"
#include "platform/api/MessageBox.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"
#include "platform/api/Zlib.h"

namespace modZip {

namespace {

using CommonModule::ArgLine;
using CommonModule::DPrint;

const std::string kCRLF = "\r\n";
const std::string kTab = "\t";
const std::string kQ = "\"";
constexpr int kHide = 0;

// One statement of a procedure that goes on after an error: the error is
// logged with the procedure's arguments and the next statement runs.
void Step(const std::string& procedure, const std::vector<ArgLine>& arguments, const std::function<void()>& step) {
    // Only RuntimeError is caught; any other exception leaves the procedure.
    try {
        step();
    } catch (const RuntimeError& e) {
        CommonModule::LogError("modZip\\" + procedure + " VB ERROR: ", e, arguments);
    }
}

void DeleteIfPresent(const std::string& path) {
    if (CommonModule::DoesFileExist(path)) vb::Kill(path);
}

// Every error of the reader is logged, and any of them makes the unpack
// incomplete.
void LogErrors(ZipExtractionClass& unzip, bool& failed) {
    // The callback writes the caller's flag by reference, so any reported error, even one the
    // reader recovers from, turns the result false.
    unzip.ZipError = [&failed](std::int32_t number, const std::string& text) {
        DPrint("modZip\\UnzipFile: ZipError " + std::to_string(number) + ": " + text);
        failed = true;
    };
}

bool RunsExtraction(ZipExtractionClass& unzip, const std::string& sZip, const std::string& sDestDir) {
    bool failed = false;
    LogErrors(unzip, failed);
    // An archive that will not open fails before Extract runs, and the zip is left unopened.
    if (!unzip.OpenZip(sZip)) return false;
    const bool extracted = unzip.Extract(sDestDir, true, true);
    unzip.CloseZip();
    // Both must hold: Extract's own result and the absence of any reported error.
    return extracted && !failed;
}

// 7-Zip's word is not taken alone: what it left must be each entry whole.
bool SevenZipDeliveredWhole(const std::string& sZip, const std::string& sDestDir) {
    bool failed = false;
    bool whole = false;
    try {
        ZipExtractionClass check;
        LogErrors(check, failed);
        // CheckUnpacked runs only after the archive has opened. The result is whole only if it
        // passes and no error was reported on the way.
        whole = check.OpenZip(sZip) && check.CheckUnpacked(sDestDir) && !failed;
    } catch (const RuntimeError& e) {
        DPrint("modZip\\UnzipFile: " + e.Description());
    }
    if (!whole) DPrint("modZip\\UnzipFile: what 7-Zip unpacked from " + sZip + " is not whole");
    return whole;
}

std::string SevenZipProgram() {
    const std::string folder = CommonModule::AppPath() + "3rd Party Tools\\Ketarin\\";
    std::string program;
    if (CommonModule::DoesFileExist(folder + "7za.exe")) program = folder + "7za.exe";
    // When both programs are present, 7z.exe wins because it is checked last; neither present
    // gives an empty string.
    if (CommonModule::DoesFileExist(folder + "7z.exe")) program = folder + "7z.exe";
    return program;
}

}  // namespace

// Every zip and unzip function calls this first, through Step.
void InstallZlib() { zlib::zlibVersion(); }

void ZipSingleFile(const std::string& sFile, const std::string& sZip) {
    const std::vector<ArgLine> arguments = {{"sFile", sFile}, {"sZip", sZip}};
    Step("ZipSingleFile", arguments, InstallZlib);
    bool exists = false;
    Step("ZipSingleFile", arguments, [&] { exists = CommonModule::DoesFileExist(sFile); });
    // A missing file shows a message box and returns before any archive is written.
    if (!exists) {
        Step("ZipSingleFile", arguments, [] { vb::MsgBox("File Not Found", vb::vbOKOnly); });
        return;
    }
    ZipClass zip;
    Step("ZipSingleFile", arguments, [&] { zip.AddFile(sFile); });
    Step("ZipSingleFile", arguments, [&] { zip.WriteZip(sZip, true); });
}

bool ZipFolder(const std::string& sFolder, const std::string& sZip, bool bRecurse) {
    const std::vector<ArgLine> arguments = {{"sFolder", sFolder}, {"sZip", sZip}, {"bRecurse", bRecurse}};
    Step("ZipFolder", arguments, InstallZlib);
    // The old archive is deleted first, so the final check reports false when sFolder is missing
    // instead of finding a stale zip.
    Step("ZipFolder", arguments, [&] { DeleteIfPresent(sZip); });
    if (CommonModule::DoesDirExist(sFolder)) {
        std::vector<std::string> files;
        Step("ZipFolder", arguments, [&] { CommonModule::FindFiles(sFolder, "*.*", files, bRecurse); });
        ZipClass zip;
        // Entry names come from lower-cased paths, so the names in the archive are lower case. The
        // first character of the relative part is dropped: when Strip takes away "c:\data" from
        // "c:\data\sub\a.txt", "\sub\a.txt" becomes "sub\a.txt".
        const std::string folderLower = vb::LCase(sFolder);
        for (const std::string& file : files) {
            if (file.empty()) continue;
            Step("ZipFolder", arguments, [&] {
                const std::string relative = CommonModule::Strip(vb::LCase(file), folderLower);
                zip.AddFile(file, relative.empty() ? relative : relative.substr(1));
            });
        }
        Step("ZipFolder", arguments, [&] { zip.WriteZip(sZip, true); });
    }
    bool written = false;
    Step("ZipFolder", arguments, [&] { written = CommonModule::DoesFileExist(sZip); });
    return written;
}

void ZipFileList(const std::vector<std::string>& colFiles, const std::string& sZip) {
    const std::vector<ArgLine> arguments = {{"sZip", sZip}};
    Step("ZipFileList", arguments, InstallZlib);
    Step("ZipFileList", arguments, [&] { DeleteIfPresent(sZip); });
    ZipClass zip;
    for (const std::string& file : colFiles) {
        if (file.empty()) continue;
        Step("ZipFileList", arguments, [&] {
            // Files that do not exist are skipped without a log line, and the archive is written
            // from the rest.
            if (CommonModule::DoesFileExist(file)) zip.AddFile(file);
        });
    }
    Step("ZipFileList", arguments, [&] { zip.WriteZip(sZip, true); });
}

bool UnzipFile(const std::string& sZip, const std::string& sDestDir, bool bQuiet) {
    const std::vector<ArgLine> arguments = {{"sZip", sZip}, {"sDestDir", sDestDir}, {"bQuiet", bQuiet}};
    std::unique_ptr<frmStatusWin> status;
    // The window is shown only when not quiet and a QApplication exists. DoEvents lets it paint
    // before the blocking extraction starts.
    if (!bQuiet && qApp) {
        status = std::make_unique<frmStatusWin>();
        status->Label1->setText(QString::fromStdString("Extracting " + CommonModule::StripPath(sZip)));
        status->show();
        vb::DoEvents();
    }
    Step("UnzipFile", arguments, InstallZlib);
    bool success = false;
    Step("UnzipFile", arguments, [&] {
        // The reader lives only inside this step, so it is gone before 7-Zip writes into the same
        // folder.
        ZipExtractionClass unzip;
        success = RunsExtraction(unzip, sZip, sDestDir);
    });
    if (!success) {
        std::string message;
        // The 7-Zip message is dropped here; only the checked result counts.
        success = UnzipWith7z(sZip, sDestDir, message) && SevenZipDeliveredWhole(sZip, sDestDir);
    }
    if (status) status->close();
    return success;
}

bool UnzipWith7z(const std::string& sFileToUnzip, const std::string& sDirToExtractTo, std::string& sMessage) {
    bool result = false;
    try {
        DPrint("modUnzip\\UnzipWith7z:  Initiated due to Internal Unzip Failure." + kCRLF + kTab +
               "sFileToUnzip - " + sFileToUnzip + kCRLF + kTab + "sDirToExtractTo - " + sDirToExtractTo);
        const std::string program = SevenZipProgram();
        if (program.empty()) {
            DPrint("modUnzip\\UnzipWith7z:  7zip executable not found!  Aborting function!");
            return false;
        }
        DPrint("modUnzip\\UnzipWith7z:  7zip executable found:  " + program);
        if (!CommonModule::DoesFileExist(sFileToUnzip)) {
            DPrint("modUnzip\\UnzipWith7z:  sFileToUnzip not found!  Aborting function!");
            return false;
        }
        const std::string testArguments = "t " + kQ + sFileToUnzip + kQ;
        DPrint("modUnzip\\UnzipWith7z:  Testing Zip File Integrity with Command:  " + kCRLF + kTab + program + " " +
               testArguments);
        std::int32_t exitCode = -1;
        // A launch that fails counts as a failed test, since the exit code is forced to -1.
        if (!CommonModule::ShellX(program, testArguments, true, kHide, exitCode)) exitCode = -1;
        // A failed integrity test does not stop extraction; it only sets sMessage.
        if (exitCode != 0) {
            DPrint("modUnzip\\UnzipWith7z:  Zip File Integrity Check FAILED!  Proceeding with extract attempt anyway...");
            sMessage = "ZIP file may be corrupted!";
        } else {
            DPrint("modUnzip\\UnzipWith7z:  Zip File Integrity Check PASSED!  Proceeding with extract attempt...");
        }
        const std::string extractArguments =
            "x " + kQ + sFileToUnzip + kQ + " -o" + kQ + sDirToExtractTo + kQ + " -y";
        DPrint("modUnzip\\UnzipWith7z:  Extracting Zip File with Command:  " + kCRLF + kTab + program + " " +
               extractArguments);
        exitCode = -1;
        // True only when the program started, was waited for, and exited with 0.
        result = CommonModule::ShellX(program, extractArguments, true, kHide, exitCode) && exitCode == 0;
    } catch (const RuntimeError& e) {
        DPrint("modUnzip\\UnzipWith7z:  " + e.Description());
    }
    return result;
}

}  // namespace modZip
