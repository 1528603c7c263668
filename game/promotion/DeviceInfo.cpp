/*
 * Answers from the device's platform name: the id is one fixed text on four platforms and empty
 * elsewhere, and on ios a bridge reply that holds no string gives an empty package name, not the
 * configured one.
 */
#include "promotion/DeviceInfo.h"

#include "app/MyApp.h"
#include "app/Native.h"
#include "bv/core/Engine.h"
#include "native/NativeBridge.h"

namespace bv {

std::string DeviceInfo::getDeviceId(MyApp& app) {
    const std::string p = app.engine().device().platformName();
    if (p == "ios" || p == "mac" || p == "android" || p == "windows") return "1234567890";
    return "";
}

std::string DeviceInfo::getPackageName(MyApp& app) {
    if (app.engine().device().platformName() == "ios") {
        const NativeResult r = native::packageNameOnIos(app.bridge());
        if (const std::string* name = std::get_if<std::string>(&r.value)) return *name;
        return "";
    }
    return app.config().packageName;
}

}  // namespace bv
