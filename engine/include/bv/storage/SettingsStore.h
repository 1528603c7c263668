#pragma once
// Persistent typed key-value settings, and the SQLite store the game keeps
// them in.
#include <cstdint>
#include <memory>
#include <string>

namespace bv {

class Log;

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
    // Called every frame with its length: a store whose file was busy
    // retries saving from here.
    virtual void poll(double /*dt*/) {}
};

// The settings store in SQLite: one table settings(key TEXT PRIMARY KEY,
// value). A file that is not a readable database is moved aside and a fresh
// one used; a store that cannot be written is logged and the game goes on.
std::unique_ptr<SettingsStore> openSqliteSettings(const std::string& path, Log& log);

}  // namespace bv
