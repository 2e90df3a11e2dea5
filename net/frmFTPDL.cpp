/*
 * Runs the cloud download when the window loads. Download connects through modCloud::Connect,
 * enters the remote folder, and fetches each archive with DownloadArchive. It records what became
 * of each archive in result_ and then closes the connection. The overall outcome is chosen from
 * the two arrivals: a broken transfer of either archive ranks above both being absent.
 */
#include "net/frmFTPDL.h"

#include "common/CommonModule.h"
#include "net/cFTP.h"

namespace {
constexpr const char* kProcedure = "frmFTPDL\\Form_Load";
}

frmFTPDL::frmFTPDL(QWidget* parent)
    : CloudTransferWindow("frmFTPDL", "Downloading configuration",
                          "Downloading your configuration and rules from Nimbrel...", parent) {
    Form_Load();
}

void frmFTPDL::Form_Load() {
    // Stores Download's outcome in result_, where Outcome() and Result() read it.
    Load([this] { result_.outcome = Download(); });
}

modCloud::Arrival frmFTPDL::DownloadArchive(const char* archive) {
    std::string local = CommonModule::AppPath() + archive;
    std::string remote = archive;
    if (mFTP->FTPDownloadFile(local, remote)) return modCloud::Arrival::Downloaded;
    // A file the server lacks is not a failure. It is logged as absent and reported as NotThere,
    // so it is told apart from a broken transfer.
    if (mFTP->RemoteFileWasMissing()) {
        CommonModule::DPrint(std::string(kProcedure) + ": " + archive + " is not on the server");
        return modCloud::Arrival::NotThere;
    }
    modCloud::LogFailure(*mFTP, kProcedure, std::string("FTPDownloadFile ") + archive);
    return modCloud::Arrival::NotDownloaded;
}

modCloud::Outcome frmFTPDL::Download() {
    const modCloud::Outcome connected = modCloud::Connect(*mFTP, kProcedure);
    if (connected != modCloud::Outcome::Done) return connected;
    modCloud::Outcome outcome = modCloud::Outcome::Done;
    // Archives from any other folder are not this account's configuration.
    if (!mFTP->SetFTPDirectory(modCloud::kRemoteFolder)) {
        modCloud::LogFailure(*mFTP, kProcedure, std::string("SetFTPDirectory ") + modCloud::kRemoteFolder);
        outcome = modCloud::Outcome::FolderMissing;
    } else {
        result_.config = DownloadArchive(modCloud::kConfigArchive);
        result_.rules = DownloadArchive(modCloud::kRulesArchive);
        // Example: config Downloaded and rules NotThere stays Done. Config NotThere and rules
        // NotDownloaded gives TransferFailed. Both NotThere gives NothingToTransfer.
        if (result_.config == modCloud::Arrival::NotDownloaded || result_.rules == modCloud::Arrival::NotDownloaded)
            outcome = modCloud::Outcome::TransferFailed;
        else if (result_.config == modCloud::Arrival::NotThere && result_.rules == modCloud::Arrival::NotThere)
            outcome = modCloud::Outcome::NothingToTransfer;
    }
    // Reached on every path after a successful connection, including a folder that could not be
    // entered.
    mFTP->CloseConnection();
    return outcome;
}
