/*
 * Plain SQLite versions of the event-log store's writer and reader work, used as benchmark floors.
 * Open sets up a connection with a short-sleep busy handler, no checkpoint on close and a 960-page
 * autocheckpoint. Writer appends records in BEGIN IMMEDIATE transactions, numbering each one after
 * its log's highest record. Reader pages through records after a sequence number in batches of 64.
 * Writer and Reader prepare their statements once in their constructors, so the connection must
 * outlive them.
 */
#include "PlainStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace plainstore {

namespace {

bool Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Each byte is cast to unsigned char before toupper, so bytes above 127 are never passed as
// negative values.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A busy store is waited on in short sleeps, as the store's writers wait:
// a lock is held for a fraction of a millisecond per record.
int ShortBusyWait(void*, int attempt) {
    // 200000 attempts of 50 µs sleeps is at least 10 s; returning 0 then makes the blocked call
    // fail with SQLITE_BUSY.
    if (attempt > 200000) return 0;
    ::usleep(50);
    return 1;
}

// Runs after each commit with the log's page count: a commit leaving 63 pages does nothing, while
// one leaving 64 truncates the log to zero bytes.
int CheckpointAndEmpty(void*, sqlite3* db, const char* name, int pages) {
    if (pages >= 64) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return SQLITE_OK;
}

}  // namespace

sqlite3* Open(const std::string& file) {
    sqlite3* db = nullptr;
    // sqlite3_open_v2 can hand back a handle even on failure, so it is closed. Without
    // SQLITE_OPEN_CREATE, a missing file fails here instead of being created.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_handler(db, ShortBusyWait, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Run(db, "PRAGMA synchronous=NORMAL");
    // The log is copied back at about 4 MB, as the store's writers have it.
    sqlite3_wal_autocheckpoint(db, 960);
    return db;
}

sqlite3_int64 KeyId(sqlite3* db, const std::string& path) {
    sqlite3_stmt* find = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent=? AND uname=?", -1, &find, nullptr) != SQLITE_OK)
        return 0;
    sqlite3_int64 id = 0;
    // Each backslash-separated name is looked up under the previous level's id, starting from
    // parent 0; "A\b" finds "A" under 0, then "B" under A's id. A missing level or a failed
    // prepare yields 0, and a trailing backslash adds a lookup of an empty name.
    for (std::size_t start = 0; start <= path.size();) {
        // find returns npos after the last backslash, and min clamps it so the last name runs to
        // the end.
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string name = Upper(path.substr(start, end - start));
        sqlite3_bind_int64(find, 1, id);
        sqlite3_bind_text(find, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        id = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
        sqlite3_reset(find);
        if (id == 0) break;
        start = end + 1;
    }
    sqlite3_finalize(find);
    return id;
}

void EmptyLogAt64Pages(sqlite3* db) { sqlite3_wal_hook(db, CheckpointAndEmpty, nullptr); }

Writer::Writer(sqlite3* db) : db_(db) {
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin_, nullptr);
    sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(record_number), 0) FROM records WHERE log = ?1 COLLATE NOCASE", -1,
                       &last_, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO records (log, record_number, source, type, category, event_id, string_count,"
                       " strings, data, user_sid, computer, time_generated, time_written)"
                       " VALUES (?1, ?2, ?3, 4, 0, 1, 1, ?4, '', '', 'FLOOR', ?5, ?5)",
                       -1, &insert_, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit_, nullptr);
    sqlite3_prepare_v2(db, "ROLLBACK", -1, &rollback_, nullptr);
}

Writer::~Writer() {
    for (sqlite3_stmt* statement : {begin_, last_, insert_, commit_, rollback_}) sqlite3_finalize(statement);
}

// The reset right after stepping lets each prepared statement run again. SQLITE_ROW also counts as
// success.
bool Writer::Step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

sqlite3_int64 Writer::Append(const std::string& log, const std::string& source, const std::string& message) {
    // A null connection or a failed BEGIN returns 0 before anything is bound. BEGIN IMMEDIATE
    // takes the write lock first, so no other writer can slip in between the MAX read and the
    // insert.
    if (!db_ || !Step(begin_)) return 0;
    sqlite3_bind_text(last_, 1, log.c_str(), -1, SQLITE_STATIC);
    // Numbers count per log, ignoring case: a maximum of 41 gives 42, and a log with no records
    // gives COALESCE's 0, so 1.
    const sqlite3_int64 number = sqlite3_step(last_) == SQLITE_ROW ? sqlite3_column_int64(last_, 0) + 1 : 1;
    sqlite3_reset(last_);
    sqlite3_bind_text(insert_, 1, log.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert_, 2, number);
    sqlite3_bind_text(insert_, 3, source.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_blob(insert_, 4, message.data(), static_cast<int>(message.size()), SQLITE_STATIC);
    // One timestamp fills both time_generated and time_written through ?5.
    sqlite3_bind_int64(insert_, 5, static_cast<sqlite3_int64>(std::time(nullptr)));
    // If the insert fails, COMMIT is never tried; either failure rolls back, releasing the write
    // lock.
    if (!Step(insert_) || !Step(commit_)) {
        Step(rollback_);
        return 0;
    }
    return number;
}

void Ring(const std::string& hostFolder) {
    // Opening for write and closing raises IN_CLOSE_WRITE on the doorbell folder, which the
    // watcher waits on. O_NOFOLLOW refuses a symlink at that path, and an open failure is ignored.
    const int bell = ::open((hostFolder + "/eventlog.doorbell/ring").c_str(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (bell >= 0) ::close(bell);
}

bool ReadRecord(sqlite3* db, const std::string& log, sqlite3_int64 number) {
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT sequence, log, record_number, source, type, category, event_id, string_count, strings,"
                       " data, user_sid, computer, time_generated, time_written FROM records"
                       " WHERE log = ?1 COLLATE NOCASE AND record_number = ?2",
                       -1, &read, nullptr);
    sqlite3_bind_text(read, 1, log.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(read, 2, number);
    bool found = false;
    if (sqlite3_step(read) == SQLITE_ROW) {
        found = true;
        // Each column is fetched as a blob so its value is really read; volatile keeps the fetch
        // from being dropped.
        for (int column = 0; column < sqlite3_column_count(read); ++column) {
            volatile const void* keep = sqlite3_column_blob(read, column);
            (void)keep;
        }
    }
    sqlite3_finalize(read);
    return found;
}

sqlite3_int64 LastSequence(sqlite3* db) {
    sqlite3_stmt* last = nullptr;
    sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(sequence), 0) FROM records", -1, &last, nullptr);
    const sqlite3_int64 sequence = sqlite3_step(last) == SQLITE_ROW ? sqlite3_column_int64(last, 0) : 0;
    sqlite3_finalize(last);
    return sequence;
}

Reader::Reader(sqlite3* db) {
    sqlite3_prepare_v2(db,
                       "SELECT sequence, log, record_number, source, type, category, event_id, string_count, strings,"
                       " data, user_sid, computer, time_generated, time_written FROM records"
                       " WHERE sequence > ?1 ORDER BY sequence LIMIT 64",
                       -1, &after_, nullptr);
}

Reader::~Reader() { sqlite3_finalize(after_); }

sqlite3_int64 Reader::ReadAfter(sqlite3_int64 sequence,
                                const std::function<void(sqlite3_int64, const std::string&)>& record) {
    // Querying repeats while a batch fills all 64 rows: 130 new rows give batches of 64, 64 and 2,
    // and exactly 128 need a fourth, empty query.
    for (int batch = 64; batch == 64;) {
        batch = 0;
        sqlite3_bind_int64(after_, 1, sequence);
        while (sqlite3_step(after_) == SQLITE_ROW) {
            ++batch;
            for (int column = 0; column < sqlite3_column_count(after_); ++column) {
                volatile const void* keep = sqlite3_column_blob(after_, column);
                (void)keep;
            }
            // The bound sequence follows the last row read, so each batch starts after the
            // previous one. With no rows, the input is returned unchanged.
            sequence = sqlite3_column_int64(after_, 0);
            // Column 8 is strings; a NULL yields empty text, and column_bytes sets the length, so
            // embedded zero bytes are kept.
            const auto* text = static_cast<const char*>(sqlite3_column_blob(after_, 8));
            record(sequence, std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(after_, 8))));
        }
        sqlite3_reset(after_);
    }
    return sequence;
}

bool CopyStore(const std::string& from, const std::string& to) {
    // VACUUM INTO needs a target that does not exist or is empty, hence the removal.
    std::remove(to.c_str());
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(source);
        return false;
    }
    sqlite3_busy_timeout(source, 60000);
    // %Q quotes the path as an SQL literal, doubling any single quotes.
    char* sql = sqlite3_mprintf("VACUUM INTO %Q", to.c_str());
    const bool copied = Run(source, sql);
    sqlite3_free(sql);
    sqlite3_close(source);
    sqlite3* copy = copied ? Open(to) : nullptr;
    // The result is true only when the copy reopens and switches to WAL journaling.
    const bool wal = copy && Run(copy, "PRAGMA journal_mode=WAL");
    sqlite3_close(copy);
    return wal;
}

}  // namespace plainstore
