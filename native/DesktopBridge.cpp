#include "native/DesktopBridge.h"

namespace bv {

NativeResult DesktopBridge::callStaticJava(const std::string& className, const std::string& method,
                                           const std::vector<int>& intArgs, const std::string& signature) {
    log_.error("native call unavailable: " + describeJavaCall(className, method, intArgs, signature));
    return {};
}

NativeResult DesktopBridge::callStaticObjC(const std::string& className, const std::string& method,
                                           const std::vector<NamedArg>& args) {
    log_.error("native call unavailable: " + describeObjCCall(className, method, args));
    return {};
}

std::unique_ptr<NativeBridge> makeDesktopBridge(Log& log) { return std::make_unique<DesktopBridge>(log); }

}  // namespace bv
