/*
 * Checks RecordingBridge, which runs nothing native: it stores each call and answers from a table
 * filled through script(). Calls and scripted answers are kept apart, so clearing the first leaves
 * the second in place. Each test uses its own bridge, makes calls through callStaticJava or
 * callStaticObjC, then reads them back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "native/RecordingBridge.h"
#include "tests/native/NativePrinters.h"

namespace bv {
namespace {

// Both kinds of call share one record type. A Java call fills intArgs and signature and leaves
// namedArgs empty; an Objective-C call does the reverse.
TEST(RecordingBridge, RecordsEveryCallInOrderWithItsArguments) {
    RecordingBridge bridge;
    bridge.callStaticJava("BridgeJNI", "sendMsgToTimeLine", {12}, "(I)V");
    bridge.callStaticObjC("AppController", "shareAction", {{"step", 7}});
    bridge.callStaticJava("AppActivity", "isAppInstalledKA", {}, "()Z");

    ASSERT_EQ(bridge.calls().size(), 3u);
    const RecordedCall& java = bridge.calls()[0];
    EXPECT_EQ(java.kind, RecordedCall::Kind::Java);
    EXPECT_EQ(java.className, "BridgeJNI");
    EXPECT_EQ(java.method, "sendMsgToTimeLine");
    EXPECT_EQ(java.signature, "(I)V");
    EXPECT_EQ(java.intArgs, std::vector<int>{12});
    EXPECT_TRUE(java.namedArgs.empty());

    const RecordedCall& objc = bridge.calls()[1];
    EXPECT_EQ(objc.kind, RecordedCall::Kind::ObjC);
    EXPECT_EQ(objc.className, "AppController");
    EXPECT_EQ(objc.method, "shareAction");
    EXPECT_EQ(objc.namedArgs, (std::vector<NamedArg>{{"step", 7}}));
    EXPECT_EQ(objc.arg("step"), 7);
    // An argument that was not passed gives nullopt, which keeps it distinct from one passed as 0.
    EXPECT_EQ(objc.arg("score"), std::nullopt);
    EXPECT_TRUE(objc.intArgs.empty());
    EXPECT_TRUE(objc.signature.empty());

    EXPECT_EQ(bridge.last().method, "isAppInstalledKA");
    EXPECT_EQ(bridge.describeCalls(),
              "java BridgeJNI.sendMsgToTimeLine (I)V [12]\n"
              "objc AppController.shareAction {step=7}\n"
              "java AppActivity.isAppInstalledKA ()Z");
}

// Counting goes by method name alone, with no class asked for. A name that was not called counts
// as 0.
TEST(RecordingBridge, CountsCallsByMethod) {
    RecordingBridge bridge;
    EXPECT_FALSE(bridge.called("rate"));
    bridge.callStaticJava("BridgeJNI", "rate", {}, "()V");
    bridge.callStaticJava("BridgeJNI", "showAds", {}, "()V");
    bridge.callStaticJava("BridgeJNI", "rate", {}, "()V");
    EXPECT_EQ(bridge.count("rate"), 2u);
    EXPECT_EQ(bridge.count("showAds"), 1u);
    EXPECT_EQ(bridge.count("hideAds"), 0u);
    EXPECT_TRUE(bridge.called("showAds"));
    EXPECT_FALSE(bridge.called("hideAds"));
}

// The default is success, so a test that needs a failing call has to script one.
TEST(RecordingBridge, UnscriptedCallsSucceedWithoutAValue) {
    RecordingBridge bridge;
    EXPECT_EQ(bridge.callStaticJava("AppActivity", "isAppInstalledKA", {}, "()Z"), (NativeResult{true, {}}));
    EXPECT_EQ(bridge.callStaticObjC("AppController", "getPackageName", {}), (NativeResult{true, {}}));
}

TEST(RecordingBridge, ScriptedAnswersPersistUntilChangedAndAreKeyedByClassAndMethod) {
    RecordingBridge bridge;
    bridge.script("AppActivity", "isAppInstalledKA", {true, true});
    // The empty braces script a failure, not "no value": a default NativeResult is not ok.
    bridge.script("AppActivity", "isAppInstalledPE", {});
    bridge.script("AppController", "getPackageName", {true, std::string("org.example.bv")});

    // The second pass shows that an answer is not used up by the first call.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bridge.callStaticJava("AppActivity", "isAppInstalledKA", {}, "()Z"), (NativeResult{true, true}));
        EXPECT_EQ(bridge.callStaticJava("AppActivity", "isAppInstalledPE", {}, "()Z"), NativeResult{});
        EXPECT_EQ(bridge.callStaticObjC("AppController", "getPackageName", {}),
                  (NativeResult{true, std::string("org.example.bv")}));
    }
    // Same method name on another class is not scripted.
    EXPECT_EQ(bridge.callStaticJava("OtherActivity", "isAppInstalledKA", {}, "()Z"), (NativeResult{true, {}}));

    // Scripting the same class and method again replaces the earlier answer.
    bridge.script("AppActivity", "isAppInstalledKA", {true, false});
    EXPECT_EQ(bridge.callStaticJava("AppActivity", "isAppInstalledKA", {}, "()Z"), (NativeResult{true, false}));
}

TEST(RecordingBridge, ClearForgetsCallsButKeepsScripts) {
    RecordingBridge bridge;
    bridge.script("AppController", "getMuInfo", {true, std::string("YES")});
    bridge.callStaticObjC("AppController", "getMuInfo", {});
    bridge.clear();
    EXPECT_TRUE(bridge.calls().empty());
    EXPECT_FALSE(bridge.called("getMuInfo"));
    EXPECT_EQ(bridge.describeCalls(), "(no native calls)");
    // With no call left there is nothing to return, so last() throws; check calls() first when a
    // call may not have happened.
    EXPECT_THROW(bridge.last(), std::logic_error);
    EXPECT_EQ(bridge.callStaticObjC("AppController", "getMuInfo", {}), (NativeResult{true, std::string("YES")}));
}

}  // namespace
}  // namespace bv
