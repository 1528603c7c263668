#include <gtest/gtest.h>

#include "bv/core/Log.h"
#include "native/DesktopBridge.h"
#include "tests/native/NativePrinters.h"

namespace bv {
namespace {

TEST(DesktopBridge, JavaCallsFailWithOneErrorLine) {
    struct Case {
        const char* className;
        const char* method;
        std::vector<int> args;
        const char* signature;
        const char* line;
    };
    const Case cases[] = {
        {"BridgeJNI", "rate", {}, "()V", "native call unavailable: BridgeJNI.rate ()V"},
        {"BridgeJNI",
         "sendMsgToTimeLine",
         {12},
         "(I)V",
         "native call unavailable: BridgeJNI.sendMsgToTimeLine (I)V [12]"},
        {"AppActivity", "isAppInstalledKA", {}, "()Z", "native call unavailable: AppActivity.isAppInstalledKA ()Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CaptureLog log;
        DesktopBridge bridge(log);
        EXPECT_EQ(bridge.callStaticJava(c.className, c.method, c.args, c.signature), NativeResult{});
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines[0].text, c.line);
    }
}

TEST(DesktopBridge, ObjCCallsFailWithOneErrorLine) {
    struct Case {
        const char* method;
        std::vector<NamedArg> args;
        const char* line;
    };
    const Case cases[] = {
        {"shareAction", {{"step", 12}}, "native call unavailable: AppController.shareAction {step=12}"},
        {"getPackageName", {}, "native call unavailable: AppController.getPackageName"},
        {"report", {{"score", 3}, {"step", -1}}, "native call unavailable: AppController.report {score=3, step=-1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CaptureLog log;
        auto bridge = makeDesktopBridge(log);
        ASSERT_NE(bridge, nullptr);
        EXPECT_EQ(bridge->callStaticObjC("AppController", c.method, c.args), NativeResult{});
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_EQ(log.lines[0].text, c.line);
    }
}

TEST(DesktopBridge, EveryCallWritesItsOwnLine) {
    CaptureLog log;
    auto bridge = makeDesktopBridge(log);
    bridge->callStaticJava("BridgeJNI", "rate", {}, "()V");
    bridge->callStaticJava("BridgeJNI", "rate", {}, "()V");
    bridge->callStaticObjC("AppController", "showGameCenter", {});
    EXPECT_EQ(log.count("BridgeJNI.rate ()V"), 2u) << log.text();
    EXPECT_EQ(log.count("AppController.showGameCenter"), 1u) << log.text();
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST(NativeDescriptions, ValuesAndResultsReadBack) {
    const std::pair<NativeResult, const char*> cases[] = {
        {NativeResult{}, "failed"},
        {NativeResult{true, {}}, "ok none"},
        {NativeResult{true, true}, "ok true"},
        {NativeResult{true, false}, "ok false"},
        {NativeResult{true, -12}, "ok -12"},
        {NativeResult{true, std::string("org.example.bv")}, "ok \"org.example.bv\""},
        {NativeResult{false, 3}, "failed 3"},
    };
    for (const auto& [result, text] : cases) EXPECT_EQ(describeResult(result), text);
}

}  // namespace
}  // namespace bv
