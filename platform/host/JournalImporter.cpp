/*
 * Runs one background importer that copies journal entries into the host's event-log store. Start
 * reads the settings and takes a lock file in the host folder. It then opens the journal, adds a
 * warning if this user cannot read it, and catches up from the saved cursor within the Backlog
 * limit before starting a follower thread. The follower imports new entries and then polls the
 * journal's descriptor together with an eventfd; the destructor writes to that eventfd to end the
 * thread. Records are committed in batches along with the cursor of the last entry read, and the
 * next run resumes after the last cursor saved.
 */
#include "platform/host/JournalImporter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <systemd/sd-id128.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/DebugLine.h"
#include "platform/host/EventLogStore.h"
#include "platform/host/HostFolder.h"
#include "platform/host/JournalEntryMap.h"

namespace platform {

namespace {

// ImportNew commits as soon as the batch reaches this size.
constexpr std::size_t kRecordsPerTransaction = 256;
// The poll timeout used while the journal has no files yet.
constexpr int kLookAgainMs = 1000;

void Say(const std::string& text) { WriteDebugLine("\tJournal: " + text); }

struct JournalSettings {
    bool enabled = true;
    std::string nameSpace;
    int minPriority = 6;
    long backlog = 10000;
};

JournalSettings ReadSettings() {
    JournalSettings s;
    s.enabled = HostSettingNumber("Journal", "Enabled", 1) != 0;
    s.nameSpace = HostSetting("Journal", "Namespace", "");
    // The value is clamped to 0 to 7, so 9 becomes 7 and -1 becomes 0.
    s.minPriority = static_cast<int>(std::clamp(HostSettingNumber("Journal", "MinPriority", 6), 0L, 7L));
    // A negative Backlog counts as 0, which cuts every entry that waited.
    s.backlog = std::max(0L, HostSettingNumber("Journal", "Backlog", 10000));
    return s;
}

std::string JournalName(const JournalSettings& s) {
    return s.nameSpace.empty() ? "the system journal" : "the journal of namespace " + s.nameSpace;
}

// The lock that makes one importer per host folder; released when the process ends, however it ends.
class HostFolderLock {
public:
    // O_NOFOLLOW refuses a symlink at the file's name, and LOCK_NB makes a held lock fail at once
    // instead of waiting. The lock belongs to the open descriptor, so it lasts exactly as long as
    // fd_ stays open.
    static std::optional<HostFolderLock> Take() {
        const std::string file = (HostFolder() / "journal.lock").string();
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return std::nullopt;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        return HostFolderLock(fd);
    }
    HostFolderLock(HostFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    HostFolderLock& operator=(HostFolderLock&& other) noexcept {
        // The swap hands this object's old descriptor to the moved-from one, whose destructor
        // closes it.
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~HostFolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    explicit HostFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

std::string Cursor(sd_journal* j) {
    char* text = nullptr;
    // A failure gives an empty cursor; the library returns a malloc'd string, which is why free
    // follows.
    if (sd_journal_get_cursor(j, &text) < 0 || !text) return "";
    std::string cursor = text;
    std::free(text);
    return cursor;
}

JournalFields Fields(sd_journal* j) {
    JournalFields fields;
    const void* data = nullptr;
    std::size_t length = 0;
    // Each data item is "NAME=value"; an item with no '=' is skipped, and emplace keeps the first
    // value of a repeated field.
    SD_JOURNAL_FOREACH_DATA(j, data, length) {
        const std::string_view field(static_cast<const char*>(data), length);
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) continue;
        fields.emplace(std::string(field.substr(0, equals)), std::string(field.substr(equals + 1)));
    }
    return fields;
}

std::int64_t RealtimeSeconds(sd_journal* j) {
    std::uint64_t usec = 0;
    // Whole seconds since the epoch, with 0 when the entry has no time.
    return sd_journal_get_realtime_usec(j, &usec) >= 0 ? static_cast<std::int64_t>(usec / 1000000) : 0;
}

// The importer's own notices all go to the System log under its own source, with the text as their
// single string.
EventRecord ImporterRecord(int type, unsigned id, const std::string& text) {
    EventRecord record;
    record.log = "System";
    record.source = kJournalImporterSource;
    record.type = type;
    record.eventId = id;
    record.strings = {text};
    return record;
}

// A journal opened before journald wrote any file reports neither kind.
bool HasFiles(sd_journal* j) { return sd_journal_has_runtime_files(j) > 0 || sd_journal_has_persistent_files(j) > 0; }

// Where journald keeps the journal's files, volatile and persistent.
std::vector<std::string> JournalFolders(const JournalSettings& s) {
    sd_id128_t machine{};
    if (sd_id128_get_machine(&machine) < 0) return {};
    char id[SD_ID128_STRING_MAX];
    sd_id128_to_string(machine, id);
    // The folder is named by the machine ID, with ".namespace" added for a namespace.
    const std::string folder = std::string(id) + (s.nameSpace.empty() ? "" : "." + s.nameSpace);
    return {"/run/log/journal/" + folder, "/var/log/journal/" + folder};
}

// A journal there is that this user cannot read. A journal whose daemon has
// not written a file yet is no such journal: it is looked for again.
bool JournalUnreadable(sd_journal* j, const JournalSettings& s) {
    for (const std::string& folder : JournalFolders(s)) {
        // A folder that does not exist is skipped, so a journal that has not written anything yet
        // is not called unreadable.
        if (::access(folder.c_str(), F_OK) != 0) continue;
        // A folder that exists but cannot be listed and entered, or a system.journal that exists
        // but cannot be read, makes the journal unreadable.
        if (::access(folder.c_str(), R_OK | X_OK) != 0) return true;
        const std::string file = folder + "/system.journal";
        if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), R_OK) != 0) return true;
    }
    return false;
}

}  // namespace

// Start builds this on its own thread; once the follower runs, only Follow uses it until the
// destructor signals stopFd and joins.
struct JournalImporter::State {
    JournalSettings settings;
    JournalMapSettings map;
    JournalSourceRegistrar registrar;
    std::optional<HostFolderLock> lock;
    sd_journal* journal = nullptr;
    std::unique_ptr<HostEventLogStore> store;
    std::string stateKey;
    // Saved through Commit, so the next run resumes after it.
    std::string cursor;                       // of the last entry read
    std::optional<JournalSequence> sequence;  // of the same entry
    // Files this user cannot read leave gaps in the numbers that are no loss.
    bool unreadable = false;
    // Each log and source pair goes to the registrar at most once, even when registering it
    // failed.
    std::set<std::pair<std::string, std::string>> registered;
    std::vector<EventRecord> batch;
    int stopFd = -1;
    std::thread follower;

    ~State() {
        if (stopFd >= 0) ::close(stopFd);
        if (journal) sd_journal_close(journal);
    }

    // Opened and watched from before the first look, so that nothing written meanwhile is missed.
    void Open() {
        // Reopening drops the old handle and its position, so each caller seeks afterwards.
        if (journal) sd_journal_close(journal);
        journal = nullptr;
        const char* name = settings.nameSpace.empty() ? nullptr : settings.nameSpace.c_str();
        const int opened = sd_journal_open_namespace(&journal, name, SD_JOURNAL_LOCAL_ONLY);
        if (opened < 0) {
            journal = nullptr;
            throw std::runtime_error(std::string("cannot open it: ") + std::strerror(-opened));
        }
        // A throw leaves the journal open; ~State closes it.
        if (sd_journal_get_fd(journal) < 0) throw std::runtime_error("cannot watch it");
    }

    // The journal's files are only found when it is opened: a journal whose
    // daemon came up after that is opened again, and read from its start.
    bool LookAgainForFiles() {
        Open();
        if (!HasFiles(journal)) return false;
        Say(JournalName(settings) + " has files now; importing them");
        // With no cursor yet, the newly found files are read from their first entry.
        if (cursor.empty())
            sd_journal_seek_head(journal);
        else
            SeekSavedPlace();
        return true;
    }

    void Register(const std::string& log, const std::string& source) {
        // The pair is inserted before the call, so a failing registrar is not asked again for it.
        if (!registered.insert({log, source}).second || !registrar) return;
        try {
            registrar(log, source);
        } catch (const std::exception& e) {
            Say("cannot register the source " + source + " of the " + log + " log: " + e.what());
        }
    }

    void Add(EventRecord record) {
        Register(record.log, record.source);
        batch.push_back(std::move(record));
    }

    void Commit() {
        // Without a cursor the records are appended alone; otherwise the batch goes to the store
        // in one call together with the cursor. An empty batch still saves the cursor.
        if (cursor.empty()) {
            for (EventRecord& record : batch) store->Append(record);
        } else {
            store->AppendWithState(batch, stateKey, cursor);
        }
        batch.clear();
    }

    // The entry at the journal's position is read: its record (if it gets
    // one) and the place become part of the batch.
    void Take(bool import) {
        const std::string at = Cursor(journal);
        const auto seq = JournalCursorSequence(at);
        const bool sameSeries = seq && sequence && seq->series == sequence->series;
        // An entry of the same series with a number not above the last one has been read before;
        // it is skipped and the cursor does not move.
        if (sameSeries && seq->number <= sequence->number) return;  // read before
        // A jump such as 10 to 14 writes a warning that 3 entries were removed; no warning is
        // written while skipping, for another series, or when files were unreadable.
        if (sameSeries && seq->number > sequence->number + 1 && import && !unreadable) {
            const std::uint64_t removed = seq->number - sequence->number - 1;
            Add(ImporterRecord(kJournalWarning, kJournalEntriesRemovedId,
                               std::to_string(removed) + " journal entries were removed before they were imported."));
        }
        if (import) {
            if (auto mapped = MapJournalEntry(Fields(journal), map)) {
                EventRecord record;
                record.log = mapped->log;
                record.source = mapped->source;
                record.type = mapped->type;
                record.eventId = mapped->eventId;
                record.strings = {mapped->message};
                record.timeGenerated = RealtimeSeconds(journal);
                Add(std::move(record));
            }
        }
        // The cursor moves even when the entry gave no record or was skipped, so such an entry
        // counts as read.
        cursor = at;
        if (seq) sequence = seq;
    }

    // Every entry after the position, in transactions of a few hundred.
    void ImportNew() {
        // read makes Commit save the new cursor even when no entry gave a record.
        bool read = false;
        while (sd_journal_next(journal) > 0) {
            Take(true);
            read = true;
            if (batch.size() >= kRecordsPerTransaction) Commit();
        }
        if (read || !batch.empty()) Commit();
    }

    // At the entry imported last (or before the first not imported yet), so
    // that the next step reads the first new one.
    void SeekSavedPlace() {
        // A cursor the journal cannot seek to restarts from the head.
        if (sd_journal_seek_cursor(journal, cursor.c_str()) < 0) {
            sd_journal_seek_head(journal);
            return;
        }
        // If the entry reached is not the saved one, that entry was removed; stepping back leaves
        // the next step on the first entry after the saved place.
        if (sd_journal_next(journal) > 0 && sd_journal_test_cursor(journal, cursor.c_str()) <= 0)
            sd_journal_previous(journal);
    }

    // Leaves the position at the journal's end; ImportBacklog seeks back afterwards.
    long CountAfterPosition() {
        long count = 0;
        while (sd_journal_next(journal) > 0) ++count;
        return count;
    }

    // The first run starts at the journal's end; a later one imports what
    // came since, the last Backlog entries of it.
    void ImportBacklog() {
        const auto saved = store->StateValue(stateKey);
        // On the first run the position goes to the last entry, whose cursor is committed with an
        // empty batch so that only later entries are imported; an empty journal starts at its head
        // instead.
        if (!saved) {
            sd_journal_seek_tail(journal);
            if (sd_journal_previous(journal) > 0) {
                cursor = Cursor(journal);
                sequence = JournalCursorSequence(cursor);
                Commit();
            } else {
                sd_journal_seek_head(journal);
            }
            Say("importing " + JournalName(settings) + " from its end");
            return;
        }
        cursor = *saved;
        sequence = JournalCursorSequence(cursor);
        SeekSavedPlace();
        const long waiting = CountAfterPosition();
        SeekSavedPlace();
        // With 12000 waiting and Backlog 10000, the first 2000 are stepped over through
        // Take(false), which moves the cursor without records; after the warning, ImportNew
        // imports the remaining 10000.
        if (waiting > settings.backlog) {
            const long cut = waiting - settings.backlog;
            for (long i = 0; i < cut && sd_journal_next(journal) > 0; ++i) Take(false);
            Add(ImporterRecord(kJournalWarning, kJournalBacklogCutId,
                               std::to_string(cut) + " journal entries that arrived while no monitor ran were not "
                                                     "imported; the " +
                                   std::to_string(settings.backlog) + " after them were."));
        }
        ImportNew();
        Say("imported " + JournalName(settings) + " up to its end (" + std::to_string(waiting) +
            " entries arrived while no monitor ran)");
    }

    void Follow() {
        try {
            bool filesSeen = HasFiles(journal);
            if (!filesSeen && !unreadable) Say(JournalName(settings) + " has no files yet; looking for them every second");
            // Each turn imports first, so entries written between the last commit and the poll are
            // not left waiting.
            for (;;) {
                ImportNew();
                pollfd waits[2] = {{sd_journal_get_fd(journal), static_cast<short>(sd_journal_get_events(journal)), 0},
                                   {stopFd, POLLIN, 0}};
                // Without files the journal is looked at again every second; with files the wait
                // is the journal's own timeout.
                const int ms = filesSeen ? JournalTimeoutMs() : kLookAgainMs;
                // EINTR just ends the wait; any other poll failure ends the thread with its
                // message.
                if (::poll(waits, 2, ms) < 0 && errno != EINTR) throw std::runtime_error(std::strerror(errno));
                // Any activity on the eventfd ends the thread before the journal is processed
                // again.
                if (waits[1].revents) return;
                // After a wake-up the library must process the change before the next read and
                // poll.
                sd_journal_process(journal);
                // Once files are found, filesSeen stays true and the journal is not reopened
                // again.
                if (!filesSeen) filesSeen = LookAgainForFiles();
            }
        } catch (const std::exception& e) {
            Say("stopped following " + JournalName(settings) + ": " + e.what());
        }
    }

    // How long the journal may be left alone; -1 for as long as nothing is written.
    int JournalTimeoutMs() {
        std::uint64_t timeout = 0;
        // The library gives an absolute CLOCK_MONOTONIC deadline in microseconds, with all bits
        // set meaning none.
        if (sd_journal_get_timeout(journal, &timeout) < 0 || timeout == static_cast<std::uint64_t>(-1)) return -1;
        struct timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::uint64_t nowUsec = static_cast<std::uint64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
        // The wait is rounded up to whole milliseconds and capped at 60000; a deadline 2500 µs
        // ahead gives 3 ms, and a deadline past gives 0.
        return timeout > nowUsec ? static_cast<int>(std::min<std::uint64_t>((timeout - nowUsec + 999) / 1000, 60000)) : 0;
    }
};

std::unique_ptr<JournalImporter> JournalImporter::Start(JournalSourceRegistrar registrar) {
    auto s = std::make_unique<State>();
    s->settings = ReadSettings();
    // A disabled importer, a lock held elsewhere and a failed setup all return nullptr.
    if (!s->settings.enabled) return nullptr;
    s->lock = HostFolderLock::Take();
    if (!s->lock) {
        Say("another program of this host imports the journal");
        return nullptr;
    }
    s->registrar = std::move(registrar);
    // The host has a Security log, and the importer's own source, from the start.
    s->Register("Security", "Microsoft-Windows-Security-Auditing");
    s->Register("System", kJournalImporterSource);
    s->map.minPriority = s->settings.minPriority;
    // This process's real UID stands for the desktop user whose entries are kept.
    s->map.ownUid = static_cast<std::int64_t>(::getuid());
    // Each namespace saves its own cursor; the system journal uses the key with an empty suffix.
    s->stateKey = "journal cursor " + s->settings.nameSpace;
    try {
        s->store = std::make_unique<HostEventLogStore>();
        s->Open();
        if (JournalUnreadable(s->journal, s->settings)) {
            const std::string text = "The event log does not show the machine's events: " + JournalName(s->settings) +
                                     " cannot be read by this user. A member of the group systemd-journal (or adm) "
                                     "can read it.";
            Say(text);
            // The warning is the first record of the batch; unreadable also stops gap warnings
            // later.
            s->Add(ImporterRecord(kJournalWarning, kJournalUnreadableId, text));
            s->unreadable = true;
        }
        s->ImportBacklog();
        // Catches a batch ImportBacklog left uncommitted, such as the unreadable warning on a
        // first run over an empty journal.
        if (!s->batch.empty()) s->Commit();
        // A failure here returns nullptr, and ~State closes the journal.
        s->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (s->stopFd < 0) throw std::runtime_error("eventfd");
    } catch (const std::exception& e) {
        Say(std::string("cannot import ") + JournalName(s->settings) + ": " + e.what());
        return nullptr;
    }
    // The raw pointer stays valid because the importer's destructor joins the thread before the
    // State is freed.
    State* state = s.get();
    s->follower = std::thread([state] { state->Follow(); });
    return std::unique_ptr<JournalImporter>(new JournalImporter(std::move(s)));
}

JournalImporter::JournalImporter(std::unique_ptr<State> state) : state_(std::move(state)) {}

JournalImporter::~JournalImporter() {
    const std::uint64_t one = 1;
    // Writing 1 to the eventfd wakes the follower's poll; join then waits for Follow to return, at
    // once if it has already stopped.
    if (::write(state_->stopFd, &one, sizeof one) < 0) Say("cannot stop following the journal");
    if (state_->follower.joinable()) state_->follower.join();
}

}  // namespace platform
