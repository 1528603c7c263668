/*
 * Turns each of the game's native calls into a class name, a method name and arguments for the
 * NativeBridge. Android calls with no arguments and no result go through java(), the iOS ones go
 * through objc(), and the sister-game calls first look up their method names in kSisters. The
 * names are plain strings, so the compiler does not notice when one stops matching the native
 * side.
 */
#include "app/Native.h"

namespace bv::native {

namespace {
constexpr const char* kJavaBridge = "BridgeJNI";
constexpr const char* kJavaActivity = "AppActivity";
constexpr const char* kObjCController = "AppController";

// One row per sister game: game 2, for example, is asked for with isAppInstalledPE or getPeInfo
// and rated with ratePE.
struct SisterCalls {
    const char* androidQuery;
    const char* iosQuery;
    const char* androidRate;
};
constexpr SisterCalls kSisters[5] = {
    {"isAppInstalledKA", "getKaInfo", "rateKA"}, {"isAppInstalledMU", "getMuInfo", "rateMU"},
    {"isAppInstalledPE", "getPeInfo", "ratePE"}, {"isAppInstalledRO", "getRoInfo", "rateRO"},
    {"isAppInstalledNE", "getNeInfo", "rateNE"},
};

// The signature ()V means no arguments and no result, so a method that takes an int, (I)V, or
// returns a boolean, ()Z, has to go to callStaticJava() directly.
NativeResult java(NativeBridge& bridge, const char* method) {
    return bridge.callStaticJava(kJavaBridge, method, {}, "()V");
}
NativeResult objc(NativeBridge& bridge, const char* method, const std::vector<NamedArg>& args = {}) {
    return bridge.callStaticObjC(kObjCController, method, args);
}
}  // namespace

void rateOnAndroid(NativeBridge& bridge) { java(bridge, "rate"); }
void showMoreGamesOnAndroid(NativeBridge& bridge) { java(bridge, "gotoMore"); }
void showInterstitialOnAndroid(NativeBridge& bridge) { java(bridge, "showInterstritial"); }
void shareOnAndroid(NativeBridge& bridge, bool chinese, int score) {
    bridge.callStaticJava(kJavaBridge, chinese ? "sendMsgToTimeLine" : "sendMsgToFaceBook", {score}, "(I)V");
}
// game indexes kSisters directly and must be 0 to 4. The query is a method of AppActivity, while
// the rating call goes to BridgeJNI.
NativeResult isSisterInstalledOnAndroid(NativeBridge& bridge, int game) {
    return bridge.callStaticJava(kJavaActivity, kSisters[game].androidQuery, {}, "()Z");
}
void rateSisterOnAndroid(NativeBridge& bridge, int game) { java(bridge, kSisters[game].androidRate); }

void showInterstitialOnIos(NativeBridge& bridge) { objc(bridge, "showInterstitial"); }
void submitBestScoreOnIos(NativeBridge& bridge, int score) { objc(bridge, "submitLeaderboard1", {{"score", score}}); }
void showGameCenterOnIos(NativeBridge& bridge) { objc(bridge, "showGameCenter"); }
void shareOnIos(NativeBridge& bridge, bool chinese, int score) {
    objc(bridge, chinese ? "sendImageContent" : "shareAction", {{"step", score}});
}
NativeResult sisterInfoOnIos(NativeBridge& bridge, int game) { return objc(bridge, kSisters[game].iosQuery); }
NativeResult packageNameOnIos(NativeBridge& bridge) { return objc(bridge, "getPackageName"); }

void setAdsShown(NativeBridge& bridge, bool android, bool shown) {
    const char* method = shown ? "showAds" : "hideAds";
    if (android)
        java(bridge, method);
    else
        objc(bridge, method);
}

}  // namespace bv::native
