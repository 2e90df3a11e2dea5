// The least a process can do to store event-log records as eventcreate.exe
// stores one, in plain SQLite calls and no project code: find the source's
// key in the registry store and its message file value, then for each record
// append it to the event-log store (its next record number, the insert, the
// commit) and ring the doorbell. The connections are left to the process's
// end, as eventcreate.exe leaves them: with no checkpoint at close, closing
// them changes nothing in the files. Built as eventcreate.exe is, so that
// the two start alike.
//   quarnel_store_floor HOST-FOLDER LOG SOURCE [RECORDS]
// And the least a monitor does to hear of them: blocked in one read of an
// inotify watch on the doorbell folder, then every new record read in batches
// and one line per record written to standard output, "floor record
// SEQUENCE: TEXT". "ready" is written once the watch is set.
//   quarnel_store_floor --watch HOST-FOLDER
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "PlainStore.h"

namespace {

bool WriteAll(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int Watch(const std::string& host) {
    const int changes = ::inotify_init1(IN_CLOEXEC);
    if (changes < 0 ||
        ::inotify_add_watch(changes, (host + "/eventlog.doorbell").c_str(),
                            IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MOVED_TO) < 0)
        return 1;
    sqlite3* events = plainstore::Open(host + "/eventlog.db");
    if (!events) return 1;
    plainstore::Reader reader(events);
    sqlite3_int64 last = plainstore::LastSequence(events);
    if (!WriteAll("ready\n")) return 1;
    std::string lines;
    for (char notes[4096]; ::read(changes, notes, sizeof notes) > 0;) {
        lines.clear();
        last = reader.ReadAfter(last, [&](sqlite3_int64 sequence, const std::string& text) {
            lines += "floor record " + std::to_string(sequence) + ": " + text + "\n";
        });
        if (!WriteAll(lines)) break;
    }
    sqlite3_close(events);
    return 0;
}

// The source's key holds the message file its records are read with.
bool HasMessageFile(sqlite3* registry, sqlite3_int64 key) {
    sqlite3_stmt* find = nullptr;
    if (sqlite3_prepare_v2(registry, "SELECT 1 FROM vals WHERE key=?1 AND uname='EVENTMESSAGEFILE'", -1, &find,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(find, 1, key);
    const bool found = sqlite3_step(find) == SQLITE_ROW;
    sqlite3_finalize(find);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--watch") == 0) return Watch(argv[2]);
    if (argc != 4 && argc != 5) return 2;
    const std::string host = argv[1], log = argv[2], source = argv[3];
    const long records = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 1;
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3* registry = plainstore::Open(host + "/registry.db");
    const sqlite3_int64 key =
        registry ? plainstore::KeyId(registry, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\" +
                                                   log + "\\" + source)
                 : 0;
    const bool registered = key != 0 && HasMessageFile(registry, key);
    sqlite3* events = registered ? plainstore::Open(host + "/eventlog.db") : nullptr;
    if (events && records == 1) plainstore::EmptyLogAt64Pages(events);
    bool stored = events != nullptr;
    {
        plainstore::Writer writer(events);
        for (long n = 0; stored && n < records; ++n) {
            stored = writer.Append(log, source, "Record " + std::to_string(n) + " of the floor.") != 0;
            if (stored) plainstore::Ring(host);
        }
    }
    return stored ? 0 : 1;
}
