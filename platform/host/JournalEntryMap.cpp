/*
 * Turns one journal entry's fields into at most one event-log record, plus parses journal cursors
 * and "FIELD=value" text. MapJournalEntry first drops an entry for its priority, a missing or
 * non-text message, or another user's UID. It then tries each recogniser in kRecognisers order,
 * and the first record returned is used with its fixed log, source, event ID and wording.
 * Otherwise the entry gets a source from its identifier or command name, unless that name is
 * reserved, and a log and type from its transport, facility and priority.
 */
#include "platform/host/JournalEntryMap.h"

#include <array>
#include <charconv>
#include <vector>

namespace platform {

namespace {

// --- fields journald sets ---------------------------------------------------------------
std::optional<std::string_view> Field(const JournalFields& entry, std::string_view name) {
    // The std::less<> comparator of JournalFields lets this look up a string_view without building
    // a string; the returned view points into the map and lives only as long as that entry.
    const auto found = entry.find(name);
    if (found == entry.end()) return std::nullopt;
    return std::string_view(found->second);
}

bool FieldIs(const JournalFields& entry, std::string_view name, std::string_view value) {
    const auto field = Field(entry, name);
    // A missing field never equals any value, not even an empty one.
    return field && *field == value;
}

// Accepts only text that is wholly a base-10 integer in int64 range: "42" and "-3" pass, while "",
// " 42", "+42", "42x" and out-of-range values give nothing.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> NumberField(const JournalFields& entry, std::string_view name) {
    const auto field = Field(entry, name);
    return field ? Number(*field) : std::nullopt;
}

// substr clamps its length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool EndsWith(std::string_view text, std::string_view end) {
    // The size check keeps the subtraction from wrapping and substr from throwing when the text is
    // shorter than the suffix.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool SentByRoot(const JournalFields& entry) { return FieldIs(entry, "_UID", "0"); }
bool FromKernel(const JournalFields& entry) { return FieldIs(entry, "_TRANSPORT", "kernel"); }
// The service manager itself: only process 1 of the machine, as root, through the journal's own protocol.
bool FromServiceManager(const JournalFields& entry) {
    // All three must hold: a root process with another PID, or PID 1 writing through syslog or
    // stdout, does not count.
    return FieldIs(entry, "_PID", "1") && SentByRoot(entry) && FieldIs(entry, "_TRANSPORT", "journal");
}

// Whole-path equality only; an entry with no _EXE never matches.
bool ExeIsOneOf(const JournalFields& entry, std::initializer_list<std::string_view> paths) {
    const auto exe = Field(entry, "_EXE");
    if (!exe) return false;
    for (std::string_view path : paths)
        if (*exe == path) return true;
    return false;
}

// sshd as root: its own program, or a process of its unit.
bool FromSshd(const JournalFields& entry) {
    // The root check comes first, so a non-root program at one of these paths is never taken for
    // sshd.
    if (!SentByRoot(entry)) return false;
    if (ExeIsOneOf(entry, {"/usr/sbin/sshd", "/usr/bin/sshd", "/sbin/sshd", "/usr/lib/openssh/sshd-session",
                           "/usr/libexec/openssh/sshd-session", "/usr/libexec/sshd-session"}))
        return true;
    // Falls back to the unit for processes whose _EXE matches none of the listed paths.
    const auto unit = Field(entry, "_SYSTEMD_UNIT");
    if (!unit) return false;
    for (std::string_view name : {"ssh", "sshd"})
        if (*unit == std::string(name) + ".service" || StartsWith(*unit, std::string(name) + "@")) return true;
    return false;
}

// Both root and one of the two program paths are required.
bool FromCoredump(const JournalFields& entry) {
    return SentByRoot(entry) &&
           ExeIsOneOf(entry, {"/lib/systemd/systemd-coredump", "/usr/lib/systemd/systemd-coredump"});
}

// --- text ----------------------------------------------------------------------------------
bool IsUtf8Text(std::string_view text) {
    // Walks the text one sequence at a time by its lead byte: below 0x80 one byte, 110xxxxx two,
    // 1110xxxx three, 11110xxx four; any other lead, including a stray 10xxxxxx byte, fails. For
    // example C3 A9 has lead C3 (C3>>5 is 6, so length 2) and A9&C0 is 0x80, so it passes.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A NUL byte rejects the whole text, as does a sequence cut off by the end of the text.
        if (lead == 0) return false;
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Only ASCII letters change; bytes of multibyte characters pass through as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Used for reserved source names, so "eventlog" matches "EventLog".
bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The text up to the first of the stop characters (or the end).
std::string_view TokenAt(std::string_view text, std::size_t start, std::string_view stops = " ") {
    // A start at or past the end gives an empty view instead of letting substr throw.
    if (start >= text.size()) return {};
    const std::size_t end = text.find_first_of(stops, start);
    // For example TokenAt("dev sda, sector", 4, ", ") stops at the comma and gives "sda".
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The token after the first "name" in the text, e.g. "rhost=" -> its value.
std::string_view ValueAfter(std::string_view text, std::string_view name) {
    // A match counts only at the start or after a space or ';', so looking for "user=" in "ruser=
    // rhost=h user=bob" skips the "ruser=" hit and gives "bob". A name not found, or followed
    // straight by a space or ';', gives an empty view.
    std::size_t at = text.find(name);
    while (at != std::string_view::npos && at > 0 && text[at - 1] != ' ' && text[at - 1] != ';')
        at = text.find(name, at + 1);
    return at == std::string_view::npos ? std::string_view() : TokenAt(text, at + name.size(), " ;");
}

std::string Str(std::string_view text) { return std::string(text); }

// --- the records Windows writes ----------------------------------------------------------
constexpr const char* kServiceControlManager = "Service Control Manager";
constexpr const char* kSecurityAuditing = "Microsoft-Windows-Security-Auditing";
constexpr const char* kDisk = "Disk";
constexpr const char* kNtfs = "Ntfs";
constexpr const char* kResourceExhaustion = "Microsoft-Windows-Resource-Exhaustion-Detector";
constexpr const char* kApplicationError = "Application Error";
constexpr const char* kEventLogSource = "EventLog";

// Every service record goes to the System log under the Service Control Manager source.
JournalRecord ServiceRecord(int type, std::uint32_t id, std::string message) {
    return {"System", kServiceControlManager, type, id, std::move(message)};
}

struct LogOn {
    std::string account, address, port;
};

// The account and address go into the text unchanged; an empty port is written as "-". A failure
// becomes a failure audit with ID 4625, otherwise a success audit with ID 4624, always in the
// Security log.
JournalRecord LogOnRecord(bool failed, const LogOn& logOn) {
    const std::string text =
        std::string(failed ? "An account failed to log on.\r\n\r\nAccount For Which Logon Failed:\r\n"
                           : "An account was successfully logged on.\r\n\r\nNew Logon:\r\n") +
        "\tAccount Name:\t\t" + logOn.account + "\r\n\r\nNetwork Information:\r\n\tSource Network Address:\t" +
        logOn.address + "\r\n\tSource Port:\t\t" + (logOn.port.empty() ? "-" : logOn.port);
    return {"Security", kSecurityAuditing, failed ? kJournalFailureAudit : kJournalSuccessAudit,
            failed ? 4625u : 4624u, text};
}

// --- recognisers -------------------------------------------------------------------------------
// The service manager's job and unit messages, by their message IDs.
constexpr std::string_view kUnitStarted = "39f53479d3a045ac8e11786248231fbf";
constexpr std::string_view kUnitStopped = "9d1aaa27d60140bd96365438aad20286";
constexpr std::string_view kUnitFailed = "be02cf6855d2428ba40df7e9d022f03d";
constexpr std::string_view kUnitFailureResult = "d9b373ed55a64feb8242e02dbe79a49c";
constexpr std::string_view kUnitRestartScheduled = "5eb03494b6584870a536b337290809b3";
constexpr std::string_view kCoredump = "fc2e22bc6ee647b6b90729ab34a250b1";

std::optional<JournalRecord> RecogniseServiceChange(const JournalFields& entry) {
    if (!FromServiceManager(entry)) return std::nullopt;
    const auto id = Field(entry, "MESSAGE_ID");
    const auto unit = Field(entry, "UNIT");
    // Only ".service" units are handled; size 8 is a unit named just ".service", which would leave
    // an empty name.
    if (!id || !unit || !EndsWith(*unit, ".service") || unit->size() == 8) return std::nullopt;
    // 8 is the length of ".service", so "cron.service" gives "cron".
    const std::string name = Str(unit->substr(0, unit->size() - 8));
    const std::string terminated = "The " + name + " service terminated unexpectedly.  It has done this 1 time(s).";
    // Start and stop count only with JOB_RESULT "done"; any other result falls through to nothing
    // here, and the entry then goes on to the later recognisers and the plain mapping.
    if (*id == kUnitStarted && FieldIs(entry, "JOB_RESULT", "done"))
        return ServiceRecord(kJournalInformation, 7036, "The " + name + " service entered the running state.");
    if (*id == kUnitStopped && FieldIs(entry, "JOB_RESULT", "done"))
        return ServiceRecord(kJournalInformation, 7036, "The " + name + " service entered the stopped state.");
    // The repeat count in the text is fixed at 1, whatever the unit's real history.
    if (*id == kUnitFailureResult) return ServiceRecord(kJournalError, 7034, terminated);
    if (*id == kUnitRestartScheduled)
        return ServiceRecord(kJournalError, 7031,
                             terminated + "  The following corrective action will be taken in 0 milliseconds: "
                                          "Restart the service.");
    // The unit's own MESSAGE follows a CR LF with its lone LFs made CR LF; a missing message
    // leaves the text ending at the CR LF.
    if (*id == kUnitFailed)
        return ServiceRecord(kJournalError, 7000,
                             "The " + name + " service failed to start due to the following error: \r\n" +
                                 JournalMessageText(Field(entry, "MESSAGE").value_or("")));
    return std::nullopt;
}

// "Failed <method> for [invalid user ]U from IP port P ssh2", "Invalid user U
// from IP port P", "Accepted <method> for U from IP port P ssh2".
std::optional<JournalRecord> RecogniseSshLogOn(const JournalFields& entry) {
    // Only root sshd lines are considered, so a user process writing the same text makes no log-on
    // record.
    if (!FromSshd(entry)) return std::nullopt;
    const std::string_view text = Field(entry, "MESSAGE").value_or("");
    const bool failed = StartsWith(text, "Failed ");
    const bool invalid = StartsWith(text, "Invalid user ");
    if (!failed && !invalid && !StartsWith(text, "Accepted ")) return std::nullopt;
    std::size_t accountStart = 0;
    if (invalid) {
        // 13 is the length of "Invalid user ".
        accountStart = 13;
    } else {
        const std::size_t forAt = text.find(" for ");
        if (forAt == std::string_view::npos) return std::nullopt;
        // 5 is the length of " for ".
        accountStart = forAt + 5;
        if (failed && StartsWith(text.substr(accountStart), "invalid user ")) accountStart += 13;
    }
    // rfind takes the last " from ", so an account name that itself holds " from " stays whole; a
    // " from " before the account start rejects the line.
    const std::size_t fromAt = text.rfind(" from ");
    if (fromAt == std::string_view::npos || fromAt < accountStart) return std::nullopt;
    LogOn logOn{Str(text.substr(accountStart, fromAt - accountStart)), Str(TokenAt(text, fromAt + 6)), ""};
    // The port is searched only after the address; a line with no " port " keeps the port empty,
    // and the record shows "-".
    const std::size_t portAt = text.find(" port ", fromAt + 6);
    if (portAt != std::string_view::npos) logOn.port = Str(TokenAt(text, portAt + 6));
    // An empty address means " from " ended the text or was followed by another space.
    if (logOn.address.empty()) return std::nullopt;
    // An "Invalid user" line is recorded as a failed log-on.
    return LogOnRecord(failed || invalid, logOn);
}

// "pam_unix(<service>:auth): authentication failure; ... rhost=IP  user=U"
// from a program running as root. sshd's own line already counts its failures.
std::optional<JournalRecord> RecogniseAuthenticationFailure(const JournalFields& entry) {
    // Kernel lines are excluded even when their _UID is 0.
    if (!SentByRoot(entry) || FromKernel(entry)) return std::nullopt;
    const std::string_view text = Field(entry, "MESSAGE").value_or("");
    constexpr std::string_view kFailure = ":auth): authentication failure;";
    // The text must begin with "pam_" and contain the failure phrase anywhere after it.
    if (!StartsWith(text, "pam_") || text.find(kFailure) == std::string_view::npos) return std::nullopt;
    const std::size_t open = text.find('(');
    const std::size_t colon = text.find(':', open);
    if (open == std::string_view::npos || colon == std::string_view::npos) return std::nullopt;
    // The name between '(' and the next ':' is the PAM service; "pam_unix(sshd:auth)" is dropped
    // here.
    if (text.substr(open + 1, colon - open - 1) == "sshd") return std::nullopt;
    // Either value may be empty; a missing user= leaves the account blank.
    LogOn logOn{Str(ValueAfter(text, "user=")), Str(ValueAfter(text, "rhost=")), ""};
    // A failure with no rhost=, such as a local log-on, is shown with "-" as its address.
    if (logOn.address.empty()) logOn.address = "-";
    return LogOnRecord(true, logOn);
}

// "... I/O error, dev sda, sector 2048 op 0x0:(READ) ..."
std::optional<JournalRecord> RecogniseBadBlock(const JournalFields& entry) {
    if (!FromKernel(entry)) return std::nullopt;
    const std::string_view text = Field(entry, "MESSAGE").value_or("");
    const std::size_t at = text.find("I/O error, dev ");
    if (at == std::string_view::npos) return std::nullopt;
    // 15 is the length of "I/O error, dev "; the device name ends at the next comma or space.
    const std::string_view device = TokenAt(text, at + 15, ", ");
    const std::size_t sectorAt = text.find(", sector ", at);
    if (device.empty() || sectorAt == std::string_view::npos) return std::nullopt;
    // 9 is the length of ", sector "; the sector must be a whole decimal number, so "sector 2048
    // op" gives "2048" and anything else drops the line.
    const std::string_view sector = TokenAt(text, sectorAt + 9, " ,");
    if (!Number(sector)) return std::nullopt;
    // The escaped backslashes write "\Device\sda".
    return JournalRecord{"System", kDisk, kJournalError, 7,
                         "The device, \\Device\\" + Str(device) + ", has a bad block (sector " + Str(sector) + ")."};
}

// "EXT4-fs error (device sda1): ..."
std::optional<JournalRecord> RecogniseFileSystemError(const JournalFields& entry) {
    if (!FromKernel(entry)) return std::nullopt;
    const std::string_view text = Field(entry, "MESSAGE").value_or("");
    constexpr std::string_view kStart = "EXT4-fs error (device ";
    const std::size_t at = text.find(kStart);
    if (at == std::string_view::npos) return std::nullopt;
    // The volume ends at ')' or ':', so "(device sda1): ..." gives "sda1"; the whole kernel line
    // is then appended to the record.
    const std::string_view volume = TokenAt(text, at + kStart.size(), "):");
    if (volume.empty()) return std::nullopt;
    return JournalRecord{"System", kNtfs, kJournalError, 55,
                         "A corruption was discovered in the file system structure on volume " + Str(volume) +
                             ".\r\n\r\n" + JournalMessageText(text)};
}

// "Out of memory: Killed process 1234 (name) ..." (and the cgroup's and older kernels' wording).
std::optional<JournalRecord> RecogniseOutOfMemoryKill(const JournalFields& entry) {
    if (!FromKernel(entry)) return std::nullopt;
    const std::string_view text = Field(entry, "MESSAGE").value_or("");
    // The search leaves out the "O" so that both "Out of memory" and the cgroup's "out of memory"
    // match; the character before is checked below. 29 and 27 are the lengths of the two search
    // texts.
    std::size_t at = text.find("ut of memory: Killed process ");
    std::size_t skip = 29;
    if (at == std::string_view::npos) {
        at = text.find("ut of memory: Kill process ");
        skip = 27;
    }
    // A hit at index 0 has no preceding character and is rejected, as is any preceding character
    // other than 'O' or 'o'.
    if (at == std::string_view::npos || at == 0 || (text[at - 1] != 'O' && text[at - 1] != 'o')) return std::nullopt;
    const std::string_view pid = TokenAt(text, at + skip);
    // Assumes exactly one space between the PID and '(': in "Killed process 1234 (nginx) ..." the
    // PID is "1234" and '(' follows it at one character's distance.
    const std::size_t open = at + skip + pid.size() + 1;
    if (!Number(pid) || open >= text.size() || text[open] != '(') return std::nullopt;
    const std::size_t close = text.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    // The name runs to the first ')', so a process name that itself holds ')' is cut there.
    const std::string name = Str(text.substr(open + 1, close - open - 1));
    return JournalRecord{"System", kResourceExhaustion, kJournalWarning, 2004,
                         "Windows successfully diagnosed a low virtual memory condition. The following programs "
                         "consumed the most virtual memory: " +
                             name + " (" + Str(pid) + ")."};
}

std::optional<JournalRecord> RecogniseCoreDump(const JournalFields& entry) {
    // Needs both the root coredump program and the matching MESSAGE_ID; any missing COREDUMP_
    // field becomes an empty string in the text.
    if (!FromCoredump(entry) || !FieldIs(entry, "MESSAGE_ID", kCoredump)) return std::nullopt;
    const std::string comm = Str(Field(entry, "COREDUMP_COMM").value_or(""));
    const std::string exe = Str(Field(entry, "COREDUMP_EXE").value_or(""));
    const std::string pid = Str(Field(entry, "COREDUMP_PID").value_or(""));
    const std::string signal = Str(Field(entry, "COREDUMP_SIGNAL_NAME").value_or(""));
    return JournalRecord{"Application", kApplicationError, kJournalError, 1000,
                         "Faulting application name: " + comm + "\r\nFaulting process id: " + pid +
                             "\r\nFaulting application path: " + exe + "\r\nException: " + signal};
}

using Recogniser = std::optional<JournalRecord> (*)(const JournalFields&);
// MapJournalEntry tries these in this order and keeps the first record returned.
constexpr std::array<Recogniser, 7> kRecognisers = {
    RecogniseServiceChange,   RecogniseSshLogOn,        RecogniseAuthenticationFailure, RecogniseBadBlock,
    RecogniseFileSystemError, RecogniseOutOfMemoryKill, RecogniseCoreDump,
};

// --- the mapping of everything else -----------------------------------------------------------
constexpr int kDefaultPriority = 6;
constexpr std::int64_t kFirstUserUid = 1000;
constexpr std::size_t kLongestSource = 255;

// A missing, non-numeric or out-of-range PRIORITY counts as 6.
int Priority(const JournalFields& entry) {
    const auto priority = NumberField(entry, "PRIORITY");
    return priority && *priority >= 0 && *priority <= 7 ? static_cast<int>(*priority) : kDefaultPriority;
}

// Priorities 0 to 3 give error, 4 warning, and 5 to 7 information.
int TypeOfPriority(int priority) {
    if (priority <= 3) return kJournalError;
    if (priority == 4) return kJournalWarning;
    return kJournalInformation;
}

bool IsSecurityEntry(const JournalFields& entry) {
    const auto facility = NumberField(entry, "SYSLOG_FACILITY");
    // Facilities 4 and 10 are the syslog auth and authpriv numbers; audit-transport entries count
    // as security ones whatever their facility.
    return (facility && (*facility == 4 || *facility == 10)) || FieldIs(entry, "_TRANSPORT", "audit");
}

bool IsSystemEntry(const JournalFields& entry) {
    return FromKernel(entry) || FieldIs(entry, "_TRANSPORT", "driver") || FromServiceManager(entry);
}

// Another user's session: a regular account that is not the desktop user.
bool FromAnotherUser(const JournalFields& entry, const JournalMapSettings& settings) {
    // A missing or non-numeric _UID, any UID below 1000 such as root and system accounts, and the
    // desktop user's own UID are all kept.
    const auto uid = NumberField(entry, "_UID");
    return uid && *uid >= kFirstUserUid && *uid != settings.ownUid;
}

// A registry key name: no backslash, at most 255 bytes, cut at a whole character.
std::string SourceKeyName(std::string_view name) {
    // Each backslash and control byte below 0x20 becomes '_'.
    std::string source(name);
    for (char& c : source)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    // The cut steps back from byte 255 while that byte is a continuation byte, so it lands on a
    // lead byte: a two-byte character at bytes 254 and 255 gives cut 254 and a 254-byte name.
    if (source.size() > kLongestSource) {
        std::size_t cut = kLongestSource;
        while (cut > 0 && (static_cast<unsigned char>(source[cut]) & 0xC0) == 0x80) --cut;
        source.resize(cut);
    }
    return source;
}

std::string SourceOf(const JournalFields& entry) {
    for (std::string_view name : {"SYSLOG_IDENTIFIER", "_COMM"})
        if (const auto field = Field(entry, name); field && !field->empty()) return SourceKeyName(*field);
    return "journal";
}

}  // namespace

// An LF already preceded by CR is kept as it is and a lone CR is left alone, so "a\nb\r\nc"
// becomes "a\r\nb\r\nc".
std::string JournalMessageText(std::string_view message) {
    std::string text;
    // The 16 extra bytes are room for a few added CRs before the string has to grow.
    text.reserve(message.size() + 16);
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) text += '\r';
        text += message[i];
    }
    return text;
}

bool IsReservedJournalSource(std::string_view source, const JournalMapSettings& settings) {
    // Covers the settings' own source, every recogniser source and EventLog, compared without
    // regard to ASCII case.
    for (std::string_view reserved : {std::string_view(settings.ownSource), std::string_view(kServiceControlManager),
                                      std::string_view(kSecurityAuditing), std::string_view(kDisk),
                                      std::string_view(kNtfs), std::string_view(kResourceExhaustion),
                                      std::string_view(kApplicationError), std::string_view(kEventLogSource)})
        if (SameTextIgnoringCase(source, reserved)) return true;
    return false;
}

std::optional<JournalRecord> MapJournalEntry(const JournalFields& entry, const JournalMapSettings& settings) {
    const int priority = Priority(entry);
    const auto message = Field(entry, "MESSAGE");
    // A larger priority number is less severe, so the default minPriority of 6 keeps 0 to 6 and
    // drops 7; a message with a NUL or broken UTF-8 drops the entry too.
    if (priority > settings.minPriority || !message || !IsUtf8Text(*message)) return std::nullopt;
    // This comes before the recognisers, so no entry of another regular user reaches any of them.
    if (FromAnotherUser(entry, settings)) return std::nullopt;
    for (Recogniser recognise : kRecognisers)
        if (auto record = recognise(entry)) return record;
    JournalRecord record;
    record.source = SourceOf(entry);
    // Only the plain mapping is checked here; a recognised record keeps its reserved source, and
    // an unrecognised entry under such a name is dropped, not renamed.
    if (IsReservedJournalSource(record.source, settings)) return std::nullopt;
    record.message = JournalMessageText(*message);
    // A security entry is an audit: priority 4 or more severe is a failure audit, otherwise a
    // success audit. The event ID stays 0 on this path.
    if (IsSecurityEntry(entry)) {
        record.log = "Security";
        record.type = priority <= 4 ? kJournalFailureAudit : kJournalSuccessAudit;
    } else {
        record.log = IsSystemEntry(entry) ? "System" : "Application";
        record.type = TypeOfPriority(priority);
    }
    return record;
}

// Splits the cursor at ';' and takes the "s=" text and the "i=" hex number; a later part of the
// same kind overwrites an earlier one. "s=ab;i=1f;b=x" gives series "ab", number 31.
std::optional<JournalSequence> JournalCursorSequence(std::string_view cursor) {
    std::optional<std::string> series;
    std::optional<std::uint64_t> number;
    while (!cursor.empty()) {
        const std::size_t end = cursor.find(';');
        const std::string_view part = cursor.substr(0, end);
        cursor = end == std::string_view::npos ? std::string_view() : cursor.substr(end + 1);
        if (StartsWith(part, "s=") && part.size() > 2) series = Str(part.substr(2));
        // At most 16 hex digits fit the size limit, so any accepted value fits in 64 bits; an "i="
        // with a non-hex character is ignored, and the cursor yields nothing if no valid one
        // remains.
        if (StartsWith(part, "i=") && part.size() > 2 && part.size() <= 18) {
            std::uint64_t value = 0;
            const std::string_view digits = part.substr(2);
            const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
            if (error == std::errc() && at == digits.data() + digits.size()) number = value;
        }
    }
    if (!series || !number) return std::nullopt;
    return JournalSequence{*series, *number};
}

// Each LF-ended line splits at its first '=', so a value may hold further '='. Lines with no '='
// or an empty name are skipped, a CR before the LF stays in the value, and emplace keeps the first
// value of a repeated name.
JournalFields ParseJournalFieldLines(std::string_view text) {
    JournalFields fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        fields.emplace(Str(line.substr(0, equals)), Str(line.substr(equals + 1)));
    }
    return fields;
}

}  // namespace platform
