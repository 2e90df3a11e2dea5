/*
 * Reruns one gtest test in a fresh process of the same executable. A marker variable tells the
 * child it is the second run, and the parent judges it by exit code and gtest summary.
 */
#include "OwnProgramRun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

namespace testsupport {

namespace {
const char* const kOwnProgram = "QUARNEL_TEST_OWN_PROGRAM";
}

bool InOwnProgram() { return qEnvironmentVariableIsSet(kOwnProgram); }

void RunInOwnProgram(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment) {
    QProcess run;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        variables.insert(QString::fromStdString(name), QString::fromStdString(value));
    // The marker is inserted after the caller's pairs, so a pair with the same name cannot replace
    // it.
    variables.insert(kOwnProgram, "1");
    run.setProcessEnvironment(variables);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // /proc/self/exe names the running test binary, so the child is this program filtered down to
    // the one test.
    run.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
              {QString::fromStdString("--gtest_filter=" + test)});
    ASSERT_TRUE(run.waitForFinished(120000)) << test << " did not end in its own program";
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output;
    // Requiring exactly one passed test catches a filter that matched nothing, where gtest still
    // exits with 0.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace testsupport
