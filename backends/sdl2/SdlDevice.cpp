#include "sdl2/SdlDevice.h"

#include <SDL.h>

#include <cctype>
#include <ctime>
#include <utility>

#include "sdl2/SdlWindow.h"

namespace bv {

SdlDevice::SdlDevice(SDL_Renderer* renderer, std::function<bool(const std::string&)> openLink)
    : renderer_(renderer), openLink_(std::move(openLink)) {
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

bool SdlDevice::openURL(const std::string& url) { return isOpenableURL(url) && openLink_(url); }

}  // namespace bv
