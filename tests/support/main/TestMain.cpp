// The main of every test program: the tests run on a machine of their own
// (TestHome), and a program whose tests started the desktop's handler fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TestHome.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const testsupport::TestHome home;
    int result = RUN_ALL_TESTS();
    if (const std::string calls = home.DesktopHandlerCalls(); !calls.empty()) {
        std::fprintf(stderr, "The tests started the desktop's handler (xdg-open) without a stand-in of their own:\n%s",
                     calls.c_str());
        result = 1;
    }
    return result;
}
