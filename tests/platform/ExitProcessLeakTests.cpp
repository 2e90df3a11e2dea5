// The leak check of a sanitizer build at ExitProcess, where the programs end
// without the exit handlers the sanitizer checks in: a block lost before the
// end is reported and fails the program; a program that loses nothing, and a
// child forked from one (which has the memory of the program's other threads
// but not the threads), end as asked and report nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/ScopedVariable.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheckBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakCheckBuild = true;
#else
constexpr bool kLeakCheckBuild = false;
#endif
#else
constexpr bool kLeakCheckBuild = false;
#endif

const std::string kReport = "ERROR: LeakSanitizer: detected memory leaks";

struct ProbeRun {
    bool exited = false;
    int exitCode = -1;
    std::string output;  // standard error and output together
};

ProbeRun RunProbe(const std::string& mode) {
    // Leaks detected and reported on standard error whatever the suite's
    // options say; the rest of them kept.
    const char* options = std::getenv("ASAN_OPTIONS");
    const testsupport::ScopedVariable detectLeaks(
        "ASAN_OPTIONS", std::string(options ? options : "") + (options && *options ? ":" : "") +
                            "detect_leaks=1:log_path=stderr");
    ProbeRun run;
    const std::string command = std::string(QUARNEL_BIN_DIR) + "/ExitProcessProbe " + mode + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.exited = status != -1 && WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

class ExitProcessLeakCheck : public testing::Test {
protected:
    void SetUp() override {
        if (!kLeakCheckBuild) GTEST_SKIP() << "only a build with AddressSanitizer checks for leaks";
    }
};

TEST_F(ExitProcessLeakCheck, ABlockLostBeforeTheEndIsReportedAndFailsTheProgram) {
    const ProbeRun run = RunProbe("lost");
    EXPECT_NE(run.output.find(kReport), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Direct leak of 4242 byte(s) in 1 object(s)"), std::string::npos) << run.output;
    EXPECT_FALSE(run.exited && run.exitCode == 0) << run.output;
}

TEST_F(ExitProcessLeakCheck, AProgramThatLosesNothingEndsWithItsExitCode) {
    const ProbeRun run = RunProbe("kept");
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 3) << run.output;
}

TEST_F(ExitProcessLeakCheck, AForkedChildThatEndsThereReportsNothing) {
    const ProbeRun run = RunProbe("forked");
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 0) << "the child's exit code; " << run.output;
}

}  // namespace
