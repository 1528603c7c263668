package org.example.bv;

import java.util.ArrayList;
import java.util.List;

// What the native side asked of the test classes, read back by the tests.
public final class CallLog {
    private static final List<String> calls = new ArrayList<>();

    private CallLog() {}

    static synchronized void record(String call) {
        calls.add(call);
    }

    // Every call since the last take, joined by ';', e.g. "rate();sendMsgToTimeLine(12)".
    public static synchronized String take() {
        String joined = String.join(";", calls);
        calls.clear();
        return joined;
    }

    // How many live threads carry this name.
    public static int liveThreadsNamed(String name) {
        int n = 0;
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name)) n++;
        return n;
    }
}
