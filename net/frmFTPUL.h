#pragma once
// The cloud upload window: while it loads it sends the configuration
// archive and the rules archive, where the program folder has them, to the
// cloud service, then closes itself 100 ms after it is shown. Each archive
// goes under a temporary name first and is renamed into place only when
// every one arrived whole; nothing is ever written under an archive's own
// name, so a refused rename or a cut upload leaves the old archives whole.
#include <string>
#include <vector>

#include "net/CloudTransferWindow.h"
#include "net/modCloud.h"

class frmFTPUL : public CloudTransferWindow {
    Q_OBJECT
public:
    explicit frmFTPUL(QWidget* parent = nullptr);

    void Form_Load();

    modCloud::Outcome Outcome() const { return outcome_; }
    // What the user is told: "" when both archives are in place; for a
    // failed transfer, what the server refused or what broke, and which
    // archives on the server stay as they were.
    std::string Message() const;

private:
    modCloud::Outcome Upload();
    modCloud::Outcome SendAll(const std::vector<std::string>& archives);
    bool SendPartial(const std::string& archive);
    bool RenameIntoPlace(const std::string& archive);
    void RemovePartials(const std::vector<std::string>& archives);
    void NoteFailure(const std::string& refusal, const std::string& failure);

    modCloud::Outcome outcome_ = modCloud::Outcome::Done;
    std::string failure_;
    std::vector<std::string> kept_;  // the archives a failed upload did not replace
};
