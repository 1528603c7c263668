package org.example.bv;

// Stand-in for the game's Java bridge: records each call it gets.
public final class BridgeJNI {
    private BridgeJNI() {}

    public static void showInterstritial() { CallLog.record("showInterstritial()"); }
    public static void rate() { CallLog.record("rate()"); }
    public static void gotoMore() { CallLog.record("gotoMore()"); }
    public static void sendMsgToTimeLine(int score) { CallLog.record("sendMsgToTimeLine(" + score + ")"); }
    public static void sendMsgToFaceBook(int score) { CallLog.record("sendMsgToFaceBook(" + score + ")"); }
    public static void rateKA() { CallLog.record("rateKA()"); }
    public static void rateMU() { CallLog.record("rateMU()"); }
    public static void ratePE() { CallLog.record("ratePE()"); }
    public static void rateRO() { CallLog.record("rateRO()"); }
    public static void rateNE() { CallLog.record("rateNE()"); }
    public static void hideAds() { CallLog.record("hideAds()"); }
    public static void showAds() { CallLog.record("showAds()"); }

    // For the tests of failing calls.
    public static void brokenShare(int score) {
        CallLog.record("brokenShare(" + score + ")");
        throw new IllegalStateException("share sheet missing");
    }
    public void notStatic() { CallLog.record("notStatic()"); }
    // Which thread the native side called from.
    public static void whoCalls() { CallLog.record("whoCalls(" + Thread.currentThread().getName() + ")"); }
}
