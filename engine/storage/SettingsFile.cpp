// Opening and checking the settings file.
//
// The file is the game's own: a symbolic link at its name is not followed
// (whatever it points to may belong to another program), and SQLite is told
// not to follow one either, so a link planted between the check and the open
// is refused too. The folder is opened by its real path, so a data folder
// that is itself reached through a link (a home folder on another disk,
// say) still works.
//
// Durability: rollback journal (journal_mode=DELETE) with synchronous=FULL.
// A process killed half way through a write leaves a hot journal that the
// next open rolls back, so the key holds the old or the new value. The file
// stays a single file between runs, which keeps moving a broken one aside
// simple.
#include "storage/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bv/core/Log.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

constexpr const char* kCreateTable = "CREATE TABLE settings(key TEXT PRIMARY KEY, value)";

// One try at opening. `broken`: the bytes on disk are not a settings store
// we can use, as opposed to "the disk or the folder would not let us" (which
// must never cost the player the file).
struct Attempt {
    OpenedFile file;
    bool broken = false;
};

bool meansBrokenFile(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

Attempt fail(Found found, std::string reason, bool broken = false) {
    Attempt a;
    a.file.found = found;
    a.file.reason = std::move(reason);
    a.broken = broken;
    return a;
}

Attempt brokenFile(std::string reason) { return fail(Found::Unwritable, std::move(reason), true); }

Attempt failFrom(int rc, sqlite3* db, const std::string& what) {
    if (rc == SQLITE_CANTOPEN_SYMLINK) return fail(Found::Link, what + ": it is reached through a symbolic link");
    const std::string text = sqliteError(rc, db);
    Attempt a = meansBrokenFile(rc) ? brokenFile(what + ": " + text)
                                    : fail(meansLocked(rc) ? Found::Busy : Found::Unwritable, what + ": " + text);
    a.file.sqliteText = text;
    return a;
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

// Checks the settings table has the layout the store writes: exactly the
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
    if (*exists && !(columns == 2 && keyIsPrimary && hasValue)) {
        *problem = "the settings table has the columns (" + seen + "), not (key PRIMARY KEY, value)";
    } else if (*exists) {
        // The store finds a value's size by its row id before reading it.
        sqlite3_stmt* probe = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT rowid FROM main.settings LIMIT 0", -1, &probe, nullptr);
        sqlite3_finalize(probe);
        if (rc == SQLITE_ERROR) {
            *problem = "the settings table has no row ids (WITHOUT ROWID)";
        } else if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What stands at the path when it is there and is no plain file (a FIFO, a
// folder, a device): SQLite would wait on a FIFO for ever. Empty otherwise.
std::string notAPlainFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a regular file";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a regular file";
    return "it is a device or socket, not a regular file";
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
    // Without waiting, should a FIFO have been put there since the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;  // unreadable: SQLite's open reports it
    char head[sizeof kHeader] = {};
    const bool read = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    return read && std::memcmp(head, kHeader, sizeof kHeader) == 0;
}

// The name SQLite opens: the folder by its real path, the file's own name
// as it is.
std::string realFolderPath(const std::string& path) {
    const fs::path file(path);
    std::error_code ec;
    const fs::path folder = fs::canonical(file.has_parent_path() ? file.parent_path() : fs::path("."), ec);
    return ec ? path : (folder / file.filename()).string();
}

Attempt openOnce(const std::string& path, int busyTimeoutMs) {
    if (isLink(path)) return fail(Found::Link, "it is a symbolic link");
    if (const std::string what = notAPlainFile(path); !what.empty()) return fail(Found::Unwritable, what);
    if (!hasDatabaseHeader(path)) return brokenFile("it does not start with an SQLite database header");
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(realFolderPath(path).c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot open it");
    sqlite3_extended_result_codes(db.get(), 1);
    // Another program (the sqlite3 tool, say) may hold the file for a moment.
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);

    // Reading the header, every page of the tree (overflow chains included)
    // and rolling back a hot journal left by a killed run all happen here.
    // The values themselves are not read: one may be far larger than
    // anything the game keeps.
    std::vector<std::string> check;
    rc = runAll(db.get(), "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot read it");
    if (check.size() != 1 || check.front() != "ok")
        return brokenFile("the database check failed: " + (check.empty() ? std::string("no answer") : check.front()));

    bool exists = false;
    std::string problem;
    rc = checkShape(db.get(), &exists, &problem);
    if (rc != SQLITE_OK) return failFrom(rc, db.get(), "cannot read its tables");
    if (!problem.empty()) return brokenFile(problem);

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

    Attempt a;
    a.file.db = std::move(db);
    a.file.found = Found::Usable;
    a.file.readOnly = readOnly;
    a.file.identity = identityOf(path);
    return a;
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

}  // namespace

std::string sqliteError(int rc, sqlite3* db) {
    std::string text = sqlite3_errstr(rc);
    if (db && sqlite3_errcode(db) != SQLITE_OK) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && text != msg) text += std::string(": ") + msg;
    }
    return text;
}

bool meansLocked(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

FileIdentity identityOf(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

std::string prepareSettingsLocation(const std::string& path) {
    if (path.empty()) return "no file name given";
    const fs::path file(path);
    std::error_code ec;
    const fs::path folder = file.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            return "cannot create the folder " + folder.string() + ": " +
                   (ec ? ec.message() : std::string("not a folder"));
    }
    if (!isLink(path) && fs::is_directory(file, ec)) return "it is a folder";
    return {};
}

OpenedFile openSettingsFile(const std::string& path, int busyTimeoutMs, Log& log) {
    Attempt a = openOnce(path, busyTimeoutMs);
    if (!a.broken) return std::move(a.file);
    std::string error;
    const std::string aside = moveAside(path, &error);
    if (aside.empty())
        return fail(Found::Unwritable, "it is not a readable settings database (" + a.file.reason +
                                           ") and cannot be moved aside: " + error)
            .file;
    log.error("settings: " + path + " is not a readable settings database (" + a.file.reason + "); moved it to " +
              aside + " and started a fresh store");
    a = openOnce(path, busyTimeoutMs);
    if (a.broken) return fail(Found::Unwritable, "the fresh store failed too: " + a.file.reason).file;
    return std::move(a.file);
}

}  // namespace bv
