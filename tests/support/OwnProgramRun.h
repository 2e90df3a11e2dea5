#pragma once
// A test that needs what a Qt application fixes when it starts (a screen's
// scale, a screen's size) runs again, alone, in a new process of its test
// program with that environment; the first run's result is the second's.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// True inside the second run.
bool InOwnProgram();

// Runs the test (its full gtest name) in its own program with these
// variables added; fails the calling test unless it ran and passed there.
void RunInOwnProgram(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace testsupport
