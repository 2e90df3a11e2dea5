/*
 * This is a modal password prompt. Prompt builds the dialog, shows it modally and returns whether
 * a password matched. Each OK compares the typed text, converted as an ANSI box would hold it,
 * with the decoded General/ConfigPassword value. A match accepts the dialog. A miss clears the box
 * and changes the title, leaving the dialog open for another try.
 */
#include "frmPassword.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

#include "common/CommonModule.h"
#include "net/modBase85.h"
#include "platform/api/MessageBox.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Strings.h"

frmPassword::frmPassword(const std::string& sINI, QWidget* parent) : QDialog(parent), sINI_(sINI) {
    setObjectName("frmPassword");
    BuildControls();
    Form_Load();
}

// Closing the dialog without a match returns false.
bool frmPassword::Prompt(const std::string& sINI) {
    frmPassword window(sINI);
    vb::Show(&window, vb::vbModal);
    return window.PasswordMatched();
}

void frmPassword::BuildControls() {
    auto* layout = new QHBoxLayout(this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setEchoMode(QLineEdit::Password);
    // The echoed character is 42, the asterisk.
    Text1->setStyleSheet("lineedit-password-character: 42");
    layout->addWidget(Text1);
    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    layout->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void frmPassword::Form_Load() {
    setWindowIcon(QIcon(":/icons/a1.png"));
    setWindowTitle("Enter Password");
}

void frmPassword::Command1_Click() {
    // The box holds what an ANSI text box would: characters outside the code page read as "?".
    const std::string typed = vb::StrConv(vb::StrConv(Text1->text().toStdString(), vb::vbFromUnicode), vb::vbUnicode);
    // The comparison is exact and case-sensitive. Both sides go through the same ANSI conversion
    // that the save check uses.
    if (typed == StoredPassword()) {
        matched_ = true;
        accept();
        return;
    }
    Text1->clear();
    setWindowTitle("Incorrect Password");
}

// A stored value that is missing or does not decode counts as the empty password.
std::string frmPassword::StoredPassword() const {
    // The file read is the one passed to the constructor, not the shared setting path.
    const std::string stored = CommonModule::ReadIniString(sINI_, "General", "ConfigPassword");
    try {
        return modBase85::XorDecode(stored, modBase85::kConfigPasswordKey);
    } catch (const RuntimeError&) {
        return "";
    }
}
