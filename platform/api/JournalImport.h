#pragma once
// The machine's journal imported into the event log while a subscription
// listens for new records: the host's importer, with each source it writes
// under registered in the registry with a message file whose only message is
// "%1", so that a record's message is its text.
#include <memory>
#include <string>

#include "platform/host/JournalImporter.h"

namespace platform {

// The message file of the journal's sources, as the registry holds it.
inline constexpr const char* kJournalMessageFile = "%SystemRoot%\\System32\\JournalMessages.tbl";

// Registers the source under the log unless it has a message file there already.
void RegisterJournalSource(const std::string& log, const std::string& source);

// Nothing when the journal is not imported by this process (see JournalImporter::Start).
std::unique_ptr<JournalImporter> StartJournalImport();

}  // namespace platform
