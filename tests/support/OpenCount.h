#pragma once
// How often the entries of a folder are opened: what tells whether a reader
// took a file from what it kept of it or read it again.
#include <chrono>
#include <filesystem>
#include <functional>

namespace testsupport {

class OpenCount {
public:
    explicit OpenCount(const std::filesystem::path& folder);
    ~OpenCount();
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;

    // The opens of files in the folder since the last question (the folder's own opens not counted).
    int Opens() const;

private:
    int fd_;
};

// Runs the action again and again until one run opens no file of the folder
// (true), or the limit passes (false).
bool RepeatUntilItOpensNothing(const std::filesystem::path& folder, const std::function<void()>& action,
                               std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace testsupport
