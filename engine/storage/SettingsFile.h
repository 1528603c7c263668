#pragma once
// Opening the settings file: making sure the path names a plain file of our
// own, that it is an SQLite database with a settings table of the expected
// shape, and moving a broken one aside. The cached store with its retries
// (SettingsStore.cpp) is built on this.
#include <sqlite3.h>
#include <sys/types.h>

#include <memory>
#include <string>

namespace bv {

class Log;

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

// SQLite's own words for a failure: the text of the (extended) code, and the
// connection's message when it says more. Take it right where the call
// failed: a later call that works replaces the message.
std::string sqliteError(int rc, sqlite3* db);

// Another connection holds the file for now.
bool meansLocked(int rc);

// Which file a path names (the path itself, links not followed).
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && device == o.device && inode == o.inode;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
FileIdentity identityOf(const std::string& path);

// What opening the file found.
enum class Found {
    Usable,      // open, checked, the settings table there
    Busy,        // another program holds it: try again later
    Link,        // a symbolic link, which is not followed
    Unwritable,  // cannot be used at all (the reason says why)
};

struct OpenedFile {
    Db db;
    Found found = Found::Unwritable;
    std::string reason;      // what went wrong, for the log
    std::string sqliteText;  // SQLite's own words for it, when it came from SQLite
    bool readOnly = false;
    FileIdentity identity;  // the file that was opened
};

// Makes the folder of `path` when it is missing. Empty when the path can
// hold the settings file, else why not.
std::string prepareSettingsLocation(const std::string& path);

// Opens the settings file and checks it can be read as a settings store
// now, rather than at the first read. A file that is not a readable settings
// database is renamed to "<path>.broken-<unix time>" (kept, with its journal
// if any; the move is logged) and a fresh store is started in its place.
// `busyTimeoutMs`: how long to wait for another program's lock.
OpenedFile openSettingsFile(const std::string& path, int busyTimeoutMs, Log& log);

}  // namespace bv
