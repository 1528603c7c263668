#pragma once
// Persistent typed key-value settings, and the SQLite store the game keeps
// them in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bv {

class Log;

// A stored text larger than this is never read into memory: reading it
// gives the default (and says so in the log, once).
inline constexpr size_t kSettingsValueMaxBytes = size_t{1} << 20;

// Persistent typed key-value settings. Every read names its default, every
// write is stored at once.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual bool getBool(const std::string& key, bool def) = 0;
    virtual int64_t getInt(const std::string& key, int64_t def) = 0;
    virtual std::string getString(const std::string& key, const std::string& def) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setInt(const std::string& key, int64_t value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    // Adds n to the stored integer (to `def` when none is stored), stopping
    // at the ends of the range, and returns the sum. Kept as an increment:
    // when the file could not be read, the store saves it onto whatever the
    // file holds once it can, not onto the default.
    virtual int64_t addInt(const std::string& key, int64_t n, int64_t def) = 0;
    // Stores the value unless the stored integer is larger; kept as such
    // until saved, like addInt.
    virtual void setIntMax(const std::string& key, int64_t value) = 0;
    // Whether a read of the key answers with what the file holds (or with a
    // value this run set), rather than with a default that may hide a
    // stored value because the file cannot be read just now. Decide nothing
    // that is written back from a key the store does not know.
    virtual bool knows(const std::string& key) = 0;
    // Called every frame with its length: a store whose file was busy
    // retries saving from here.
    virtual void poll(double /*dt*/) {}
};

// The settings store in SQLite: one table settings(key TEXT PRIMARY KEY,
// value). A file that is not a readable database is moved aside and a fresh
// one used; a store that cannot be written is logged and the game goes on.
std::unique_ptr<SettingsStore> openSqliteSettings(const std::string& path, Log& log);

}  // namespace bv
