// The settings store kept in SQLite, with its cache and its retries.
//
// One file, one table: settings(key TEXT PRIMARY KEY, value). Values keep
// their natural SQLite types (booleans as INTEGER 0/1, integers as INTEGER,
// texts as TEXT), so `sqlite3 settings.sqlite3 'select * from settings'`
// shows exactly what the game keeps. Opening and checking the file is
// SettingsFile.cpp's part.
//
// Every change is its own transaction and is on disk when the call returns.
//
// Reads: a value is returned only when it is stored with the asked type
// (getInt: INTEGER, getString: TEXT, getBool: INTEGER, non-zero is true).
// Anything else -- no such key, NULL, a text under an integer key, a real,
// a blob, a text larger than kSettingsValueMaxBytes -- gives the caller's default.
// A value's size is looked up before the value is read, so a huge one never
// reaches memory.
//
// The store remembers every value it has read from the file or written
// ("known"), and keeps this run's changes that are not in the file yet
// ("pending"). A change is kept as what the run did, not only as the value
// it came to: a plain set, an increment (addInt) or a raise to at least a
// value (setIntMax). Saving applies the pending changes to what the file
// holds at that moment, so when the file could not be read for a while (a
// lock held at start, say) and the run counted from a default, the count's
// increments land on the stored count and a best score is kept as the
// larger, instead of a value computed from the default replacing the
// stored one. Only the keys this run changed are written, so values another
// program wrote meanwhile are not rolled back.
//
// Another program holding the file: SQLite waits up to kBusyTimeoutMs for
// it, once; while the lock lasts, later reads and writes do not wait at all
// (the frames go on), and poll() tries again every kRetrySeconds of frames.
//
// Failures never stop the game:
//  * a file locked at start is opened again later, at the next write or
//    from poll(); until then the run's changes are kept in memory;
//  * a location that cannot be written at open (the folder cannot be made,
//    the path is a folder, a symbolic link, ...) keeps the settings in
//    memory for the run;
//  * a file replaced under the game (another file at the path: a backup or
//    sync tool renamed it and put a copy back) is noticed at the next write
//    or poll, opened, and the run's pending changes are saved into it;
//  * a write that fails later (disk full, file became read-only, locked,
//    ...) stays pending; every later write and poll() retry saving all
//    pending changes in one transaction. Each kind of failure is logged
//    once, with SQLite's own words for it;
//  * changes still pending when the store closes get up to
//    kLastTrySeconds more, then the keys not saved are logged.
#include "bv/storage/SettingsStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bv/core/Log.h"
#include "bv/storage/PendingChanges.h"
#include "storage/SettingsFile.h"

namespace bv {
namespace {

struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

struct BlobClose {
    void operator()(sqlite3_blob* b) const { sqlite3_blob_close(b); }
};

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

// How long one read or write waits for another program's lock. Short, so a
// frame is not held up for long; after one wait the store stops waiting
// until the lock is gone.
constexpr int kBusyTimeoutMs = 200;
// While a change waits to be saved or the file waits to be opened, poll()
// tries again this often (in seconds of frames); it also looks this often
// whether the file at the path is still the one that was opened.
constexpr double kRetrySeconds = 0.5;
// How long closing the store keeps trying to save what is still pending.
constexpr double kLastTrySeconds = 1.0;

bool succeeded(int rc) { return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE; }

// A value as the file holds it: an INTEGER, a TEXT, or anything else (no
// row, NULL, a real, a blob, a text too large to read), which gives every
// read its default.
struct Stored {
    int type = SQLITE_NULL;
    int64_t integer = 0;
    std::string text;
    int64_t oversizeBytes = 0;  // a text left unread because of its size

    static Stored integerValue(int64_t v) {
        Stored s;
        s.type = SQLITE_INTEGER;
        s.integer = v;
        return s;
    }
};

// What a change leaves on a stored value.
Stored applied(const SettingChange& c, const std::optional<Stored>& before) {
    if (c.kind == SettingChange::SetText) {
        Stored text;
        text.type = SQLITE_TEXT;
        text.text = c.text;
        return text;
    }
    const bool hasInteger = before && before->type == SQLITE_INTEGER;
    return Stored::integerValue(*integerAfter(c, hasInteger ? std::optional<int64_t>(before->integer) : std::nullopt));
}

// What a key's changes (PendingChanges.h: folded as they come) leave on a
// stored value.
Stored onto(const SettingChanges& changes, std::optional<Stored> base) {
    for (const SettingChange& c : changes.list()) base = applied(c, base);
    return base ? *base : Stored{};
}

class SqliteSettings final : public SettingsStore {
public:
    // Where the settings live for the run.
    enum class Mode {
        File,     // in the file
        Waiting,  // the file was locked; opened again at a write or from poll()
        Memory,   // in memory only: the location cannot be used
    };

    SqliteSettings(Mode mode, std::string path, Log& log) : path_(std::move(path)), log_(log), mode_(mode) {}

    SqliteSettings(OpenedFile opened, std::string path, Log& log) : path_(std::move(path)), log_(log) {
        adopt(std::move(opened));
    }

    ~SqliteSettings() override { lastTry(); }

    bool getBool(const std::string& key, bool def) override {
        const auto v = readable(key);
        return v && v->type == SQLITE_INTEGER ? v->integer != 0 : def;
    }

    int64_t getInt(const std::string& key, int64_t def) override {
        const auto v = readable(key);
        return v && v->type == SQLITE_INTEGER ? v->integer : def;
    }

    std::string getString(const std::string& key, const std::string& def) override {
        const auto v = readable(key);
        return v && v->type == SQLITE_TEXT ? v->text : def;
    }

    void setBool(const std::string& key, bool value) override { setInt(key, value ? 1 : 0); }

    void setInt(const std::string& key, int64_t value) override {
        SettingChange c;
        c.n = value;
        change(key, std::move(c));
    }

    void setString(const std::string& key, const std::string& value) override {
        SettingChange c;
        c.kind = SettingChange::SetText;
        c.text = value;
        change(key, std::move(c));
    }

    int64_t addInt(const std::string& key, int64_t n, int64_t def) override {
        SettingChange c;
        c.kind = SettingChange::Add;
        c.n = n;
        c.def = def;
        const int64_t result = applied(c, current(key)).integer;
        change(key, std::move(c));
        return result;
    }

    void setIntMax(const std::string& key, int64_t value) override {
        SettingChange c;
        c.kind = SettingChange::AtLeast;
        c.n = value;
        change(key, std::move(c));
    }

    bool knows(const std::string& key) override {
        if (mode_ == Mode::Memory) return true;
        const auto p = pending_.find(key);
        if (p != pending_.end() && p->second.absolute()) return true;
        return fileValue(key).has_value();
    }

    void poll(double dt) override {
        if (mode_ == Mode::Memory) return;
        sinceRetry_ += dt;
        if (sinceRetry_ < kRetrySeconds) return;
        sinceRetry_ = 0;
        if (mode_ == Mode::Waiting) {
            openAgain(0);
            return;
        }
        if (reopenIfReplaced(0)) return;
        if (!pending_.empty()) {
            setPatience(0);
            save();
        }
    }

private:
    // Takes over an opened file: prepares the statements and learns every
    // value it holds, so a lock that starts later still finds them known.
    void adopt(OpenedFile opened) {
        closeFile();
        db_ = std::move(opened.db);
        identity_ = opened.identity;
        mode_ = Mode::File;
        patience_ = -1;
        lockSeen_ = false;
        setPatience(kBusyTimeoutMs);
        read_ = prepare(
            "SELECT typeof(value), CASE WHEN typeof(value) = 'integer' THEN value END, rowid "
            "FROM main.settings WHERE key = ?1");
        readText_ = prepare("SELECT value FROM main.settings WHERE rowid = ?1");
        write_ = prepare(
            "INSERT INTO main.settings(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        begin_ = prepare("BEGIN IMMEDIATE");
        commit_ = prepare("COMMIT");
        rollback_ = prepare("ROLLBACK");
        // The open already said the file is read-only; don't say it again at
        // the first write.
        if (opened.readOnly) logged_.insert({"write", SQLITE_READONLY});

        known_.clear();
        Stmt all = prepare(
            "SELECT key, typeof(value), CASE WHEN typeof(value) = 'integer' THEN value END, rowid "
            "FROM main.settings");
        if (!all) return;
        int rc;
        while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
            const unsigned char* k = sqlite3_column_text(all.get(), 0);
            if (!k) continue;
            const std::string key(reinterpret_cast<const char*>(k),
                                  static_cast<size_t>(sqlite3_column_bytes(all.get(), 0)));
            std::optional<Stored> v = row(all.get(), 1);
            if (!v) return;  // row() logged it
            known_[key] = std::move(*v);
        }
        if (rc != SQLITE_DONE) failed("read", rc, sqliteError(rc, db_.get()), "");
    }

    // Drops the connection; the statements go first.
    void closeFile() {
        read_.reset();
        readText_.reset();
        write_.reset();
        begin_.reset();
        commit_.reset();
        rollback_.reset();
        db_.reset();
    }

    // Opens the file again (locked before, or replaced). `busyTimeoutMs` 0:
    // only if it is free right now.
    void openAgain(int busyTimeoutMs) {
        OpenedFile opened = openSettingsFile(path_, busyTimeoutMs, log_);
        if (opened.found == Found::Busy) {
            closeFile();
            mode_ = Mode::Waiting;
            lastError_ = opened.sqliteText;
            lastRc_ = SQLITE_BUSY;
            return;
        }
        if (opened.found != Found::Usable) {
            toMemory(opened.found == Found::Link ? "it is a symbolic link, which the game does not follow"
                                                 : opened.reason);
            return;
        }
        if (opened.readOnly)
            log_.error("settings: " + path_ +
                       " is read-only; settings are read from it, changes are kept in memory for this run");
        adopt(std::move(opened));
        if (!pending_.empty()) {
            log_.info("settings: " + path_ + " can be opened again; saving this run's changes");
            save();
        }
    }

    // From here on the settings live in memory only: what the run changed
    // is folded into the values it knows.
    void toMemory(const std::string& reason) {
        log_.error("settings: cannot use " + path_ + " (" + reason +
                   "); settings are kept in memory and last only for this run");
        for (auto& [key, changes] : pending_) known_[key] = onto(changes, known(key));
        pending_.clear();
        closeFile();
        mode_ = Mode::Memory;
    }

    // Another file at the path than the one opened (a backup or sync tool
    // renamed ours and put a copy back): that one is opened and the run's
    // pending changes go into it. A path with no file at all is left alone
    // until one appears. True when the file was opened again.
    bool reopenIfReplaced(int busyTimeoutMs) {
        if (mode_ != Mode::File) return false;
        const FileIdentity now = identityOf(path_);
        if (!now.exists || now == identity_) return false;
        log_.info("settings: " + path_ + " was replaced by another file; opening that one");
        openAgain(busyTimeoutMs);
        return true;
    }

    // The last try at saving what is pending, when the store closes: up to
    // kLastTrySeconds while another program holds the file, then the keys
    // that could not be saved are logged.
    void lastTry() {
        if (pending_.empty() || mode_ == Mode::Memory) return;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::duration<double>(kLastTrySeconds);
        auto msLeft = [&] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            return static_cast<int>(std::max<int64_t>(left, 0));
        };
        for (int ms = msLeft();; ms = msLeft()) {
            if (mode_ == Mode::Waiting) {
                openAgain(ms);
            } else if (!reopenIfReplaced(ms)) {
                setPatience(ms);
                save();
            }
            if (pending_.empty() || mode_ == Mode::Memory) return;
            // Only a lock may end within the time left; anything else would
            // fail the same way again.
            if (msLeft() == 0 || !meansLocked(lastRc_)) break;
        }
        std::string keys;
        for (const auto& [key, changes] : pending_) keys += (keys.empty() ? "'" : ", '") + key + "'";
        log_.error("settings: not saved in " + path_ + " at exit: " + keys + " (" + lastError_ +
                   "); this run's changes to them are lost");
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
        if (succeeded(rc)) {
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
        if (rc != SQLITE_OK) failed("prepare", rc, sqliteError(rc, db_.get()), "");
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

    // Logs a failure the first time this kind of it happens. `error` is
    // SQLite's text, taken where the call failed.
    void failed(const char* what, int rc, const std::string& error, const std::string& key) {
        lastRc_ = rc;
        lastError_ = error;
        if (!logged_.insert({what, rc & 0xff}).second) return;
        std::string line = std::string("settings: ") + what + " failed";
        if (!key.empty()) line += " for '" + key + "'";
        line += " in " + where() + " (" + error + ")";
        if (std::strcmp(what, "write") == 0)
            line += "; unsaved changes are kept in memory and saved when it works again";
        if (std::strcmp(what, "read") == 0) line += "; the last value known is used";
        log_.error(line);
    }

    // The value in the row a statement stands on: the type in column `at`,
    // the integer in the next, the row id in the one after. A text's size
    // is looked up first; one over kSettingsValueMaxBytes is not read. Empty (and
    // logged) when the file does not answer.
    std::optional<Stored> row(sqlite3_stmt* s, int at) {
        Stored v;
        const unsigned char* type = sqlite3_column_text(s, at);
        const std::string typeName = type ? reinterpret_cast<const char*>(type) : "";
        if (typeName == "integer") return Stored::integerValue(sqlite3_column_int64(s, at + 1));
        if (typeName != "text") return v;  // reals, blobs and NULL read like a missing value
        const sqlite3_int64 rowid = sqlite3_column_int64(s, at + 2);

        sqlite3_blob* raw = nullptr;
        int rc = sqlite3_blob_open(db_.get(), "main", "settings", "value", rowid, 0, &raw);
        std::unique_ptr<sqlite3_blob, BlobClose> blob(raw);
        if (rc != SQLITE_OK) {
            failed("read", rc, sqliteError(rc, db_.get()), "");
            return std::nullopt;
        }
        const int64_t bytes = sqlite3_blob_bytes(blob.get());
        blob.reset();
        if (bytes > static_cast<int64_t>(kSettingsValueMaxBytes)) {
            v.oversizeBytes = bytes;
            return v;
        }
        sqlite3_stmt* t = readText_.get();
        if (!t) return std::nullopt;
        StmtUse use(t);
        rc = sqlite3_bind_int64(t, 1, rowid);
        if (rc == SQLITE_OK) rc = sqlite3_step(t);
        if (rc != SQLITE_ROW) {
            if (rc == SQLITE_DONE) return Stored{};  // gone meanwhile
            failed("read", rc, sqliteError(rc, db_.get()), "");
            return std::nullopt;
        }
        if (sqlite3_column_type(t, 0) != SQLITE_TEXT) return v;
        const unsigned char* text = sqlite3_column_text(t, 0);
        v.type = SQLITE_TEXT;
        v.text.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(sqlite3_column_bytes(t, 0)));
        return v;
    }

    // What the file holds under the key: read now when the file answers,
    // else the value last known. Empty: not known at all.
    std::optional<Stored> fileValue(const std::string& key) {
        if (mode_ == Mode::File && read_) {
            StmtUse use(read_.get());
            int rc = bindKey(read_.get(), key);
            if (rc == SQLITE_OK) rc = sqlite3_step(read_.get());
            if (rc == SQLITE_ROW) {
                std::optional<Stored> v = row(read_.get(), 0);
                noteResult(v ? SQLITE_OK : lastRc_);
                if (v) return known_[key] = std::move(*v);
            } else {
                noteResult(rc);
                if (rc == SQLITE_DONE) return known_[key] = Stored{};
                failed("read", rc, sqliteError(rc, db_.get()), key);
            }
        }
        return known(key);
    }

    std::optional<Stored> known(const std::string& key) const {
        const auto k = known_.find(key);
        if (k == known_.end()) return std::nullopt;
        return k->second;
    }

    // The key's value as this run sees it: what the file holds with this
    // run's unsaved changes applied. Empty: nothing known, and nothing
    // changed.
    std::optional<Stored> current(const std::string& key) {
        const auto p = pending_.find(key);
        if (p == pending_.end()) return fileValue(key);
        if (p->second.absolute()) return onto(p->second, std::nullopt);
        return onto(p->second, fileValue(key));
    }

    // current(), with a value too large to read said once per key.
    std::optional<Stored> readable(const std::string& key) {
        std::optional<Stored> v = current(key);
        if (v && v->oversizeBytes > 0 && oversizeLogged_.insert(key).second)
            log_.error("settings: the value of '" + key + "' in " + path_ + " is " + std::to_string(v->oversizeBytes) +
                       " bytes, more than the " + std::to_string(kSettingsValueMaxBytes) +
                       " the game reads; it is left unread and the default is used");
        return v;
    }

    void change(const std::string& key, SettingChange c) {
        if (mode_ == Mode::Memory) {
            known_[key] = applied(c, known(key));
            return;
        }
        pending_[key].add(std::move(c));
        if (mode_ == Mode::Waiting) {
            openAgain(0);  // saves when the file is free now
        } else {
            save();
        }
    }

    // Runs a statement without parameters once; SQLite's text of a failure
    // goes to *error.
    int stepOnce(sqlite3_stmt* s, std::string* error) {
        if (!s) return SQLITE_MISUSE;
        StmtUse use(s);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return SQLITE_OK;
        *error = sqliteError(rc, db_.get());
        return rc;
    }

    int store(const std::string& key, const Stored& v, std::string* error) {
        sqlite3_stmt* s = write_.get();
        if (!s) return SQLITE_MISUSE;
        StmtUse use(s);
        int rc = bindKey(s, key);
        if (rc == SQLITE_OK) rc = bindValue(s, v);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) return SQLITE_OK;
        *error = sqliteError(rc, db_.get());
        return rc;
    }

    // Writes every pending change into the file in one transaction, so the
    // file gets all of them or none. A change that depends on the stored
    // value (an increment, a raise) is applied to what the file holds
    // inside the transaction.
    void save() {
        if (pending_.empty() || mode_ != Mode::File) return;
        if (reopenIfReplaced(patience_ < 0 ? 0 : patience_)) return;
        std::string error;
        std::string failedKey;
        std::map<std::string, Stored> written;
        int rc = stepOnce(begin_.get(), &error);
        for (const auto& [key, changes] : pending_) {
            if (rc != SQLITE_OK) break;
            std::optional<Stored> base;
            if (!changes.absolute()) {
                lastRc_ = SQLITE_OK;
                base = fileValueInTransaction(key, &rc, &error);
                if (rc != SQLITE_OK) {
                    failedKey = key;
                    break;
                }
            }
            const Stored value = onto(changes, base);
            rc = store(key, value, &error);
            if (rc != SQLITE_OK) failedKey = key;
            written[key] = value;
        }
        if (rc == SQLITE_OK) rc = stepOnce(commit_.get(), &error);
        noteResult(rc);
        if (rc == SQLITE_OK) {
            for (auto& [key, value] : written) known_[key] = std::move(value);
            pending_.clear();
            if (unsaved_) log_.info("settings: " + path_ + " can be written again; saved the changes kept in memory");
            unsaved_ = false;
            return;
        }
        // Some errors already rolled the transaction back; otherwise do it.
        std::string ignored;
        if (db_ && !sqlite3_get_autocommit(db_.get())) stepOnce(rollback_.get(), &ignored);
        unsaved_ = true;
        failed("write", rc, error, pending_.size() == 1 ? pending_.begin()->first : failedKey);
    }

    // The stored value under the key, inside save()'s transaction.
    std::optional<Stored> fileValueInTransaction(const std::string& key, int* rc, std::string* error) {
        StmtUse use(read_.get());
        *rc = read_ ? bindKey(read_.get(), key) : SQLITE_MISUSE;
        if (*rc == SQLITE_OK) *rc = sqlite3_step(read_.get());
        if (*rc == SQLITE_DONE) {
            *rc = SQLITE_OK;
            return Stored{};
        }
        if (*rc == SQLITE_ROW) {
            std::optional<Stored> v = row(read_.get(), 0);
            *rc = v ? SQLITE_OK : lastRc_;
            if (!v) *error = lastError_;
            return v;
        }
        *error = sqliteError(*rc, db_.get());
        return std::nullopt;
    }

    Db db_;  // declared first: the statements below are finalized before it closes
    std::string path_;
    Log& log_;
    Mode mode_ = Mode::Memory;
    FileIdentity identity_;
    Stmt read_, readText_, write_, begin_, commit_, rollback_;
    std::map<std::string, Stored> known_;            // every value read from the file or written to it
    std::map<std::string, SettingChanges> pending_;  // this run's changes not in the file yet
    std::set<std::pair<std::string, int>> logged_;
    std::set<std::string> oversizeLogged_;
    std::string lastError_;  // SQLite's text of the last failure
    int lastRc_ = SQLITE_OK;
    double sinceRetry_ = 0;
    int patience_ = -1;
    bool lockSeen_ = false;
    bool unsaved_ = false;
};

std::unique_ptr<SettingsStore> inMemory(const std::string& path, const std::string& reason, Log& log) {
    log.error("settings: cannot use " + path + " (" + reason +
              "); settings are kept in memory and last only for this run");
    return std::make_unique<SqliteSettings>(SqliteSettings::Mode::Memory, path, log);
}

}  // namespace

std::unique_ptr<SettingsStore> openSqliteSettings(const std::string& path, Log& log) {
    const std::string problem = prepareSettingsLocation(path);
    if (!problem.empty()) return inMemory(path.empty() ? "<no path>" : path, problem, log);

    OpenedFile opened = openSettingsFile(path, kBusyTimeoutMs, log);
    if (opened.found == Found::Busy) {
        log.error("settings: " + path + " is locked by another program (" + opened.reason +
                  "); settings are kept in memory and saved as soon as it is free");
        return std::make_unique<SqliteSettings>(SqliteSettings::Mode::Waiting, path, log);
    }
    if (opened.found == Found::Link)
        return inMemory(path, "it is a symbolic link, which the game does not follow", log);
    if (opened.found != Found::Usable) return inMemory(path, opened.reason, log);
    if (opened.readOnly)
        log.error("settings: " + path +
                  " is read-only; settings are read from it, changes are kept in memory for this run");
    return std::make_unique<SqliteSettings>(std::move(opened), path, log);
}

}  // namespace bv
