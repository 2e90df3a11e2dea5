#pragma once
// The machine a test program sees instead of the real user's: a folder of its
// own ("quarnel-test-<pid>-XXXXXX" beside the hosts, removed at the end, or
// by the next host when the program was killed) holding its HOME, the XDG
// folders and the runtime folder. The session bus is one nobody listens on,
// and the desktop's handler (xdg-open) found on PATH is a stand-in that only
// notes each call, so no test reaches the real desktop or writes into the
// real home whatever the machine has installed.
#include <filesystem>
#include <string>

namespace testsupport {

class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    // The arguments of each call that reached the stand-in handler, one line a call.
    std::string DesktopHandlerCalls() const;

private:
    std::filesystem::path folder_;
};

}  // namespace testsupport
