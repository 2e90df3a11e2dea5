#include "platform/host/QtPlatform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/HostFolder.h"
#include "platform/host/SessionBus.h"

namespace platform {

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool IsHeadlessPlatformName(const QString& name) {
    return name.startsWith(QLatin1String("offscreen")) || name.startsWith(QLatin1String("minimal"));
}

}  // namespace

// Qt keeps its runtime files in XDG_RUNTIME_DIR; where the session gives
// none (a scheduled task, a shell without a log-in session), a folder of the
// host's own, private to the user, stands in, so Qt neither warns nor makes
// one in the shared temporary folder.
void GiveQtARuntimeFolder() {
    if (IsSet("XDG_RUNTIME_DIR")) return;
    std::error_code ec;
    const std::filesystem::path folder = HostFolder() / "runtime";
    std::filesystem::create_directory(folder, ec);
    if (::chmod(folder.c_str(), 0700) != 0) return;
    struct stat status{};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

void ChooseQtPlatform() {
    GiveQtARuntimeFolder();
    QCoreApplication::setApplicationName(QStringLiteral("Quarnel"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
    const bool named = IsSet("QT_QPA_PLATFORM");
    if (!named && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return;
    }
    // A real display's platform asks the session bus from this thread.
    if (!named || !IsHeadlessPlatformName(QString::fromLocal8Bit(std::getenv("QT_QPA_PLATFORM"))))
        SetAsideSilentSessionBus();
}

bool HasDisplay() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return !IsHeadlessPlatformName(QGuiApplication::platformName());
}

bool AnyWindowLoaded() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // A window unloaded with deleteLater is gone once its deletion has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !QApplication::topLevelWidgets().isEmpty();
}

void QuitWhenNoWindowRemains() {
    // Only a running event loop keeps the process alive without windows.
    if (QThread::currentThread()->loopLevel() == 0) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (!AnyWindowLoaded()) QCoreApplication::quit();
    });
}

}  // namespace platform
