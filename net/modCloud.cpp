/*
 * Holds the steps both cloud windows share and the steps that apply a download. These cover
 * connecting with the stored credentials and the registry address, logging a failed step with the
 * client's last error, building the texts a user is shown, and unpacking the two archives. The
 * configuration archive is unpacked whole into a scratch folder and checked for the files it is
 * for. Each present file is then moved into the program folder in the order of kConfigFiles, and
 * the scratch folder is removed on every path. ApplyConfigArchive and ApplyRulesArchive change a
 * DownloadResult only when their archive is in the program folder.
 */
#include "net/modCloud.h"

#include "common/CommonModule.h"
#include "common/modRegistry.h"
#include "net/cFTP.h"
#include "net/modBase85.h"
#include "net/modRulesArchive.h"
#include "net/modStagedUnpack.h"

namespace modCloud {

namespace {

// The settings file last: the settings are replaced only once everything
// else the archive carries is in place.
constexpr const char* kConfigFiles[] = {kRulesArchive, "Quarnel.ini"};

// Ends in a backslash, so file names are appended to it directly.
std::string ScratchFolder() { return CommonModule::AppPath() + "QuarnelConfig.tmp\\"; }

bool Unpacked(const char* name) { return CommonModule::DoesFileExist(ScratchFolder() + name); }

// Moves one unpacked file, when the archive held it, over the program folder's copy in one step.
bool PutInPlace(const char* name) {
    // True for a file the archive did not carry, so a missing one does not fail the unpack; false
    // only when a present file could not be moved.
    return !Unpacked(name) || modStagedUnpack::PutInPlace(ScratchFolder(), name, CommonModule::AppPath());
}

// An archive that unpacked whole but holds none of the files it is for changes nothing.
bool HoldsConfigFiles(const std::string& sZip) {
    for (const char* name : kConfigFiles)
        if (Unpacked(name)) return true;
    CommonModule::DPrint("modCloud\\UnpackConfigArchive: " + sZip + " holds neither " + kConfigFiles[0] + " nor " +
                         kConfigFiles[1]);
    return false;
}

// NotThere, Downloaded and Applied are not failures: an archive the server lacked, or one not yet
// unpacked, is not reported as broken.
bool Failed(Arrival arrival) { return arrival == Arrival::NotDownloaded || arrival == Arrival::NotApplied; }

std::string ConfigFailure(Arrival arrival) {
    if (arrival == Arrival::NotDownloaded)
        return "Your configuration could not be downloaded from the cloud server; the settings stay as they were.";
    return "Your configuration from the cloud server could not be unpacked; the settings stay as they were.";
}

std::string RulesFailure(Arrival arrival) {
    if (arrival == Arrival::NotDownloaded)
        return "Your rules could not be downloaded from the cloud server; the rules stay as they were.";
    return "Your rules from the cloud server could not be unpacked; the rules stay as they were.";
}

void Add(std::string& message, const std::string& sentence) {
    if (!message.empty()) message += "  ";
    message += sentence;
}

}  // namespace

std::string OutcomeMessage(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done: return "";
    case Outcome::NoCredentials: return "Enter your Nimbrel username and password first!";
    case Outcome::NoServer: return "No cloud server is set up on this computer.";
    case Outcome::NotConnected: return "Could not connect to the cloud server.";
    case Outcome::FolderMissing: return "The cloud server has no Quarnel folder for this account.";
    case Outcome::TransferFailed: return "The transfer to or from the cloud server failed.";
    case Outcome::NothingToTransfer: return "There was no configuration to transfer.";
    case Outcome::UnpackFailed: return "The configuration from the cloud server could not be unpacked.";
    }
    // Reached only for a value outside the listed cases.
    return "";
}

std::string DownloadMessage(const DownloadResult& result) {
    // Example: config Applied and rules NotApplied gives the configuration sentence, two spaces,
    // then the rules unpack sentence. With no failed archive, the fixed outcome text is used
    // instead.
    if (!Failed(result.config) && !Failed(result.rules)) return OutcomeMessage(result.outcome);
    std::string message;
    if (result.config == Arrival::Applied) Add(message, "Your configuration arrived and is loaded.");
    if (result.rules == Arrival::Applied) Add(message, "Your rules arrived and are in place.");
    if (Failed(result.config)) Add(message, ConfigFailure(result.config));
    if (Failed(result.rules)) Add(message, RulesFailure(result.rules));
    return message;
}

std::string CloudServerAddress() {
    vb::Variant value;
    // Reads the value as text; Connect treats an empty result as no server set.
    modRegistry::fReadValue(kClientInfoRootKey, kClientInfoKeyPath, kCloudServerValue, "S", "", value);
    return value.ToText();
}

Outcome Connect(cFTP& ftp, const std::string& procedure) {
    ftp.SetModePassive();
    ftp.SetTransferBinary();
    // The stored password is decoded only when present. An empty user or password ends the connect
    // with NoCredentials before any network step.
    std::string password = CommonModule::ReadIniString(CommonModule::sINI, "Nimbrel", "Password");
    if (!password.empty()) password = modBase85::XorDecode(password, modBase85::kMailPasswordKey);
    const std::string user = CommonModule::ReadIniString(CommonModule::sINI, "Nimbrel", "UserName");
    if (user.empty() || password.empty()) return Outcome::NoCredentials;
    const std::string server = CloudServerAddress();
    if (server.empty()) {
        // The log names the registry path and value but never the credentials.
        CommonModule::DPrint(procedure + ": no cloud server is set (HKLM\\" + std::string(kClientInfoKeyPath) + " " +
                             kCloudServerValue + "); nothing is transferred");
        return Outcome::NoServer;
    }
    if (ftp.OpenConnection(server, user, password)) return Outcome::Done;
    // Only the server and user go into the log line, not the password.
    LogFailure(ftp, procedure, "OpenConnection " + server + " as " + user);
    return Outcome::NotConnected;
}

void LogFailure(const cFTP& ftp, const std::string& procedure, const std::string& step) {
    CommonModule::DPrint(procedure + ": " + step + " failed: " + ftp.GetLastErrorMessage());
}

bool UnpackConfigArchive(const std::string& sZip) {
    bool unpacked = modStagedUnpack::UnpackStaged(sZip, ScratchFolder());
    if (!unpacked) CommonModule::DPrint("modCloud\\UnpackConfigArchive: " + sZip + " could not be unpacked");
    // The checks stop at the first failure: a failed unpack, an archive holding neither file, then
    // each file moved in turn with the settings last. A failure partway leaves the files already
    // moved in place.
    unpacked = unpacked && HoldsConfigFiles(sZip);
    for (const char* name : kConfigFiles) {
        if (!unpacked) break;
        unpacked = PutInPlace(name);
    }
    // Runs on every path, including a failed unpack, so no scratch folder is left for the next
    // archive.
    modStagedUnpack::RemoveStaged(ScratchFolder());
    return unpacked;
}

bool ApplyConfigArchive(DownloadResult& result) {
    const std::string archive = CommonModule::AppPath() + kConfigArchive;
    // With no archive in the program folder, result stays untouched and the step returns false.
    if (!CommonModule::DoesFileExist(archive)) return false;
    const bool applied = UnpackConfigArchive(archive);
    result.config = applied ? Arrival::Applied : Arrival::NotApplied;
    // Only a failure overwrites outcome; a success keeps whatever the download set.
    if (!applied) result.outcome = Outcome::UnpackFailed;
    return applied;
}

void ApplyRulesArchive(DownloadResult& result) {
    const std::string archive = CommonModule::AppPath() + kRulesArchive;
    // Like the settings step, but with no return value; a missing archive leaves result untouched.
    if (!CommonModule::DoesFileExist(archive)) return;
    const bool applied = modRulesArchive::InstallRulesArchive(archive, CommonModule::AppPath() + "Rules", true);
    result.rules = applied ? Arrival::Applied : Arrival::NotApplied;
    if (!applied) result.outcome = Outcome::UnpackFailed;
}

}  // namespace modCloud
