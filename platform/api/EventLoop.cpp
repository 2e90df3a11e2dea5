/*
 * Maps the program's event-loop calls onto Qt and the standard thread library; DoEvents does
 * nothing before an application object exists, and the platform calls forward to the Qt host.
 */
#include "platform/api/EventLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "platform/host/QtPlatform.h"

namespace vb {

void DoEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int Forms::Count() {
    // No loaded window gives zero, whatever top-level widgets Qt still lists.
    if (!platform::AnyWindowLoaded()) return 0;
    return static_cast<int>(QApplication::topLevelWidgets().size());
}

}  // namespace vb

namespace win {

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace win

namespace platform {

void ChooseWindowPlatform() { ChooseQtPlatform(); }

bool DisplayPresent() { return HasDisplay(); }

void QuitLoopWhenNoFormRemains() { QuitWhenNoWindowRemains(); }

}  // namespace platform
