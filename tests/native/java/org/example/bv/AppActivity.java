package org.example.bv;

// Stand-in for the game's activity: answers the sister-game install queries.
public final class AppActivity {
    private AppActivity() {}

    public static boolean isAppInstalledKA() { CallLog.record("isAppInstalledKA()"); return true; }
    public static boolean isAppInstalledMU() { CallLog.record("isAppInstalledMU()"); return false; }
    public static boolean isAppInstalledPE() {
        CallLog.record("isAppInstalledPE()");
        throw new RuntimeException("package manager unavailable");
    }
    public static boolean isAppInstalledRO() { CallLog.record("isAppInstalledRO()"); return false; }
    public static boolean isAppInstalledNE() { CallLog.record("isAppInstalledNE()"); return true; }
}
