#pragma once
// What every fuzz target shares: one scratch folder for the whole run, and a
// fresh headless game per input whose writable directory is that folder,
// emptied first. Nothing outlives an input but the folder itself, so an input
// that crashes does so again when it is run alone.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/MyApp.h"
#include "app/StartUp.h"
#include "app/config.h"
#include "bv/core/Engine.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"
#include "native/RecordingBridge.h"

namespace bv::fuzz {

namespace fs = std::filesystem;

// A folder made once per process and removed at its normal exit. The settings
// store writes durably on every change, so a memory-backed folder (/dev/shm)
// is preferred where the machine has one.
class Scratch {
public:
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    const fs::path& root() const { return dir_.path(); }
    // An empty folder under the scratch root, made anew on every call.
    fs::path fresh(const std::string& name) const {
        const fs::path p = dir_ / name;
        std::error_code ec;
        fs::remove_all(p, ec);
        fs::create_directories(p);
        return p;
    }

private:
    Scratch() : dir_("bv-fuzz", base()) {}
    static fs::path base() {
        if (const char* own = getenv("BV_FUZZ_TMP")) return own;
        if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
        return {};  // the system's temporary folder
    }
    ScratchDir dir_;
};

inline void writeFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A small screen keeps the software renderer cheap; the design size is the
// phone's all the same.
inline HeadlessOptions fuzzDevice(const fs::path& writable, const std::string& resourceRoot = "") {
    HeadlessOptions o;
    o.target = TargetPlatform::IPhone;
    o.platformName = "ios";
    o.deviceModel = "iphone";
    o.screenWidth = 160;
    o.screenHeight = 284;
    o.writableDir = writable.string();
    o.resourceRoot = resourceRoot;
    // BV_FUZZ_ECHO=1 shows the game's log while an input is replayed.
    o.echoLog = getenv("BV_FUZZ_ECHO") != nullptr;
    return o;
}

// The game on the headless driver, with the asset search path the game sets
// up at start, and no scene yet.
struct World {
    HeadlessDriver driver;
    RecordingBridge bridge;
    std::unique_ptr<MyApp> app;

    explicit World(HeadlessOptions options) : driver(std::move(options)) {
        Engine& e = driver.engine();
        app = buildApp(e, bridge);
        e.files().addSearchPath("res/");
        e.files().addSearchPath("res/UI/");
    }
    ~World() { app.reset(); }
    Engine& engine() { return driver.engine(); }
};

}  // namespace bv::fuzz
