// The task buttons of the configuration window through the real schtasks tool
// (crontab and autostart switched off) and the task viewer they offer.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

#include "ConfigWindowFixture.h"
#include "platform/tools/SchedulerTool.h"
#include "support/StderrCapture.h"

namespace {

using namespace configtest;

// Full path of the program as it must appear, quoted, in the command lines of the rules and
// heartbeat tasks.
const std::string kProgram = kProgramFolder + "Quarnel.exe";

class ScheduleButtons : public ConfigWindowTest {
protected:
    void SetUp() override {
        ConfigWindowTest::SetUp();
        // Both scheduler switches are written to the host before Open, so each test starts with
        // them already off.
        host_.WriteHostIni("Scheduler", "Crontab", "0");
        host_.WriteHostIni("Scheduler", "Autostart", "0");
        Open();
    }
};

// One row per task button: the button, the time box it reads, the task name it creates, the
// schedule type schtasks reports back, and the command the task must run.
struct TaskButtonCase {
    const char* button;
    const char* timeBox;
    const char* task;
    const char* schedule;
    std::string taskToRun;
};

TEST_F(ScheduleButtons, EachButtonReplacesItsTaskWithTheTimeOfItsOwnBox) {
    const TaskButtonCase cases[] = {
        {"cmdSchedule", "txtSchTime", "Quarnel Rules Update", "DAILY", "\"" + kProgram + "\" /updaterules2"},
        {"Command1", "txtUpdateTime", "Quarnel Application Update", "WEEKLY",
         "\"" + kProgramFolder + "Quarnel_Stop.exe\" /updatesilent"},
        {"Command2", "txtHeartbeatTime", "Quarnel Heartbeat", "DAILY", "\"" + kProgram + "\" /heartbeat"},
    };
    // Profile "2" is set once for all rows; cmdSchedule refuses an empty or unknown profile, as a
    // later test shows.
    C<QComboBox>("ComboProfiles")->setEditText("2");
    for (const auto& c : cases) {
        Box(c.timeBox)->setText("09:00:00");
        testsupport::StderrCapture debug;
        // The answer is queued before the click that asks the question; Cancel keeps the task
        // viewer from opening.
        platform::QueueMessageBoxAnswer(vb::vbCancel);
        Click(c.button);
        EXPECT_NE(debug.Text().find("Task should be created.  Click OK to view/edit the task in Task Scheduler."),
                  std::string::npos)
            << debug.Text();
        // The task is read back from the scheduler itself, so start time and command are what
        // schtasks actually stored.
        const auto task = platform::FindScheduledTask(c.task);
        ASSERT_TRUE(task) << c.task;
        EXPECT_EQ(task->scheduleType, c.schedule);
        EXPECT_EQ(task->startTime, "09:00:00");
        EXPECT_EQ(task->taskToRun, c.taskToRun);
        EXPECT_TRUE(Window()->isEnabled());
    }
}

// Enter on the focused button presses it, as on Windows.
TEST_F(ScheduleButtons, EnterOnAFocusedButtonPressesIt) {
    Box("txtHeartbeatTime")->setText("07:30:00");
    auto* button = C<QPushButton>("Command2");
    button->setFocus();
    platform::QueueMessageBoxAnswer(vb::vbCancel);
    // The keypad Enter carries the text "\r", as a real key press does.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    QApplication::sendEvent(button, &enter);
    const auto task = platform::FindScheduledTask("Quarnel Heartbeat");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->startTime, "07:30:00");
}

TEST_F(ScheduleButtons, AnEmptyTimeOrABadProfileRunsNothing) {
    Box("txtSchTime")->setText("09:00:00");
    Box("txtUpdateTime")->setText("");
    Box("txtHeartbeatTime")->setText("");
    for (const char* button : {"Command1", "Command2"}) {
        testsupport::StderrCapture debug;
        Click(button);
        EXPECT_NE(debug.Text().find("You must enter a time in 24 hour format first!"), std::string::npos) << button;
    }
    // The trailing blank in "2 " is refused as well, so the profile text must match exactly.
    for (const char* profile : {"", "4", "2 ", "x"}) {
        C<QComboBox>("ComboProfiles")->setEditText(profile);
        testsupport::StderrCapture debug;
        Click("cmdSchedule");
        EXPECT_NE(debug.Text().find("You must select a profile number first!"), std::string::npos) << profile;
    }
    // None of the refused clicks created any task.
    EXPECT_TRUE(platform::ListScheduledTasks().empty());
}

TEST_F(ScheduleButtons, ARefusedTimeIsReportedAndOffersNoViewer) {
    // "25:99" is not empty, so it reaches schtasks, which refuses it; since no question follows,
    // no answer is queued.
    Box("txtHeartbeatTime")->setText("25:99");
    testsupport::StderrCapture debug;
    Click("Command2");
    EXPECT_NE(debug.Text().find("The task could not be created."), std::string::npos) << debug.Text();
    EXPECT_EQ(debug.Text().find("Task should be created."), std::string::npos);
    EXPECT_FALSE(platform::FindScheduledTask("Quarnel Heartbeat"));
}

TEST_F(ScheduleButtons, OkOpensTheTaskViewerOnTheHostsTasks) {
    Box("txtHeartbeatTime")->setText("10:00:00");
    // The task viewer writes its listing to standard output, so stdout is captured here rather
    // than stderr.
    testsupport::StderrCapture output(STDOUT_FILENO);
    platform::QueueMessageBoxAnswer(vb::vbOK);
    Click("Command2");
    // The viewer runs apart from the click, so its output is polled every 50 ms for up to 20
    // seconds before the checks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.Text().find("Quarnel Heartbeat\tDaily\t10:00:00") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(output.Text().find("Task Scheduler Library\n"), std::string::npos);
    EXPECT_NE(output.Text().find("Quarnel Heartbeat\tDaily\t10:00:00"), std::string::npos);
}

// The scheduler runs are waited for with queued messages let through: a
// close or a second click arriving then must not reach the window.
TEST_F(ScheduleButtons, TheWindowTakesNoInputWhileAHandlerRuns) {
    Box("txtHeartbeatTime")->setText("10:00:00");
    ConfigWindow* window = Window();
    std::optional<bool> enabledInside;
    std::optional<bool> closedInside;
    // A zero timer fires only once queued events are processed, that is, inside the handler while
    // it waits for schtasks.
    QTimer::singleShot(0, window, [&] {
        enabledInside = window->isEnabled();
        // close() returns false when the close is refused, so closedInside records whether the
        // window would have gone away.
        closedInside = window->close();
        C<QPushButton>("Command2")->click();
    });
    platform::QueueMessageBoxAnswer(vb::vbCancel);
    testsupport::StderrCapture debug;
    Click("Command2");
    ASSERT_TRUE(enabledInside.has_value()) << "no queued message ran during the handler";
    EXPECT_FALSE(*enabledInside);
    EXPECT_FALSE(*closedInside);
    EXPECT_TRUE(window->isEnabled());
    const std::string text = debug.Text();
    const std::string question = "Task should be created.";
    ASSERT_NE(text.find(question), std::string::npos);
    // The search resumes just past the first match; a second question would mean the queued click
    // ran the handler again.
    EXPECT_EQ(text.find(question, text.find(question) + 1), std::string::npos) << "the handler ran twice";
}

}  // namespace
