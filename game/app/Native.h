#pragma once
// The game's calls into the phone's own code, by the names the Java and
// Objective-C sides know them: static methods of "BridgeJNI" (and
// "AppActivity") on Android, class methods of "AppController" on iOS. The
// caller picks the platform; nothing here looks at it.
#include "native/NativeBridge.h"

namespace bv::native {

// Android.
void rateOnAndroid(NativeBridge& bridge);
void showMoreGamesOnAndroid(NativeBridge& bridge);
void showInterstitialOnAndroid(NativeBridge& bridge);
// The score to the Moments time line (Chinese players) or to the social feed.
void shareOnAndroid(NativeBridge& bridge, bool chinese, int score);
// Sister games by index, in the order KA, MU, PE, RO, NE.
NativeResult isSisterInstalledOnAndroid(NativeBridge& bridge, int game);
void rateSisterOnAndroid(NativeBridge& bridge, int game);

// iOS.
void showInterstitialOnIos(NativeBridge& bridge);
void submitBestScoreOnIos(NativeBridge& bridge, int score);
void showGameCenterOnIos(NativeBridge& bridge);
void shareOnIos(NativeBridge& bridge, bool chinese, int score);
NativeResult sisterInfoOnIos(NativeBridge& bridge, int game);
NativeResult packageNameOnIos(NativeBridge& bridge);

// Both: the banner ads hidden while the promotion overlay is up, shown again after.
void setAdsShown(NativeBridge& bridge, bool android, bool shown);

}  // namespace bv::native
