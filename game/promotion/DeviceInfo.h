#pragma once
// What the promotion server is told about this device and game.
#include <string>

namespace bv {

class MyApp;

class DeviceInfo {
public:
    // The device id sent as "phonemodel".
    static std::string getDeviceId(MyApp& app);
    // This game's package name: asked of the native side on iOS, else the
    // build-time setting.
    static std::string getPackageName(MyApp& app);
};

}  // namespace bv
