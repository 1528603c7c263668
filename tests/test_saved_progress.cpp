// The game's progress in the settings file when another program holds the
// file for a while, and stored counters at the ends of their range.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "GameFixture.h"
#include "OtherProgram.h"
#include "bv/scene/Label.h"
#include "headless/ScratchDir.h"
#include "scenes/GameOverScene.h"

using namespace bv;
using bv::test::Game;
using bv::test::OtherProgram;
namespace fs = std::filesystem;

namespace {

class SavedProgress : public ::testing::Test {
protected:
    void SetUp() override {
        OtherProgram(file).exec(
            "CREATE TABLE settings(key TEXT PRIMARY KEY, value);"
            "INSERT INTO settings VALUES ('retryNum', 3), ('score', 10), ('firstPush', 0);");
    }
    HeadlessOptions options() const {
        HeadlessOptions o;
        o.writableDir = dir.string();
        return o;
    }
    static GameOverScene* gameOver(Game& g, int64_t score) {
        g.app->_gameScore = score;
        g.app->_newRecord = score > g.settings().get(keys::score);
        g.app->enterGameOverScene();
        g.driver.step(1);
        return g.running<GameOverScene>();
    }

    ScratchDir scratch{"bv-progress"};
    const fs::path dir = scratch.path();
    const fs::path file = dir / "settings.sqlite3";
};

// Another program holds the file for 8 s across a game over.
TEST_F(SavedProgress, AGameOverWhileTheFileIsLockedCountsOnFromTheStoredValue) {
    Game g(options());
    g.start();
    OtherProgram other(file);
    other.hold();
    ASSERT_NE(gameOver(g, 12), nullptr);
    g.driver.advance(8.0);
    EXPECT_EQ(other.integer("retryNum"), 3) << "nothing goes through the lock";
    other.release();
    g.driver.advance(1.0);
    EXPECT_EQ(other.integer("retryNum"), 4) << g.driver.log().text();
    EXPECT_EQ(other.integer("score"), 12);
}

// The file is locked when the game starts and freed during the run.
TEST_F(SavedProgress, ProgressMadeWhileTheFileWasLockedAtStartIsSavedWhenItIsFree) {
    OtherProgram other(file);
    other.hold();
    Game g(options());
    g.start();
    ASSERT_NE(gameOver(g, 57), nullptr);
    g.driver.advance(3.0);
    other.release();
    g.driver.advance(1.0);
    EXPECT_EQ(other.integer("score"), 57) << g.driver.log().text();
    // A second game over, with the file readable again, stores as usual.
    ASSERT_NE(gameOver(g, 60), nullptr);
    EXPECT_EQ(other.integer("score"), 60);
}

// The best-score label on a menu screen.
std::string bestShown(MenuScene* s) {
    Node* plate = s->uiNode->getChildByName("Sp_KtBeiJing01");
    for (const auto& c : plate->getChildren())
        if (auto* l = dynamic_cast<Label*>(c.get())) return l->getString();
    return "no label";
}

// Another program holds the file when the game starts (the player has
// rated the game and counted 40 game overs since), so nothing stored can be
// read: the title shows the default best, and the rounds played
// meanwhile count from the defaults. None of that replaces a stored value
// once the file is free: the game overs are added to the stored count, the
// best is kept as the larger, and the promotion's day and rotation stay as
// they were.
TEST_F(SavedProgress, ALockHeldAtStartCostsNoStoredProgress) {
    const std::string today = "{\"yday\":" + std::to_string(FakeDevice().localTime().tm_yday + 1) + "}";
    struct Case {
        const char* what;
        std::vector<int64_t> scores;  // the rounds played during the lock
        int64_t best;                 // "score" afterwards
    };
    const Case cases[] = {
        {"a round scoring 2", {2}, 500},
        {"three rounds", {2, 0, 7}, 500},
        {"a round beating the stored best", {600}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram(file).exec(
            "DELETE FROM settings; INSERT INTO settings VALUES ('retryNum', 40), ('score', 500), ('firstPush', 0),"
            " ('isPingFen', 1), ('curDate', '" +
            today + "'), ('curImgId', 3);");
        OtherProgram other(file);
        other.hold();
        Game g(options());
        g.start();
        auto* title = g.running<MenuScene>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(bestShown(title), "0") << "nothing can be read yet";
        for (int64_t score : c.scores) ASSERT_NE(gameOver(g, score), nullptr);
        g.driver.advance(3.0);
        EXPECT_EQ(other.integer("retryNum"), 40) << "nothing goes through the lock";
        other.release();
        g.driver.advance(1.0);

        const int64_t rounds = static_cast<int64_t>(c.scores.size());
        EXPECT_EQ(other.integer("retryNum"), 40 + rounds) << g.driver.log().text();
        EXPECT_EQ(other.integer("score"), c.best);
        EXPECT_EQ(other.integer("firstPush"), 0);
        EXPECT_EQ(other.value("curDate"), today);
        EXPECT_EQ(other.integer("curImgId"), 3);

        // The next screen reads what the file holds.
        GameOverScene* next = gameOver(g, 1);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(bestShown(next), std::to_string(c.best));
        EXPECT_EQ(other.integer("retryNum"), 40 + rounds + 1);
    }
}

// The rating prompt comes at every twentieth game over.
constexpr int kRatingEvery = 20;

bool promptShown(GameOverScene* go) {
    Node* mask = go->_uiNode->getChildByTag(go->MASK_LAYER_TAG);
    return mask && mask->isVisible();
}

// The file is locked at start and the player is one game over short of the
// rating prompt. While "isPingFen" cannot be read the game does not ask:
// the player may have rated already. Once the file is free, a player who
// had rated is never asked and the stored answer stays; one who had not is
// asked at the next game over, and the answer is stored.
TEST_F(SavedProgress, NoRatingPromptWhileTheStoredAnswerCannotBeRead) {
    struct Case {
        const char* what;
        int rated;           // the stored "isPingFen"
        bool askedOnceFree;  // at the first game over after the lock
    };
    const Case cases[] = {
        {"the player had rated", 1, false},
        {"the player had not rated", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram(file).exec("DELETE FROM settings; INSERT INTO settings VALUES ('retryNum', " +
                                std::to_string(kRatingEvery - 1) +
                                "), ('score', 10), ('firstPush', 0), ('isPingFen', " + std::to_string(c.rated) + ");");
        OtherProgram other(file);
        other.hold();
        Game g(options());
        g.start();
        // Past the twentieth game over, counted from the stored count or from
        // the default alike.
        for (int i = 0; i < kRatingEvery + 1; ++i) {
            GameOverScene* go = gameOver(g, 1);
            ASSERT_NE(go, nullptr);
            g.driver.step(40);
            EXPECT_FALSE(promptShown(go)) << "asked at game over " << i + 1 << " under the lock";
        }
        other.release();
        g.driver.advance(1.0);
        EXPECT_EQ(other.integer("isPingFen"), c.rated) << g.driver.log().text();

        GameOverScene* go = gameOver(g, 1);
        ASSERT_NE(go, nullptr);
        g.driver.step(40);
        EXPECT_EQ(promptShown(go), c.askedOnceFree);
        if (promptShown(go)) {
            go->onPingFenCancel();
            g.driver.advance(1.0);
            EXPECT_EQ(other.integer("isPingFen"), 0);
            EXPECT_EQ(other.integer("retryNum"), 0) << "the count starts again after the prompt";
        } else {
            EXPECT_EQ(other.integer("isPingFen"), 1) << "the stored answer stays";
        }
    }
}

// A counter stored at the end of its range (by hand, or by a long life)
// neither overflows nor wraps round to negative.
TEST_F(SavedProgress, ARetryCounterAtTheEndOfItsRangeSaturates) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* what;
        bool rated;
        int64_t stored;
        int64_t after;  // "retryNum" after one game over
    };
    const Case cases[] = {
        {"rated: keeps counting, stops at the top", true, max, max},
        {"rated: one below the top", true, max - 1, max},
        {"not rated: the prompt opens and resets it", false, max, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram(file).exec("UPDATE settings SET value = " + std::to_string(c.stored) +
                                " WHERE key = 'retryNum'; INSERT OR REPLACE INTO settings VALUES ('isPingFen', " +
                                (c.rated ? "1" : "0") + ")");
        Game g(options());
        g.start();
        GameOverScene* go = gameOver(g, 0);
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->adIcon, nullptr) << "no sister-game icon past the twentieth";
        EXPECT_EQ(g.settings().get(keys::retryNum), c.after);
        EXPECT_EQ(OtherProgram(file).integer("retryNum"), c.after);
    }
}

// The promotion rotation counter stored at the end of its range: the pick
// after it and the step back before a download stop at the end.
TEST_F(SavedProgress, ARotationCounterAtTheEndOfItsRangeSaturates) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const nlohmann::json entry = {{"appName", "com.a"},
                                  {"imgName", "img/a.png"},
                                  {"downFileLink", "http://127.0.0.1:9/img/a.png"},
                                  {"link_android", "https://play.example.org/com.a"},
                                  {"link_ios", "https://apps.example.org/com.a"}};
    const std::string list = nlohmann::json{{"ret", 0}, {"msg", nlohmann::json::array({entry})}}.dump();
    struct Case {
        int64_t stored;
        int64_t after;  // "curImgId" once the download of the pick has started
    };
    for (const auto& c : {Case{max, max - 1}, Case{max - 1, max - 1}, Case{max - 2, max - 2}}) {
        SCOPED_TRACE(c.stored);
        Game g(options());
        g.start();  // the title screen's client has made today's reset
        g.settings().set(keys::curImgId, c.stored);
        auto waiting = g.driver.http().waiting();
        ASSERT_EQ(waiting.size(), 1u) << "the list request";
        g.driver.http().complete(waiting.back(), 200, list);
        g.driver.step(1);
        EXPECT_EQ(g.settings().get(keys::curImgId), c.after);
        EXPECT_EQ(g.driver.http().waiting().size(), 1u) << "the picture's download";
    }
}

}  // namespace
