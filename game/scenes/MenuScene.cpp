/*
 * Supplies the building steps and the button behaviour that menu screens share. A screen calls
 * createUiRoot, addLayout and bindButtons in that order, since each needs what the one before
 * made; the sound image and the shake need the bound buttons. After that every button press
 * arrives in onOK, which picks the action by the button's tag. Sound state lives in app and the
 * stored settings, while platform actions go through the native bridge or a URL.
 */
#include "scenes/MenuScene.h"

#include "app/DesignResolution.h"
#include "app/MyApp.h"
#include "app/Native.h"
#include "bv/core/Engine.h"
#include "bv/flow/Action.h"
#include "bv/scene/LayerColor.h"
#include "native/NativeBridge.h"

namespace bv {

namespace {
// The order must follow the Tag values: bindButtons gives entry i the tag i + 1, so the second
// name becomes kPlay.
const char* const kButtonNames[6] = {"Bt_KtPingFen01", "Bt_KtKaiShi01", "Bt_KtShengYin_ON01",
                                     "Bt_KtPaiMing01", "Bt_KtGenDuo01", "Bt_KtFenXiang01"};
const char* const kSoundOn = "Bt_KtShengYin_ON01.png";
const char* const kSoundOff = "Bt_KtShengYin_OFF01.png";
}  // namespace

std::string menuLayoutFile(double h) {
    switch (designShapeOf(h)) {
        case DesignShape::Iphone960:
            return "mainLy2.json";
        case DesignShape::Ipad:
            return "mainLy3.json";
        case DesignShape::Tall:
            break;
    }
    // The tall shape leaves the switch and shares this result with any value that matches no case.
    return "mainLy1.json";
}

MenuScene::MenuScene(MyApp& a) : app(a) {}

MenuScene::~MenuScene() {
    if (Engine::hasCurrent()) app.engine().scheduler().unschedule(_shake);
}

bool MenuScene::isAndroid() const { return app.engine().device().targetPlatform() == TargetPlatform::Android; }

bool MenuScene::isIos() const {
    const auto t = app.engine().device().targetPlatform();
    return t == TargetPlatform::IPhone || t == TargetPlatform::IPad;
}

void MenuScene::createUiRoot() {
    lock = false;
    _uiNode = Node::create();
    addChild(_uiNode);
}

Node* MenuScene::addLayout() {
    layoutFile_ = menuLayoutFile(app.engine().designSize().height);
    auto root = loadLayout(layoutFile_);
    _uiNode->addChild(root);
    // The pointer stays valid only while the layout hangs under _uiNode, which holds it; the same
    // goes for the buttons found in it.
    return root.get();
}

Node* MenuScene::layoutWidget(const char* name) const { return requireWidget<Node>(uiNode, name, layoutFile_); }

Button* MenuScene::menuButton(const char* name) const { return requireWidget<Button>(uiNode, name, layoutFile_); }

void MenuScene::bindButtons() {
    uiNode = _uiNode->getChildByTag(kLayoutRootTag);
    if (!uiNode) raiseError("layout \"" + layoutFile_ + "\" has no root with tag 3");
    for (int i = 0; i < 6; ++i) {
        Button* b = menuButton(kButtonNames[i]);
        b->addTouchEventListener([this](Button* btn, TouchEventType type) { onOK(btn, type); });
        b->setTag(i + 1);
        buttons_[i] = b;
    }
    arr_shake = {buttons_[kShare - 1], buttons_[kRate - 1], buttons_[kMore - 1]};
    const Size s = app.engine().designSize();
    _uiNode->addChild(LayerColor::create({175, 169, 219, 255}, s.width, s.height), -1, 10);
}

void MenuScene::setSoundButtonImage() {
    buttons_[kSound - 1]->loadTextureNormal(app._isPlayingMusic ? kSoundOn : kSoundOff);
}

void MenuScene::startShake() {
    _shake = app.engine().scheduler().schedule([this](double) { iconShake(); }, 3.0);
}

void MenuScene::onOK(Button* button, TouchEventType type) {
    // Actions fire when the finger goes down; the later events of the same touch are ignored.
    if (type != TouchEventType::Began) return;
    if (lock) return;
    // This runs before the switch, so the press that turns sound off still clicks and the one that
    // turns it on is silent.
    if (app._isPlayingMusic) app.engine().audio().playEffect("anniu.mp3");
    NativeBridge& bridge = app.bridge();
    Device& device = app.engine().device();
    switch (button->getTag()) {
        case kRate:
            // Stored first: once set, the rating prompt never opens again.
            app.settings().set(keys::isPingFen, true);
            if (isAndroid())
                native::rateOnAndroid(bridge);
            else
                device.openURL(app.config().links.thisGame);
            break;
        case kPlay:
            // Locked before the scene change, so further presses on any button are ignored. The
            // lines after enterMainScene still use members, so this scene must outlive that call.
            lock = true;
            app.enterMainScene();
            app.engine().scheduler().unschedule(_shake);
            _shake = kNoTimer;
            break;
        case kSound:
            soundToggle(button);
            break;
        case kLeaderboard:
            if (isIos()) native::showGameCenterOnIos(bridge);
            break;
        case kMore:
            if (isAndroid())
                native::showMoreGamesOnAndroid(bridge);
            else
                device.openURL(app.config().links.moreGames);
            break;
        case kShare:
            shareButtonPressed(app._gameScore);
            break;
        default:
            break;
    }
}

// Keeps the button image, the flag in app and the stored setting in step. The flag also gates
// sound effects, here and in MainScene, not just the music.
void MenuScene::soundToggle(Button* button) {
    if (app._isPlayingMusic) {
        app.engine().audio().pauseBackgroundMusic();
        button->loadTextureNormal(kSoundOff);
        app._isPlayingMusic = false;
        app.settings().set(keys::isPlayingMusic, false);
    } else {
        button->loadTextureNormal(kSoundOn);
        app._isPlayingMusic = true;
        app.settings().set(keys::isPlayingMusic, true);
    }
}

void MenuScene::shareButtonPressed(int64_t score) {
    const bool chinese = app.engine().device().isChinese();
    const int s = static_cast<int>(score);
    NativeBridge& bridge = app.bridge();
    // Every platform other than Android takes the iOS route, a desktop build included.
    if (isAndroid())
        native::shareOnAndroid(bridge, chinese, s);
    else
        native::shareOnIos(bridge, chinese, s);
}

// Shakes the three buttons one after another, starting at 0, 0.5 and 1.0 seconds. The eight moves
// add up to {0, 0}, so no button drifts over time. They last 0.24 seconds, so the last shake ends
// at 1.24, well before the 3 second timer fires again.
void MenuScene::iconShake() {
    static constexpr Vec2 kMoves[8] = {{5, -2}, {-5, 0}, {5, 0}, {-5, 0}, {5, 0}, {-5, 0}, {5, 0}, {-5, 2}};
    for (size_t i = 0; i < arr_shake.size(); ++i) {
        std::vector<ActionPtr> steps{delayTime(0.5 * static_cast<double>(i))};
        for (const Vec2& m : kMoves) steps.push_back(moveBy(0.03, m));
        arr_shake[i]->runAction(sequence(std::move(steps)));
    }
}

}  // namespace bv
