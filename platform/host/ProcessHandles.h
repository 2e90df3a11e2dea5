#pragma once
// Processes held by a handle of the host (a pidfd), so that a number reused
// after a check is never hit; the children this process collects; and the
// channel through which our tools hand back an exit code of 32 bits.
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// -1 when the process is gone or cannot be held.
int OpenProcessHandle(int pid);
void CloseProcessHandle(int handle);
bool ProcessHandleShowsEnd(int handle);
enum class EndRequest { Ask, Kill };  // SIGTERM, SIGKILL
bool SendEndThroughHandle(int handle, EndRequest request);

// How a child ended, as its parent collects it.
enum class ChildEndCause { Exited, MemoryFault, IllegalInstruction, ArithmeticFault, Abort, Interrupt, OtherSignal };
struct ChildCollection {
    enum class State { Running, Ended, Interrupted, Lost } state = State::Running;  // Lost: collected elsewhere
    ChildEndCause cause = ChildEndCause::Exited;
    std::uint32_t exitStatus = 0;  // the 8 bits the host keeps, for Exited
};
ChildCollection CollectChild(int pid, bool wait);
// Returns once the child has ended, leaving it to be collected.
void AwaitChildEnd(int pid);

// The two ends (read, write) of a new channel, both closed on exec and
// non-blocking; nothing when the host cannot make one.
std::optional<std::pair<int, int>> OpenExitCodeChannel();
// What the channel holds once its writer ended: the full code, when all of it came.
std::optional<std::uint32_t> ReadExitCodeChannel(int readEnd);
void WriteExitCodeChannel(int writeEnd, std::uint32_t exitCode);
// Keeps an inherited descriptor from this process's own children; false when it is none.
bool KeepFromChildren(int descriptor);

}  // namespace platform
