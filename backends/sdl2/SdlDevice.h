#pragma once
// The device answers of both SDL backends, the desktop's window and the
// browser's canvas: SDL's name for the system and its first preferred
// language, the system clock and local calendar, and the renderer's drawable
// size. Each backend brings its own way of opening a link.
//
// A link is opened once per burst of presses: the game asks on every press,
// but the same link asked for again within a second of the last time it was
// asked for is not handed to the system again (a second browser window for
// each of a flood of clicks helps nobody); the log says so.
#include <functional>
#include <map>
#include <string>

#include "bv/core/Device.h"

struct SDL_Renderer;

namespace bv {

class Log;

class SdlDevice : public Device {
public:
    // Seconds on a clock that only goes forward.
    using Clock = std::function<double()>;
    static constexpr double kRepeatedLinkSeconds = 1.0;

    // openLink is handed only the links isOpenableURL lets through, and not
    // those asked for again within kRepeatedLinkSeconds; clock is the
    // steady clock unless given.
    SdlDevice(SDL_Renderer* renderer, std::function<bool(const std::string&)> openLink, Log& log,
              Clock clock = nullptr);

    TargetPlatform targetPlatform() const override { return TargetPlatform::Other; }
    // SDL_GetPlatform in lower case, "mac" for "Mac OS X": "linux", "windows",
    // "emscripten", ...
    std::string platformName() const override { return name_; }
    // "en" when SDL knows no preferred language.
    std::string languageCode() const override { return language_; }
    std::string deviceModel() const override { return "desktop"; }
    Size screenPixels() const override;
    int64_t epochSeconds() const override;
    std::tm localTime() const override;
    bool openURL(const std::string& url) override;
    // The browser makes its renderer anew when its WebGL context comes back;
    // null while there is none (the screen then measures 0 x 0).
    void setRenderer(SDL_Renderer* renderer) { renderer_ = renderer; }

private:
    SDL_Renderer* renderer_;
    std::function<bool(const std::string&)> openLink_;
    Log& log_;
    Clock clock_;
    // When each link was last asked for, while that is under a second ago.
    std::map<std::string, double> lastAsked_;
    std::string name_;
    std::string language_ = "en";
};

}  // namespace bv
