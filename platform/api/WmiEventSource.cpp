#include "platform/api/WmiEventSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cctype>
#include <deque>
#include <memory>
#include <optional>

#include "platform/api/DebugOutput.h"
#include "platform/api/EventLogStore.h"
#include "platform/api/JournalImport.h"
#include "platform/api/RuntimeError.h"
#include "platform/api/Wmi.h"
#include "platform/api/WmiProviders.h"
#include "platform/api/WqlReader.h"
#include "platform/host/ChangeWait.h"
#include "platform/host/HostFileStatus.h"
#include "platform/host/HostFolder.h"

namespace wmi {

// --- event-log creation events -------------------------------------------------------------
namespace {

constexpr int kRecordsPerQuery = 64;
constexpr const char* kLogEventQuery =
    "select * from __instancecreationevent where targetinstance isa 'win32_ntlogevent'";

RuntimeError WaitFailed(const std::string& why) { return {WBEM_E_FAILED, "SWbemEventSource", why}; }

std::string NormalizedQuery(const std::string& wql) {
    std::string text;
    for (char c : wql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!text.empty() && text.back() != ' ') text += ' ';
        } else {
            text += c == '"' ? '\'' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

struct EventSource::State {
    std::unique_ptr<platform::EventLogStore> store;
    std::optional<platform::ChangeWait> changes;
    bool watchLost = false;
    bool storeRemoved = false;
    std::int64_t lastDelivered = 0;
    std::deque<platform::EventRecord> pending;
    // The store is read again only after a notification drained since its
    // last read (a writer rings after its commit) or after a full batch.
    bool mayHaveMore = true;
    // Brings the machine's journal into the store while the subscription lives.
    std::unique_ptr<platform::JournalImporter> journal;
    // Under an application, the notifications are read whenever Qt's events
    // run and they are there, so that the notifier stays quiet until the next.
    std::unique_ptr<QSocketNotifier> notifier;
    QEventLoop* waiting = nullptr;  // the loop of the wait under way
    bool heard = false;
    // A ring is a bell written and closed; anything else may have put
    // something in the bell's place, to be looked at before the next wait.
    bool bellMayHaveChanged = false;

    void Watch() {
        changes.emplace();
        if (!changes->IsOpen()) throw WaitFailed("inotify");
        const std::string bell = platform::EventLogDoorbellFolder().string();
        const std::string host = platform::HostFolder().string();
        // Writers ring inside the folder: anything else in its place never rings.
        const auto info = platform::StatusOfHostLink(bell);
        if (!info || !info->IsFolder())
            throw WaitFailed("the doorbell folder " + bell + " is not a folder");
        namespace p = platform;
        if (!changes->Watch(bell, p::kFileWritten | p::kAttributesChanged | p::kEntryCreated | p::kEntryMovedIn) ||
            !changes->Watch(host, p::kEntryDeleted | p::kEntryMovedOut))
            throw WaitFailed("inotify watch");
        if (const auto fault = platform::EventLogDoorbellFault()) throw WaitFailed(*fault);
    }

    // Reads every queued notification; notes a removed folder or store.
    void Drain() {
        for (const platform::FolderChange& change : changes->Drain()) {
            mayHaveMore = true;
            if (change.kinds != platform::kFileWritten) bellMayHaveChanged = true;
            if (change.kinds & platform::kWatchedFolderGone) watchLost = true;
            if ((change.kinds & (platform::kEntryDeleted | platform::kEntryMovedOut)) && !change.name.empty() &&
                change.name == platform::EventLogStoreFile().filename().string())
                storeRemoved = true;
        }
    }

    void Fetch() {
        if (watchLost || storeRemoved || !store->StillInPlace()) throw WaitFailed("The event log is gone");
        try {
            std::vector<platform::EventRecord> batch = store->RecordsAfter(lastDelivered, kRecordsPerQuery);
            mayHaveMore = batch.size() == static_cast<std::size_t>(kRecordsPerQuery);
            for (platform::EventRecord& r : batch) pending.push_back(std::move(r));
        } catch (const RuntimeError& e) {
            throw WaitFailed(e.Description());
        }
    }

    void Sleep() {
        if (!QCoreApplication::instance()) {
            changes->Sleep();
            return;
        }
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(changes->Handle(), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { Heard(); });
        }
        QEventLoop loop;
        heard = false;
        waiting = &loop;
        loop.exec();
        waiting = nullptr;
        if (!heard) throw RuntimeError(WBEM_E_CALL_CANCELLED, "SWbemEventSource", "Call cancelled");
    }

    void Heard() {
        Drain();
        heard = true;
        if (waiting) waiting->quit();
    }
};

EventSource::EventSource() : state_(std::make_unique<State>()) {}
EventSource::~EventSource() = default;
EventSource::EventSource(EventSource&&) noexcept = default;
EventSource& EventSource::operator=(EventSource&&) noexcept = default;

Object EventSource::NextEvent() {
    State& s = *state_;
    try {
        for (;;) {
            // Once the notifier is there, Qt's events read what is queued: a wait reads at once what came meanwhile.
            if (!s.notifier) s.Drain();
            if (s.pending.empty() && s.mayHaveMore) s.Fetch();
            if (!s.pending.empty()) {
                const platform::EventRecord record = std::move(s.pending.front());
                s.pending.pop_front();
                s.lastDelivered = record.sequence;
                const ClassProvider* logEvent = FindClass("Win32_NTLogEvent");
                auto target = std::make_shared<const Object>(LogEventObject(*logEvent, record));
                return Object(CreationEventClass(), {{"TIME_CREATED", CimDateTime(record.timeWritten)}}, target);
            }
            // A bell replaced during the wait wakes it; the wait never goes on deaf.
            if (s.bellMayHaveChanged) {
                if (const auto fault = platform::EventLogDoorbellFault()) throw WaitFailed(*fault);
                s.bellMayHaveChanged = false;
            }
            s.Sleep();
        }
    } catch (const RuntimeError& e) {
        if (e.Number() != WBEM_E_CALL_CANCELLED)
            win::OutputDebugStringA("\tWMI NextEvent: cannot listen for new event-log records any more: " +
                                    e.Description());
        throw;
    }
}

EventSource Services::ExecNotificationQuery(const std::string& wql) const {
    if (NormalizedQuery(wql) != kLogEventQuery) throw InvalidQuery();
    EventSource source;
    EventSource::State& s = *source.state_;
    try {
        s.store = std::make_unique<platform::EventLogStore>();
        s.Watch();
        // What the journal gathered while no monitor ran is in the store before the subscription's start.
        s.journal = platform::StartJournalImport();
        s.lastDelivered = s.store->LastSequence();
    } catch (const RuntimeError& e) {
        win::OutputDebugStringA("\tWMI ExecNotificationQuery: cannot listen for new event-log records: " +
                                e.Description());
        throw RuntimeError(WBEM_E_FAILED, "SWbemServicesEx", "Generic failure: " + e.Description());
    }
    // So that a run can be followed: records written from now on are delivered.
    win::OutputDebugStringA("\tWMI ExecNotificationQuery: subscribed to new event-log records after record " +
                            std::to_string(s.lastDelivered));
    return source;
}

}  // namespace wmi
