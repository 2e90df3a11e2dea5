#pragma once
#include <memory>

namespace wmi {

class Object;

// SWbemEventSource of the event-log creation events. NextEvent has no
// time-out: it runs a nested Qt event loop (or, without an application
// object, blocks) until a record newer than the last one it delivered is in
// the store, and gives one event per call. It raises WBEM_E_FAILED when the
// store disappears or cannot be read, WBEM_E_CALL_CANCELLED when the
// application leaves its event loops during the wait.
class EventSource {
public:
    EventSource();
    ~EventSource();
    EventSource(EventSource&&) noexcept;
    EventSource& operator=(EventSource&&) noexcept;

    Object NextEvent();

private:
    friend class Services;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace wmi
