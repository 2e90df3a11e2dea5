// Quarnel.exe: the desktop monitor and its command-line tasks.
#include <QApplication>

#include "common/OwnHelpers.h"
#include "monitor/modDHM.h"
#include "platform/api/EventLoop.h"
#include "platform/api/RuntimeError.h"

int main(int argc, char** argv) {
    own::StartProgram(argc, argv);
    own::ChooseWindowPlatform();
    QApplication app(argc, argv);
    own::UseWindowsButtonKeys();
    try {
        modDHM::Main();
    } catch (const RuntimeError& error) {
        modDHM::ReportUntrappedError(error);
        return 1;
    }
    // The process lives as long as one of its windows is loaded.
    if (vb::Forms::Count() == 0) return 0;
    return app.exec();
}
