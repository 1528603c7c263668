#include "scenes/GameOverScene.h"

#include "app/DesignResolution.h"
#include "app/MyApp.h"
#include "app/Native.h"
#include "bv/core/Engine.h"
#include "bv/flow/Action.h"
#include "bv/scene/LayerColor.h"
#include "bv/scene/Sprite.h"
#include "native/NativeBridge.h"
#include "scenes/ScoreLabel.h"

namespace bv {

namespace {
// The sister games' icons, in the order KA, MU, PE, RO, NE.
struct SisterGame {
    const char* icon;
};
constexpr SisterGame kSisters[5] = {
    {"Icon_ka114.png"}, {"Icon_mu114.png"}, {"Icon_pe114.png"}, {"Icon_ro114.png"}, {"Icon_ne114.png"},
};
constexpr int kRatingEvery = 20;
}  // namespace

GameOverScene::GameOverScene(MyApp& a) : MenuScene(a) {
    createUiRoot();
    MASK_LAYER_TAG = 0;
    _btns.clear();

    if (isAndroid())
        native::showInterstitialOnAndroid(app.bridge());
    else if (isIos())
        native::showInterstitialOnIos(app.bridge());

    Node* root = addLayout();
    // Zoom in from the middle of the screen's top edge.
    const Size s = app.engine().designSize();
    root->setAnchorPoint({0.5, 1});
    root->setPosition(s.width / 2, s.height);
    root->setScale(0.001);
    root->runAction(scaleTo(0.3, 1));

    bindButtons();

    Node* title = layoutWidget("Sp_KtBiaoTi01");
    const Vec2 at = title->getPosition();
    title->setVisible(false);
    auto heading = Sprite::create("Sp_KtBeiJing03.png");
    heading->setPosition(at);
    title->getParent()->addChild(heading, 9);

    _btns.assign(buttons_.begin(), buttons_.end());

    if (saturatingAdd(app.settings().get(keys::retryNum), 1) < kRatingEvery) adIconShow();

    setSoundButtonImage();
    startShake();
}

void GameOverScene::onEnter() {
    MenuScene::onEnter();
    setScore();
    PingFenON();
}

void GameOverScene::setScore() {
    addScoreLabel(layoutWidget("Sp_KtBeiJing02"), app._gameScore, {170, -7});
    const int64_t best = app.settings().get(keys::score);
    addScoreLabel(layoutWidget("Sp_KtBeiJing01"), best, {150, -7});
    if (app._newRecord) {
        // Kept as "at least this score": a best the store could not read
        // (another program held the file) is not lowered when it comes back.
        app.settings().setAtLeast(keys::score, app._gameScore);
        if (isIos()) native::submitBestScoreOnIos(app.bridge(), static_cast<int>(app._gameScore));
    }
}

// ---- rating prompt ------------------------------------------------------------

void GameOverScene::PingFenON() {
    // Counted as increments, so a game over counted while the file could
    // not be read lands on the stored count once it can.
    const int64_t count = app.settings().add(keys::retryNum, 1);
    // While the file cannot be read, "not rated" and the count are only the
    // defaults: the player may have rated long ago, and an answer given now
    // would be stored over a value the game never saw. No prompt then; the
    // count goes on and the prompt comes at a game over that can read both.
    if (!app.settings().knows(keys::isPingFen) || !app.settings().knows(keys::retryNum)) return;
    if (app.settings().get(keys::isPingFen)) return;
    // The same value once more, then the prompt on every twentieth.
    app.settings().add(keys::retryNum, 0);
    if (count >= kRatingEvery) {
        // Back to 0 by taking back the count this screen saw, which is the
        // stored one whenever the file could be read.
        app.settings().add(keys::retryNum, -count);
        PingFen();
    }
}

void GameOverScene::setMenuTouch(bool enabled) {
    for (Button* b : _btns) b->setTouchEnabled(enabled);
}

void GameOverScene::PingFen() {
    setMenuTouch(false);
    if (!_uiNode->getChildByTag(MASK_LAYER_TAG)) {
        const Size s = app.engine().designSize();
        _uiNode->addChild(LayerColor::create({0, 0, 0, 200}, s.width, s.height), 20000, MASK_LAYER_TAG);
        const bool cn = app.engine().device().isChinese();
        auto panel = ImageView::create(cn ? "pinfenBgCN.png" : "pinfenBg.png");
        auto yes =
            Button::create(cn ? "button_yesCN.png" : "button_yes.png", cn ? "button_yesCN_P.png" : "button_yes_P.png");
        auto no =
            Button::create(cn ? "button_noCN.png" : "button_no.png", cn ? "button_noCN_P.png" : "button_no_P.png");
        yes->setClickCallback([this](Button*) { onPingFenOK(); });
        no->setClickCallback([this](Button*) { onPingFenCancel(); });
        no->setPressedByCancel(true);  // Escape says no
        panel->setPosition(s.width / 2, s.height / 2 + 100);
        panel->setTouchEnabled(true);
        _uiNode->addChild(panel, 20001, MASK_LAYER_TAG + 1);
        const Size p = panel->getContentSize();
        yes->setPosition(p.width / 2 + 130, p.height * 0.17);
        no->setPosition(p.width / 2 - 130, p.height * 0.17);
        panel->addChild(yes);
        panel->addChild(no);
    }
    _uiNode->getChildByTag(MASK_LAYER_TAG)->setVisible(true);
    if (Node* panel = _uiNode->getChildByTag(MASK_LAYER_TAG + 1)) panel->setVisible(true);
}

void GameOverScene::hidePrompt() {
    if (Node* mask = _uiNode->getChildByTag(MASK_LAYER_TAG)) mask->setVisible(false);
    if (Node* panel = _uiNode->getChildByTag(MASK_LAYER_TAG + 1)) panel->setVisible(false);
}

void GameOverScene::onPingFenOK() {
    hidePrompt();
    if (app._isPlayingMusic) app.engine().audio().playEffect("anniu.mp3");
    app.settings().set(keys::isPingFen, true);
    if (isAndroid())
        native::rateOnAndroid(app.bridge());
    else if (isIos())
        app.engine().device().openURL(app.config().links.thisGame);
    setMenuTouch(true);
}

void GameOverScene::onPingFenCancel() {
    hidePrompt();
    if (app._isPlayingMusic) app.engine().audio().playEffect("Button.wav");
    app.settings().set(keys::isPingFen, false);
    setMenuTouch(true);
}

// ---- sister-game icon ---------------------------------------------------------

void GameOverScene::adIconShow() {
    std::vector<std::shared_ptr<Button>> candidates;
    auto candidate = [&](int game) {
        auto icon = Button::create(kSisters[game].icon, kSisters[game].icon);
        icon->setClickCallback([this, game](Button*) { sisterKick(game); });
        candidates.push_back(icon);
    };
    NativeBridge& bridge = app.bridge();
    if (isAndroid()) {
        // Every query is made before any icon is built.
        NativeResult answers[5];
        for (int i = 0; i < 5; ++i) answers[i] = native::isSisterInstalledOnAndroid(bridge, i);
        for (int i = 0; i < 5; ++i) {
            const bool* installed = std::get_if<bool>(&answers[i].value);
            if (answers[i].ok && installed && !*installed) candidate(i);
        }
    } else if (isIos()) {
        NativeResult answers[5];
        for (int i = 0; i < 5; ++i) answers[i] = native::sisterInfoOnIos(bridge, i);
        for (int i = 0; i < 5; ++i) {
            const std::string* info = std::get_if<std::string>(&answers[i].value);
            if (answers[i].ok && info && *info == "NO") candidate(i);
        }
    }
    if (candidates.empty()) return;

    const size_t pick =
        static_cast<size_t>(app.engine().random().range(0, static_cast<int64_t>(candidates.size()) - 1));
    auto icon = candidates[pick];
    const double h = app.engine().designSize().height;
    icon->setPosition(-110, designShapeOf(h) == DesignShape::Tall ? h - 135 : h - 130);
    _uiNode->addChild(icon, 99);
    icon->setOpacity(255);
    icon->runAction(sequence({
        spawn({sequence({delayTime(0.5), moveBy(0.15, {220, 0}), moveBy(0.05, {-20, 0})}), fadeIn(1.0)}),
        delayTime(2.0),
        scaleTo(0.1, 1.2),
        scaleTo(0.1, 0.8),
        scaleTo(0.1, 1.0),
        delayTime(4.0),
        moveBy(0.05, {20, 0}),
        moveBy(0.15, {-220, 0}),
    }));
    adIcon = icon.get();
}

void GameOverScene::sisterKick(int game) {
    if (isAndroid())
        native::rateSisterOnAndroid(app.bridge(), game);
    else
        app.engine().device().openURL(app.config().links.sisterGames[static_cast<size_t>(game)]);
}

}  // namespace bv
