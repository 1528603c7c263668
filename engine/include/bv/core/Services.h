#pragma once
// The services the game reaches through the engine. The desktop build fills
// them with real implementations; the headless driver with recording fakes.
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bv/core/Geometry.h"

namespace bv {

class Log;

enum class TargetPlatform { Android, IPhone, IPad, Other };

// Device answers: which phone or desktop this is, its language and screen,
// the clock, and opening links with the system.
class Device {
public:
    virtual ~Device() = default;
    virtual TargetPlatform targetPlatform() const = 0;
    // "android", "ios", "mac", "windows", "linux", ...
    virtual std::string platformName() const = 0;
    // ISO 639-1 code of the current language: "zh" for Chinese, "en", ...
    virtual std::string languageCode() const = 0;
    bool isChinese() const { return languageCode() == "zh"; }
    // "ipad", "iphone", "android", or anything else ("desktop").
    virtual std::string deviceModel() const = 0;
    // The physical screen's (or window's drawable) size in pixels.
    virtual Size screenPixels() const = 0;
    // Whole seconds since the Unix epoch (UTC).
    virtual int64_t epochSeconds() const = 0;
    // The local calendar fields of now.
    virtual std::tm localTime() const = 0;
    // Opens an http or https link with the system; any other scheme is refused.
    virtual bool openURL(const std::string& url) = 0;
};

// Only http:// and https:// links with something after the scheme are opened.
bool isOpenableURL(const std::string& url);

class Audio {
public:
    virtual ~Audio() = default;
    // Plays a sound effect, found along the asset search path, once.
    virtual void playEffect(const std::string& file) = 0;
    virtual void pauseBackgroundMusic() = 0;
};

class FileSystem {
public:
    explicit FileSystem(std::string resourceRoot, std::string writableDir);
    // Appends a folder (relative to the resource root, or absolute) to the
    // asset search path.
    void addSearchPath(const std::string& folder);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }
    // A bare name is looked up along the search path, in order; an absolute
    // path is taken as it is. Empty when nothing is found.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& path) const;
    // The writable directory, ending in '/'. Created if missing.
    const std::string& writablePath() const { return writableDir_; }
    // Whether a name joined to a folder stays inside it: not empty, not
    // absolute, without a backslash, and with no "." or ".." among its parts.
    static bool isNameInside(const std::string& name);
    // Writes a file inside the writable directory, atomically: the bytes go
    // to a temporary file in the same folder, are flushed to disk and renamed
    // over the name. Missing folders on the way are created. Nothing is
    // written through a symbolic link (at the file or at a folder on the way)
    // nor outside the writable directory. A write that fails leaves the
    // previous file as it was and is logged; returns false then.
    bool writeBytes(const std::string& fullPath, const void* data, size_t size) const;
    // The same without logging (safe on any thread): empty on success, else
    // why it failed.
    std::string tryWriteBytes(const std::string& fullPath, const void* data, size_t size) const;
    // Where writeBytes reports failures.
    void setLog(Log* log) { log_ = log; }
    std::optional<std::string> readText(const std::string& fullPath) const;
    const std::string& resourceRoot() const { return root_; }

private:
    std::string root_;
    std::string writableDir_;
    std::vector<std::string> searchPaths_;
    Log* log_ = nullptr;
};

// Writes `relative` (a path of one or more names under the folder `folder`)
// the way FileSystem::writeBytes does. Empty on success, else why not.
std::string writeFileAtomically(const std::string& folder, const std::string& relative, const void* data, size_t size);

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
