// The settings store kept in SQLite.
//
// One file, one table: settings(key TEXT PRIMARY KEY, value). Values keep
// their natural SQLite types (booleans as INTEGER 0/1, integers as INTEGER,
// texts as TEXT), so `sqlite3 settings.sqlite3 'select * from settings'`
// shows exactly what the game keeps.
//
// Durability: rollback journal (journal_mode=DELETE) with synchronous=FULL
// and autocommit. Every set() is its own transaction and is on disk when it
// returns; a process killed half way through a write leaves a hot journal
// that the next open rolls back, so the key holds the old or the new value.
// The file stays a single file between runs, which keeps moving a broken one
// aside simple.
//
// Reads: a value is returned only when it is stored with the asked type
// (getInt: INTEGER, getString: TEXT, getBool: INTEGER, non-zero is true).
// Anything else -- no such key, NULL, a text under an integer key, a real,
// a blob -- gives the caller's default.
//
// Failures never stop the game:
//  * a file that is not a readable settings database is renamed to
//    "<path>.broken-<unix time>" (kept, with its journal if any) and a fresh
//    store is created in its place;
//  * a location that cannot be written at open (the folder cannot be made,
//    the path is a folder, ...) falls back to an in-memory database for the
//    run;
//  * a write that fails later (disk full, file became read-only, ...) is
//    kept in an in-memory "pending" table attached to the same connection.
//    Reads look there first, and every later write retries saving all
//    pending values to the file, so nothing is lost once the disk has room
//    again. Each kind of failure is logged once.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/Services.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// Resets a statement and drops its bindings when a call is done with it, so
// the next use starts clean and no read transaction stays open.
class StmtUse {
public:
    explicit StmtUse(sqlite3_stmt* s) : s_(s) {}
    ~StmtUse() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;

private:
    sqlite3_stmt* s_;
};

constexpr const char* kCreateTable = "CREATE TABLE settings(key TEXT PRIMARY KEY, value)";

std::string describe(int rc, sqlite3* db) {
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && text != msg) text += std::string(": ") + msg;
    }
    return text;
}

// What opening the file found.
enum class Found { Usable, Broken, Unwritable };

struct Opened {
    Db db;
    Found found = Found::Unwritable;
    std::string reason;
    bool readOnly = false;
};

// Codes that say the bytes on disk are not a database we can use, as opposed
// to "the disk or the folder would not let us" (which must never cost the
// player the file).
bool meansBrokenFile(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

Opened fail(Found found, std::string reason) {
    Opened o;
    o.found = found;
    o.reason = std::move(reason);
    return o;
}

Opened failFrom(int rc, sqlite3* db, const std::string& what) {
    return fail(meansBrokenFile(rc) ? Found::Broken : Found::Unwritable, what + ": " + describe(rc, db));
}

// Runs a statement without parameters to the end and collects the first
// column of each row.
int runAll(sqlite3* db, const char* sql, std::vector<std::string>* firstColumn) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Stmt stmt(raw);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (firstColumn) {
            const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
            firstColumn->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Checks the settings table has the layout this store writes: exactly the
// columns key (the primary key) and value.
int checkShape(sqlite3* db, bool* exists, std::string* problem) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA main.table_info(settings)", -1, &raw, nullptr);
    Stmt stmt(raw);
    if (rc != SQLITE_OK) return rc;
    int columns = 0;
    bool keyIsPrimary = false;
    bool hasValue = false;
    std::string seen;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        ++columns;
        const unsigned char* nameText = sqlite3_column_text(stmt.get(), 1);
        const std::string name = nameText ? reinterpret_cast<const char*>(nameText) : "";
        const int pk = sqlite3_column_int(stmt.get(), 5);
        if (!seen.empty()) seen += ", ";
        seen += name;
        if (sqlite3_stricmp(name.c_str(), "key") == 0 && pk == 1) keyIsPrimary = true;
        if (sqlite3_stricmp(name.c_str(), "value") == 0 && pk == 0) hasValue = true;
    }
    if (rc != SQLITE_DONE) return rc;
    *exists = columns > 0;
    if (*exists && !(columns == 2 && keyIsPrimary && hasValue))
        *problem = "the settings table has the columns (" + seen + "), not (key PRIMARY KEY, value)";
    return SQLITE_OK;
}

// A non-empty file must start with the SQLite header. Checked before SQLite
// opens it, because SQLite would play a journal lying next to it into the
// file (or throw the journal away) before saying it is not a database, and
// both are kept as they are.
bool hasDatabaseHeader(const std::string& path) {
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0) return true;  // missing or empty: SQLite makes a fresh database of it
    if (size < 100) return false;      // shorter than the header itself
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true;  // unreadable: SQLite's open reports it
    char head[sizeof kHeader] = {};
    const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    return read && std::memcmp(head, kHeader, sizeof kHeader) == 0;
}

// Opens the file and makes sure it can be read as a settings store now,
// rather than finding out at the first read.
Opened openFile(const std::string& path) {
    if (!hasDatabaseHeader(path)) return fail(Found::Broken, "it does not start with an SQLite database header");
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot open it");
    sqlite3_extended_result_codes(db.get(), 1);
    // Another program (the sqlite3 tool, say) may hold the file for a moment.
    sqlite3_busy_timeout(db.get(), 1000);

    // Reading the header, every page of the tree and rolling back a hot
    // journal left by a killed run all happen here.
    std::vector<std::string> check;
    rc = runAll(db.get(), "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot read it");
    if (check.size() != 1 || check.front() != "ok")
        return fail(Found::Broken, "the database check failed: " + (check.empty() ? std::string("no answer") : check.front()));

    bool exists = false;
    std::string problem;
    rc = checkShape(db.get(), &exists, &problem);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot read its tables");
    if (!problem.empty()) return fail(Found::Broken, problem);

    const bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1;
    if (!readOnly) {
        // A file last written in another journal mode is brought back to one
        // file with a rollback journal; both steps are plain settings, so a
        // refusal (another process holds it) is not a reason to give up.
        runAll(db.get(), "PRAGMA journal_mode=DELETE", nullptr);
    }
    runAll(db.get(), "PRAGMA synchronous=FULL", nullptr);

    if (!exists) {
        if (readOnly) return fail(Found::Unwritable, "it is read-only and has no settings table");
        rc = runAll(db.get(), kCreateTable, nullptr);
        if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot create the settings table");
    }

    // Every row once, texts and blobs in full, so a damaged overflow page
    // shows up now.
    rc = runAll(db.get(), "SELECT count(*), total(length(key)), total(length(CAST(value AS BLOB))) FROM settings",
                nullptr);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot read the settings table");

    Opened o;
    o.db = std::move(db);
    o.found = Found::Usable;
    o.readOnly = readOnly;
    return o;
}

Db openMemory() {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK || runAll(db.get(), kCreateTable, nullptr) != SQLITE_OK) return nullptr;
    return db;
}

bool pathTaken(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Renames a broken file (and whatever journal sits next to it, so it can
// neither be played into the fresh store nor be lost) to
// "<path>.broken-<unix time>", with "-2", "-3", ... when that name is taken.
// Returns the new name, or an empty string with *error set.
std::string moveAside(const std::string& path, std::string* error) {
    static const char* const kCompanions[] = {"-journal", "-wal", "-shm"};
    const std::string stem = path + ".broken-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string target = stem;
    for (int n = 2;; ++n) {
        bool free = !pathTaken(target);
        for (const char* c : kCompanions) free = free && !pathTaken(target + c);
        if (free) break;
        target = stem + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        *error = ec.message();
        return {};
    }
    for (const char* c : kCompanions) {
        if (pathTaken(path + c)) fs::rename(path + c, target + c, ec);
    }
    return target;
}

class SqliteSettings final : public SettingsStore {
public:
    SqliteSettings(Db db, std::string where, Log& log, bool readOnly)
        : db_(std::move(db)), where_(std::move(where)), log_(log) {
        if (!db_) return;
        if (runAll(db_.get(), "ATTACH DATABASE ':memory:' AS pending", nullptr) != SQLITE_OK ||
            runAll(db_.get(), "CREATE TABLE pending.settings(key TEXT PRIMARY KEY, value)", nullptr) != SQLITE_OK) {
            log_.error("settings: cannot set up the in-memory table for unsaved changes: " +
                       std::string(sqlite3_errmsg(db_.get())));
        }
        readMain_ = prepare("SELECT value FROM main.settings WHERE key = ?1");
        readPending_ = prepare("SELECT value FROM pending.settings WHERE key = ?1");
        writeMain_ = prepare(
            "INSERT INTO main.settings(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        writePending_ = prepare(
            "INSERT INTO pending.settings(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        begin_ = prepare("BEGIN IMMEDIATE");
        savePending_ = prepare(
            "INSERT INTO main.settings(key, value) SELECT key, value FROM pending.settings WHERE true "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        clearPending_ = prepare("DELETE FROM pending.settings");
        commit_ = prepare("COMMIT");
        rollback_ = prepare("ROLLBACK");
        // The open already said the file is read-only; don't say it again at
        // the first write.
        if (readOnly) logged_.insert({"write", SQLITE_READONLY});
    }

    bool getBool(const std::string& key, bool def) override {
        bool out = def;
        read(key, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) return;
            out = sqlite3_column_int64(s, 0) != 0;
        });
        return out;
    }

    int64_t getInt(const std::string& key, int64_t def) override {
        int64_t out = def;
        read(key, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) return;
            out = sqlite3_column_int64(s, 0);
        });
        return out;
    }

    std::string getString(const std::string& key, const std::string& def) override {
        std::string out = def;
        read(key, [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_TEXT) return;
            const unsigned char* text = sqlite3_column_text(s, 0);
            const int bytes = sqlite3_column_bytes(s, 0);
            out.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(bytes));
        });
        return out;
    }

    void setBool(const std::string& key, bool value) override {
        write(key, [value](sqlite3_stmt* s) { return sqlite3_bind_int(s, 2, value ? 1 : 0); });
    }

    void setInt(const std::string& key, int64_t value) override {
        write(key, [value](sqlite3_stmt* s) { return sqlite3_bind_int64(s, 2, value); });
    }

    void setString(const std::string& key, const std::string& value) override {
        write(key, [&value](sqlite3_stmt* s) {
            return sqlite3_bind_text64(s, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
        });
    }

private:
    Stmt prepare(const char* sql) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        if (rc != SQLITE_OK) failed("prepare", rc, "");
        return Stmt(raw);
    }

    static int bindKey(sqlite3_stmt* s, const std::string& key) {
        return sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    // Logs a failure the first time this kind of it happens.
    void failed(const char* what, int rc, const std::string& key) {
        if (!logged_.insert({what, rc & 0xff}).second) return;
        std::string line = std::string("settings: ") + what + " failed";
        if (!key.empty()) line += " for '" + key + "'";
        line += " in " + where_ + " (" + describe(rc, db_.get()) + ")";
        if (std::strcmp(what, "write") == 0) line += "; unsaved changes are kept in memory and saved when it works again";
        log_.error(line);
    }

    // Looks the key up among the unsaved changes first, then in the file,
    // and hands the found value to `take`.
    template <class Take>
    void read(const std::string& key, Take&& take) {
        if (hasPending_ && lookUp(readPending_.get(), key, take)) return;
        lookUp(readMain_.get(), key, take);
    }

    template <class Take>
    bool lookUp(sqlite3_stmt* s, const std::string& key, Take& take) {
        if (!s) return false;
        StmtUse use(s);
        int rc = bindKey(s, key);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            take(s);
            return true;
        }
        if (rc != SQLITE_DONE) failed("read", rc, key);
        return false;
    }

    template <class BindValue>
    int store(sqlite3_stmt* s, const std::string& key, BindValue& bindValue) {
        if (!s) return SQLITE_MISUSE;
        StmtUse use(s);
        int rc = bindKey(s, key);
        if (rc == SQLITE_OK) rc = bindValue(s);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    template <class BindValue>
    void write(const std::string& key, BindValue&& bindValue) {
        if (!hasPending_) {
            const int rc = store(writeMain_.get(), key, bindValue);
            if (rc == SQLITE_OK) return;
            failed("write", rc, key);
        }
        // The file could not take it (now or earlier): keep it in memory so
        // the run reads it back, then try to save everything kept so far.
        const int rc = store(writePending_.get(), key, bindValue);
        if (rc != SQLITE_OK) {
            failed("keep", rc, key);
            return;
        }
        hasPending_ = true;
        savePending();
    }

    static int stepOnce(sqlite3_stmt* s) {
        if (!s) return SQLITE_MISUSE;
        StmtUse use(s);
        const int rc = sqlite3_step(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Moves every unsaved change into the file in one transaction, so the
    // file gets all of them or none.
    void savePending() {
        int rc = stepOnce(begin_.get());
        if (rc == SQLITE_OK) rc = stepOnce(savePending_.get());
        if (rc == SQLITE_OK) rc = stepOnce(clearPending_.get());
        if (rc == SQLITE_OK) rc = stepOnce(commit_.get());
        if (rc == SQLITE_OK) {
            hasPending_ = false;
            log_.info("settings: " + where_ + " can be written again; saved the changes kept in memory");
            return;
        }
        // Some errors already rolled the transaction back; otherwise do it,
        // which also brings the kept changes back.
        if (!sqlite3_get_autocommit(db_.get())) stepOnce(rollback_.get());
        failed("write", rc, "");
    }

    Db db_;  // declared first: the statements below are finalized before it closes
    std::string where_;
    Log& log_;
    Stmt readMain_, readPending_, writeMain_, writePending_;
    Stmt begin_, savePending_, clearPending_, commit_, rollback_;
    bool hasPending_ = false;
    std::set<std::pair<std::string, int>> logged_;
};

std::unique_ptr<SettingsStore> inMemory(const std::string& path, const std::string& reason, Log& log) {
    log.error("settings: cannot write " + path + " (" + reason +
              "); settings are kept in memory and last only for this run");
    Db db = openMemory();
    if (!db) log.error("settings: cannot create the in-memory store either; every read gives its default");
    return std::make_unique<SqliteSettings>(std::move(db), "memory", log, false);
}

}  // namespace

std::unique_ptr<SettingsStore> openSqliteSettings(const std::string& path, Log& log) {
    if (path.empty()) return inMemory("<no path>", "no file name given", log);

    const fs::path file(path);
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            return inMemory(path, "cannot create the folder " + folder.string() + ": " +
                                      (ec ? ec.message() : std::string("not a folder")),
                            log);
    }
    if (fs::is_directory(file, ec)) return inMemory(path, "it is a folder", log);

    Opened opened = openFile(path);
    if (opened.found == Found::Broken) {
        std::string error;
        const std::string aside = moveAside(path, &error);
        if (aside.empty())
            return inMemory(path, "it is not a readable settings database (" + opened.reason +
                                      ") and cannot be moved aside: " + error,
                            log);
        log.error("settings: " + path + " is not a readable settings database (" + opened.reason + "); moved it to " +
                  aside + " and started a fresh store");
        opened = openFile(path);
        if (opened.found != Found::Usable) return inMemory(path, "the fresh store failed too: " + opened.reason, log);
    }
    if (opened.found != Found::Usable) return inMemory(path, opened.reason, log);
    if (opened.readOnly)
        log.error("settings: " + path +
                  " is read-only; settings are read from it, changes are kept in memory for this run");
    return std::make_unique<SqliteSettings>(std::move(opened.db), path, log, opened.readOnly);
}

}  // namespace bv
