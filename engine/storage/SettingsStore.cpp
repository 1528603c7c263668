// The settings store kept in SQLite.
//
// One file, one table: settings(key TEXT PRIMARY KEY, value). Values keep
// their natural SQLite types (booleans as INTEGER 0/1, integers as INTEGER,
// texts as TEXT), so `sqlite3 settings.sqlite3 'select * from settings'`
// shows exactly what the game keeps.
//
// Durability: rollback journal (journal_mode=DELETE) with synchronous=FULL.
// Every set() is its own transaction and is on disk when it returns; a
// process killed half way through a write leaves a hot journal that the next
// open rolls back, so the key holds the old or the new value. The file stays
// a single file between runs, which keeps moving a broken one aside simple.
//
// Reads: a value is returned only when it is stored with the asked type
// (getInt: INTEGER, getString: TEXT, getBool: INTEGER, non-zero is true).
// Anything else -- no such key, NULL, a text under an integer key, a real,
// a blob -- gives the caller's default.
//
// The store remembers every value it has read from the file or written, and
// keeps this run's changes that are not in the file yet ("pending"). Reads
// look at the pending changes first, then at the file; when the file cannot
// be read (another program holds it locked, say) a read gives the value
// last known rather than the default, so a later write does not store
// something computed from a default that hid the real value.
//
// Another program holding the file: SQLite waits up to kBusyTimeoutMs for
// it, once; while the lock lasts, later reads and writes do not wait at all
// (the frames go on), and poll() tries again every kRetrySeconds of frames.
// Saving writes only the keys this run changed, so values another program
// wrote meanwhile are not rolled back.
//
// Failures never stop the game:
//  * a file that is not a readable settings database is renamed to
//    "<path>.broken-<unix time>" (kept, with its journal if any) and a fresh
//    store is created in its place;
//  * a file locked at start is opened again later, from poll(); until then
//    the run's changes are kept in memory;
//  * a location that cannot be written at open (the folder cannot be made,
//    the path is a folder, ...) keeps the settings in memory for the run;
//  * a write that fails later (disk full, file became read-only, locked,
//    ...) stays pending; every later write and poll() retry saving all
//    pending values in one transaction, so nothing is lost once the disk
//    has room again. Each kind of failure is logged once.
#include "bv/storage/SettingsStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bv/core/Log.h"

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

// How long one read or write waits for another program's lock. Short, so a
// frame is not held up for long; after one wait the store stops waiting
// until the lock is gone.
constexpr int kBusyTimeoutMs = 200;
// While a change waits to be saved or the file waits to be opened, poll()
// tries again this often (in seconds of frames).
constexpr double kRetrySeconds = 0.5;

std::string describe(int rc, sqlite3* db) {
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && text != msg) text += std::string(": ") + msg;
    }
    return text;
}

// What opening the file found.
enum class Found { Usable, Broken, Busy, Unwritable };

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

// Another connection holds the file for now.
bool meansLocked(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Opened fail(Found found, std::string reason) {
    Opened o;
    o.found = found;
    o.reason = std::move(reason);
    return o;
}

Opened failFrom(int rc, sqlite3* db, const std::string& what) {
    const Found found = meansBrokenFile(rc) ? Found::Broken : meansLocked(rc) ? Found::Busy : Found::Unwritable;
    return fail(found, what + ": " + describe(rc, db));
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
Opened openFile(const std::string& path, int busyTimeoutMs) {
    if (!hasDatabaseHeader(path)) return fail(Found::Broken, "it does not start with an SQLite database header");
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot open it");
    sqlite3_extended_result_codes(db.get(), 1);
    // Another program (the sqlite3 tool, say) may hold the file for a moment.
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);

    // Reading the header, every page of the tree and rolling back a hot
    // journal left by a killed run all happen here.
    std::vector<std::string> check;
    rc = runAll(db.get(), "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot read it");
    if (check.size() != 1 || check.front() != "ok")
        return fail(Found::Broken,
                    "the database check failed: " + (check.empty() ? std::string("no answer") : check.front()));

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

// Opens the file, moving a broken one aside and starting a fresh store in
// its place. Found::Busy: another program holds it; try again later.
Opened openOrReplace(const std::string& path, int busyTimeoutMs, Log& log) {
    Opened opened = openFile(path, busyTimeoutMs);
    if (opened.found != Found::Broken) return opened;
    std::string error;
    const std::string aside = moveAside(path, &error);
    if (aside.empty())
        return fail(Found::Unwritable, "it is not a readable settings database (" + opened.reason +
                                           ") and cannot be moved aside: " + error);
    log.error("settings: " + path + " is not a readable settings database (" + opened.reason + "); moved it to " +
              aside + " and started a fresh store");
    opened = openFile(path, busyTimeoutMs);
    if (opened.found == Found::Broken) return fail(Found::Unwritable, "the fresh store failed too: " + opened.reason);
    return opened;
}

// A value as the file holds it: an INTEGER, a TEXT, or anything else (no
// row, NULL, a real, a blob), which gives every read its default.
struct Stored {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    std::string text;
};

Stored column(sqlite3_stmt* s, int i) {
    Stored v;
    v.type = sqlite3_column_type(s, i);
    if (v.type == SQLITE_INTEGER) {
        v.integer = sqlite3_column_int64(s, i);
    } else if (v.type == SQLITE_TEXT) {
        const unsigned char* text = sqlite3_column_text(s, i);
        v.text.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(sqlite3_column_bytes(s, i)));
    } else {
        v.type = SQLITE_NULL;  // reals and blobs read like a missing value
    }
    return v;
}

class SqliteSettings final : public SettingsStore {
public:
    // Where the settings live for the run.
    enum class Mode {
        File,     // in the file
        Waiting,  // the file was locked at start; opened again from poll()
        Memory,   // in memory only: the location cannot be written
    };

    SqliteSettings(Mode mode, std::string path, Log& log) : path_(std::move(path)), log_(log), mode_(mode) {}

    SqliteSettings(Opened opened, std::string path, Log& log) : path_(std::move(path)), log_(log) {
        adopt(std::move(opened));
    }

    ~SqliteSettings() override {
        // A last try, waiting as long as a write may, for what is still pending.
        if (pending_.empty()) return;
        if (mode_ == Mode::Waiting) reopen(kBusyTimeoutMs);
        if (mode_ == Mode::File) {
            setPatience(kBusyTimeoutMs);
            save();
        }
    }

    bool getBool(const std::string& key, bool def) override {
        const Stored* v = find(key);
        return v && v->type == SQLITE_INTEGER ? v->integer != 0 : def;
    }

    int64_t getInt(const std::string& key, int64_t def) override {
        const Stored* v = find(key);
        return v && v->type == SQLITE_INTEGER ? v->integer : def;
    }

    std::string getString(const std::string& key, const std::string& def) override {
        const Stored* v = find(key);
        return v && v->type == SQLITE_TEXT ? v->text : def;
    }

    void setBool(const std::string& key, bool value) override { setInt(key, value ? 1 : 0); }

    void setInt(const std::string& key, int64_t value) override {
        Stored v;
        v.type = SQLITE_INTEGER;
        v.integer = value;
        write(key, std::move(v));
    }

    void setString(const std::string& key, const std::string& value) override {
        Stored v;
        v.type = SQLITE_TEXT;
        v.text = value;
        write(key, std::move(v));
    }

    void poll(double dt) override {
        if (mode_ == Mode::Memory || (mode_ == Mode::File && pending_.empty())) return;
        sinceRetry_ += dt;
        if (sinceRetry_ < kRetrySeconds) return;
        sinceRetry_ = 0;
        if (mode_ == Mode::Waiting) reopen(0);
        if (mode_ == Mode::File && !pending_.empty()) {
            setPatience(0);
            save();
        }
    }

private:
    // Takes over an opened file: prepares the statements and learns every
    // value it holds, so a lock that starts later still finds them known.
    void adopt(Opened opened) {
        db_ = std::move(opened.db);
        mode_ = Mode::File;
        patience_ = -1;
        setPatience(kBusyTimeoutMs);
        read_ = prepare("SELECT value FROM main.settings WHERE key = ?1");
        write_ = prepare(
            "INSERT INTO main.settings(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        begin_ = prepare("BEGIN IMMEDIATE");
        commit_ = prepare("COMMIT");
        rollback_ = prepare("ROLLBACK");
        // The open already said the file is read-only; don't say it again at
        // the first write.
        if (opened.readOnly) logged_.insert({"write", SQLITE_READONLY});

        Stmt all = prepare("SELECT key, value FROM main.settings");
        if (all) {
            int rc;
            while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
                const unsigned char* k = sqlite3_column_text(all.get(), 0);
                if (!k) continue;
                const std::string key(reinterpret_cast<const char*>(k),
                                      static_cast<size_t>(sqlite3_column_bytes(all.get(), 0)));
                if (!pending_.count(key)) known_[key] = column(all.get(), 1);
            }
            if (rc != SQLITE_DONE) failed("read", rc, "");
        }
    }

    // Opens the file that was locked at start. `busyTimeoutMs` 0: only if it
    // is free right now.
    void reopen(int busyTimeoutMs) {
        Opened opened = openOrReplace(path_, busyTimeoutMs, log_);
        if (opened.found == Found::Busy) return;
        if (opened.found != Found::Usable) {
            mode_ = Mode::Memory;
            log_.error("settings: cannot write " + path_ + " (" + opened.reason +
                       "); settings are kept in memory and last only for this run");
            return;
        }
        if (opened.readOnly)
            log_.error("settings: " + path_ +
                       " is read-only; settings are read from it, changes are kept in memory for this run");
        adopt(std::move(opened));
        log_.info("settings: " + path_ + " is free again; saving this run's changes");
        save();
    }

    // Sets how long SQLite waits for another program's lock, when it changes.
    void setPatience(int ms) {
        if (!db_ || ms == patience_) return;
        sqlite3_busy_timeout(db_.get(), ms);
        patience_ = ms;
    }

    // After a wait for a lock ran out, don't wait again until the file
    // answers; poll() keeps trying.
    void noteResult(int rc) {
        if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
            if (lockSeen_) setPatience(kBusyTimeoutMs);
            lockSeen_ = false;
        } else if (meansLocked(rc)) {
            lockSeen_ = true;
            setPatience(0);
        }
    }

    Stmt prepare(const char* sql) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        if (rc != SQLITE_OK) failed("prepare", rc, "");
        return Stmt(raw);
    }

    static int bindKey(sqlite3_stmt* s, const std::string& key) {
        return sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    static int bindValue(sqlite3_stmt* s, const Stored& v) {
        if (v.type == SQLITE_INTEGER) return sqlite3_bind_int64(s, 2, v.integer);
        if (v.type == SQLITE_TEXT)
            return sqlite3_bind_text64(s, 2, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
        return sqlite3_bind_null(s, 2);
    }

    std::string where() const { return mode_ == Mode::Memory ? std::string("memory") : path_; }

    // Logs a failure the first time this kind of it happens.
    void failed(const char* what, int rc, const std::string& key) {
        if (!logged_.insert({what, rc & 0xff}).second) return;
        std::string line = std::string("settings: ") + what + " failed";
        if (!key.empty()) line += " for '" + key + "'";
        line += " in " + where() + " (" + describe(rc, db_.get()) + ")";
        if (std::strcmp(what, "write") == 0)
            line += "; unsaved changes are kept in memory and saved when it works again";
        if (std::strcmp(what, "read") == 0) line += "; the last value known is used";
        log_.error(line);
    }

    // The value of the key: this run's unsaved change, else the file's,
    // else (the file does not answer) the one last known. Null: nothing
    // known, the read gives its default.
    const Stored* find(const std::string& key) {
        const auto p = pending_.find(key);
        if (p != pending_.end()) return &p->second;
        if (mode_ == Mode::File && read_) {
            StmtUse use(read_.get());
            int rc = bindKey(read_.get(), key);
            if (rc == SQLITE_OK) rc = sqlite3_step(read_.get());
            noteResult(rc);
            if (rc == SQLITE_ROW) return &(known_[key] = column(read_.get(), 0));
            if (rc == SQLITE_DONE) return &(known_[key] = Stored{});
            failed("read", rc, key);
        }
        const auto k = known_.find(key);
        return k == known_.end() ? nullptr : &k->second;
    }

    void write(const std::string& key, Stored v) {
        known_[key] = v;
        pending_[key] = std::move(v);
        if (mode_ == Mode::File) save();
    }

    static int stepOnce(sqlite3_stmt* s) {
        if (!s) return SQLITE_MISUSE;
        StmtUse use(s);
        const int rc = sqlite3_step(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int store(const std::string& key, const Stored& v) {
        sqlite3_stmt* s = write_.get();
        if (!s) return SQLITE_MISUSE;
        StmtUse use(s);
        int rc = bindKey(s, key);
        if (rc == SQLITE_OK) rc = bindValue(s, v);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Writes every pending change into the file in one transaction, so the
    // file gets all of them or none.
    void save() {
        if (pending_.empty()) return;
        std::string failedKey;
        int rc = stepOnce(begin_.get());
        for (const auto& [key, value] : pending_) {
            if (rc != SQLITE_OK) break;
            rc = store(key, value);
            if (rc != SQLITE_OK) failedKey = key;
        }
        if (rc == SQLITE_OK) rc = stepOnce(commit_.get());
        noteResult(rc);
        if (rc == SQLITE_OK) {
            pending_.clear();
            if (unsaved_) log_.info("settings: " + path_ + " can be written again; saved the changes kept in memory");
            unsaved_ = false;
            return;
        }
        // Some errors already rolled the transaction back; otherwise do it.
        if (db_ && !sqlite3_get_autocommit(db_.get())) stepOnce(rollback_.get());
        unsaved_ = true;
        failed("write", rc, pending_.size() == 1 ? pending_.begin()->first : failedKey);
    }

    Db db_;  // declared first: the statements below are finalized before it closes
    std::string path_;
    Log& log_;
    Mode mode_ = Mode::Memory;
    Stmt read_, write_, begin_, commit_, rollback_;
    std::map<std::string, Stored> known_;    // every value read or written
    std::map<std::string, Stored> pending_;  // this run's changes not in the file yet
    std::set<std::pair<std::string, int>> logged_;
    double sinceRetry_ = 0;
    int patience_ = -1;
    bool lockSeen_ = false;
    bool unsaved_ = false;
};

std::unique_ptr<SettingsStore> inMemory(const std::string& path, const std::string& reason, Log& log) {
    log.error("settings: cannot write " + path + " (" + reason +
              "); settings are kept in memory and last only for this run");
    return std::make_unique<SqliteSettings>(SqliteSettings::Mode::Memory, path, log);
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
            return inMemory(path,
                            "cannot create the folder " + folder.string() + ": " +
                                (ec ? ec.message() : std::string("not a folder")),
                            log);
    }
    if (fs::is_directory(file, ec)) return inMemory(path, "it is a folder", log);

    Opened opened = openOrReplace(path, kBusyTimeoutMs, log);
    if (opened.found == Found::Busy) {
        log.error("settings: " + path + " is locked by another program (" + opened.reason +
                  "); settings are kept in memory and saved as soon as it is free");
        return std::make_unique<SqliteSettings>(SqliteSettings::Mode::Waiting, path, log);
    }
    if (opened.found != Found::Usable) return inMemory(path, opened.reason, log);
    if (opened.readOnly)
        log.error("settings: " + path +
                  " is read-only; settings are read from it, changes are kept in memory for this run");
    return std::make_unique<SqliteSettings>(std::move(opened), path, log);
}

}  // namespace bv
