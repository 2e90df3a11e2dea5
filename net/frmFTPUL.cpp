/*
 * Runs the cloud upload when the window loads. Upload connects, creates and enters the remote
 * folder, gathers the archives the program folder holds and hands them to SendAll. SendAll first
 * stores each archive under its name with ".part" appended, then renames each into place. On a
 * failure it removes the temporary copies not yet renamed and records in kept_ the archives that
 * stay as they were, while NoteFailure keeps the text Message shows. failure_ and kept_ are set
 * only on a failure, and Message reads them only for TransferFailed.
 */
#include "net/frmFTPUL.h"

#include <cstddef>

#include "common/CommonModule.h"
#include "net/cFTP.h"

namespace {

constexpr const char* kProcedure = "frmFTPUL\\Form_Load";

std::string PartialOf(const std::string& archive) { return archive + ".part"; }

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // Example: {"QuarnelConfig.zip", "Rules.zip"} gives "QuarnelConfig.zip and Rules.zip"; a
    // single name comes back as it is.
    for (const std::string& name : names) text += (text.empty() ? "" : " and ") + name;
    return text;
}

}  // namespace

frmFTPUL::frmFTPUL(QWidget* parent)
    : CloudTransferWindow("frmFTPUL", "Uploading configuration", "Uploading your configuration and rules to Nimbrel...",
                          parent) {
    Form_Load();
}

void frmFTPUL::Form_Load() {
    Load([this] { outcome_ = Upload(); });
}

std::string frmFTPUL::Message() const {
    // Any outcome but a failed transfer with a noted reason gets modCloud's fixed text.
    if (outcome_ != modCloud::Outcome::TransferFailed || failure_.empty()) return modCloud::OutcomeMessage(outcome_);
    return failure_ + "  " + Joined(kept_) +
           (kept_.size() == 1 ? " on the cloud server stays as it was." : " on the cloud server stay as they were.");
}

modCloud::Outcome frmFTPUL::Upload() {
    const modCloud::Outcome connected = modCloud::Connect(*mFTP, kProcedure);
    if (connected != modCloud::Outcome::Done) return connected;
    modCloud::Outcome outcome = modCloud::Outcome::Done;
    // Neither this step nor the folder creation is checked; only failing to enter the folder
    // afterwards stops the upload.
    mFTP->SetFTPDirectory("/");
    mFTP->CreateFTPDirectory(modCloud::kRemoteFolder);  // fails harmlessly when the folder exists
    if (!mFTP->SetFTPDirectory(modCloud::kRemoteFolder)) {
        modCloud::LogFailure(*mFTP, kProcedure, std::string("SetFTPDirectory ") + modCloud::kRemoteFolder);
        outcome = modCloud::Outcome::FolderMissing;
    } else {
        std::vector<std::string> archives;
        for (const char* archive : {modCloud::kConfigArchive, modCloud::kRulesArchive})
            if (CommonModule::DoesFileExist(CommonModule::AppPath() + archive)) archives.push_back(archive);
        // A missing archive is simply left out; with neither present, nothing is sent at all.
        outcome = archives.empty() ? modCloud::Outcome::NothingToTransfer : SendAll(archives);
    }
    mFTP->CloseConnection();
    return outcome;
}

// Every temporary copy is sent before the first rename, so a failed send
// replaces nothing.
modCloud::Outcome frmFTPUL::SendAll(const std::vector<std::string>& archives) {
    for (size_t sent = 0; sent < archives.size(); ++sent) {
        if (SendPartial(archives[sent])) continue;
        kept_ = archives;
        // Example: with two archives, a failed first send removes one partial and a failed second
        // send removes both. kept_ names both either way, since no rename has happened yet.
        RemovePartials({archives.begin(), archives.begin() + static_cast<std::ptrdiff_t>(sent) + 1});
        return modCloud::Outcome::TransferFailed;
    }
    for (size_t renamed = 0; renamed < archives.size(); ++renamed) {
        if (RenameIntoPlace(archives[renamed])) continue;
        // Example: if the second of two renames fails, only that archive is kept and only its
        // partial removed; the first is already in place under its own name.
        kept_.assign(archives.begin() + static_cast<std::ptrdiff_t>(renamed), archives.end());
        RemovePartials(kept_);
        return modCloud::Outcome::TransferFailed;
    }
    return modCloud::Outcome::Done;
}

bool frmFTPUL::SendPartial(const std::string& archive) {
    std::string local = CommonModule::AppPath() + archive;
    std::string partial = PartialOf(archive);
    if (mFTP->FTPUploadFile(local, partial)) return true;
    // The reason is noted before logging, so Message can name the failed step.
    NoteFailure("store " + partial, "Sending " + partial + " to the cloud server failed");
    modCloud::LogFailure(*mFTP, kProcedure, "FTPUploadFile " + partial);
    return false;
}

bool frmFTPUL::RenameIntoPlace(const std::string& archive) {
    const std::string partial = PartialOf(archive);
    if (mFTP->RenameFTPFile(partial, archive)) return true;
    NoteFailure("rename " + partial + " to " + archive,
                "Renaming " + partial + " to " + archive + " on the cloud server failed");
    modCloud::LogFailure(*mFTP, kProcedure, "RenameFTPFile " + partial);
    return false;
}

// Where the server refuses, the temporary copy stays; it is replaced by the next upload.
void frmFTPUL::RemovePartials(const std::vector<std::string>& archives) {
    for (const std::string& archive : archives) {
        const std::string partial = PartialOf(archive);
        // A delete that fails is only logged; the outcome stays TransferFailed.
        if (!mFTP->DeleteFTPFile(partial)) modCloud::LogFailure(*mFTP, kProcedure, "DeleteFTPFile " + partial);
    }
}

void frmFTPUL::NoteFailure(const std::string& refusal, const std::string& failure) {
    // A server refusal gets the refusal phrasing, any other failure the given text; either way the
    // client's last error message follows after a colon.
    failure_ = (mFTP->LastErrorWasServerReply() ? "The cloud server refused to " + refusal : failure) + ": " +
               mFTP->GetLastErrorMessage();
}
