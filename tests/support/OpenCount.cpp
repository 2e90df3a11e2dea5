/*
 * Counts file opens inside one folder with an inotify watch on IN_OPEN. The constructor sets the
 * watch, Opens drains the queued events without blocking, and RepeatUntilItOpensNothing reruns an
 * action until a run leaves no open event.
 */
#include "OpenCount.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace testsupport {

OpenCount::OpenCount(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch the opens in " + folder.string());
}

OpenCount::~OpenCount() { ::close(fd_); }

int OpenCount::Opens() const {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    // The non-blocking read returns -1 once the queue is empty, which ends the loop; a full buffer
    // just leads to another read.
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An open of the watched folder itself carries no name (len 0), so only opens of its
            // entries count.
            if (event->len > 0) ++opens;
            // Each record is the fixed header followed by len bytes of name, padding included.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

bool RepeatUntilItOpensNothing(const std::filesystem::path& folder, const std::function<void()>& action,
                               std::chrono::seconds limit) {
    const OpenCount opens(folder);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        action();
        if (opens.Opens() == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace testsupport
