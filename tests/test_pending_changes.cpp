// Changes kept as what the game did, carried out later on a store that
// others wrote to meanwhile: the way the page's tabs share their settings.
#include <gtest/gtest.h>

#include <string>

#include "bv/core/Log.h"
#include "bv/storage/PendingChanges.h"
#include "bv/storage/SettingsStore.h"
#include "headless/ScratchDir.h"

using namespace bv;

namespace {

// Two players' copies take turns at the shared store, each round a game
// over (a count) and a score (a best kept as the larger), one copy also
// answering the rating: every count lands, the best is the larger, the
// last answer stands.
TEST(PendingChanges, TwoCopiesTakingTurnsLoseNothing) {
    ScratchDir dir;
    CaptureLog log;
    auto shared = openSqliteSettings((dir.path() / "shared.sqlite3").string(), log);
    shared->setInt("retryNum", 3);
    shared->setInt("score", 25);
    struct Turn {
        int tab;
        int64_t score;
    };
    const Turn turns[] = {{0, 30}, {1, 20}, {0, 5}, {1, 40}, {1, 1}};
    PendingChanges tabs[2];
    for (const Turn& t : turns) {
        tabs[t.tab].add("retryNum", 1, 0);
        tabs[t.tab].atLeast("score", t.score);
        tabs[t.tab].applyTo(*shared);
        tabs[t.tab].clear();
    }
    tabs[0].setInt("isPingFen", 1);
    tabs[1].setInt("isPingFen", 0);
    tabs[1].applyTo(*shared);
    tabs[0].applyTo(*shared);
    EXPECT_EQ(shared->getInt("retryNum", 0), 3 + 5);
    EXPECT_EQ(shared->getInt("score", 0), 40);
    EXPECT_TRUE(shared->getBool("isPingFen", false));
    EXPECT_EQ(log.text(), "");
}

// A store that could not be written keeps the changes it handed over, ahead
// of those made since; they fold into one per key, and carried out they
// come to what the calls one by one come to.
TEST(PendingChanges, ChangesHandedBackFoldWithTheNewerOnes) {
    PendingChanges handed;
    handed.add("retryNum", 1, 0);
    handed.atLeast("score", 12);
    handed.setText("curDate", "{}");
    PendingChanges newer;
    newer.add("retryNum", 1, 0);
    newer.atLeast("score", 9);
    newer.add("curImgId", 1, -1);
    handed.append(newer);
    ASSERT_EQ(handed.byKey().at("retryNum").list().size(), 1u);
    EXPECT_EQ(handed.byKey().at("retryNum").list().front().n, 2);
    ASSERT_EQ(handed.byKey().at("score").list().size(), 1u);
    EXPECT_EQ(handed.byKey().at("score").list().front().n, 12);

    ScratchDir dir;
    CaptureLog log;
    auto store = openSqliteSettings((dir.path() / "s.sqlite3").string(), log);
    store->setInt("retryNum", 7);
    store->setInt("score", 15);
    handed.applyTo(*store);
    EXPECT_EQ(store->getInt("retryNum", 0), 9);
    EXPECT_EQ(store->getInt("score", 0), 15);
    EXPECT_EQ(store->getString("curDate", "?"), "{}");
    EXPECT_EQ(store->getInt("curImgId", 99), 0) << "from the default, -1, plus one";
}

}  // namespace
