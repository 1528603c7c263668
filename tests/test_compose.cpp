// The programs' composition: the bridge of a play notes what the game asks
// of the world outside and acts on none of it, and a play of a run that
// pressed Share and More games notes both presses, in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "bv/core/Log.h"
#include "common/GameStart.h"
#include "common/PlayBridge.h"
#include "headless/ReplayPlayer.h"
#include "programs/replay/RecordedRun.h"
#include "scenes/GameOverScene.h"

namespace bv {
namespace {

TEST(PlayBridgeTest, EveryCallIsNotedLoggedAndAnsweredAsNotReached) {
    struct Case {
        bool java;
        std::string className, method;
        std::vector<int> ints;
        std::vector<NamedArg> named;
        std::string noted;
    };
    const std::vector<Case> cases = {
        {false, "AppController", "shareAction", {}, {{"step", 12}}, "AppController.shareAction {step=12}"},
        {false, "AppController", "getPackageName", {}, {}, "AppController.getPackageName"},
        {true, "BridgeJNI", "sendMsgToTimeLine", {7}, {}, "BridgeJNI.sendMsgToTimeLine (I)V [7]"},
        {true, "AppActivity", "isAppInstalledKA", {}, {}, "AppActivity.isAppInstalledKA ()Z"},
    };
    CaptureLog log;
    auto asked = std::make_shared<PlayRequests>();
    PlayBridge bridge(log, asked);
    for (const Case& c : cases) {
        const NativeResult r =
            c.java ? bridge.callStaticJava(c.className, c.method, c.ints, c.ints.empty() ? "()Z" : "(I)V")
                   : bridge.callStaticObjC(c.className, c.method, c.named);
        EXPECT_EQ(r, NativeResult{}) << c.noted;
        ASSERT_FALSE(asked->kept().empty());
        EXPECT_EQ(asked->kept().back(), c.noted);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back().text, "play: not acted on: " + c.noted);
    }
    EXPECT_EQ(asked->count(), cases.size());
}

TEST(PlayBridgeTest, AFloodOfCallsIsCountedButOnlyTheFirstAreKept) {
    PlayRequests asked;
    EXPECT_EQ(asked.describe(), "none");
    for (size_t i = 0; i < PlayRequests::kKept + 5; ++i) asked.add("call " + std::to_string(i));
    EXPECT_EQ(asked.count(), PlayRequests::kKept + 5);
    EXPECT_EQ(asked.kept().size(), PlayRequests::kKept);
    const std::string d = asked.describe();
    EXPECT_EQ(d.rfind("call 0, call 1, ", 0), 0u) << d;
    EXPECT_NE(d.find(" and 5 more"), std::string::npos) << d;
}

// Presses the menu button of this tag on the running menu screen.
bool press(RecordedRun& run, int tag) {
    auto* menu = run.running<MenuScene>();
    if (!menu || !menu->uiNode) return false;
    for (const auto& c : menu->uiNode->getChildren()) {
        if (c->getTag() != tag) continue;
        const Size s = c->getContentSize();
        run.driver().tap(c->convertToWorldSpace({s.width / 2, s.height / 2}));
        return true;
    }
    return false;
}

TEST(PlayTest, APlayNotesTheSharesAndLinksOfTheRecordedRunInOrder) {
    Replay replay;
    int64_t score = -1;
    {
        RecordedRun run(1700000456.0, {}, 10);
        run.step();
        ASSERT_TRUE(run.pressPlay());
        ASSERT_NE(run.untilRound(), nullptr);
        // Held, the ball leaves the top and the round is over.
        run.driver().touchBegan({320, 300});
        for (int i = 0; i < 2000 && !run.app()->_isOver; ++i) run.step();
        run.driver().touchEnded({320, 300});
        for (int i = 0; i < 600 && !run.running<GameOverScene>(); ++i) run.step();
        ASSERT_NE(run.running<GameOverScene>(), nullptr);
        run.step(60);
        score = run.app()->_gameScore;
        ASSERT_TRUE(press(run, MenuScene::kShare));
        run.step(10);
        ASSERT_TRUE(press(run, MenuScene::kMore));
        run.step(10);
        replay = run.finish();
    }
    auto asked = std::make_shared<PlayRequests>();
    ReplayPlayerOptions options;
    options.wrapServices = [&](EngineServices s) { return noteLinks(std::move(s), asked); };
    ReplayPlayer player(replay, gameVersion(), options);
    const ReplayPlayResult result =
        player.play([&](Engine& e, StateProbe& p, StateSummary& s) { return startPlayedGame(e, p, s, asked); });
    ASSERT_TRUE(result.matched) << result.divergence->message;
    const std::vector<std::string> want = {"AppController.shareAction {step=" + std::to_string(score) + "}",
                                           "link " + loadConfig().links.moreGames};
    EXPECT_EQ(asked->kept(), want) << asked->describe();
}

}  // namespace
}  // namespace bv
