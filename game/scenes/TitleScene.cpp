/*
 * Builds the opening menu by running the MenuScene steps in the order they depend on each other,
 * then adds the scores.
 */
#include "scenes/TitleScene.h"

#include <cstdio>

#include "app/MyApp.h"
#include "bv/core/Engine.h"
#include "promotion/PromotionClient.h"
#include "scenes/ScoreLabel.h"

namespace bv {

TitleScene::TitleScene(MyApp& a) : MenuScene(a) {
    createUiRoot();
    addLayout();
    bindButtons();
    setSoundButtonImage();
    setScore(0);
    startShake();
    // Last of all: the promotion service.
    startPromotion(app);
}

// The argument is not used: one plate gets 0, the other the stored best.
void TitleScene::setScore(int64_t) {
    addScoreLabel(layoutWidget("Sp_KtBeiJing02"), 0, {170, -6});
    const int64_t best = app.settings().get(keys::score);
    addScoreLabel(layoutWidget("Sp_KtBeiJing01"), best, {150, -6});
}

}  // namespace bv
