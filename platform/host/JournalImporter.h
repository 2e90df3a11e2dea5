#pragma once
// Follows the machine's journal into the event-log store: each new entry
// becomes a record (JournalEntryMap), written in one transaction with the
// journal cursor of the last entry read, so that no entry is imported twice
// and none is skipped across a kill of the process. One importer per host
// folder runs at a time (a lock in the host folder). Entries that arrived
// while no importer ran are imported when it starts, before its caller goes
// on, at most [Journal] Backlog of them; after that a thread of its own
// follows the journal and hands each batch to the store, whose doorbell
// wakes the subscriptions. host.ini [Journal]: Enabled (1), Namespace (empty:
// the system journal), MinPriority (6), Backlog (10000).
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Registers an event source under a log before its first record.
using JournalSourceRegistrar = std::function<void(const std::string& log, const std::string& source)>;

class JournalImporter {
public:
    // Nothing when the journal is switched off or another importer of this
    // host folder runs; a journal that cannot be read is said in a debug
    // line and a record, and followed in case it becomes readable; a
    // journal without files yet (its daemon not up) is looked for every second.
    static std::unique_ptr<JournalImporter> Start(JournalSourceRegistrar registrar);
    ~JournalImporter();
    JournalImporter(const JournalImporter&) = delete;
    JournalImporter& operator=(const JournalImporter&) = delete;

    struct State;

private:
    explicit JournalImporter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The source of the importer's own records (System log).
inline constexpr const char* kJournalImporterSource = "EventLog";
// Its event IDs: entries removed before they were read, a backlog cut, a journal it cannot read.
inline constexpr unsigned kJournalEntriesRemovedId = 6100;
inline constexpr unsigned kJournalBacklogCutId = 6101;
inline constexpr unsigned kJournalUnreadableId = 6102;

}  // namespace platform
