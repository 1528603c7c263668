#pragma once
// What the game asks of the device it runs on: which phone or desktop it is,
// its language and screen, the clock, and opening links with the system.
#include <cstdint>
#include <ctime>
#include <string>

#include "bv/core/Geometry.h"

namespace bv {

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

}  // namespace bv
