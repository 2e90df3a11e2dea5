// Notifications through a real notification service on a private session
// bus: the text a user sees is the text that was sent, whether the service
// reads bodies as markup or not, under the program's desktop entry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "platform/host/DesktopNotification.h"
#include "support/NotificationPeer.h"
#include "support/PeerProcess.h"
#include "support/ScopedVariable.h"
#include "support/TempHost.h"
#include "support/TestApplication.h"

namespace {

namespace fs = std::filesystem;

struct ServiceCase {
    const char* name;
    const char* capabilities;
};

void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

class DesktopNotificationText : public testing::TestWithParam<ServiceCase> {};

TEST_P(DesktopNotificationText, TheServiceShowsTheTextAsWritten) {
    testsupport::TestApplication();
    testsupport::TempHost host;
    fs::create_directories(host.DriveC());
    const fs::path socket = host.Folder() / "bus";
    testsupport::PeerProcess bus(testsupport::SessionBusDaemon(socket));
    ASSERT_TRUE(bus.Ready());
    testsupport::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.FirstLine());
    const fs::path shown = host.Folder() / "shown.txt";
    testsupport::PeerProcess service(testsupport::NotificationService(shown, GetParam().capabilities));
    ASSERT_TRUE(service.Ready());

    const std::string text = "The <b>Print</b> & <Spooler> service \"Ölüberwachung\" 'x' entered the stopped state.";
    std::promise<platform::NotificationOutcome> outcome;
    platform::PostDesktopNotification("Event Alert", text, platform::NotificationUrgency::Normal, 10000,
                                      [&](platform::NotificationOutcome o, const std::string&) { outcome.set_value(o); });
    auto done = outcome.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), platform::NotificationOutcome::Shown);
    // The desktop names and groups it by the program's desktop entry.
    EXPECT_EQ(testsupport::ReadHostFile(shown), "Event Alert|" + text + "|1|10000|quarnel\n");
}

INSTANTIATE_TEST_SUITE_P(Services, DesktopNotificationText,
                         testing::Values(ServiceCase{"ReadsMarkup", "body,body-markup"},
                                         ServiceCase{"ReadsPlainText", "body"},
                                         ServiceCase{"SaysNothing", ""}),
                         [](const testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

}  // namespace
