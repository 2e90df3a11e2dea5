/*
 * A status window that starts a 100 ms timer as soon as it is built. When the timer fires, it
 * stops, Timer1_Timer runs with its errors skipped, and the window unloads itself. Close requests
 * during that run only hide the window. Unloading happens once: it schedules deletion and ends the
 * event loop when no form remains.
 */
#include "net/UpdateWindow.h"

#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ErrorTrap.h"
#include "common/OwnHelpers.h"
#include "platform/api/EventLoop.h"

using ErrorTrap::SkipErrors;

UpdateWindow::UpdateWindow(const char* formName, const char* title, bool hiddenByLoad, QWidget* parent)
    : QWidget(parent) {
    setObjectName(formName);
    setWindowTitle(title);
    Label1 = new QLabel("Checking for Updates...", this);
    Label1->setObjectName("Label1");
    Label1->setFont(QFont("Lucida Console"));
    Label1->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    connect(Timer1, &QTimer::timeout, this, &UpdateWindow::RunTimer);
    // Form_Load runs inside the constructor, so the timer is already started when the constructor
    // returns.
    Form_Load(hiddenByLoad);
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::Show() {
    // A window hidden at load stays hidden, even when Show is called.
    if (!hiddenByLoad_) show();
}

void UpdateWindow::Form_Load(bool hiddenByLoad) {
    SkipErrors([&] {
        if (!hiddenByLoad) return;
        hiddenByLoad_ = true;
        hide();
    });
    SkipErrors([this] { setWindowIcon(QIcon(":/icons/a1.png")); });
    Timer1->setInterval(100);
    Timer1->start();
}

void UpdateWindow::RunTimer() {
    Timer1->stop();
    // The flag tells CloseWindow that Timer1_Timer is still on the stack, so closing then must not
    // unload the window.
    timerRunning_ = true;
    SkipErrors([this] { Timer1_Timer(); });
    timerRunning_ = false;
    Form_Unload();
}

void UpdateWindow::SetStatus(const char* text) {
    Label1->setText(text);
    // repaint() paints at once, so the new text shows even while the timer's work keeps the event
    // loop busy.
    Label1->repaint();
}

void UpdateWindow::CloseWindow() {
    if (timerRunning_) {
        hide();
        return;
    }
    Form_Unload();
}

void UpdateWindow::Form_Unload() {
    // Guards against a second unload, for example a close after the timer run already unloaded the
    // window.
    if (unloaded_) return;
    unloaded_ = true;
    Timer1->stop();
    hide();
    deleteLater();
    own::QuitLoopWhenNoFormRemains();
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // The event is ignored so that Qt does not close the window itself; CloseWindow decides
    // between hiding and unloading.
    event->ignore();
    CloseWindow();
}
