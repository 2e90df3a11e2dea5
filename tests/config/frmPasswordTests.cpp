// The password prompt on real widgets (offscreen), shown through the modal
// display and driven as a user would, against a settings file in a fresh host.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/CommonModule.h"
#include "config/frmPassword.h"
#include "net/modBase85.h"
#include "platform/api/MessageBox.h"
#include "support/Controls.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"

namespace {

// The settings file Prompt reads the stored password from; every test writes to it before
// prompting.
const std::string kIni = "C:\\Program Files\\Quarnel\\Quarnel.ini";

using testsupport::Control;

// Text1 is the password box, found by object name.
QLineEdit* PasswordBox(QWidget* window) { return Control<QLineEdit>(window, "Text1"); }

// Sets the text without key events and then clicks Command1, so each call is one whole try.
void TypeAndClickOK(QWidget* window, const std::string& text) {
    PasswordBox(window)->setText(QString::fromStdString(text));
    Control<QPushButton>(window, "Command1")->click();
}

class PasswordPrompt : public testing::Test {
protected:
    // Clearing the queue before and after each test keeps answers queued by one test from reaching
    // the next.
    void SetUp() override {
        testsupport::TestApplication();
        platform::ClearMessageBoxQueue();
    }
    void TearDown() override { platform::ClearMessageBoxQueue(); }

    void StoreConfigPassword(const std::string& password) {
        // Stores the password encoded with the configuration key, as the program reads it;
        // StoreRawValue writes any text unchanged.
        StoreRawValue(modBase85::XorEncode(password, modBase85::kConfigPasswordKey));
    }
    void StoreRawValue(const std::string& value) {
        CommonModule::WriteIniString(kIni, "General", "ConfigPassword", value);
    }

    // Shows the prompt; the action plays the user's part.
    bool Prompt(std::function<void(QWidget*)> action) {
        // The action is queued before Prompt so the modal display runs it on the window it shows;
        // each Prompt call uses one queued action.
        platform::QueueModalAction(std::move(action));
        return frmPassword::Prompt(kIni);
    }
    bool PromptTyping(const std::string& text) {
        // The lambda holds text by reference; it runs inside Prompt, while text is still alive.
        return Prompt([&](QWidget* window) { TypeAndClickOK(window, text); });
    }

    // Each test gets its own fresh host, so the settings file starts without a stored password.
    testsupport::ProgramHost host;
};

TEST_F(PasswordPrompt, CarriesItsCaptionAndMasksTheTypedCharacters) {
    frmPassword window(kIni);
    EXPECT_EQ(window.objectName(), "frmPassword");
    EXPECT_EQ(window.windowTitle().toStdString(), "Enter Password");
    EXPECT_EQ(Control<QPushButton>(&window, "Command1")->text().toStdString(), "OK");
    QLineEdit* box = PasswordBox(&window);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    box->setText("abc d");
    // Polishing first makes the box's echo mode take effect before displayText is read: five
    // characters, the space included, show as five asterisks.
    window.ensurePolished();
    EXPECT_EQ(box->displayText().toStdString(), "*****");
    EXPECT_EQ(box->text().toStdString(), "abc d");
}

struct Attempt {
    std::string stored;
    std::string typed;
    bool matches;
};

// The comparison is exact: case, a missing last letter, a trailing space and a single differing
// character all refuse, while two empty strings match.
TEST_F(PasswordPrompt, OnlyTheExactStoredPasswordMatches) {
    const std::vector<Attempt> attempts = {
        {"Secret", "Secret", true},
        {"Secret", "secret", false},
        {"Secret", "SECRET", false},
        {"Secret", "Secre", false},
        {"Secret", "Secret ", false},
        {"Secret", "", false},
        {"p\xc3\xa4ss w\xc3\xb6rd", "p\xc3\xa4ss w\xc3\xb6rd", true},
        {"p\xc3\xa4ss w\xc3\xb6rd", "p\xc3\x84ss w\xc3\xb6rd", false},
        {"", "", true},
        {"", " ", false},
        // Stored and typed alike as the ANSI code page holds them.
        {"a\xce\xa9" "b", "a\xce\xa9" "b", true},
    };
    for (const auto& attempt : attempts) {
        // Each attempt overwrites the stored value, so no row depends on the rows before it.
        StoreConfigPassword(attempt.stored);
        EXPECT_EQ(PromptTyping(attempt.typed), attempt.matches) << attempt.stored << " / " << attempt.typed;
    }
}

TEST_F(PasswordPrompt, AMatchUnloadsTheWindowWithAccepted) {
    StoreConfigPassword("Secret");
    frmPassword window(kIni);
    platform::QueueModalAction([](QWidget* shown) { TypeAndClickOK(shown, "Secret"); });
    // Shown modally, a matching OK ends the window with Accepted and hides it.
    EXPECT_EQ(vb::Show(&window, vb::vbModal), QDialog::Accepted);
    EXPECT_TRUE(window.PasswordMatched());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PasswordPrompt, WrongTriesClearTheBoxAndKeepTheRefusalCaptionUntilAMatch) {
    StoreConfigPassword("Secret");
    std::vector<std::string> captions;
    std::vector<std::string> boxes;
    bool openAfterWrongTries = false;
    bool openAfterMatch = true;
    // Four wrong tries, including an empty one, then text typed without OK, then the match; the
    // caption is read after each of the first five steps.
    const bool matched = Prompt([&](QWidget* window) {
        // Each wrong try must clear the box, so four empty strings are recorded.
        for (const std::string wrong : {"secret", "Secret1", "", "x"}) {
            TypeAndClickOK(window, wrong);
            captions.push_back(window->windowTitle().toStdString());
            boxes.push_back(PasswordBox(window)->text().toStdString());
        }
        openAfterWrongTries = window->isVisible();
        // Typing without a click leaves the refusal caption in place, making the fifth caption
        // "Incorrect Password" too.
        PasswordBox(window)->setText("Secr");
        captions.push_back(window->windowTitle().toStdString());
        TypeAndClickOK(window, "Secret");
        openAfterMatch = window->isVisible();
    });
    EXPECT_TRUE(matched);
    EXPECT_TRUE(openAfterWrongTries);
    EXPECT_FALSE(openAfterMatch);
    EXPECT_EQ(captions, std::vector<std::string>(5, "Incorrect Password"));
    EXPECT_EQ(boxes, std::vector<std::string>(4, ""));
}

// Closing refuses whatever the box holds, and a wrong try before the close does not change that.
TEST_F(PasswordPrompt, CloseButtonRefusesEvenAfterTypingThePassword) {
    StoreConfigPassword("Secret");
    EXPECT_FALSE(Prompt([](QWidget* window) {
        PasswordBox(window)->setText("Secret");
        window->close();
    }));
    EXPECT_FALSE(Prompt([](QWidget* window) {
        TypeAndClickOK(window, "wrong");
        window->close();
    }));
}

// No display and nobody to answer: the window is shown and closes as its
// close box would, though a click of OK on its empty box would match.
TEST_F(PasswordPrompt, UnansweredPromptRefuses) {
    // An empty stored password, so the refusal below cannot come from a mismatch.
    StoreConfigPassword("");
    testsupport::StderrCapture capture;
    // No action is queued, so the display finds nobody to answer and prints the two lines checked
    // next.
    EXPECT_FALSE(frmPassword::Prompt(kIni));
    const std::string window = "\tShowModal \"Enter Password\" (frmPassword) ";
    EXPECT_NE(capture.Text().find(window + "without a display\n"), std::string::npos) << capture.Text();
    EXPECT_NE(capture.Text().find(window + "closed\n"), std::string::npos) << capture.Text();
    // The same empty password with OK clicked matches, showing the refusal above came from the
    // close alone.
    EXPECT_TRUE(Prompt([](QWidget* window) { Control<QPushButton>(window, "Command1")->click(); }));
}

// A stored value that is missing, empty or undecodable counts as the empty
// password; one scrambled with another key is just another password.
TEST_F(PasswordPrompt, UnreadableStoredPasswordComparesAsEmpty) {
    // Only the first value is nullopt, so the key is missing only then; later values overwrite
    // each other.
    const std::vector<std::optional<std::string>> values = {
        std::nullopt, "", "   ", "not{ascii85~>", "(D%?$", "!!~>", "<~~>",
    };
    for (const auto& value : values) {
        if (value) StoreRawValue(*value);
        const std::string shown = value ? *value : "(missing)";
        EXPECT_TRUE(PromptTyping("")) << shown;
        EXPECT_FALSE(PromptTyping("a")) << shown;
    }
    // A value encoded with the mail key decodes under the configuration key to neither "Secret"
    // nor the empty password.
    StoreRawValue(modBase85::XorEncode("Secret", modBase85::kMailPasswordKey));
    EXPECT_FALSE(PromptTyping("Secret"));
    EXPECT_FALSE(PromptTyping(""));
}

}  // namespace
