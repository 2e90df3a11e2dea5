/*
 * Holds processes through Linux pidfds opened and signalled by raw syscalls, and collects children
 * with waitid. A signal sent through a pidfd reaches the process it was opened on, whatever has
 * since reused the number.
 */
#include "platform/host/ProcessHandles.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

int OpenProcessHandle(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void CloseProcessHandle(int handle) { ::close(handle); }

bool ProcessHandleShowsEnd(int handle) {
    pollfd entry{handle, POLLIN, 0};
    // A zero timeout only samples the handle; a positive count means that it is readable, that is,
    // the process ended.
    return ::poll(&entry, 1, 0) > 0;
}

bool SendEndThroughHandle(int handle, EndRequest request) {
    const int signal = request == EndRequest::Kill ? SIGKILL : SIGTERM;
    return syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
}

namespace {

ChildEndCause CauseOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return ChildEndCause::Exited;
    // After a death by signal, si_status holds the signal number; bus errors count as memory
    // faults, like segmentation faults.
    switch (info.si_status) {
        case SIGSEGV:
        case SIGBUS: return ChildEndCause::MemoryFault;
        case SIGILL: return ChildEndCause::IllegalInstruction;
        case SIGFPE: return ChildEndCause::ArithmeticFault;
        case SIGABRT: return ChildEndCause::Abort;
        case SIGINT: return ChildEndCause::Interrupt;
        default: return ChildEndCause::OtherSignal;
    }
}

}  // namespace

ChildCollection CollectChild(int pid, bool wait) {
    ChildCollection collection;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | (wait ? 0 : WNOHANG)) != 0) {
        // EINTR is reported so that the caller may retry; any other failure, such as there being
        // no such child, is Lost.
        collection.state = errno == EINTR ? ChildCollection::State::Interrupted : ChildCollection::State::Lost;
        return collection;
    }
    // With WNOHANG and the child still running, waitid succeeds but leaves si_pid zero in the
    // zeroed info, so the state stays Running.
    if (info.si_pid == 0) return collection;
    collection.state = ChildCollection::State::Ended;
    collection.cause = CauseOf(info);
    collection.exitStatus = static_cast<std::uint32_t>(info.si_status);
    return collection;
}

void AwaitChildEnd(int pid) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

std::optional<std::pair<int, int>> OpenExitCodeChannel() {
    int channel[2] = {-1, -1};
    if (pipe2(channel, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    return std::pair(channel[0], channel[1]);
}

std::optional<std::uint32_t> ReadExitCodeChannel(int readEnd) {
    std::uint32_t full = 0;
    const ssize_t got = ::read(readEnd, &full, sizeof full);
    // A short or empty read, as when nothing was written, gives nothing.
    if (got != sizeof full) return std::nullopt;
    return full;
}

void WriteExitCodeChannel(int writeEnd, std::uint32_t exitCode) {
    const ssize_t written = ::write(writeEnd, &exitCode, sizeof exitCode);
    (void)written;
}

bool KeepFromChildren(int descriptor) { return fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0; }

}  // namespace platform
