// The panel buttons that act outside the window: scheduled tasks, the test
// mail, the rules download, the cloud transfer and the configuration archive.
#include "ConfigWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "common/CommonModule.h"
#include "common/ErrorTrap.h"
#include "common/modOpSys.h"
#include "frmProfilePrompt.h"
#include "net/frmFTPUL.h"
#include "net/modZip.h"
#include "platform/api/Environment.h"
#include "platform/api/FileStatements.h"
#include "common/TaskScheme.h"
#include "platform/api/MessageBox.h"
#include "platform/api/Program.h"

namespace {

constexpr const char* kSelectProfile = "You must select a profile number first!";
constexpr const char* kEnterTime = "You must enter a time in 24 hour format first!";
constexpr const char* kTaskCreated = "Task should be created.  Click OK to view/edit the task in Task Scheduler.";
constexpr const char* kTaskRefused = "The task could not be created.  Check the time and try again.";
constexpr const char* kDone = "Done!";
constexpr const char* kSavedToDesktop = "Your config is saved to your desktop.";
constexpr const char* kNotArchived = "Your config could not be archived.";
constexpr const char* kNotOnDesktop = "Your config could not be saved to your desktop.";

// Opens the task list after a task is made: the Task Scheduler console on Vista or later, the
// Scheduled Tasks control panel before it. The exit code that ShellX fills in is not read.
void ShowTaskViewer() {
    std::int32_t exitCode = 0;
    if (modOpSys::IsVistaOrLater())
        CommonModule::ShellX("mmc.exe", "taskschd.msc", false, 1, exitCode);
    else
        CommonModule::ShellX("control.exe", "schedtasks", false, 1, exitCode);
}

std::string ProgramFile(const char* name) { return CommonModule::AppPath() + name; }
std::string ConfigArchive() { return ProgramFile(modCloud::kConfigArchive); }
std::string RulesArchive() { return ProgramFile(modCloud::kRulesArchive); }

// Removes both archives where they exist. Each removal runs in its own SkipErrors, so a failed
// delete of the rules archive still lets the config archive be tried. Callers run this before
// zipping, so the later existence check on the config archive cannot pass on a stale file. They
// run it again afterwards, so no archive is left in the program folder.
void DeleteArchives() {
    for (const std::string& archive : {RulesArchive(), ConfigArchive()})
        ErrorTrap::SkipErrors([&] {
            if (CommonModule::DoesFileExist(archive)) vb::Kill(archive);
        });
}

void ZipRulesFolder() { modZip::ZipFolder(ProgramFile("Rules"), RulesArchive(), true); }

// The desktop common to all users.
std::string CommonDesktop() {
    // Reads the public variable on Vista or later and allusersprofile before it, then appends the
    // Desktop folder.
    return vb::Environ(modOpSys::IsVistaOrLater() ? "public" : "allusersprofile") + "\\Desktop";
}

void ShowFailure(const std::string& message) { vb::MsgBox(message, vb::vbOKOnly | vb::vbExclamation); }

}  // namespace

// One ProgramServices for the whole program, built on the first call and shared by every window.
// Its callbacks can be empty, so each handler tests the one it needs before calling it.
ConfigWindow::ProgramServices& ConfigWindow::Services() {
    static ProgramServices services;
    return services;
}

// Runs one handler at a time: while handlerRunning_ is set, a further call returns at once and
// runs nothing. The window stays disabled while the handler runs.
void ConfigWindow::RunExclusive(const std::function<void()>& handler) {
    if (handlerRunning_) return;
    // Restore's destructor re-enables the window and clears the flag when the inner scope ends,
    // also when an exception leaves handler.
    struct Restore {
        ConfigWindow* window;
        ~Restore() {
            window->setEnabled(true);
            window->handlerRunning_ = false;
        }
    };
    {
        handlerRunning_ = true;
        setEnabled(false);
        const Restore restore{this};
        handler();
    }
    // The inner scope has ended by now, so the window is enabled and the flag is clear before any
    // close that was asked for during the handler is carried out. An exception from handler skips
    // this step.
    if (!closeWhenHandlerEnds_) return;
    closeWhenHandlerEnds_ = false;
    close();
}

// Only an empty time is refused here. Whether the text is a valid 24 hour time is left to
// ReplaceTask, whose false return brings the refusal message. After success, OK opens the task
// viewer and Cancel does not.
void ConfigWindow::CreateTaskFromButton(QLineEdit* timeBox, bool weekly, const char* taskName,
                                        const std::string& program, const std::string& switchText) {
    const std::string startTime = timeBox->text().toStdString();
    if (startTime.empty()) {
        vb::MsgBox(kEnterTime, vb::vbOKOnly);
        return;
    }
    if (!TaskScheme::ReplaceTask(weekly, startTime, taskName, program, switchText)) {
        vb::MsgBox(kTaskRefused, vb::vbOKOnly | vb::vbExclamation);
        return;
    }
    if (vb::MsgBox(kTaskCreated, vb::vbOKCancel) == vb::vbOK) ShowTaskViewer();
}

void ConfigWindow::cmdSchedule_Click() {
    RunExclusive([this] {
        const std::string profile = ComboProfiles->currentText().toStdString();
        if (!TaskScheme::IsRulesProfile(profile)) {
            vb::MsgBox(kSelectProfile, vb::vbOKOnly);
            return;
        }
        // A daily task (weekly is false) that appends the profile to the switch: profile 2 gives "
        // /updaterules2".
        CreateTaskFromButton(txtSchTime, false, TaskScheme::kRulesUpdateTask, CommonModule::AppExePath(),
                             " /updaterules" + profile);
    });
}

void ConfigWindow::Command1_Click() {
    RunExclusive([this] {
        // The only weekly task. It runs Quarnel_Stop.exe from the program folder, not the program
        // itself.
        CreateTaskFromButton(txtUpdateTime, true, TaskScheme::kAppUpdateTask,
                             CommonModule::AppPath() + "Quarnel_Stop.exe", " /updatesilent");
    });
}

void ConfigWindow::Command2_Click() {
    RunExclusive([this] {
        CreateTaskFromButton(txtHeartbeatTime, false, TaskScheme::kHeartbeatTask, CommonModule::AppExePath(),
                             " /heartbeat");
    });
}

void ConfigWindow::cmdTestEmail_Click() {
    RunExclusive([this] {
        // Settings are saved first so the mail goes out with what the window shows. A failed save
        // sends nothing.
        if (!SaveSettings()) return;
        if (!Services().SendTestEmail) {
            DebugServiceMissing("cmdTestEmail_Click", "the test mail");
            return;
        }
        std::string body;
        // Builds five lines such as "Event ID: N/A - Testing", each ending in CR LF.
        for (const char* field : {"Event Log: ", "Event Type: ", "Event ID: ", "Source Name: ", "Message: "})
            body += std::string(field) + "N/A - Testing" + "\r\n";
        Services().SendTestEmail("Disk Event", body);
    });
}

void ConfigWindow::cmdDownloadRulesNow_Click() {
    RunExclusive([this] {
        const std::string profile = ComboProfiles->currentText().toStdString();
        if (!TaskScheme::IsRulesProfile(profile)) {
            vb::MsgBox(kSelectProfile, vb::vbOKOnly);
            return;
        }
        // Cleared before the save so that only files this save could not write are reported. Any
        // such file stops the download.
        unwrittenFiles_.clear();
        SaveRulesLocations();
        if (!unwrittenFiles_.empty()) {
            ReportUnwrittenFiles();
            return;
        }
        if (!Services().ShowRulesUpdate) {
            DebugServiceMissing("cmdDownloadRulesNow_Click", "the rules download");
            return;
        }
        // The first character is taken as the profile digit: "3" gives 3.
        Services().ShowRulesUpdate(static_cast<std::int16_t>(profile[0] - '0'));
    });
}

void ConfigWindow::Command4_Click() {
    RunExclusive([this] {
        if (!Services().CloudUpdate) {
            DebugServiceMissing("Command4_Click", "the cloud configuration download");
            return;
        }
        const modCloud::DownloadResult result = Services().CloudUpdate();
        const std::string failure = modCloud::DownloadMessage(result);
        // A partial result still reloads the window and passes the failure text on. Only when
        // nothing was applied is the failure shown on its own.
        if (result.AnythingApplied())
            CloudDownloadDone(failure);
        else
            ShowFailure(failure);
    });
}

// What arrived replaces what the window shows, lists included, so the next
// save does not write the old entries back over it; that holds for a part
// that arrived beside one that failed.
void ConfigWindow::CloudDownloadDone(const std::string& sFailure) {
    // The lists are emptied first so loaded entries are not added on top of the old ones. Each
    // list loader runs in its own SkipErrors, so one failing still lets the other loader and
    // LoadSettings run. LoadSettings itself is not trapped.
    ClearLists();
    ErrorTrap::SkipErrors([this] { LoadSNMPList(); });
    ErrorTrap::SkipErrors([this] { LoadRulesList(); });
    LoadSettings();
    if (sFailure.empty())
        vb::MsgBox(kDone, vb::vbOKOnly);
    else
        ShowFailure(sFailure);
}

// Empties the three exclusion lists and the two heartbeat lists. listRules and lvHeartbeatSNMP are
// not touched here.
void ConfigWindow::ClearLists() {
    for (QListWidget* list :
         {listEventDescEx, listEventSourceEx, listEventIDEx, listHeartbeatSvcs, listHeartbeatDrives})
        list->clear();
}

void ConfigWindow::Command5_Click() {
    RunExclusive([this] {
        if (!SaveSettings()) return;
        DeleteArchives();
        // The settings file and the rules folder go into two separate archives. Only the config
        // archive's existence is checked before the upload.
        modZip::ZipSingleFile(ProgramFile("Quarnel.ini"), ConfigArchive());
        ZipRulesFolder();
        if (!CommonModule::DoesFileExist(ConfigArchive())) {
            DeleteArchives();
            ShowFailure(kNotArchived);
            return;
        }
        // The upload form runs modally and keeps its outcome and message for reading afterwards.
        // The archives are deleted whatever it returns.
        frmFTPUL upload;
        vb::Show(&upload, vb::vbModal);
        DeleteArchives();
        if (upload.Outcome() == modCloud::Outcome::Done)
            vb::MsgBox(kDone, vb::vbOKOnly);
        else
            ShowFailure(upload.Message());
    });
}

void ConfigWindow::SaveAndZipConfig() {
    RunExclusive([this] {
        if (!SaveSettings()) return;
        DeleteArchives();
        // The rules folder is zipped first because its archive is one of the two files packed into
        // the config archive. Reversing the order would pack a missing rules archive.
        ZipRulesFolder();
        modZip::ZipFileList({ProgramFile("Quarnel.ini"), RulesArchive()}, ConfigArchive());
        // The whole target name: a desktop folder that is missing is made, never taken as the name.
        const bool moved = CommonModule::DoesFileExist(ConfigArchive()) &&
                           CommonModule::ShellFileOperation(
                               ConfigArchive(), CommonDesktop() + "\\" + modCloud::kConfigArchive, false);
        // This runs whether or not the move worked. It removes the rules archive and any config
        // archive a failed move left behind. moved is false without any move being tried when no
        // config archive was made.
        DeleteArchives();
        if (moved)
            vb::MsgBox(kSavedToDesktop, vb::vbOKOnly);
        else
            ShowFailure(kNotOnDesktop);
    });
}
