// Starts as the programs do and ends through ExitProcess, for the tests of the
// leak check made there:
//   lost    loses a block of 4242 bytes first;
//   kept    loses nothing and ends with exit code 3;
//   forked  forks while a second thread holds a block of 5151 bytes on its
//           stack alone; the child ends through ExitProcess at once, the
//           program with the child's exit code (128 + signal when killed).
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/api/Program.h"

namespace {

void* volatile lastBlock = nullptr;

// In a thread of its own that has ended by the check, so that no stack or
// register of a live thread still holds the address.
void LoseABlock() {
    std::thread([] {
        lastBlock = new char[4242];
        lastBlock = nullptr;
    }).join();
}

class HoldingThread {
public:
    HoldingThread() : thread_([this] { Hold(); }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holding_; });
    }
    ~HoldingThread() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    void Hold() {
        const std::unique_ptr<char[]> block(new char[5151]);
        block[0] = 1;
        std::unique_lock lock(mutex_);
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
    std::thread thread_;
};

int ExitCodeOfForkedChild() {
    int status = 0;
    {
        HoldingThread holding;
        const pid_t child = fork();
        if (child < 0) return 100;
        if (child == 0) win::ExitProcess(0);
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR) return 100;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    platform::InitProgram(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lost") LoseABlock();
    if (mode == "forked") win::ExitProcess(ExitCodeOfForkedChild());
    if (mode == "kept") win::ExitProcess(3);
    if (mode != "lost") {
        std::fputs("usage: ExitProcessProbe lost|kept|forked\n", stderr);
        win::ExitProcess(2);
    }
    win::ExitProcess(0);
}
