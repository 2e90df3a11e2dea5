// The first-run client window on real widgets (offscreen), driven through the
// modal display as a user would drive it, with a real registry in a fresh host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <optional>
#include <string>

#include "support/Controls.h"
#include "support/TestApplication.h"
#include "common/modRegistry.h"
#include "config/frmClientInfo.h"
#include "platform/api/MessageBox.h"
#include "platform/api/Program.h"
#include "support/StderrCapture.h"
#include "support/TempHost.h"

namespace {

namespace fs = std::filesystem;

// The exact text of the message; a test below matches it inside the logged line, together with the
// caption and the answer.
const std::string kNameRequired =
    "The Client Name field is required information!  Please enter this and then click Finish.";


using testsupport::Control;

// Sets the box's text directly, without key events, so no Enter or other key handling runs.
void Type(QWidget* window, const char* box, const std::string& text) {
    Control<QLineEdit>(window, box)->setText(QString::fromStdString(text));
}

// Command1 carries the caption "Finish", as the first test checks.
void ClickFinish(QWidget* window) { Control<QPushButton>(window, "Command1")->click(); }

// Enter typed into the control, as the window system hands it the key.
void PressEnter(QWidget* control) {
    // Return with the text "\r", the same as a keyboard delivers it; sendEvent hands it over at
    // once, before the helper returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(control, &press);
}

// Any non-zero result becomes nullopt, so "never written" and "write failed" both read as nullopt,
// while a stored empty string stays an empty string.
std::optional<std::string> StoredValue(const char* valueName) {
    vb::Variant value;
    const auto result = modRegistry::fReadValue(kClientInfoRootKey, kClientInfoKeyPath, valueName, "S", "", value);
    if (result != 0) return std::nullopt;
    return value.ToText();
}

void Store(const char* valueName, const std::string& text) {
    // An ASSERT inside a void helper ends only the helper, so a failed write still lets the test
    // run on.
    ASSERT_EQ(modRegistry::fWriteValue(kClientInfoRootKey, kClientInfoKeyPath, valueName, "S", text), 0);
}

class ClientInfoWindow : public testing::Test {
protected:
    // The message box queue is cleared both before and after each test, so no queued answer left
    // by one test is used up by the next.
    void SetUp() override {
        testsupport::TestApplication();
        platform::ClearMessageBoxQueue();
    }
    void TearDown() override { platform::ClearMessageBoxQueue(); }

    // Shows the window modal; the action plays the user's part.
    int Show(std::function<void(QWidget*)> action) {
        // The window gets the fixture's three strings, and the tests later read the values it set
        // on them, so they are members that outlive the window.
        frmClientInfo window("Quarnel  v1.7.6", {name, phone, desc});
        // The action is queued before Show and runs once the modal display is up; the window is a
        // local, so it is gone when Show returns.
        platform::QueueModalAction(std::move(action));
        return vb::Show(&window, vb::vbModal);
    }

    testsupport::TempHost host;
    // These starting values differ from anything typed, so a value still "old ..." proves the
    // window left it alone.
    std::string name = "old name";
    std::string phone = "old phone";
    std::string desc = "old desc";
};

TEST_F(ClientInfoWindow, CarriesItsCaptionLabelsAndEmptyBoxes) {
    Store(kClientNameValue, "Stored Client");
    // The window is built without Show, so the boxes are checked before any user action.
    frmClientInfo window("Quarnel  v1.7.6", {name, phone, desc});
    EXPECT_EQ(window.objectName(), "frmClientInfo");
    EXPECT_EQ(window.windowTitle().toStdString(), "Quarnel  v1.7.6  First Run Config");
    EXPECT_EQ(Control<QLabel>(&window, "Label1")->text().toStdString(),
              "Client Name:  (a person or business name is required.)");
    EXPECT_EQ(Control<QLabel>(&window, "Label2")->text().toStdString(), "Client Phone Number(s)");
    EXPECT_EQ(Control<QLabel>(&window, "Label4")->text().toStdString(),
              "PC Description:  (can include a location, e.g. PC in the front office.)");
    EXPECT_EQ(Control<QLabel>(&window, "Label3")->text().toStdString(),
              "This information will be sent along with alert based emails to your system administrator in order "
              "to quickly identify the PC and contact information.");
    EXPECT_EQ(Control<QPushButton>(&window, "Command1")->text().toStdString(), "Finish");
    // Stored values are not shown.
    for (const char* box : {"Text1", "Text2", "Text3"})
        EXPECT_TRUE(Control<QLineEdit>(&window, box)->text().isEmpty()) << box;
}

TEST_F(ClientInfoWindow, FinishWithoutANameAsksForItAndStaysOpen) {
    testsupport::StderrCapture debug;
    bool stillOpen = false;
    Show([&](QWidget* window) {
        Type(window, "Text2", "555-0100");
        // Finish without a name raises a message box; the queued OK answers it.
        platform::QueueMessageBoxAnswer(vb::vbOK);
        ClickFinish(window);
        // Read inside the action, while the modal display is still running.
        stillOpen = window->isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_NE(debug.Text().find("MsgBox \"Quarnel\": " + kNameRequired + " -> OK"), std::string::npos)
        << debug.Text();
    EXPECT_EQ(name, "old name");
    EXPECT_EQ(phone, "old phone");
    EXPECT_EQ(StoredValue(kClientNameValue), std::nullopt);
    EXPECT_EQ(StoredValue(kClientPhoneValue), std::nullopt);
}

TEST_F(ClientInfoWindow, FinishStoresTheEntriesAndCloses) {
    bool stillOpen = true;
    const int result = Show([&](QWidget* window) {
        // The literal is split so the hex escapes end before "ckerei", whose c and e would
        // otherwise be read as more hex digits.
        Type(window, "Text1", "Brindle B\xc3\xa4" "ckerei");
        Type(window, "Text2", "555-0100, 555-0199");
        Type(window, "Text3", "PC in the front office");
        ClickFinish(window);
        stillOpen = window->isVisible();
    });
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(name, "Brindle B\xc3\xa4" "ckerei");
    EXPECT_EQ(phone, "555-0100, 555-0199");
    EXPECT_EQ(desc, "PC in the front office");
    EXPECT_EQ(StoredValue(kClientNameValue), "Brindle B\xc3\xa4" "ckerei");
    EXPECT_EQ(StoredValue(kClientPhoneValue), "555-0100, 555-0199");
    EXPECT_EQ(StoredValue(kPCDescValue), "PC in the front office");
}

// Enter in a box goes to the window and presses nothing; Enter on the
// focused Finish presses it, as Space does.
TEST_F(ClientInfoWindow, EnterOnFinishPressesItAndEnterInABoxDoesNot) {
    bool openAfterEnterInBox = false;
    bool openAfterEnterOnFinish = true;
    const int result = Show([&](QWidget* window) {
        Type(window, "Text1", "Front Desk Ltd");
        // Enter is sent to the name box first, and the window must stay open afterwards.
        PressEnter(Control<QLineEdit>(window, "Text1"));
        openAfterEnterInBox = window->isVisible();
        auto* finish = Control<QPushButton>(window, "Command1");
        finish->setFocus();
        PressEnter(finish);
        openAfterEnterOnFinish = window->isVisible();
    });
    EXPECT_TRUE(openAfterEnterInBox);
    EXPECT_FALSE(openAfterEnterOnFinish);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(StoredValue(kClientNameValue), "Front Desk Ltd");
}

// A name of blanks counts as filled in; empty phone and description are
// stored as empty values, replacing what was stored before.
TEST_F(ClientInfoWindow, BlankNameIsAcceptedAndEmptyFieldsAreStoredEmpty) {
    Store(kClientNameValue, "Earlier Client");
    Store(kClientPhoneValue, "555-0000");
    Store(kPCDescValue, "earlier desk");
    testsupport::StderrCapture debug;
    Show([&](QWidget* window) {
        Type(window, "Text1", "   ");
        ClickFinish(window);
    });
    // No message box at all: a name made only of blanks passes the required-name check.
    EXPECT_EQ(debug.Text().find("MsgBox"), std::string::npos) << debug.Text();
    EXPECT_EQ(name, "   ");
    EXPECT_EQ(phone, "");
    EXPECT_EQ(desc, "");
    EXPECT_EQ(StoredValue(kClientNameValue), "   ");
    EXPECT_EQ(StoredValue(kClientPhoneValue), "");
    EXPECT_EQ(StoredValue(kPCDescValue), "");
}

TEST_F(ClientInfoWindow, ClosingWithTheCloseBoxWritesNothing) {
    Store(kClientNameValue, "Kept Client");
    const int result = Show([&](QWidget* window) {
        Type(window, "Text1", "Typed but not finished");
        // Closing the window leaves the typed name out of both memory and the registry.
        window->close();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(name, "old name");
    EXPECT_EQ(StoredValue(kClientNameValue), "Kept Client");
    EXPECT_EQ(StoredValue(kClientPhoneValue), std::nullopt);
}

// A window nobody answers (no display, no test action) closes as its close box would.
TEST_F(ClientInfoWindow, UnansweredWindowClosesWithoutStoring) {
    // No action is queued here, so the modal display has nobody to answer it and ends as Rejected.
    frmClientInfo window("Quarnel  v1.7", {name, phone, desc});
    EXPECT_EQ(vb::Show(&window, vb::vbModal), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(StoredValue(kClientNameValue), std::nullopt);
}

// A registry that cannot be written: the run keeps the entries all the same.
TEST_F(ClientInfoWindow, FailingRegistryWriteStillSetsTheValuesInMemory) {
    // A directory where the registry file belongs makes every registry write fail.
    fs::create_directories(host.Folder() / "registry.db");
    bool stillOpen = true;
    Show([&](QWidget* window) {
        Type(window, "Text1", "Unstored Client");
        Type(window, "Text3", "lab PC");
        ClickFinish(window);
        stillOpen = window->isVisible();
    });
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(StoredValue(kClientNameValue), std::nullopt);
    EXPECT_EQ(name, "Unstored Client");
    // The phone box was never typed into, so the window sets it to an empty text instead of
    // keeping "old phone".
    EXPECT_EQ(phone, "");
    EXPECT_EQ(desc, "lab PC");
}

}  // namespace
