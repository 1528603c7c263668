#include "sdl2/SdlDevice.h"

#include <SDL.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <iterator>
#include <utility>

#include "bv/core/Log.h"
#include "sdl2/SdlWindow.h"

namespace bv {

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

SdlDevice::SdlDevice(SDL_Renderer* renderer, std::function<bool(const std::string&)> openLink, Log& log, Clock clock)
    : renderer_(renderer), openLink_(std::move(openLink)), log_(log), clock_(clock ? std::move(clock) : steadySeconds) {
    const char* p = SDL_GetPlatform();
    name_ = p ? p : "unknown";
    for (auto& c : name_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name_ == "mac os x") name_ = "mac";
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        if (locales[0].language) language_ = locales[0].language;
        SDL_free(locales);
    }
}

Size SdlDevice::screenPixels() const { return drawablePixels(renderer_); }

int64_t SdlDevice::epochSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

std::tm SdlDevice::localTime() const {
    const std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

bool SdlDevice::openURL(const std::string& url) {
    if (!isOpenableURL(url)) return false;
    const double now = clock_();
    // Only the links of the last second are kept.
    for (auto it = lastAsked_.begin(); it != lastAsked_.end();)
        it = now - it->second >= kRepeatedLinkSeconds ? lastAsked_.erase(it) : std::next(it);
    if (auto it = lastAsked_.find(url); it != lastAsked_.end()) {
        // Each press of a burst moves its end: a burst opens the link once.
        it->second = now;
        log_.info("link asked for again within a second, not opened again: " + logSafe(url));
        return true;
    }
    if (!openLink_(url)) return false;
    lastAsked_[url] = now;
    return true;
}

}  // namespace bv
