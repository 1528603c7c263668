/*
 * Answers native calls on a desktop: they are logged as unavailable and return an empty result,
 * except that the two share calls save a snapshot when a share setup is present.
 */
#include "native/DesktopBridge.h"

namespace bv {

NativeResult DesktopBridge::callStaticJava(const std::string& className, const std::string& method,
                                           const std::vector<int>& intArgs, const std::string& signature) {
    log_.error("native call unavailable: " + describeJavaCall(className, method, intArgs, signature));
    return {};
}

NativeResult DesktopBridge::callStaticObjC(const std::string& className, const std::string& method,
                                           const std::vector<NamedArg>& args) {
    if (share_ && className == "AppController" && (method == "shareAction" || method == "sendImageContent")) {
        int score = 0;
        // The score is the argument named "step": 0 if there is none, the last if there are
        // several.
        for (const NamedArg& a : args)
            if (a.name == "step") score = a.value;
        // Success means a picture was saved, even if it could not be shown.
        return {!shareSnapshot(*share_, score, log_).empty(), {}};
    }
    log_.error("native call unavailable: " + describeObjCCall(className, method, args));
    return {};
}

std::unique_ptr<NativeBridge> makeDesktopBridge(Log& log) { return std::make_unique<DesktopBridge>(log); }

std::unique_ptr<NativeBridge> makeDesktopBridge(Log& log, const std::string& snapshotPath) {
#if defined(__EMSCRIPTEN__)
    (void)snapshotPath;
    return makeDesktopBridge(log);
#else
    return std::make_unique<DesktopBridge>(log, desktopShare(snapshotPath));
#endif
}

}  // namespace bv
