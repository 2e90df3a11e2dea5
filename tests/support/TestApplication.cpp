/*
 * Returns the test program's QApplication: the one that already exists, or one made on first use.
 */
#include "TestApplication.h"

#include <QApplication>

#include "platform/api/ButtonKeys.h"

namespace testsupport {

QApplication& TestApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    // These are static because QApplication keeps argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "quarnel_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    platform::UseWindowsButtonKeys();
    return *app;
}

}  // namespace testsupport
