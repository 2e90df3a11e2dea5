// Journal entries in the export format ("FIELD=value" lines) through the
// mapping and its recognisers, and the same bytes read as a cursor. A record
// has one of the three logs, a source that can be a registry key name and
// lines that end in CR LF; an entry that neither root nor the kernel sent is
// never recognised and never takes a source this host keeps for itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/JournalEntryMap.h"

namespace {

void CheckRecord(const platform::JournalFields& entry, const platform::JournalRecord& record,
                 const platform::JournalMapSettings& settings) {
    if (record.log != "Application" && record.log != "System" && record.log != "Security") std::abort();
    if (record.source.empty() || record.source.size() > 255 || record.source.find('\\') != std::string::npos)
        std::abort();
    for (std::size_t i = 0; i < record.message.size(); ++i)
        if (record.message[i] == '\n' && (i == 0 || record.message[i - 1] != '\r')) std::abort();
    const auto uid = entry.find("_UID");
    const auto transport = entry.find("_TRANSPORT");
    const bool trusted = (uid != entry.end() && uid->second == "0") ||
                         (transport != entry.end() && transport->second == "kernel");
    if (!trusted && (record.eventId != 0 || platform::IsReservedJournalSource(record.source, settings))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::JournalFields entry = platform::ParseJournalFieldLines(text);
    platform::JournalMapSettings settings;
    settings.minPriority = 7;
    if (const auto record = platform::MapJournalEntry(entry, settings)) CheckRecord(entry, *record, settings);
    (void)platform::JournalCursorSequence(text);
    return 0;
}
