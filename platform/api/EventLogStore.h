#pragma once
// The event log's store as the run time sees it: the host's store whose
// failures raise a RuntimeError, and the process's own writing connection.
#include <cstdint>
#include <vector>

#include "platform/host/EventLogStore.h"

namespace platform {

// The host's store as the run time sees it: a failure raises a RuntimeError.
class EventLogStore {
public:
    using Use = HostEventLogStore::Use;
    explicit EventLogStore(Use use = Use::Lasting);
    EventLogStore(const EventLogStore&) = delete;
    EventLogStore& operator=(const EventLogStore&) = delete;

    // Fills in sequence, record number and (when 0) the times, then rings the doorbell.
    void Append(EventRecord& record);
    std::int64_t LastSequence();
    std::vector<EventRecord> RecordsAfter(std::int64_t sequence, int limit);
    std::vector<EventRecord> AllRecords();
    // False once the file the connection opened was removed or replaced.
    bool StillInPlace() const { return store_.StillInPlace(); }

private:
    HostEventLogStore store_;
};

// Appends through the process's own writing connection, opened once.
void AppendToEventLog(EventRecord& record);

// For a process that writes a record and ends (eventcreate.exe): its writing
// connection keeps the write-ahead log short. Called before the first record.
void UseEventLogForOneRecord();

}  // namespace platform
