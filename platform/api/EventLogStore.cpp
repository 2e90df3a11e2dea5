#include "platform/api/EventLogStore.h"

#include <memory>
#include <mutex>

#include "platform/api/RuntimeError.h"
#include "platform/api/WinTypes.h"
#include "platform/host/OwnProcess.h"

namespace platform {

namespace {

constexpr long kStoreError = -2147217407;  // WBEM_E_FAILED, as the event-log service reports through WMI

// A fault a writer must tell apart carries its Windows error as an HRESULT.
long NumberOf(const EventLogStoreError& e) {
    constexpr long kFromWin32 = -2147024896;  // 0x80070000
    switch (e.Fault()) {
        case SqliteFault::Damaged: return kFromWin32 | 1500;  // ERROR_EVENTLOG_FILE_CORRUPT
        case SqliteFault::DiskFull: return kFromWin32 | static_cast<long>(win::ERROR_DISK_FULL);
        case SqliteFault::TooManyOpenFiles: return kFromWin32 | static_cast<long>(win::ERROR_TOO_MANY_OPEN_FILES);
        case SqliteFault::Failed: break;
    }
    return kStoreError;
}

RuntimeError StoreError(const EventLogStoreError& e) { return RuntimeError(NumberOf(e), "EventLog", e.what()); }

}  // namespace

EventLogStore::EventLogStore(Use use) try : store_(use) {
} catch (const EventLogStoreError& e) {
    throw StoreError(e);
}

void EventLogStore::Append(EventRecord& record) {
    try {
        store_.Append(record);
    } catch (const EventLogStoreError& e) {
        throw StoreError(e);
    }
}

std::int64_t EventLogStore::LastSequence() {
    try {
        return store_.LastSequence();
    } catch (const EventLogStoreError& e) {
        throw StoreError(e);
    }
}

std::vector<EventRecord> EventLogStore::RecordsAfter(std::int64_t sequence, int limit) {
    try {
        return store_.RecordsAfter(sequence, limit);
    } catch (const EventLogStoreError& e) {
        throw StoreError(e);
    }
}

std::vector<EventRecord> EventLogStore::AllRecords() {
    try {
        return store_.AllRecords();
    } catch (const EventLogStoreError& e) {
        throw StoreError(e);
    }
}

namespace {

// The writing connection of this process: opened on the first record and
// kept, unless the host folder changed, the store file was replaced or the
// process is a fork's child.
struct WriterConnection {
    std::mutex mutex;
    std::unique_ptr<EventLogStore> store;
    std::filesystem::path file;
    int owner = 0;
    EventLogStore::Use use = EventLogStore::Use::Lasting;
};

WriterConnection& Writer() {
    static WriterConnection* writer = new WriterConnection;  // never destroyed: used until the process ends
    return *writer;
}

}  // namespace

void AppendToEventLog(EventRecord& record) {
    WriterConnection& writer = Writer();
    std::lock_guard lock(writer.mutex);
    const std::filesystem::path file = EventLogStoreFile();
    if (writer.owner != OwnProcessId()) (void)writer.store.release();  // SQLite must not be used through a parent's handle
    if (writer.store && (writer.file != file || !writer.store->StillInPlace())) writer.store.reset();
    if (!writer.store) {
        writer.store = std::make_unique<EventLogStore>(writer.use);
        writer.file = file;
        writer.owner = OwnProcessId();
    }
    try {
        writer.store->Append(record);
    } catch (const RuntimeError&) {
        writer.store.reset();
        throw;
    }
}

void UseEventLogForOneRecord() {
    WriterConnection& writer = Writer();
    std::lock_guard lock(writer.mutex);
    writer.use = EventLogStore::Use::OneRecord;
}

}  // namespace platform
