#pragma once
// How an entry of the machine's journal becomes an event-log record: the log,
// type, source, event ID and message the entry gets, and the recognisers that
// turn a happening into the record Windows writes for it (a service stopped,
// a failed log-on, a bad block). Recognisers trust only the fields journald
// sets itself (_UID, _PID, _COMM, _EXE, _SYSTEMD_UNIT, _TRANSPORT); what a
// sender chose (its identifier, facility, text) never makes a recognised record.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An entry's fields as the journal gives them, the first value of each.
using JournalFields = std::map<std::string, std::string, std::less<>>;

// The record types, as the event log numbers them.
enum JournalRecordType : int {
    kJournalError = 1,
    kJournalWarning = 2,
    kJournalInformation = 4,
    kJournalSuccessAudit = 8,
    kJournalFailureAudit = 16,
};

struct JournalRecord {
    std::string log;     // Application, System or Security
    std::string source;
    int type = kJournalInformation;
    std::uint32_t eventId = 0;
    std::string message; // lines end in CR LF
    bool operator==(const JournalRecord&) const = default;
};

struct JournalMapSettings {
    int minPriority = 6;             // entries of a less severe priority are left out
    std::int64_t ownUid = 0;         // the desktop user, whose entries are imported
    std::string ownSource = "Quarnel";
};

// The record of an entry, or nothing for an entry that is left out: its
// priority is below the setting, it has no text message, another user's
// session wrote it, or it takes a name only this host writes under.
std::optional<JournalRecord> MapJournalEntry(const JournalFields& entry, const JournalMapSettings& settings);

// The source names this host's own records and recognisers use: an entry
// no recogniser made is never imported under one of them.
bool IsReservedJournalSource(std::string_view source, const JournalMapSettings& settings);

// The message as the event log keeps it: each lone LF made CR LF.
std::string JournalMessageText(std::string_view message);

// What a journal cursor says of its entry's place: the sequence-number
// series ("s=") and the number in it ("i=", hexadecimal); nothing for a
// text that does not hold both.
struct JournalSequence {
    std::string series;
    std::uint64_t number = 0;
    bool operator==(const JournalSequence&) const = default;
};
std::optional<JournalSequence> JournalCursorSequence(std::string_view cursor);

// "FIELD=value" lines (the journal's export format, text fields only) as fields.
JournalFields ParseJournalFieldLines(std::string_view text);

}  // namespace platform
