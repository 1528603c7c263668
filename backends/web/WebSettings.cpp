// The page's settings, shared by every tab of the page.
//
// Each tab keeps a copy of the settings file in memory (kLocalFile) and
// reads from it. The copy every tab shares is one record of the browser's
// IndexedDB (settings.js). A change goes to this tab's copy at once and is
// kept as what it did (a set, an increment, a raise: PendingChanges); then,
// inside one read-write transaction on the shared record, which the browser
// runs for one tab at a time, the page's script puts the stored file at
// kSharedFile, bv_settings_merge carries this tab's changes out on it and
// makes it this tab's copy, and the script stores it back. Two tabs that
// each count two game overs so store four, and the best score stays the
// larger of the two; a set (the rating answered) is the last one made.
//
// After a tab stores, the others hear of it (a BroadcastChannel) and take
// the shared file as their copy, so a player who rated in one tab is not
// asked again in another. A tab brought back into sight does the same.
#include "web/WebSettings.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "bv/core/Log.h"
#include "bv/storage/BoundedRead.h"
#include "bv/storage/PendingChanges.h"
#include "web/Web.h"

namespace bv {

namespace {

constexpr const char* kLocalFile = "/bv-settings/settings.sqlite3";
constexpr const char* kSharedFile = "/bv-settings/shared.sqlite3";
// Where the page kept its settings before they were shared: in the writable
// folder, copied whole to the browser's storage.
constexpr const char* kOlderFile = "/bv/settings.sqlite3";

EM_JS(int, js_settings_shared, (), { return Module.bvSettingsShared ? 1 : 0; });
EM_JS(void, js_settings_merge, (), { Module.bvSettingsMerge(); });

bool exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

bool copyFile(const char* from, const char* to) {
    const BoundedRead read = readBoundedFile(from, size_t{64} << 20);
    if (!read) return false;
    std::FILE* out = std::fopen(to, "wb");
    if (!out) return false;
    const bool ok = std::fwrite(read.bytes->data(), 1, read.bytes->size(), out) == read.bytes->size();
    return std::fclose(out) == 0 && ok;
}

class SharedSettings;
SharedSettings* g_shared = nullptr;

class SharedSettings final : public SettingsStore {
public:
    SharedSettings(Log& log, bool shared) : log_(log), shared_(shared) {
        // A page from before kept the settings in the writable folder: they
        // become the shared ones, once.
        // The older file goes once the shared record holds it.
        if (shared_ && !exists(kLocalFile) && exists(kOlderFile)) migrated_ = copyFile(kOlderFile, kLocalFile);
        local_ = openSqliteSettings(kLocalFile, log_);
        g_shared = this;
        if (migrated_) js_settings_merge();
    }
    ~SharedSettings() override {
        if (g_shared == this) g_shared = nullptr;
    }

    bool getBool(const std::string& key, bool def) override { return local_->getBool(key, def); }
    int64_t getInt(const std::string& key, int64_t def) override { return local_->getInt(key, def); }
    std::string getString(const std::string& key, const std::string& def) override {
        return local_->getString(key, def);
    }
    void setBool(const std::string& key, bool value) override { setInt(key, value ? 1 : 0); }
    void setInt(const std::string& key, int64_t value) override {
        local_->setInt(key, value);
        saveFolder();
        if (!shared_) return;
        pending_.setInt(key, value);
        js_settings_merge();
    }
    void setString(const std::string& key, const std::string& value) override {
        local_->setString(key, value);
        saveFolder();
        if (!shared_) return;
        pending_.setText(key, value);
        js_settings_merge();
    }
    int64_t addInt(const std::string& key, int64_t n, int64_t def) override {
        const int64_t sum = local_->addInt(key, n, def);
        saveFolder();
        if (!shared_) return sum;
        pending_.add(key, n, def);
        js_settings_merge();
        return sum;
    }
    void setIntMax(const std::string& key, int64_t value) override {
        local_->setIntMax(key, value);
        saveFolder();
        if (!shared_) return;
        pending_.atLeast(key, value);
        js_settings_merge();
    }
    bool knows(const std::string& key) override { return local_->knows(key); }
    void poll(double dt) override { local_->poll(dt); }

    // Inside the transaction: the shared file is at kSharedFile (missing
    // when nothing is stored yet). This tab's changes go onto it, and it
    // becomes this tab's copy. True when it must be stored back.
    bool merge() {
        inFlight_ = std::move(pending_);
        pending_.clear();
        const bool store = !inFlight_.empty() || migrated_;
        storingOlder_ = migrated_;
        if (migrated_ && !exists(kSharedFile)) {
            // Nothing shared yet: the older file is where the tabs start.
            local_.reset();
            std::rename(kLocalFile, kSharedFile);
        }
        migrated_ = false;
        if (!inFlight_.empty()) {
            std::unique_ptr<SettingsStore> shared = openSqliteSettings(kSharedFile, log_);
            inFlight_.applyTo(*shared);
        }
        if (exists(kSharedFile)) {
            local_.reset();
            if (std::rename(kSharedFile, kLocalFile) != 0)
                log_.error("settings: cannot take the shared settings as this tab's copy");
            local_ = openSqliteSettings(kLocalFile, log_);
        }
        return store;
    }

    // The transaction ended: stored, or not (then the changes wait for the
    // next one, ahead of those made since).
    void merged(bool stored) {
        if (stored && storingOlder_) {
            std::remove(kOlderFile);
            webSyncStorage();
            log_.info("settings: moved from the writable folder to the storage the tabs share");
        }
        storingOlder_ = false;
        if (!stored) {
            PendingChanges again = std::move(inFlight_);
            again.append(pending_);
            pending_ = std::move(again);
        }
        inFlight_.clear();
    }

private:
    // What the game wrote into the writable folder beside the settings (the
    // round's snapshot that Share hands on, downloaded pictures) reaches the
    // browser's storage with each change of the settings: a round's end
    // writes both.
    static void saveFolder() { webSyncStorage(); }

    Log& log_;
    const bool shared_;
    bool migrated_ = false;      // this tab's copy is the older file, not stored yet
    bool storingOlder_ = false;  // the transaction running now stores it
    std::unique_ptr<SettingsStore> local_;
    PendingChanges pending_;   // not yet handed to a transaction
    PendingChanges inFlight_;  // handed to the transaction running now
};

}  // namespace

std::unique_ptr<SettingsStore> openSharedSettings(Log& log) {
    const bool shared = js_settings_shared() != 0;
    if (!shared) log.info("settings: no storage the tabs share; this tab keeps its own");
    return std::make_unique<SharedSettings>(log, shared);
}

}  // namespace bv

// The page's script, inside its transaction on the shared record: 1 when
// the file at the shared path is to be stored back.
extern "C" EMSCRIPTEN_KEEPALIVE int bv_settings_merge() { return bv::g_shared && bv::g_shared->merge() ? 1 : 0; }

// The page's script: the transaction of the last merge ended, stored (1) or
// not (0).
extern "C" EMSCRIPTEN_KEEPALIVE void bv_settings_merged(int stored) {
    if (bv::g_shared) bv::g_shared->merged(stored != 0);
}
