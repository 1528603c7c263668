// The iOS bridge against a real Objective-C runtime and Foundation, calling
// the test AppController class in AppController.m.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bv/core/Log.h"
#include "native/ios/IosBridge.h"
#include "promotion/DeviceInfo.h"
#include "tests/native/AppControllerProbe.h"
#include "tests/native/NativePrinters.h"
#include "tests/native/SceneTouches.h"

namespace bv {
namespace {

// The log is declared before the bridge because the bridge is constructed from it; swapping them
// would hand over an object not yet built. Both are new for each test, but the calls recorded by
// AppController live outside the fixture.
class IosBridgeTest : public ::testing::Test {
protected:
    // Taking the calls also empties the record, so whatever an earlier test left behind cannot
    // show up in this one.
    void SetUp() override { takeAppControllerCalls(); }
    CaptureLog log;
    IosBridge bridge{log};
};

// Names std::string explicitly because a bare char pointer also converts to bool, and a result may
// hold a bool.
NativeResult okText(const char* s) { return {true, std::string(s)}; }

// Covers the kinds of answer a method without arguments can give: text, whole numbers, bools and
// nothing. The texts "YES" and "NO" stay text, while isMuted and hasCloud give real bools. A
// method that returns no value still succeeds.
TEST_F(IosBridgeTest, MethodsWithoutArgumentsAnswerWhatTheyReturn) {
    struct Case {
        const char* method;
        NativeResult expected;
    };
    const Case cases[] = {
        {"getKaInfo", okText("NO")},
        {"getMuInfo", okText("YES")},
        {"getRoInfo", okText("NO")},
        {"getNeInfo", okText("YES")},
        {"getPackageName", okText("org.example.bv")},
        {"showGameCenter", {true, {}}},
        {"soundVolume", {true, 70}},
        {"isMuted", {true, true}},
        {"hasGameCenter", {true, true}},
        {"hasCloud", {true, false}},
        {"launchCount", {true, 42}},
        {"bestTime", {true, -9}},
        {"nothing", {true, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(bridge.callStaticObjC("AppController", c.method, {}), c.expected);
        // Reading the record empties it, so each pass sees its own call only, and sees it exactly
        // once.
        EXPECT_EQ(takeAppControllerCalls(), c.method);
    }
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

// With arguments the recorded method name gains a colon and receives a single dictionary. The
// third call passes step before best, yet the record lists best first, so the order given by the
// caller is not kept there. It also carries a negative number and 2147483647, the largest 32-bit
// int, through unchanged.
TEST_F(IosBridgeTest, NamedArgumentsArriveAsOneDictionaryOfNumbers) {
    EXPECT_EQ(bridge.callStaticObjC("AppController", "submitLeaderboard1", {{"score", 12}}), (NativeResult{true, {}}));
    EXPECT_EQ(takeAppControllerCalls(), "submitLeaderboard1:{score=12}");

    EXPECT_EQ(bridge.callStaticObjC("AppController", "shareAction", {{"step", 12}}), (NativeResult{true, {}}));
    EXPECT_EQ(takeAppControllerCalls(), "shareAction:{step=12}");

    EXPECT_EQ(bridge.callStaticObjC("AppController", "shareAction", {{"step", -3}, {"best", 2147483647}}),
              (NativeResult{true, {}}));
    EXPECT_EQ(takeAppControllerCalls(), "shareAction:{best=2147483647, step=-3}");

    EXPECT_EQ(bridge.callStaticObjC("AppController", "scoreFor", {{"level", 4}}), (NativeResult{true, 400}));
    EXPECT_EQ(takeAppControllerCalls(), "scoreFor:{level=4}");
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

// An Objective-C exception must end inside the bridge as a failed result, with its name and reason
// in the log line. The record is read only after the second call: "getPeInfo;getMuInfo" shows that
// the first method was entered before it raised, and that the bridge still works afterwards.
TEST_F(IosBridgeTest, RaisedExceptionFailsTheCallAndTheNextCallWorks) {
    EXPECT_EQ(bridge.callStaticObjC("AppController", "getPeInfo", {}), NativeResult{});
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines[0].text,
              "native call failed: AppController.getPeInfo: raised PeLookupFailed: store lookup unreachable");

    EXPECT_EQ(bridge.callStaticObjC("AppController", "getMuInfo", {}), okText("YES"));
    EXPECT_EQ(takeAppControllerCalls(), "getPeInfo;getMuInfo");
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
}

// Most rows are refused before anything is sent, so reached is empty. Arguments decide which
// method is looked up: showGameCenter with one needs "showGameCenter:", and submitLeaderboard1
// without any needs the name with no colon. Only throwsString runs, and then throws something
// other than an NSException.
TEST_F(IosBridgeTest, CallsThatCannotBeMadeFailWithOneLogLineAndReachNothing) {
    struct Case {
        const char* className;
        const char* method;
        std::vector<NamedArg> args;
        const char* why;
        const char* reached;  // what AppController recorded, if the method ran
    };
    const Case cases[] = {
        {"NoSuchController", "getKaInfo", {}, "class NoSuchController not found", ""},
        {"AppController", "getXyInfo", {}, "has no class method +getXyInfo", ""},
        {"AppController", "showGameCenter", {{"score", 1}}, "has no class method +showGameCenter:", ""},
        {"AppController", "submitLeaderboard1", {}, "has no class method +submitLeaderboard1", ""},
        {"AppController", "instanceOnly", {}, "has no class method +instanceOnly", ""},
        {"AppController", "takesInt", {{"value", 1}}, "does not take an object argument", ""},
        {"AppController", "ratio", {}, "returns an unsupported type 'd'", ""},
        {"AppController", "throwsString", {}, ", which is not an NSException", "throwsString"},
    };
    for (const Case& c : cases) {
        const std::string call = describeObjCCall(c.className, c.method, c.args);
        SCOPED_TRACE(call);
        // The log belongs to the fixture and is shared by all rows; without clearing it, the check
        // for exactly one line would fail from the second row on.
        log.lines.clear();
        EXPECT_EQ(bridge.callStaticObjC(c.className, c.method, c.args), NativeResult{});
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].level, LogLevel::Error);
        EXPECT_TRUE(log.contains("native call failed: " + call + ": ")) << log.text();
        EXPECT_TRUE(log.contains(c.why)) << log.text();
        EXPECT_EQ(takeAppControllerCalls(), c.reached);
    }
}

// An object the bridge cannot turn into a value does not make the call fail, since the method did
// run. The result has no value and the log says it was dropped.
TEST_F(IosBridgeTest, ResultOfAnotherClassIsIgnoredButTheCallSucceeds) {
    EXPECT_EQ(bridge.callStaticObjC("AppController", "friends", {}), (NativeResult{true, {}}));
    EXPECT_EQ(takeAppControllerCalls(), "friends");
    ASSERT_EQ(log.lines.size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("native call result ignored: AppController.friends returned a ")) << log.text();
}

// The failure is logged with the reason, and the empty record shows that the call is not
// redirected to AppController.
TEST_F(IosBridgeTest, JavaCallsFailAndAreLogged) {
    EXPECT_EQ(bridge.callStaticJava("BridgeJNI", "rate", {}, "()V"), NativeResult{});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "native call failed: BridgeJNI.rate ()V: there is no Android side on iOS");
    EXPECT_EQ(takeAppControllerCalls(), "");
}

// ---- the game's own scenes against the test AppController -----------------------

TEST_F(IosBridgeTest, TheGamesScenesReachTheClassMethodsTheyCall) {
    bv::test::walkTheScenes(bv::test::kIPhone, bridge, takeAppControllerCalls, [](bv::test::PhoneGame& g) {
        // The promotion client asks the phone for the package name.
        EXPECT_EQ(DeviceInfo::getPackageName(*g.app), "org.example.bv");
        // Takes the getPackageName call made just above, so it does not stay in the record for the
        // next reader.
        EXPECT_EQ(takeAppControllerCalls(), "getPackageName");
    });
    // Looks only for calls to class methods that AppController lacks; other log lines do not fail
    // the test.
    EXPECT_FALSE(log.contains("has no class method")) << log.text();
}

}  // namespace
}  // namespace bv
